// Shift-JIS text edits of the array and text edit command: character counting
// for substrings, half-width <-> full-width forms and upper/lower case, both the
// ASCII-only form and the code page's form (full-width Latin, Greek, Cyrillic and
// Roman numerals too). The tables are generated once by tools/tvsjisgen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct SjisHalfEntry {
  uint16_t full;   // the double-byte character
  uint8_t first;   // its half-width byte
  uint8_t second;  // a sound mark byte (0xDE or 0xDF) that follows, or 0
};
struct SjisCodePair {
  uint16_t from, to;
};

// Generated tables (sjis_tables.cpp). A code is lead byte << 8 | trail byte; 0 = none.
extern const uint16_t kSjisFullOfByte[256];        // single byte -> full-width character
extern const uint16_t kSjisVoicedOfByte[256];      // half-width kana + 0xDE -> one character
extern const uint16_t kSjisSemiVoicedOfByte[256];  // half-width kana + 0xDF -> one character
extern const SjisHalfEntry kSjisHalfOfFull[];      // sorted by full
extern const size_t kSjisHalfOfFullCount;
extern const SjisCodePair kSjisUpperPairs[];  // sorted by from
extern const size_t kSjisUpperPairsCount;
extern const SjisCodePair kSjisLowerPairs[];
extern const size_t kSjisLowerPairsCount;

// Half-width characters (ASCII and kana) become full-width ones; a kana followed
// by a sound mark becomes one voiced character where the code page has it.
std::string SjisToFullWidth(std::string_view text);
// Full-width characters with a half-width form become it (a voiced kana becomes
// the kana and its mark); the others stay.
std::string SjisToHalfWidth(std::string_view text);
// ASCII letters only; the byte after a lead byte is never touched.
void SjisUpperAscii(std::string& text);
void SjisLowerAscii(std::string& text);
// ASCII letters and the code page's double-byte letters.
void SjisUpperWide(std::string& text);
void SjisLowerWide(std::string& text);

// The substring of `count` characters after skipping `start` - 1 characters (a
// character is a byte, or a lead byte with its trail byte; a start of 1 or below
// skips none, a count of 0 or below takes none). Result 0; 1 when the text ends
// while skipping; 2 when it ends while taking.
int SjisSubstring(std::string_view text, int64_t start, int64_t count, std::string* out);
