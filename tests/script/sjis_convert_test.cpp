// Shift-JIS width and case edits, substrings, and the generated tables.
#include <gtest/gtest.h>

#include <string>

#include "common/sjis_text.h"
#include "script/sjis_convert.h"
#include "test_support.h"

namespace {

struct TextCase {
  const char* in;
  const char* out;
};

TEST(SjisConvert, HalfToFullWidth) {
  const TextCase cases[] = {
      {"ABC abc 09", "ＡＢＣ　ａｂｃ　０９"_sj},
      {"ｶﾞｷﾞﾊﾟﾎﾟｳﾞ"_sj, "ガギパポヴ"_sj},  // a kana and its sound mark become one character
      {"ﾜﾞｱﾟ"_sj, "ワ゛ア゜"_sj},          // no composed form: both are widened
      {"ﾞﾟ｡｢｣､･ｰ"_sj, "゛゜。「」、・ー"_sj},
      {"漢字ア"_sj, "漢字ア"_sj},  // double-byte characters stay
      {"\t~\\", "\t～＼"_sj},
  };
  for (const TextCase& c : cases) EXPECT_EQ(SjisToFullWidth(c.in), c.out) << c.in;
}

TEST(SjisConvert, FullToHalfWidth) {
  const TextCase cases[] = {
      {"ＡＢＣ　ａｂｃ　０９"_sj, "ABC abc 09"},
      {"ガギパポヴ"_sj, "ｶﾞｷﾞﾊﾟﾎﾟｳﾞ"_sj},
      {"。「」、・ー゛゜"_sj, "｡｢｣､･ｰﾞﾟ"_sj},
      {"あ漢ヵ"_sj, "あ漢ヵ"_sj},  // no half-width form
      {"x", "x"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(SjisToHalfWidth(c.in), c.out) << c.in;
}

TEST(SjisConvert, EveryHalfWidthByteWidensAndComesBack) {
  for (int b = 0x20; b <= 0xDF; ++b) {
    if (b > 0x7E && b < 0xA1) continue;
    std::string half(1, static_cast<char>(b));
    std::string full = SjisToFullWidth(half);
    ASSERT_EQ(full.size(), 2u) << b;
    EXPECT_EQ(SjisToHalfWidth(full), half) << b;
  }
  // A lead byte at the very end is kept as it is.
  EXPECT_EQ(SjisToFullWidth("a\x82"), std::string("ａ"_sj) + "\x82");
  EXPECT_EQ(SjisToHalfWidth("\x82"), "\x82");
}

TEST(SjisConvert, CaseAsciiAndWide) {
  // "ツ" is 0x83 0x63 and "ア" 0x83 0x41: their trail bytes are letters.
  std::string t = "abcツXYZア"_sj;
  SjisUpperAscii(t);
  EXPECT_EQ(t, "ABCツXYZア"_sj);
  SjisLowerAscii(t);
  EXPECT_EQ(t, "abcツxyzア"_sj);

  const TextCase upper[] = {
      {"aｂＣαΩяЁⅰⅨz"_sj, "AＢＣΑΩЯЁⅠⅨZ"_sj},
      {"ﾊﾟあ漢"_sj, "ﾊﾟあ漢"_sj},
  };
  for (const TextCase& c : upper) {
    std::string s = c.in;
    SjisUpperWide(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  std::string s = "AＢｃΣЖⅣq"_sj;
  SjisLowerWide(s);
  EXPECT_EQ(s, "aｂｃσжⅳq"_sj);
  std::string ascii_only = "ａｂ"_sj;
  SjisUpperAscii(ascii_only);
  EXPECT_EQ(ascii_only, "ａｂ"_sj);
}

TEST(SjisConvert, SubstringByCharacters) {
  struct Case {
    const char* text;
    int64_t start, count;
    int result;
    const char* out;
  } cases[] = {
      {"あいう"_sj, 2, 1, 0, "い"_sj},
      {"aあb"_sj, 2, 2, 0, "あb"_sj},
      {"abc", 1, 3, 0, "abc"},
      {"abc", 4, 0, 0, ""},
      {"abc", 2, -1, 0, ""},
      {"abc", 4, 1, 2, ""},
      {"abc", 2, 3, 2, ""},
      {"abc", 5, 0, 1, ""},
      // A start of 1 or below skips nothing.
      {"abc", 0, 1, 0, "a"},
      {"あいう"_sj, -1, 2, 0, "あい"_sj},
      {"abc", INT64_MIN, 1, 0, "a"},
      {"abc", 0, 0, 0, ""},
      {"abc", 0, 4, 2, ""},
      {"abc", INT64_MAX, 1, 1, ""},
      {"", 1, 0, 0, ""},
      {"", 0, 1, 2, ""},
      {"a\x82", 2, 1, 0, "\x82"},  // a lead byte at the end counts as one character
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(SjisSubstring(c.text, c.start, c.count, &out), c.result) << c.text << " " << c.start;
    EXPECT_EQ(out, c.out) << c.text << " " << c.start;
  }
}

TEST(SjisConvert, CheckedInTablesAreWhatTheGeneratorWrites) {
  std::string out;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvsjisgen"}, &out), 0);
  EXPECT_EQ(out, ReadFile(std::string(TV_SOURCE_DIR) + "/src/script/sjis_tables.cpp"));
}

}  // namespace
