// The text-editing rules of the engine's one-line fields: the drawn input
// dialog, the free-text dialog and the edit box laid over window 0. What each
// draws, and where its text lives, stays with it; the field works on that text
// in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct EditField {
  std::string& text;       // Shift-JIS
  bool& selected;          // the text as given is selected: typing replaces it
  std::string& composing;  // what an input method is still composing
  // Typing keeps whole characters within both limits.
  size_t max_bytes = SIZE_MAX;
  size_t max_chars = SIZE_MAX;

  // A typed character (lead << 8 | trail for a double-byte one); control
  // characters are not typed.
  void Type(uint64_t code);
  // The input method's text now; composing replaces a selection as typing does.
  void Compose(const std::string& now);
  // Backspace takes the selection, else the last character.
  void Backspace();
  // Delete takes the selection; the caret's keys (Home, End and the arrows)
  // leave the text, no longer selected. False for any other key.
  bool Key(uint64_t vk);
};

// Bytes of the first max_chars characters of text, a double-byte character
// counting as one.
size_t EditCharsLength(const std::string& text, size_t max_chars);
