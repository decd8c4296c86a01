// Writes src/script/sjis_tables.cpp: the Shift-JIS width and case tables of the
// array and text edit command. Run once when the tables change:
//
//     build/tools/tvsjisgen > src/script/sjis_tables.cpp
//
// The characters are named here by their Unicode code points; iconv's CP932
// turns them into Shift-JIS, so every code in the output is the one the code
// page gives that character. A test checks that the checked-in file is what this
// program writes.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

iconv_t gToSjis;
iconv_t gFromSjis;

// The Shift-JIS bytes of one code point; empty when CP932 has no such character.
std::string Encode(char32_t cp) {
  char32_t in[1] = {cp};
  char out[8];
  char* src = reinterpret_cast<char*>(in);
  size_t src_left = sizeof in;
  char* dst = out;
  size_t dst_left = sizeof out;
  iconv(gToSjis, nullptr, nullptr, nullptr, nullptr);
  if (iconv(gToSjis, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(dst - out));
}

// The code point of one Shift-JIS character; 0 when the bytes are no character.
char32_t Decode(const std::string& bytes) {
  char32_t out[2] = {};
  char* src = const_cast<char*>(bytes.data());
  size_t src_left = bytes.size();
  char* dst = reinterpret_cast<char*>(out);
  size_t dst_left = sizeof out;
  iconv(gFromSjis, nullptr, nullptr, nullptr, nullptr);
  if (iconv(gFromSjis, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return 0;
  if (dst_left != sizeof out - sizeof(char32_t)) return 0;
  return out[0];
}

uint16_t DoubleByte(const std::string& s) {
  if (s.size() != 2) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]));
}

// The full-width form of each half-width katakana U+FF61..U+FF9F.
const char32_t kKanaFull[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

// The full-width character of a single byte, as a code point (0: none).
char32_t FullOf(uint8_t b) {
  if (b == 0x20) return 0x3000;
  if (b >= 0x21 && b <= 0x7E) return 0xFF01 + (b - 0x21);
  if (b >= 0xA1 && b <= 0xDF) return kKanaFull[b - 0xA1];
  return 0;
}

// A katakana with the voiced (mark 1) or semi-voiced (mark 2) sound mark.
char32_t Marked(char32_t kana, int mark) {
  if (kana == 0x30A6 && mark == 1) return 0x30F4;  // ウ -> ヴ
  static const char32_t kVoiceable[] = {0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9,
                                        0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8};  // カ..ト
  for (char32_t k : kVoiceable)
    if (kana == k && mark == 1) return kana + 1;
  if (kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0) return kana + mark;  // ハ..ホ
  return 0;
}

// The other case of a cased letter of the code page's double-byte set (0: none).
char32_t Upper(char32_t c) {
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c == 0x0451) return 0x0401;
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;
  return 0;
}
char32_t Lower(char32_t c) {
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return c + 0x20;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c == 0x0401) return 0x0451;
  if (c >= 0x2160 && c <= 0x216F) return c + 0x10;
  return 0;
}

void PrintWords(const char* decl, const uint16_t* words, int count) {
  std::printf("%s = {\n", decl);
  for (int i = 0; i < count; ++i)
    std::printf("%s0x%04X,%s", i % 8 == 0 ? "    " : " ", words[i], i % 8 == 7 || i == count - 1 ? "\n" : "");
  std::printf("};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  // It takes no arguments; any but the help is a command line it does not understand.
  if (argc > 1) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs(
        "usage: tvsjisgen > src/script/sjis_tables.cpp\n"
        "Prints the Shift-JIS width and case tables as C++.\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  gToSjis = iconv_open("CP932", "UTF-32LE");
  gFromSjis = iconv_open("UTF-32LE", "CP932");
  if (gToSjis == reinterpret_cast<iconv_t>(-1) || gFromSjis == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "tvsjisgen: iconv has no CP932\n");
    return 1;
  }

  uint16_t full[256] = {}, voiced[256] = {}, semi[256] = {};
  // Full-width character -> its one or two half-width bytes.
  std::map<uint16_t, std::pair<uint8_t, uint8_t>> half;
  for (int b = 0; b < 256; ++b) {
    char32_t f = FullOf(static_cast<uint8_t>(b));
    if (!f) continue;
    full[b] = DoubleByte(Encode(f));
    if (full[b] && !half.emplace(full[b], std::make_pair(static_cast<uint8_t>(b), uint8_t{0})).second) return 1;
    for (int mark = 1; mark <= 2; ++mark) {
      char32_t m = Marked(f, mark);
      uint16_t code = m ? DoubleByte(Encode(m)) : 0;
      if (!code) continue;
      (mark == 1 ? voiced : semi)[b] = code;
      // Each full-width character has one half-width form.
      if (!half.emplace(code, std::make_pair(static_cast<uint8_t>(b), static_cast<uint8_t>(mark == 1 ? 0xDE : 0xDF)))
               .second)
        return 1;
    }
  }

  std::vector<std::pair<uint16_t, uint16_t>> upper, lower;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      char32_t c = Decode(bytes);
      if (!c) continue;
      uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
      if (char32_t u = Upper(c)) {
        if (uint16_t to = DoubleByte(Encode(u))) upper.emplace_back(code, to);
      }
      if (char32_t l = Lower(c)) {
        if (uint16_t to = DoubleByte(Encode(l))) lower.emplace_back(code, to);
      }
    }
  }

  std::printf("// Generated by tools/tvsjisgen (build/tools/tvsjisgen > src/script/sjis_tables.cpp).\n");
  std::printf("// Do not edit: change the generator and run it again.\n");
  std::printf("#include \"script/sjis_convert.h\"\n\n");
  PrintWords("const uint16_t kSjisFullOfByte[256]", full, 256);
  PrintWords("const uint16_t kSjisVoicedOfByte[256]", voiced, 256);
  PrintWords("const uint16_t kSjisSemiVoicedOfByte[256]", semi, 256);
  std::printf("const SjisHalfEntry kSjisHalfOfFull[] = {\n");
  for (const auto& [code, bytes] : half)
    std::printf("    {0x%04X, 0x%02X, 0x%02X},\n", code, bytes.first, bytes.second);
  std::printf("};\nconst size_t kSjisHalfOfFullCount = %zu;\n\n", half.size());
  const char* names[2] = {"kSjisUpperPairs", "kSjisLowerPairs"};
  const std::vector<std::pair<uint16_t, uint16_t>>* lists[2] = {&upper, &lower};
  for (int i = 0; i < 2; ++i) {
    std::printf("const SjisCodePair %s[] = {\n", names[i]);
    for (const auto& [from, to] : *lists[i]) std::printf("    {0x%04X, 0x%04X},\n", from, to);
    std::printf("};\nconst size_t %sCount = %zu;\n\n", names[i], lists[i]->size());
  }
  iconv_close(gToSjis);
  iconv_close(gFromSjis);
  return 0;
}
