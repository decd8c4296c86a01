// Shift-JIS (code page 932) helpers. Every scan steps over the byte that follows a
// lead byte, so a trail byte equal to "\" (0x5C), "/" or a letter is never touched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 1 for the lead bytes 0x81..0x9F and 0xE0..0xFC, else 0.
extern const uint8_t gSjisLeadTable[256];

inline bool SjisIsLead(uint8_t c) { return gSjisLeadTable[c] != 0; }

// Lower-cases "A".."Z" in place (NUL-terminated text).
void SysStrToLowerSjis(char* text);
void SjisToLower(std::string& text);

// Copies the part after the last "\" or "/" into dest (capacity bytes with the NUL)
// and returns 1; returns 0 with an empty dest when the path is empty, has no
// separator, or ends with one.
int SysPathFileName(char* dest, size_t capacity, const char* path);

// Replaces every byte `from` (outside double-byte characters) with `to`.
void SjisReplaceChar(std::string& text, char from, char to);
void SjisReplaceChar(char* text, char from, char to);

// Byte length of the longest prefix of text that is at most limit bytes and does
// not end inside a double-byte character.
size_t SjisClampLength(std::string_view text, size_t limit);

// Compare folding only A-Z to a-z (0 when equal); other bytes, and so the
// trail bytes of double-byte characters and UTF-8, compare as they are.
int SjisCompareNoCase(std::string_view a, std::string_view b);
