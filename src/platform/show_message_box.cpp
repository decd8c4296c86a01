/*
 * Formats the message into a 1024-byte buffer, trims a Shift-JIS character that truncation split
 * at the end, and shows it in an OK-only, system-modal box; ShowMessageBox is the variadic front
 * end.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "common/sjis.h"
#include "platform/platform.h"

int ShowMessageBoxV(const char* caption, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  // vsnprintf may cut a double-byte character in two at the end.
  text[SjisClampLength(text, sizeof text - 1)] = 0;
  return PlatMessageBox(caption, text, kMbOk | kMbSystemModal);
}

int ShowMessageBox(const char* caption, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = ShowMessageBoxV(caption, format, args);
  va_end(args);
  return r;
}
