// Games compiled by tvasm and run by tvrun: the array and text edit command and
// the system variables as scripts read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_run.h"

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(ArrayEditGames, ArraysTextsAndSystemVariables) {
  ToolRun r;
  r.Go(ReadFile(std::string(TV_SOURCE_DIR) + "/tests/script/e2e/arrayedit.tvs"), 4,
       {"SV", "ST[0]", "ST[1]", "A", "B", "DL", "TA", "RA", "Z", "D2", "G0", "G1", "G2", "OUT", "T3"}, {"hello"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::vector<std::string> want = {
      "var SV = 0, 555, 999, 0, 1, 1",  // NOW[16] and TIMER[5] select nothing
      "var ST[0] = \"hello\"",
      "var ST[1] = \"Aa\"",
      "var A = 10, 11, 12, 13, 0, 0",
      "var B = 20, 0, 21, 0",  // inserts at 1 and at the last index; 4 is outside
      "var DL = 30, 32, 33, 33",
      "var TA = \"\", \"a\", \"b\"",
      "var RA = 1.5",
      "var Z = 7, 7, 7",            // resizing to 0 is refused
      "var D2 = 4, 4, 4, 4, 4, 4",  // two dimensions: no insert
      "var G0 = 3",                 // no group: always re-created
      "var G1 = 5",                 // group 1 re-created from its definition
      "var G2 = 9",
      "var OUT = " + U8(u8"\"い\", \"ガパワ゛Ａｂ　１\", \"ﾊﾟｿｺﾝ1aB\", \"ABCｱαｂ\", \"ABCｱΑＢ\", "
                        u8"\"パソコン１ａｂ\", \"\", \"\""),
      "var T3 = " + U8(u8"\"abcｱαｂ\""),
      "quit yes",  // the script ends with a halt
  };
  for (const std::string& line : want) EXPECT_TRUE(r.Has(line)) << line << "\n---\n" << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  // Each refusal is a message box, not an error report.
  EXPECT_NE(r.err.find(U8(u8"変更後の配列サイズが不正です。")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(U8(u8"配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。")),
            std::string::npos)
      << r.err;
}

TEST(ArrayEditGames, ErrorsStopTheGame) {
  struct Case {
    const char* command;
    const char* error;
  } cases[] = {
      {"arrayedit var=S result=S substr=1 from=5 length=0", "error 120010 stop=1"},
      {"arrayedit var=S result=S substr=1 from=2 length=3", "error 120020 stop=1"},
      {"arrayedit var=S result=S substr=1 from=0 length=4", "error 120020 stop=1"},
      {"arrayedit var=S result=S substr=1 from=-7 length=4", "error 120020 stop=1"},
      {"arrayedit var=N result=S upper=1", "error 108220 stop=1"},
      {"arrayedit var=S result=N tofull=1", "error 108220 stop=1"},
      {"arrayedit var=N[] resize=4000001", "error 101100 stop=1"},
  };
  for (const Case& c : cases) {
    ToolRun r;
    r.Go(std::string("global text S = \"abc\"\nglobal int N[2]\nlabel SYSTEM_START\n") + c.command +
             "\narrayedit var=N[] resize=3\n",
         2, {"S", "N"});
    EXPECT_TRUE(r.Has("quit yes")) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find(c.error), std::string::npos) << c.command << "\n" << r.out;
    EXPECT_TRUE(r.Has("var S = \"abc\"")) << r.out;
    EXPECT_TRUE(r.Has("var N = 0, 0")) << r.out;  // nothing after the error ran
  }
}

// The substring skips from - 1 characters, so that a start of 1 or below (or
// none given) begins at the first character, and takes length characters (0 or
// below: none); only the text's end stops it.
TEST(ArrayEditGames, SubstringStartsAndLengths) {
  struct Case {
    const char* args;
    const char* result;
  } cases[] = {
      {"from=2 length=1", "あ"}, {"from=1 length=4", "xあyz"}, {"from=0 length=2", "xあ"}, {"from=-3 length=1", "x"},
      {"length=3", "xあy"},      {"from=0 length=0", ""},      {"from=-1 length=-2", ""},  {"from=5 length=0", ""},
      {"from=4 length=1", "z"},  {"from=1 length=0", ""},
  };
  std::string source =
      "global text S = \"xあyz\"\nglobal text R[" + std::to_string(std::size(cases)) + "]\nlabel SYSTEM_START\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    source += "arrayedit var=S result=R[" + std::to_string(i) + "] substr=1 " + cases[i].args + "\n";
  ToolRun r;
  r.Go(source, 1, {"R"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::string want = "var R = ";
  for (size_t i = 0; i < std::size(cases); ++i) want += std::string(i ? ", " : "") + "\"" + cases[i].result + "\"";
  EXPECT_TRUE(r.Has(want)) << want << "\n---\n" << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

TEST(ArrayEditGames, ResizeUpToTheLimit) {
  ToolRun r;
  r.Go(
      "global int N[2] = 3\nglobal int COUNT\nglobal text T[2] = \"t\"\nlabel SYSTEM_START\n"
      "arrayedit var=N[] resize=4000000\nlet COUNT = N[3999999] + N[1]\n"
      "arrayedit var=T[] resize*=3\nlet T[5] = \"u\"\n"
      "global text W[3]\nlet W[0] = \"a\"\nlet W[1] = \"bb\"\nlet W[2] = \"ccc\"\n"
      "arrayedit var=W[] delete=0\narrayedit var=W[] delete=2\narrayedit var=T[] resize=1\n",
      1, {"COUNT", "T", "W"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var COUNT = 3")) << r.out;
  EXPECT_TRUE(r.Has("var T = \"t\"")) << r.out;
  EXPECT_TRUE(r.Has("var W = \"bb\", \"ccc\", \"ccc\"")) << r.out;  // the last element keeps its text
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

}  // namespace
