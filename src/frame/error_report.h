// Error reporting: six-digit codes with a stop flag, turned into texts (the error
// text table, then the built-in texts), shown in one dialog per run.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

// One printf argument of a report. Texts from files serve as formats, so each
// conversion is filled only from an argument of the matching kind.
struct ErrArg {
  enum Kind { kInt, kDouble, kText } kind;
  int64_t i = 0;
  double d = 0;
  const char* s = nullptr;
  ErrArg(int v) : kind(kInt), i(v) {}
  ErrArg(unsigned v) : kind(kInt), i(v) {}
  ErrArg(long v) : kind(kInt), i(v) {}
  ErrArg(unsigned long v) : kind(kInt), i(static_cast<int64_t>(v)) {}
  ErrArg(long long v) : kind(kInt), i(v) {}
  ErrArg(double v) : kind(kDouble), d(v) {}
  ErrArg(const char* v) : kind(kText), s(v ? v : "") {}
  ErrArg(const std::string& v) : kind(kText), s(v.c_str()) {}
};

// Each returns -1, the value a failing handler passes on.
int ErrReport(uint32_t code, uint8_t stop);
int ErrReportF(uint32_t code, uint8_t stop, std::initializer_list<ErrArg> args);
int ErrReportScript(uint32_t code, uint8_t stop);
int ErrReportScriptF(uint32_t code, uint8_t stop, std::initializer_list<ErrArg> args);

void ErrSetDialogTitle(const char* title);

// Every report is also handed here (the test runner prints them).
using ErrReportHook = void (*)(uint32_t code, uint8_t stop, const char* text);
void ErrSetReportHook(ErrReportHook hook);
