/*
 * Tests the settings, save-folder, capability and write-test readers of the app layer. The fixture
 * resets engine state and points exe_dir at a scratch folder; `Write` puts a file there and then
 * calls PlatHostPathForget. tvcfg.dat carries 32-bit values that AppReadSettings passes to
 * AppApplySettings: values on a setting's list change it, and others leave it as it was. Value 21
 * of tvsfs.dat picks the mode that AppSetupSaveFolder turns into a save-folder path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "window/screen_mode.h"
#include "app/settings_apply.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render.h"
#include "test_support.h"

namespace {
// Builds a settings file as 32 zeroed 32-bit values with the listed ones set; for example, {{21,
// 2}} puts 2 at bytes 84 to 87. The default of 128 bytes is the whole array.
std::string Values(std::initializer_list<std::pair<int, uint32_t>> set, size_t bytes = 128) {
  uint32_t v[32] = {};
  for (auto [i, x] : set) v[i] = x;
  return std::string(reinterpret_cast<const char*>(v), bytes);
}

struct SettingsTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    AppResetState();
    // exe_dir ends in a backslash, like the other engine paths in these tests.
    gPaths.exe_dir = PlatEnginePath(dir.str()) + "\\";
    PlatHostPathForget();
  }
  void Write(const char* name, const std::string& bytes) {
    WriteFile(dir.path / name, bytes);
    PlatHostPathForget();
  }
};
}  // namespace

TEST_F(SettingsTest, MissingFileSetsNothing) {
  gDrawing.gpu_drawing = 1;
  AppReadSettings();
  EXPECT_EQ(gMovie.use_direct_show, 1);
  EXPECT_EQ(gRender.use_sse_kernels, 1);
  EXPECT_EQ(gRender.use_sse2_kernels, 1);
  EXPECT_EQ(gRender.worker_upper_bound, 4);
  EXPECT_EQ(gScreen.fit_mode, 1);
  EXPECT_EQ(gDrawing.gpu_drawing, 1);
}

// Only four bytes are present, and every value the reader expects beyond them acts as 0.
TEST_F(SettingsTest, ShortFileReadsZeros) {
  Write("tvcfg.dat", std::string(4, '\0'));
  AppReadSettings();
  EXPECT_EQ(gMovie.use_direct_show, 0);  // movies through MCI
  EXPECT_EQ(gRender.use_sse_kernels, 0);
  EXPECT_EQ(gRender.use_sse2_kernels, 0);
  EXPECT_EQ(gRender.worker_upper_bound, 1);
  EXPECT_EQ(gScreen.full_screen_search, 1);
  EXPECT_EQ(gScreen.fit_mode, 1);    // value 0 gives fit mode 1
  EXPECT_EQ(gDrawing.draw_mode, 3);  // drawing mode 0
  EXPECT_EQ(gDrawing.cpu_scale_filter, 1);
}

TEST_F(SettingsTest, OnlyListedValuesAct) {
  Write("tvcfg.dat", Values({{0, 2}, {2, 7}, {4, 5}, {6, 1}, {7, 5}, {8, 9}, {13, 1}}));
  AppReadSettings();
  EXPECT_EQ(gMovie.use_direct_show, 1);  // 2 is not a value of its list
  EXPECT_EQ(gRender.use_sse_kernels, 1);
  EXPECT_EQ(gRender.worker_upper_bound, 4);  // only 0 acts
  EXPECT_EQ(gScreen.full_screen_search, 0);  // 1 switches the search off
  EXPECT_EQ(gScreen.fit_mode, 1);            // 5 leaves the fit mode
  EXPECT_EQ(gDrawing.draw_mode, 0);          // 9 is not a drawing mode: unchanged
  EXPECT_EQ(gRender.texture_depth, 16);
  EXPECT_EQ(gRender.texture_format, 26u);
}

TEST(Settings, DrawingModeAndFitModeTables) {
  struct Case {
    uint32_t value;
    uint8_t draw_mode, filter, gpu;
  } draws[] = {{0, 3, 1, 1}, {1, 2, 1, 1}, {2, 1, 1, 0}, {3, 0, 0, 0}};
  for (const Case& c : draws) {
    AppResetState();
    gDrawing.gpu_drawing = 1;
    uint32_t v[32] = {};
    // Values 0, 2, 3 and 4 are the same in every row, so value 8 is the only difference between
    // rows.
    v[0] = 1;
    v[2] = v[3] = 1;
    v[4] = 1;
    v[8] = c.value;
    AppApplySettings(v);
    EXPECT_EQ(gDrawing.draw_mode, c.draw_mode) << c.value;
    EXPECT_EQ(gDrawing.cpu_scale_filter, c.filter) << c.value;
    EXPECT_EQ(gDrawing.gpu_drawing, c.gpu) << c.value;
  }
  // Value x gives fit mode fit[x]: 0 gives 1, 1 gives 2, 2 gives 3 and 3 gives 0.
  const uint8_t fit[4] = {1, 2, 3, 0};
  for (uint32_t x = 0; x < 4; ++x) {
    uint32_t v[32] = {};
    v[7] = x;
    AppApplySettings(v);
    EXPECT_EQ(gScreen.fit_mode, fit[x]);
  }
}

TEST_F(SettingsTest, SaveFolderModes) {
  gPaths.app_data_dir = "\\home\\u\\.local\\share";
  gPaths.documents_dir = "\\home\\u\\Documents";
  const char* want[] = {
      "save\\",
      "\\home\\u\\.local\\share\\PELORA_SaveData\\sarunei\\save\\",
      "\\home\\u\\Documents\\PELORA_SaveData\\sarunei\\save\\",
      "\\home\\u\\Documents\\My Games\\PELORA_SaveData\\sarunei\\save\\",
  };
  for (uint32_t mode = 0; mode < 4; ++mode) {
    Write("tvsfs.dat", Values({{21, mode}}));
    // The mode is reset before each read, so the path must come from the file's value.
    gSettings.save_folder_mode = 0;
    AppSetupSaveFolder();
    EXPECT_EQ(gSettings.save_folder, want[mode]) << mode;
  }
  Write("tvsfs.dat", Values({{21, 7}}));  // not a mode: the mode stays
  // The mode starts at 2, so when the invalid value 7 is read, the kept mode shows as want[2].
  gSettings.save_folder_mode = 2;
  AppSetupSaveFolder();
  EXPECT_EQ(gSettings.save_folder, want[2]);
}

// An account without a home folder has no application-data or documents
// folder: the modes that need one have no save folder, not one at the root.
TEST_F(SettingsTest, NoHomeFolderMeansNoSaveFolder) {
  gPaths.app_data_dir.clear();
  gPaths.documents_dir.clear();
  const char* want[] = {"save\\", "", "", ""};
  for (uint32_t mode = 0; mode < 4; ++mode) {
    Write("tvsfs.dat", Values({{21, mode}}));
    AppSetupSaveFolder();
    EXPECT_EQ(gSettings.save_folder, want[mode]) << mode;
  }
}

TEST(Settings, CapsOnLinux) {
  // The headless display is 1024×768 at 59 Hz, and the caps report any rate below 60 as -1.
  PlatSetHeadlessDisplay({1024, 768, 32, 59, 0, 0, 1024, 740});
  gRender.worker_upper_bound = 4;
  SysReadCaps();
  EXPECT_EQ(gCaps.os_version, 255);
  EXPECT_EQ(gCaps.desktop_width, 1024);
  EXPECT_EQ(gCaps.refresh_rate, -1);  // below 60
  EXPECT_GE(gRender.worker_count, 1);
  EXPECT_LE(gRender.worker_count, 4);
  gRender.worker_upper_bound = 1;
  SysReadCaps();
  EXPECT_EQ(gRender.worker_count, 1);
  // Puts back the 1920×1080, 60 Hz display so that later tests see it.
  PlatSetHeadlessDisplay({1920, 1080, 32, 60, 0, 0, 1920, 1040});
}

TEST_F(SettingsTest, FolderWriteTest) {
  gPaths.project_dir = gPaths.exe_dir;
  SysFolderWriteTest();
  EXPECT_EQ(gCaps.read_only_folder, 0);
  // A project folder where no file can be created must set read_only_folder.
  gPaths.project_dir = "\\proc\\1\\";  // nobody may create files there
  SysFolderWriteTest();
  EXPECT_EQ(gCaps.read_only_folder, 1);
}
