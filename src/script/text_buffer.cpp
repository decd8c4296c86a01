// The script text buffer's record and its reset.
#include "script/text_buffer.h"

#include <cstring>

TextAppendBuffer gTextAppend{};

void TextAppendBufferInit() {
  // Zeroes the whole record, both buffers and counters included, before the style defaults are
  // set.
  std::memset(&gTextAppend, 0, sizeof gTextAppend);
  gTextAppend.font_size = 20;
  gTextAppend.drawn_height = 20;
  gTextAppend.color1 = 0xFFFFFF;
  gTextAppend.color2 = 0xFFFFFFFFu;
  gTextAppend.direction = 1;
  gTextAppend.smooth = 1;
  // Left pending so that the first TextResetBuffer call clears the buffers.
  gTextAppend.reset_pending = 1;
}

void TextResetBuffer() {
  // Calls without a pending reset leave the text untouched.
  if (!gTextAppend.reset_pending) return;
  gTextAppend.reset_pending = 0;
  gTextAppend.text_length = 0;
  gTextAppend.kind_count = 0;
  gTextAppend.position = 0;
  gTextAppend.line_position = 0;
  std::memset(gTextAppend.text, 0, sizeof gTextAppend.text);
  std::memset(gTextAppend.kinds, 0, sizeof gTextAppend.kinds);
}
