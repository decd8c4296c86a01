// Every program asked for help prints its usage on standard output and ends
// with status 0; a command line it does not understand still prints the usage
// on standard error and ends with status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Tool {
  const char* name;
  std::vector<std::string> misuse;  // a command line the program does not understand
};

std::string PathOf(const std::string& name) {
  return name == "talven" ? std::string(TV_BINARY_DIR) + "/talven" : std::string(TV_TOOLS_DIR) + "/" + name;
}

const Tool kTools[] = {
    {"talven", {"--no-such-option"}},
    {"tvasm", {}},
    {"tvbank", {}},
    {"tvcmdgen", {"--no-such-option"}},
    {"tvdump", {}},
    {"tvlink", {}},
    {"tvpack", {}},
    {"tvpic", {}},
    {"tvreg", {}},
    {"tvres", {}},
    {"tvrun", {}},
    {"tvsave", {}},
    {"tvsjisgen", {"--no-such-option"}},
    {"tvsprite", {}},
    {"tvtune", {}},
};

TEST(ToolHelp, HelpGoesToStandardOutputWithStatusZero) {
  // Every program under tools/ is in the table.
  std::set<std::string> listed;
  for (const Tool& tool : kTools) listed.insert(tool.name);
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TV_SOURCE_DIR) + "/tools"))
    if (entry.is_directory()) {
      EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path();
    }
  for (const Tool& tool : kTools) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(tool.name) + " " + flag);
      // A folder of its own: a program that took the flag for a file name
      // would write it there, not into the tests' folder.
      TempDir dir;
      std::string out, err;
      const int status = RunProgramIn(dir.path, {PathOf(tool.name), flag}, &out, &err,
                                      {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()});
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out.rfind(std::string("usage: ") + tool.name, 0), 0u) << out;
      EXPECT_EQ(err, "");
      EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
  }
}

TEST(ToolHelp, AMisusedCommandLineStillPrintsTheUsageOnStandardError) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    TempDir dir;
    std::vector<std::string> argv = {PathOf(tool.name)};
    argv.insert(argv.end(), tool.misuse.begin(), tool.misuse.end());
    std::string out, err;
    EXPECT_EQ(RunProgramIn(dir.path, argv, &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
              2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(std::string("usage: ") + tool.name), std::string::npos) << err;
  }
}

}  // namespace
