// The script text buffer: the message text that text-appending commands fill,
// with a parallel buffer of per-character kind bytes, and the text style of
// slot 0 that reaches the message drawing through it.
#pragma once
#include <cstdint>

inline constexpr int kTextBufferSize = 8192;

struct TextAppendBuffer {
  int32_t font_size;
  int32_t drawn_height;
  uint32_t color1;
  uint32_t color2;
  uint8_t direction;
  uint8_t orientation;
  uint8_t bold;
  uint8_t ink_only;
  uint8_t smooth;
  uint8_t reset_pending;
  char text[kTextBufferSize];
  char kinds[kTextBufferSize];  // '1' one-byte character, '2' double-byte character
  uint32_t text_length;
  uint32_t kind_count;
  uint32_t position;
  uint32_t line_position;
};
extern TextAppendBuffer gTextAppend;

// Start-up values of the record (empty buffers, reset pending).
void TextAppendBufferInit();
// When a reset is pending: clears it, the counters and both buffers.
void TextResetBuffer();
