/*
 * Checks how the start-up settings step turns the 32-bit values of tvcfg.dat and tvsfs.dat, read
 * from the folder in gExeDir, into the global flags. The fixture points gExeDir at a fresh
 * temporary folder and puts every flag back to its start-up value before each test. Some tests
 * write a settings file and call AppReadSettings or AppSetupSaveFolder. Others hand a value array
 * straight to AppApplySettings. The last tests cover SysReadCaps on a headless display and
 * SysFolderWriteTest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/app.h"
#include "frame/screen_mode.h"
#include "frame/settings.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render.h"
#include "test_support.h"

namespace {
// Start-up values of every flag the settings file sets.
void ResetFlags() {
  gUseDirectShow = 1;
  gUseSseKernels = 1;
  gUseSse2Kernels = 1;
  gWorkerUpperBound = 4;
  gFullScreenSearch = 1;
  gFitMode = 1;
  gDrawMode = 0;
  gCpuScaleFilter = 0;
  gGpuDrawing = 0;
  gCaptionDblClickSwitch = 0;
  gSettingsScriptFlag = 0;
  gTextureDepth = 32;
  gTextureFormat = 21;
  gSaveFolderMode = 0;
}

// Lays out 32 zeroed 32-bit slots in host byte order, sets the listed slot indices, and returns
// the first bytes of them as file contents, so bytes must not exceed 128.
std::string Values(std::initializer_list<std::pair<int, uint32_t>> set, size_t bytes = 128) {
  uint32_t v[32] = {};
  for (auto [i, x] : set) v[i] = x;
  return std::string(reinterpret_cast<const char*>(v), bytes);
}

struct SettingsTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ResetFlags();
    gExeDir = PlatEnginePath(dir.str()) + "\\";
    // Called after the folder changes and again after each write in Write, so the next settings
    // read sees the folder as it is now.
    PlatHostPathForget();
  }
  void Write(const char* name, const std::string& bytes) {
    WriteFile(dir.path / name, bytes);
    PlatHostPathForget();
  }
};
}  // namespace

TEST_F(SettingsTest, MissingFileSetsNothing) {
  // Set to the value a file would clear, so its staying 1 shows that nothing was applied without
  // the file.
  gGpuDrawing = 1;
  AppReadSettings();
  EXPECT_EQ(gUseDirectShow, 1);
  EXPECT_EQ(gUseSseKernels, 1);
  EXPECT_EQ(gUseSse2Kernels, 1);
  EXPECT_EQ(gWorkerUpperBound, 4);
  EXPECT_EQ(gFitMode, 1);
  EXPECT_EQ(gGpuDrawing, 1);
}

TEST_F(SettingsTest, ShortFileReadsZeros) {
  // The expected flags below are the ones all-zero slots give, so a file of 4 bytes acts as if the
  // rest of the 128 bytes were zero.
  Write("tvcfg.dat", std::string(4, '\0'));
  AppReadSettings();
  EXPECT_EQ(gUseDirectShow, 0);  // movies through MCI
  EXPECT_EQ(gUseSseKernels, 0);
  EXPECT_EQ(gUseSse2Kernels, 0);
  EXPECT_EQ(gWorkerUpperBound, 1);
  EXPECT_EQ(gFullScreenSearch, 1);
  EXPECT_EQ(gFitMode, 1);  // value 0 gives fit mode 1
  EXPECT_EQ(gDrawMode, 3);  // drawing mode 0
  EXPECT_EQ(gCpuScaleFilter, 1);
}

TEST_F(SettingsTest, OnlyListedValuesAct) {
  Write("tvcfg.dat", Values({{0, 2}, {2, 7}, {4, 5}, {6, 1}, {7, 5}, {8, 9}, {13, 1}}));
  AppReadSettings();
  EXPECT_EQ(gUseDirectShow, 1);      // 2 is not a value of its list
  EXPECT_EQ(gUseSseKernels, 1);
  EXPECT_EQ(gWorkerUpperBound, 4);   // only 0 acts
  EXPECT_EQ(gFullScreenSearch, 0);   // 1 switches the search off
  EXPECT_EQ(gFitMode, 1);            // 5 leaves the fit mode
  EXPECT_EQ(gDrawMode, 0);           // 9 is not a drawing mode: unchanged
  EXPECT_EQ(gTextureDepth, 16);
  EXPECT_EQ(gTextureFormat, 26u);
}

// Only slot 8 changes from case to case, and gGpuDrawing starts at 1 each time. For example, value
// 2 gives draw mode 1 and filter 1 and clears the GPU flag, while values 0 and 1 leave it at 1.
TEST(Settings, DrawingModeAndFitModeTables) {
  struct Case {
    uint32_t value;
    uint8_t draw_mode, filter, gpu;
  } draws[] = {{0, 3, 1, 1}, {1, 2, 1, 1}, {2, 1, 1, 0}, {3, 0, 0, 0}};
  for (const Case& c : draws) {
    ResetFlags();
    gGpuDrawing = 1;
    uint32_t v[32] = {};
    v[0] = 1;
    v[2] = v[3] = 1;
    v[4] = 1;
    v[8] = c.value;
    AppApplySettings(v);
    EXPECT_EQ(gDrawMode, c.draw_mode) << c.value;
    EXPECT_EQ(gCpuScaleFilter, c.filter) << c.value;
    EXPECT_EQ(gGpuDrawing, c.gpu) << c.value;
  }
  // Fit value x gives fit[x], so 0 gives 1 and 3 gives 0.
  const uint8_t fit[4] = {1, 2, 3, 0};
  for (uint32_t x = 0; x < 4; ++x) {
    uint32_t v[32] = {};
    v[7] = x;
    AppApplySettings(v);
    EXPECT_EQ(gFitMode, fit[x]);
  }
}

TEST_F(SettingsTest, SaveFolderModes) {
  gAppDataDir = "\\home\\u\\.local\\share";
  gDocumentsDir = "\\home\\u\\Documents";
  const char* want[] = {
      "save\\",
      "\\home\\u\\.local\\share\\PELORA_SaveData\\sarunei\\save\\",
      "\\home\\u\\Documents\\PELORA_SaveData\\sarunei\\save\\",
      "\\home\\u\\Documents\\My Games\\PELORA_SaveData\\sarunei\\save\\",
  };
  for (uint32_t mode = 0; mode < 4; ++mode) {
    Write("tvsfs.dat", Values({{21, mode}}));
    // Cleared before each call, so only slot 21 of the file can choose the folder.
    gSaveFolderMode = 0;
    AppSetupSaveFolder();
    EXPECT_EQ(gSaveFolder, want[mode]) << mode;
  }
  Write("tvsfs.dat", Values({{21, 7}}));  // not a mode: the mode stays
  gSaveFolderMode = 2;
  AppSetupSaveFolder();
  EXPECT_EQ(gSaveFolder, want[2]);
}

TEST(Settings, CapsOnLinux) {
  // The refresh rate of 59 is below 60, which the checks below expect to read back as -1.
  PlatSetHeadlessDisplay({1024, 768, 32, 59, 0, 0, 1024, 740});
  gWorkerUpperBound = 4;
  SysReadCaps();
  EXPECT_EQ(gOsVersion, 255);
  EXPECT_EQ(gDesktopWidth, 1024);
  EXPECT_EQ(gRefreshRate, -1);  // below 60
  EXPECT_GE(gWorkerCount, 1);
  EXPECT_LE(gWorkerCount, 4);
  // With a bound of 1, the worker count has to be exactly 1 whatever the machine has.
  gWorkerUpperBound = 1;
  SysReadCaps();
  EXPECT_EQ(gWorkerCount, 1);
  // Puts back a 1920x1080 display at 60 for the tests that follow.
  PlatSetHeadlessDisplay({1920, 1080, 32, 60, 0, 0, 1920, 1040});
}

TEST_F(SettingsTest, FolderWriteTest) {
  gProjectDir = gExeDir;
  // The temporary exe folder is writable, so the folder is not marked read-only.
  SysFolderWriteTest();
  EXPECT_EQ(gReadOnlyFolder, 0);
  gProjectDir = "\\proc\\1\\";  // nobody may create files there
  SysFolderWriteTest();
  EXPECT_EQ(gReadOnlyFolder, 1);
}
