// "..."_sj: a UTF-8 text of the source stored as its Shift-JIS (code page 932)
// bytes, converted while compiling. The engine shows, writes and compares its
// texts in Shift-JIS; the sources stay UTF-8 and every compiler gives the same
// bytes. The result is a NUL-terminated `const char[N]`, usable in constant
// expressions:
//
//     ShowMessageBox("", "メモリ不足です。"_sj);
//     constexpr const char* kCaption = "エラー"_sj;
//
// A character that code page 932 lacks stops the build. The table behind the
// conversion is written by iconv's CP932 at build time (gen/cp932_table.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace sjis_text {

// Plain literals must reach us as UTF-8 (the compiler's default execution
// character set); a build that stores them in another encoding stops here.
static_assert(sizeof("\u3042") == 4 && static_cast<unsigned char>("\u3042"[0]) == 0xE3,
              "narrow string literals must be UTF-8");

struct Cp932Pair {
  char32_t code_point;
  uint16_t sjis;  // one byte when below 0x100
};

inline constexpr Cp932Pair kCp932[] = {
#include "cp932_table.inc"
};

// The UTF-8 bytes of a literal, as a template argument.
template <size_t N>
struct Utf8Text {
  char bytes[N]{};
  constexpr Utf8Text(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

template <size_t N>
struct SjisBytes {
  char bytes[N]{};
};

// Reasons a text cannot be converted; thrown while compiling, they end up in the
// compiler's message.
void InvalidUtf8();
void NotInCodePage932();

constexpr uint16_t Encode(char32_t cp) {
  if (cp < 0x80) return static_cast<uint16_t>(cp);
  size_t lo = 0, hi = sizeof kCp932 / sizeof kCp932[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kCp932[mid].code_point < cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == sizeof kCp932 / sizeof kCp932[0] || kCp932[lo].code_point != cp) NotInCodePage932();
  return kCp932[lo].sjis;
}

// Decodes the character at text[i] and advances i past it.
constexpr char32_t Decode(const char* text, size_t n, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + extra >= n) InvalidUtf8();
  char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) InvalidUtf8();
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  i += 1 + extra;
  return cp;
}

// Shift-JIS size of the text, its final NUL included.
template <size_t N>
constexpr size_t SjisSize(const Utf8Text<N>& text) {
  size_t size = 0;
  for (size_t i = 0; i < N - 1;) size += Encode(Decode(text.bytes, N - 1, i)) < 0x100 ? 1 : 2;
  return size + 1;
}

template <size_t M, size_t N>
constexpr SjisBytes<M> ToSjis(const Utf8Text<N>& text) {
  SjisBytes<M> out;
  size_t o = 0;
  for (size_t i = 0; i < N - 1;) {
    uint16_t code = Encode(Decode(text.bytes, N - 1, i));
    if (code >= 0x100) out.bytes[o++] = static_cast<char>(code >> 8);
    out.bytes[o++] = static_cast<char>(code & 0xFF);
  }
  return out;
}

template <Utf8Text T>
inline constexpr SjisBytes<SjisSize(T)> kSjis = ToSjis<SjisSize(T)>(T);

}  // namespace sjis_text

template <sjis_text::Utf8Text T>
constexpr const auto& operator""_sj() {
  return sjis_text::kSjis<T>.bytes;
}
