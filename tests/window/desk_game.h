// Games using the menu and desktop commands, run inside the test with the
// headless answers queued.
#pragma once
#include <algorithm>

#include "../script/game_run.h"
#include "image/image.h"
#include "image/picture.h"
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "platform/tray.h"
#include "script/command_table.h"
#include "window/desktop.h"
#include "window/menu.h"

// Gives a u8 literal's bytes as plain char without converting them, so UTF-8 text can be joined to
// std::string in scripts and expectations.
inline const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct DeskGame : GameRun {
  // The headless backend is chosen before the state reset, and the message box log is drained so
  // each test sees only the boxes its own script shows.
  void SetUp() override {
    GameRun::SetUp();
    PlatSetBackend(PlatBackend::kHeadless);
    AppResetState();
    PlatMessageBoxTakeLog();
    ScriptRegisterCommands();
    ImageRegisterCommands();
    DesktopRegisterCommands();
  }
  void TearDown() override {
    GameRun::TearDown();
    PlatMessageBoxTakeLog();
    AppResetState();
  }
  bool Reported(uint32_t code) const { return std::find(reports.begin(), reports.end(), code) != reports.end(); }
  // Runs one script to its end.
  void Run(const std::string& declarations, const std::string& body, int frames = 3) {
    // The body follows label SYSTEM_START and ends with halt, so a script runs to its end; frames
    // are stepped only if Start raised no fatal failure.
    Start({{"main.tvs", declarations + "label SYSTEM_START\n" + body + "halt\n"}});
    if (!HasFatalFailure()) Frames(frames);
  }
  static ObjectNode* Menu(const std::string& path, uint8_t mode = 2) {
    return ObjFindByPath(gObjTrees.menu_root, ("M0/" + path).c_str(), mode);
  }
  // Paths are taken under "M0/" as in Menu; gives null when no node matches, otherwise the node's
  // payload as a menu item record.
  static MenuItemRecord* Rec(const std::string& path, uint8_t mode = 2) {
    ObjectNode* n = Menu(path, mode);
    return n ? static_cast<MenuItemRecord*>(n->payload) : nullptr;
  }
};
