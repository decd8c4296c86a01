/*
 * Byte-wise Shift-JIS scans that share a lead-byte table built at compile time and step over the
 * byte after each lead byte.
 */
#include "common/sjis.h"

#include <cstring>

namespace {
constexpr bool IsLeadByte(int c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
}  // namespace

// Each R16 expands to sixteen entries, so the sixteen groups fill all 256 slots.
const uint8_t gSjisLeadTable[256] = {
#define R16(b)                                                                                                      \
  IsLeadByte(b + 0), IsLeadByte(b + 1), IsLeadByte(b + 2), IsLeadByte(b + 3), IsLeadByte(b + 4), IsLeadByte(b + 5), \
      IsLeadByte(b + 6), IsLeadByte(b + 7), IsLeadByte(b + 8), IsLeadByte(b + 9), IsLeadByte(b + 10),               \
      IsLeadByte(b + 11), IsLeadByte(b + 12), IsLeadByte(b + 13), IsLeadByte(b + 14), IsLeadByte(b + 15)
    R16(0x00), R16(0x10), R16(0x20), R16(0x30), R16(0x40), R16(0x50), R16(0x60), R16(0x70),
    R16(0x80), R16(0x90), R16(0xA0), R16(0xB0), R16(0xC0), R16(0xD0), R16(0xE0), R16(0xF0),
#undef R16
};

void SysStrToLowerSjis(char* text) {
  for (auto* p = reinterpret_cast<uint8_t*>(text); *p; ++p) {
    if (SjisIsLead(*p)) {
      // A lead byte right before the NUL ends the scan instead of stepping past the terminator.
      if (!p[1]) break;
      ++p;
      continue;
    }
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<uint8_t>(*p + 32);
  }
}

void SjisToLower(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<uint8_t>(text[i]);
    if (SjisIsLead(c)) {
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c + 32);
  }
}

int SysPathFileName(char* dest, size_t capacity, const char* path) {
  if (capacity) dest[0] = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(path);
  const uint8_t* after = nullptr;  // first byte after the last separator
  for (; *p; ++p) {
    if (SjisIsLead(*p)) {
      if (!p[1]) break;
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/') after = p + 1;
  }
  // Returns 0 when there is no separator, nothing after the last one, or no room at all.
  if (!after || !*after || !capacity) return 0;
  size_t n = std::strlen(reinterpret_cast<const char*>(after));
  // Truncates without splitting a character: "ab" followed by a two-byte character with capacity 4
  // clamps to 3 and copies only "ab".
  if (n >= capacity) n = SjisClampLength(std::string_view(reinterpret_cast<const char*>(after), n), capacity - 1);
  std::memcpy(dest, after, n);
  dest[n] = 0;
  return 1;
}

void SjisReplaceChar(std::string& text, char from, char to) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (SjisIsLead(static_cast<uint8_t>(text[i]))) {
      ++i;
      continue;
    }
    if (text[i] == from) text[i] = to;
  }
}

void SjisReplaceChar(char* text, char from, char to) {
  for (auto* p = reinterpret_cast<uint8_t*>(text); *p; ++p) {
    if (SjisIsLead(*p)) {
      if (!p[1]) break;
      ++p;
      continue;
    }
    if (*p == static_cast<uint8_t>(from)) *p = static_cast<uint8_t>(to);
  }
}

size_t SjisClampLength(std::string_view text, size_t limit) {
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte in the last position counts as a single byte.
    size_t step = SjisIsLead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

int SjisCompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    // The result is the difference of the folded bytes, so only its sign and zero matter.
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  // On an equal common prefix the shorter text sorts first: "ab" against "ABC" gives -1.
  return a.size() < b.size() ? -1 : 1;
}
