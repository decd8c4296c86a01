// The back-end's table: each back-end fills all of it, and the choice installs
// the one chosen, whose answers the platform's functions then give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/desktop_dialogs.h"
#include "platform/platform.h"
#include "platform/sound_out.h"

namespace {
// Every function of a table; a back-end that left one out would be called
// through a null pointer the first time the engine needs it.
void ExpectEveryFunction(const PlatBackendTable& t, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_NE(t.desktop_up, nullptr);
  EXPECT_NE(t.make_window, nullptr);
  EXPECT_NE(t.joystick_count, nullptr);
  EXPECT_NE(t.joystick_read, nullptr);
  EXPECT_NE(t.show_tray_icon, nullptr);
  EXPECT_NE(t.show_preview, nullptr);
  EXPECT_NE(t.pick_path, nullptr);
  EXPECT_NE(t.open_document, nullptr);
}

TEST(Backend, EachBackEndFillsItsWholeTable) {
  ExpectEveryFunction(kPlatSdlBackend, "sdl");
  ExpectEveryFunction(kPlatHeadlessBackend, "headless");
  EXPECT_EQ(kPlatSdlBackend.kind, PlatBackend::kSdl);
  EXPECT_EQ(kPlatHeadlessBackend.kind, PlatBackend::kHeadless);
}

// What the engine asks of the back-end chosen (nothing here brings a desktop up).
TEST(Backend, TheChoiceAnswersForTheBackEndChosen) {
  const char* sound = std::getenv("TALVEN_SOUND");
  const std::string saved = sound ? sound : "";
  unsetenv("TALVEN_SOUND");
  struct Case {
    PlatBackend chosen;
    const PlatBackendTable* table;
    bool scripted;
    PlatSoundOutput output;
  };
  for (const Case& c : {Case{PlatBackend::kSdl, &kPlatSdlBackend, false, PlatSoundOutput::kSdl},
                        Case{PlatBackend::kHeadless, &kPlatHeadlessBackend, true, PlatSoundOutput::kNull}}) {
    PlatSetBackend(c.chosen);
    EXPECT_EQ(&PlatBackendNow(), c.table);
    EXPECT_EQ(PlatGetBackend(), c.chosen);
    EXPECT_EQ(PlatPlayerScripted(), c.scripted);
    EXPECT_EQ(PlatSoundDefaultOutput(), c.output);
  }
  EXPECT_FALSE(PlatVideoAvailable());
  if (sound) setenv("TALVEN_SOUND", saved.c_str(), 1);
}

// Headless, the pickers take the queued answers in order (an empty one
// cancels, as does an empty queue) and no document opens.
TEST(Backend, HeadlessPickersTakeTheQueuedAnswers) {
  PlatSetBackend(PlatBackend::kHeadless);
  PlatClearDialogAnswers();
  PlatQueueDialogAnswer(std::string("save\\a.dat"));
  PlatQueueDialogAnswer(std::nullopt);
  PlatQueueDialogAnswer(std::string("folder"));
  std::string chosen;
  EXPECT_EQ(PlatPickSaveFile("t", "", "data", "*.dat", &chosen), 1);
  EXPECT_EQ(chosen, "save\\a.dat");
  EXPECT_EQ(PlatPickFolder("t", "", &chosen), 0);
  EXPECT_EQ(PlatPickFolder("t", "", &chosen), 1);
  EXPECT_EQ(chosen, "folder");
  EXPECT_EQ(PlatPickSaveFile("t", "", "data", "*.dat", &chosen), 0);
  EXPECT_EQ(PlatOpenDocument("https://example.org/"), -1);
}
}  // namespace
