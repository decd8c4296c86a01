// A scratch game folder as the current directory, with the reports of the error
// reporter collected.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "core/error_report.h"
#include "window/window.h"
#include "platform/platform.h"
#include "resource/resource.h"
#include "script/script_tables.h"
#include "script_builder.h"
#include "test_support.h"

inline std::vector<uint32_t>& Reports() {
  static std::vector<uint32_t> codes;
  return codes;
}

struct ScriptFixture : ::testing::Test {
  TempDir dir;
  std::string old_cwd;

  void SetUp() override {
    AppResetState();
    old_cwd = PlatCurrentDirHost();
    PlatSetCurrentDirHost(dir.str());
    PlatHostPathForget();
    AppInitScrambleTables();
    WinAllocContexts();
    Reports().clear();
    ErrSetReportHook([](uint32_t code, uint8_t, const char*) { Reports().push_back(code); });
  }
  void TearDown() override {
    AppResetState();
    PlatSetCurrentDirHost(old_cwd);
    PlatHostPathForget();
  }
  void Put(const std::string& name, const std::string& bytes) {
    tb::Put(dir.path, name, bytes);
    PlatHostPathForget();
  }
  // The tables a script load needs: the command table and a list of n scripts.
  void LoadTablesFor(int scripts, const std::vector<tb::LabelDef>& labels = {}) {
    Put("tvc.tbn", tb::CommandTable(tb::DefaultCommands()));
    std::vector<tb::ListEntry> list;
    for (int i = 0; i < scripts; ++i) list.push_back({static_cast<uint32_t>(i), "s" + std::to_string(i), 0});
    Put("tvt_list.tbn", tb::List(list));
    Put("tvl.tbn", tb::Labels(labels));
    ASSERT_EQ(ScriptLoadCommandTable(), 0);
    ASSERT_EQ(ScriptLoadList(), 0);
    ASSERT_EQ(ScriptLoadLabels(), 0);
  }
};
