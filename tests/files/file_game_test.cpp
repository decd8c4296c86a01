// The CSV, text-file, copy, folder and query commands in a compiled game under tvrun.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../script/game_run.h"

TEST(FileGame, CsvTextCopyFoldersAndQueries) {
  ToolRun r;
  std::filesystem::create_directories(r.dir.path / "game");
  WriteFile(r.dir.path / "game" / "data.csv", "a,,c\r\n\"x,y\", z\r\n");
  WriteFile(r.dir.path / "game" / "lines.txt", "one\r\ntwo\nthree");
  r.Go(
      "global text F[8]\nglobal int N\nglobal text L[6]\nglobal int E1\nglobal int E2\nglobal int S\n"
      "label SYSTEM_START\n"
      "csv file=\"data.csv\" result=F[]\n"
      "csvcount file=\"data.csv\" result=N\n"
      "readtext file=\"LINES.TXT\" result=L[]\n"
      "file path=\"data.csv\" dest=\"DATA.CSV\" copy=1\n"
      "filequery disk=\"D?TA.*\" exists=1 result=E1\n"
      "filequery disk=\"data.csv\" size=1 result=S\n"
      "file folder=\"sub/deeper\" mkdir=1\n"
      "file path=\"data.csv\" dest=\"sub/deeper/copy.csv\" copy=1\n"
      "file path=\"sub/deeper/copy.csv\" folder=\"sub/deeper\" delete=1\n"
      "filequery disk=\"sub/deeper\" exists=1 result=E2\n",
      3, {"F", "N", "L", "E1", "E2", "S"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var F = \"a\", \"\", \"c\", \"\"x,y\"\", \"z\", \"\", \"\", \"\"")) << r.out;
  EXPECT_TRUE(r.Has("var N = 5")) << r.out;
  EXPECT_TRUE(r.Has("var L = \"one\\r\", \"two\\r\", \"three\\r\", \"\", \"\", \"\"")) << r.out;
  EXPECT_TRUE(r.Has("var E1 = 1")) << r.out;
  EXPECT_TRUE(r.Has("var S = 16")) << r.out;  // the copy onto itself kept every byte
  EXPECT_TRUE(r.Has("var E2 = 0")) << r.out;  // the emptied folder was removed
  EXPECT_TRUE(std::filesystem::is_directory(r.dir.path / "game" / "sub"));
}
