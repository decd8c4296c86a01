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

// A game unpacked without converting its names: the game folder, its folders
// and files are named by their Shift-JIS bytes on disk. It runs as it lies
// (loose files and the compiled files under such a folder), and with its
// resources packed into archives whose own names are Shift-JIS bytes, one
// beside the compiled files and one in the pac folder.
TEST(FileGame, NamesStoredAsShiftJisBytesAreFoundLooseAndPacked) {
  namespace fs = std::filesystem;
  const std::string game = "\x83\x51\x81\x5b\x83\x80";                // ゲーム
  const std::string story = "\x95\xb6\x8f\x91/\x95\xa8\x8c\xea.txt";  // 文書/物語.txt
  const std::string picture = "\x89\xe6\x91\x9c/\x8a\x47.png";        // 画像/絵.png
  TempDir dir;
  std::string err, out;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "global text L[3]\nglobal int E1\nglobal int E2\n"
                          "label SYSTEM_START\n"
                          "readtext file=\"文書/物語.txt\" result=L[]\n"
                          "filequery cgfile=\"画像/絵\" exists=1 result=E1\n"
                          "filequery disk=\"文書/*.TXT\" exists=1 result=E2\n"}},
                        &err),
            0)
      << err;
  ASSERT_TRUE(WriteRawNamedFiles(dir.path, {{game + "/" + story, "once"}, {game + "/" + picture, "png"}}));
  const fs::path root = dir.path / game;
  fs::copy(dir.path / "game", root, fs::copy_options::recursive);  // the compiled files and their symbols
  auto run = [&] {
    out.clear();
    EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", root.string(), "--frames", "2", "--var", "L",
                          "E1", "E2"},
                         &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
              0)
        << err;
  };
  run();
  EXPECT_NE(out.find("var L = \"once\\r\", \"\", \"\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var E1 = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var E2 = 1\n"), std::string::npos) << out;  // the listing holds the Shift-JIS name

  // The same files from archives, packed from Shift-JIS-named sources.
  fs::remove_all(root / story.substr(0, story.find('/')));
  fs::remove_all(root / picture.substr(0, picture.find('/')));
  ASSERT_TRUE(WriteRawNamedFiles(dir.path, {{"one/" + story, "once"}, {"two/" + picture, "png"}}));
  for (const char* part : {"one", "two"})
    ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvpack", "-o", (dir.path / part).string() + ".tpf",
                          (dir.path / part).string()},
                         nullptr, &err),
              0)
        << err;
  ASSERT_TRUE(WriteRawNamedFiles(root, {{"\x83\x66\x81\x5b\x83\x5e.tpf", ReadFile(dir.path / "one.tpf")},  // データ.tpf
                                        {"pac/\x89\xe6\x91\x9c.tpf", ReadFile(dir.path / "two.tpf")}}));  // 画像.tpf
  run();
  EXPECT_NE(out.find("var L = \"once\\r\", \"\", \"\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var E1 = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var E2 = 0\n"), std::string::npos) << out;  // no such folder on disk now
}
