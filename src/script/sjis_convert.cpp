// Shift-JIS width and case edits over the generated tables.
#include "script/sjis_convert.h"

#include <algorithm>

#include "common/sjis.h"

namespace {

constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

void PutCode(std::string& out, uint16_t code) {
  out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

// A double-byte character at i: lead byte with a trail byte (not a NUL end).
bool DoubleAt(std::string_view text, size_t i) {
  return SjisIsLead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() && text[i + 1] != '\0';
}

uint16_t CodeAt(std::string_view text, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << 8 | static_cast<uint8_t>(text[i + 1]));
}

// Binary search, so the pairs must be sorted by from. A 0 result means no pair, so a pair whose to
// is 0 cannot be told apart from a miss.
uint16_t FindPair(const SjisCodePair* pairs, size_t count, uint16_t from) {
  const SjisCodePair* end = pairs + count;
  const SjisCodePair* it =
      std::lower_bound(pairs, end, from, [](const SjisCodePair& p, uint16_t v) { return p.from < v; });
  return it != end && it->from == from ? it->to : 0;
}

void MapCase(std::string& text, const SjisCodePair* pairs, size_t count, char first, char last, int shift) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (DoubleAt(text, i)) {
      if (pairs) {
        if (uint16_t to = FindPair(pairs, count, CodeAt(text, i))) {
          text[i] = static_cast<char>(to >> 8);
          text[i + 1] = static_cast<char>(to & 0xFF);
        }
      }
      // Skips the trail byte so a trail such as 0x61 is never taken for an ASCII letter.
      ++i;
    } else if (text[i] >= first && text[i] <= last) {
      text[i] = static_cast<char>(text[i] + shift);
    }
  }
}

}  // namespace

std::string SjisToFullWidth(std::string_view text) {
  std::string out;
  // The worst case is each byte becoming two.
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (DoubleAt(text, i)) {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    // A kana combines with the following sound mark only when the table has a code for it;
    // otherwise both bytes are converted one by one below.
    if (i + 1 < text.size()) {
      uint8_t next = static_cast<uint8_t>(text[i + 1]);
      uint16_t marked = next == kVoicedMark       ? kSjisVoicedOfByte[b]
                        : next == kSemiVoicedMark ? kSjisSemiVoicedOfByte[b]
                                                  : 0;
      if (marked) {
        PutCode(out, marked);
        ++i;
        continue;
      }
    }
    // A 0 entry means the byte has no full-width form, so it is copied unchanged.
    if (uint16_t full = kSjisFullOfByte[b]) PutCode(out, full);
    else out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string SjisToHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const SjisHalfEntry* end = kSjisHalfOfFull + kSjisHalfOfFullCount;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lead byte at the end, or one before a NUL, is copied as a single byte.
    if (!DoubleAt(text, i)) {
      out.push_back(text[i]);
      continue;
    }
    uint16_t code = CodeAt(text, i);
    const SjisHalfEntry* it =
        std::lower_bound(kSjisHalfOfFull, end, code, [](const SjisHalfEntry& e, uint16_t v) { return e.full < v; });
    if (it != end && it->full == code) {
      out.push_back(static_cast<char>(it->first));
      // The mark byte is added only when it is nonzero, so a voiced kana comes out as two bytes.
      if (it->second) out.push_back(static_cast<char>(it->second));
    } else {
      out.append(text.substr(i, 2));
    }
    ++i;
  }
  return out;
}

void SjisUpperAscii(std::string& text) { MapCase(text, nullptr, 0, 'a', 'z', 'A' - 'a'); }
void SjisLowerAscii(std::string& text) { MapCase(text, nullptr, 0, 'A', 'Z', 'a' - 'A'); }
void SjisUpperWide(std::string& text) { MapCase(text, kSjisUpperPairs, kSjisUpperPairsCount, 'a', 'z', 'A' - 'a'); }
void SjisLowerWide(std::string& text) { MapCase(text, kSjisLowerPairs, kSjisLowerPairsCount, 'A', 'Z', 'a' - 'A'); }

int SjisSubstring(std::string_view text, int64_t start, int64_t count, std::string* out) {
  out->clear();
  // Characters end at the text's end or at a NUL, whichever comes first.
  size_t end = text.find('\0');
  if (end == std::string_view::npos) end = text.size();
  // A NUL ends the counting, and a lead byte right before the end counts as one byte.
  auto step = [&](size_t i) { return SjisIsLead(static_cast<uint8_t>(text[i])) && i + 1 < end ? 2 : 1; };
  size_t i = 0;
  // start - 1 characters are skipped: a start of 1 or below skips none.
  for (int64_t k = 1; k < start; ++k) {
    // For "ab" with start 3, skipping reaches i = 2, which is the end; taking 1 more then returns
    // 2 with out left empty.
    if (i >= end) return 1;
    i += step(i);
  }
  size_t from = i;
  // For "ab" with start 2 and count 1, skipping moves past 'a' and taking yields "b". A count of 0
  // or below returns 0 with an empty result.
  for (int64_t k = 0; k < count; ++k) {
    if (i >= end) return 2;
    i += step(i);
  }
  out->assign(text.substr(from, i - from));
  return 0;
}
