// Writes the Unicode to Shift-JIS (code page 932) table that src/common/sjis_text.h
// uses to turn the engine's UTF-8 texts into Shift-JIS while compiling:
//
//     cp932_table OUTPUT
//
// Every code point from U+0080 to U+FFFF goes through iconv's CP932 on its own,
// with no transliteration: a character the code page lacks is left out, so a
// text that uses one does not compile. ASCII is the same in both and not listed.
#include <iconv.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cp932_table OUTPUT\n");
    return 2;
  }
  iconv_t to_sjis = iconv_open("CP932", "UTF-32LE");
  if (to_sjis == reinterpret_cast<iconv_t>(-1)) {
    std::perror("iconv_open CP932");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Written by gen/cp932_table.cpp: {code point, Shift-JIS code}, by code point.\n");
  int count = 0;
  for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8), 0, 0};
    unsigned char sjis[8];
    char* src = reinterpret_cast<char*>(in);
    size_t src_left = sizeof in;
    char* dst = reinterpret_cast<char*>(sjis);
    size_t dst_left = sizeof sjis;
    iconv(to_sjis, nullptr, nullptr, nullptr, nullptr);
    if (iconv(to_sjis, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) continue;
    size_t n = sizeof sjis - dst_left;
    unsigned code = n == 1 ? sjis[0] : n == 2 ? (sjis[0] << 8 | sjis[1]) : 0;
    if (code == 0) continue;
    std::fprintf(out, "{0x%04X, 0x%X},%s", cp, code, ++count % 8 == 0 ? "\n" : " ");
  }
  std::fprintf(out, "\n");
  iconv_close(to_sjis);
  if (std::fclose(out) != 0 || count == 0) {
    std::fprintf(stderr, "cp932_table: nothing written\n");
    return 1;
  }
  return 0;
}
