// "..."_sj: a UTF-8 text of the source stored as its Shift-JIS (code page 932)
// bytes, converted while compiling. The engine shows, writes and compares its
// texts in Shift-JIS; the sources stay UTF-8 and every compiler gives the same
// bytes. The result is a NUL-terminated `const char[N]`, usable in constant
// expressions:
//
//     ShowMessageBox("", "エラー番号 = %d"_sj, number);
//     constexpr const char* kCaption = "エラー"_sj;
//
// A character that code page 932 lacks stops the build. The table behind the
// conversion is written by iconv's CP932 at build time (gen/cp932_table.cpp).
//
// A converted text is no literal, so the compiler does not check it as a format
// against its arguments; a message without arguments goes through "%s".
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>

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

template <size_t N>
struct SjisBytes {
  char bytes[N]{};
};

// Reasons a text cannot be converted. Not constant expressions, so while compiling
// they stop the build with their name in the message; at run time they throw.
inline void InvalidUtf8() { throw std::invalid_argument("text is not UTF-8"); }
inline void NotInCodePage932() { throw std::invalid_argument("character not in code page 932"); }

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

// Writes the Shift-JIS form of n bytes of UTF-8 to out (when not null) and
// returns its length. Used while compiling; tests also run it.
constexpr size_t Utf8ToSjis(const char* text, size_t n, char* out) {
  size_t o = 0;
  for (size_t i = 0; i < n;) {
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
    uint16_t code = Encode(cp);
    if (code >= 0x100) {
      if (out) out[o] = static_cast<char>(code >> 8);
      ++o;
    }
    if (out) out[o] = static_cast<char>(code & 0xFF);
    ++o;
  }
  return o;
}

template <size_t M>
constexpr SjisBytes<M> ToSjis(const char* text, size_t n) {
  SjisBytes<M> out;
  Utf8ToSjis(text, n, out.bytes);
  return out;
}

// The literal arrives as its bytes, one template argument each (a class-type
// argument holding the array would be the standard form, but clang 14 crashes
// when a diagnostic prints one).
template <char... C>
inline constexpr char kUtf8[] = {C..., 0};

template <char... C>
inline constexpr SjisBytes<Utf8ToSjis(kUtf8<C...>, sizeof...(C), nullptr) + 1> kSjis =
    ToSjis<Utf8ToSjis(kUtf8<C...>, sizeof...(C), nullptr) + 1>(kUtf8<C...>, sizeof...(C));

}  // namespace sjis_text

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
template <typename Char, Char... C>
constexpr const auto& operator""_sj() {
  static_assert(sizeof(Char) == 1, "only narrow literals hold Shift-JIS");
  return sjis_text::kSjis<static_cast<char>(C)...>.bytes;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
