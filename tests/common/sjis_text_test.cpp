// The compile-time Shift-JIS texts ("..."_sj): exact bytes, agreement with iconv
// for every character of the table, and no engine text left unconverted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/sjis_text.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

template <size_t N>
std::string_view View(const char (&text)[N]) {
  return {text, N - 1};
}

std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string Convert(std::string_view utf8) {
  std::string out(sjis_text::Utf8ToSjis(utf8.data(), utf8.size(), nullptr), '\0');
  sjis_text::Utf8ToSjis(utf8.data(), utf8.size(), out.data());
  return out;
}

TEST(SjisText, TextsAreTheirExactShiftJisBytes) {
  struct Case {
    std::string_view text;
    std::string_view bytes;
  };
  // The views span the whole arrays, so a stray NUL or a missing byte shows.
  const Case cases[] = {
      {View("ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj),
       "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81\x42"
       "X=%d, Y=%d"},
      {View("エラー番号 = %d"_sj), "\x83\x47\x83\x89\x81\x5B\x94\xD4\x8D\x86 = %d"},
      {View("ｱﾞ～■ソ\\"_sj), "\xB1\xDE\x81\x60\x81\xA1\x83\x5C\\"},  // half-width kana are one byte
      {View("a\tb\n"_sj), "a\tb\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.text), Hex(c.bytes));
}

// The table is iconv's CP932 and the decoder reads every UTF-8 length: each
// character it knows converts as iconv converts it at run time.
TEST(SjisText, EveryTableCharacterAgreesWithIconv) {
  size_t checked = 0;
  for (const sjis_text::Cp932Pair& p : sjis_text::kCp932) {
    std::string utf8 = Utf8Of(p.code_point);
    std::string expected;
    ASSERT_TRUE(PlatUtf8ToSjis(utf8, &expected)) << std::hex << static_cast<uint32_t>(p.code_point);
    ASSERT_EQ(Hex(Convert(utf8)), Hex(expected)) << std::hex << static_cast<uint32_t>(p.code_point);
    ++checked;
  }
  EXPECT_GT(checked, 7000u);  // JIS X 0208 and the code page's extensions
  std::string all = "abc 123 ";
  for (char32_t cp : {0x3042, 0x6F22, 0xFF76, 0xFF5E, 0x2460, 0x00A7}) all += Utf8Of(cp);
  std::string expected;
  ASSERT_TRUE(PlatUtf8ToSjis(all, &expected));
  EXPECT_EQ(Hex(Convert(all)), Hex(expected));
}

TEST(SjisText, TextsOutsideTheCodePageAreRefused) {
  for (std::string_view bad :
       {"\xE2\x82\xAC" /* euro sign */, "\xF0\x9F\x98\x80" /* emoji */, "\xE3\x81", "\x80", "\xE3\x41\x42"}) {
    EXPECT_THROW(Convert(bad), std::invalid_argument) << Hex(bad);
  }
}

// Every narrow string literal of the engine and its tools that holds non-ASCII
// text is either converted ("..."_sj) or explicitly UTF-8 (u8"..."): a plain one
// would reach the screen and the files as UTF-8 bytes.
TEST(SjisText, NoEngineTextIsLeftInUtf8) {
  namespace fs = std::filesystem;
  std::string unconverted;
  size_t converted = 0;
  for (const char* folder : {"src", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TV_SOURCE_DIR) / folder)) {
      std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = ReadFile(entry.path());
      int line = 1;
      for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
          ++line;
        } else if (text.compare(i, 2, "//") == 0) {
          i = std::min(text.find('\n', i), text.size()) - 1;
        } else if (text.compare(i, 2, "/*") == 0) {
          size_t end = std::min(text.find("*/", i + 2), text.size());
          for (; i < end; ++i) line += text[i] == '\n';
          ++i;
        } else if (c == '\'') {
          for (++i; text[i] != c; ++i) i += text[i] == '\\';
        } else if (c == '"') {
          // Adjacent literals are one text: the first prefix and the last suffix count.
          bool utf8 = i >= 2 && text.compare(i - 2, 2, "u8") == 0;
          bool non_ascii = false;
          for (;;) {
            for (++i; text[i] != '"'; ++i) {
              if (text[i] == '\\') ++i;
              non_ascii = non_ascii || static_cast<unsigned char>(text[i]) >= 0x80;
            }
            size_t next = text.find_first_not_of(" \t\n", i + 1);
            if (next == std::string::npos || text[next] != '"') break;
            for (; i < next; ++i) line += text[i] == '\n';
          }
          bool sjis = text.compare(i + 1, 3, "_sj") == 0;
          if (!non_ascii) continue;
          converted += sjis;
          if (!utf8 && !sjis) {
            unconverted += fs::relative(entry.path(), TV_SOURCE_DIR).string() + ":" + std::to_string(line) + "\n";
          }
        }
      }
    }
  }
  EXPECT_EQ(unconverted, "");
  EXPECT_GT(converted, 100u);  // the scan does see the texts
}

}  // namespace
