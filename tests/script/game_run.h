// Games written as script sources, compiled by tvasm and run two ways: through
// tvrun (the engine's own start-up and frames, the printed result), or inside the
// test (the script machine's start and passes, for looking at task records).
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "image/layer.h"
#include "core/error_report.h"
#include "app/frame_loop.h"
#include "core/object_tree.h"
#include "media/media.h"
#include "window/window.h"
#include "script/text_buffer.h"
#include "platform/platform.h"
#include "resource/resource.h"
#include "script/expr.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"
#include "test_support.h"

using Sources = std::vector<std::pair<std::string, std::string>>;

// Compiles sources (file name, text) into dir/game; the tvasm status.
inline int CompileGame(const TempDir& dir, const Sources& sources, std::string* err = nullptr) {
  std::vector<std::string> argv = {std::string(TV_TOOLS_DIR) + "/tvasm", "-o", (dir.path / "game").string()};
  for (const auto& [name, text] : sources) {
    WriteFile(dir.path / name, text);
    argv.push_back((dir.path / name).string());
  }
  return RunProgram(argv, nullptr, err);
}

// A one-script game compiled by tvasm and run by tvrun, its output kept.
struct ToolRun {
  TempDir dir;
  std::string out, err;
  int rc = -1;

  // Compiles source and runs it for frames, printing vars; words go to the game.
  void Go(const std::string& source, int frames, const std::vector<std::string>& vars,
          const std::vector<std::string>& words = {}) {
    WriteFile(dir.path / "main.tvs", source);
    std::string game = (dir.path / "game").string();
    ASSERT_EQ(
        RunProgram({std::string(TV_TOOLS_DIR) + "/tvasm", "-o", game, (dir.path / "main.tvs").string()}, nullptr, &err),
        0)
        << err;
    std::vector<std::string> argv = {
        std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game, "--frames", std::to_string(frames), "--var"};
    argv.insert(argv.end() - 1, words.begin(), words.end());
    argv.insert(argv.end(), vars.begin(), vars.end());
    rc = RunProgram(argv, &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()});
  }
  bool Has(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }
};

// A game of one or more scripts through tvrun: what it prints.
inline std::string RunGame(const Sources& sources, int frames, const std::vector<std::string>& vars) {
  TempDir dir, run;
  std::string err, out;
  EXPECT_EQ(CompileGame(dir, sources, &err), 0) << err;
  std::vector<std::string> argv = {std::string(TV_TOOLS_DIR) + "/tvrun",
                                   "--game",
                                   (dir.path / "game").string(),
                                   "--frames",
                                   std::to_string(frames),
                                   "--var"};
  argv.insert(argv.end(), vars.begin(), vars.end());
  EXPECT_EQ(RunProgram(argv, &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}), 0) << err;
  return out;
}
inline std::string RunGame(const std::string& source, int frames, const std::vector<std::string>& vars) {
  return RunGame(Sources{{"main.tvs", source}}, frames, vars);
}

// The game inside the test process.
struct GameRun : ::testing::Test {
  TempDir dir;
  std::string old_cwd;
  std::map<std::string, uint32_t> vars;
  std::vector<uint32_t> reports;
  std::vector<std::string> report_texts;  // the messages of those reports
  static inline GameRun* current = nullptr;

  void SetUp() override {
    current = this;
    reports.clear();
    report_texts.clear();
    vars.clear();
  }
  void TearDown() override {
    ErrSetReportHook(nullptr);
    SndResetState();    // the sound records go with their tree
    ImageResetState();  // the layer records before the nodes that hold them
    if (gObjTrees.task_root) ObjDestroyRoots();
    ScriptFreeAll();
    VmResetState();
    if (!old_cwd.empty()) PlatSetCurrentDirHost(old_cwd);
    PlatHostPathForget();
    PlatClockUseVirtual(false);
    gRun.quit_flag = 0;
    gRun.restart_request = 0;
    current = nullptr;
  }

  void Compile(const Sources& sources) {
    std::string err;
    ASSERT_EQ(CompileGame(dir, sources, &err), 0) << err;
    std::ifstream symbols(dir.path / "game" / "symbols.txt");
    for (std::string line; std::getline(symbols, line);) {
      std::istringstream in(line);
      std::string kind, name;
      uint32_t id = 0;
      if (in >> kind >> name >> id && kind == "var") vars[name] = id;
    }
  }
  // Loads the compiled game and points "SYSTEM" at "SYSTEM_START".
  void Load() {
    old_cwd = PlatCurrentDirHost();
    PlatSetCurrentDirHost((dir.path / "game").string());
    PlatHostPathForget();
    PlatClockUseVirtual(true);
    PlatClockSet(1000);
    gRun.quit_flag = 0;
    ErrSetReportHook([](uint32_t code, uint8_t, const char* text) {
      current->reports.push_back(code);
      current->report_texts.push_back(text);
    });
    ScriptFreeAll();
    VmResetState();
    AppInitScrambleTables();
    WinAllocContexts();
    ExprFillEvaluatorSlots();
    VarInitAssignOps();
    ExprInitOpTable(1);
    TextAppendBufferInit();
    AppCreateObjectTrees();
    ASSERT_EQ(ScriptStart(), 0);
    ASSERT_EQ(VmStartSystemTask(), 0);
  }
  void Start(const Sources& sources) {
    Compile(sources);
    if (!HasFatalFailure()) Load();
  }

  // Runs n frames of passes (fewer when the engine quits), 16 ms apart.
  void Frames(int n) {
    for (int i = 0; i < n && !gRun.quit_flag; ++i) {
      do {
        gFrameState.task_rerun = 0;
        ++gFrameState.script_passes;
        const int r = VmRunTaskGroup(gObjTrees.task_root);
        if (r & 0xFF) gRun.quit_flag = 1;
      } while (!gRun.quit_flag && gFrameState.task_rerun);
      PlatClockAdvance(16);
    }
  }

  TaskRecord* Task(const char* path) {
    ObjectNode* node = ObjFindByPath(gObjTrees.task_root, path, 0);
    return node ? static_cast<TaskRecord*>(node->payload) : nullptr;
  }
  uint32_t Id(const std::string& name) {
    auto it = vars.find(name);
    EXPECT_NE(it, vars.end()) << name;
    return it == vars.end() ? 0 : it->second;
  }
  int64_t Int(const std::string& name, int64_t element = 0) { return VarGetIntElement(Id(name), element); }
  std::string Text(const std::string& name, int64_t element = 0) {
    const char* t = VarStringElementPtr(Id(name), element);
    return t ? t : "";
  }
};
