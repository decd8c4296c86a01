// Plain notices: a printf-style text formatted into 1,024 bytes, shown in a
// system-modal message box (on standard error when headless).
#pragma once
#include <cstdarg>

// Button sets and answers of a message box (the engine's own values).
enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInfo = 0x40,
  kMbDefButton2 = 0x100,  // the second button is the default (Enter, and headless)
  kMbDefButton3 = 0x200,
  kMbSystemModal = 0x1000,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The engine's format texts are its own (never from a file), so they are trusted.
int ShowMessageBox(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ShowMessageBoxV(const char* caption, const char* format, va_list args);
