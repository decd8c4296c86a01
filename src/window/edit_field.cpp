#include "window/edit_field.h"

#include <algorithm>

#include "common/sjis.h"
#include "platform/messages.h"

namespace {
// Bytes of the character that starts at pos; a lead byte with nothing after it
// stands alone.
size_t CharBytes(const std::string& text, size_t pos) {
  return SjisIsLead(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}
}  // namespace

size_t EditCharsLength(const std::string& text, size_t max_chars) {
  size_t pos = 0, chars = 0;
  while (pos < text.size() && chars < max_chars) {
    pos += CharBytes(text, pos);
    ++chars;
  }
  return pos;
}

void EditField::Type(uint64_t code) {
  composing.clear();  // a committed character ends what was being composed
  if (code < 0x20 || code == 0x7F) return;
  if (selected) text.clear();
  selected = false;
  std::string joined = text;
  if (code > 0xFF) joined += static_cast<char>(code >> 8);
  joined += static_cast<char>(code & 0xFF);
  // Typing past a limit keeps whole characters only.
  const size_t n = std::min(SjisClampLength(joined, max_bytes), EditCharsLength(joined, max_chars));
  text = joined.substr(0, n);
}

void EditField::Compose(const std::string& now) {
  if (!now.empty() && selected) {
    text.clear();
    selected = false;
  }
  composing = now;
}

void EditField::Backspace() {
  if (selected) {
    text.clear();
  } else {
    size_t pos = 0, last = 0;
    while (pos < text.size()) {
      last = pos;
      pos += CharBytes(text, pos);
    }
    text.resize(last);
  }
  selected = false;
}

bool EditField::Key(uint64_t vk) {
  if (vk == kVkDelete && selected) text.clear();
  if (vk != kVkDelete && (vk < kVkEnd || vk > kVkDown)) return false;  // End, Home, then the four arrows
  selected = false;
  return true;
}
