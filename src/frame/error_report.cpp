// A first form of the error reporter: built-in texts, safe formatting, the stop
// flag and one dialog per run. The error-text table, the script location and the
// editor button come with the full reporter.
#include "frame/error_report.h"

#include <cstdio>
#include <cstring>

#include "common/message_box.h"
#include "common/sjis.h"
#include "frame/app.h"
#include "platform/platform.h"

namespace {
const char* gDialogTitle = "TALVEN Debug Info.";
bool gDialogShown = false;
ErrReportHook gHook = nullptr;

const char kDefaultText[] =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

// Fills %d, %s, %f-style conversions from the arguments of matching kind; %n and
// any conversion without an argument are written out as they stand.
std::string FormatSafely(const char* format, std::initializer_list<ErrArg> args) {
  std::string out;
  auto next = args.begin();
  for (const char* p = format; *p;) {
    if (SjisIsLead(static_cast<uint8_t>(*p)) && p[1]) {
      out.append(p, 2);
      p += 2;
      continue;
    }
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0", *q)) ++q;
    while (*q >= '0' && *q <= '9') ++q;
    if (*q == '.') {
      ++q;
      while (*q >= '0' && *q <= '9') ++q;
    }
    while (*q && std::strchr("hlLqjzt", *q)) ++q;
    char conv = *q;
    std::string spec(p, static_cast<size_t>(q - p));
    // Drop length modifiers: our values are always 64-bit, double or text.
    std::string flags;
    for (char c : spec)
      if (!std::strchr("hlLqjzt", c)) flags += c;
    char buf[512];
    bool filled = false;
    if (next != args.end()) {
      if (std::strchr("diuxXoc", conv) && conv && next->kind == ErrArg::kInt) {
        std::snprintf(buf, sizeof buf, (flags + "ll" + conv).c_str(), static_cast<long long>(next->i));
        filled = true;
      } else if (std::strchr("feEgGaA", conv) && conv && next->kind == ErrArg::kDouble) {
        std::snprintf(buf, sizeof buf, (flags + conv).c_str(), next->d);
        filled = true;
      } else if (conv == 's' && next->kind == ErrArg::kText) {
        out += next->s;  // width and precision are not honoured for texts
        ++next;
        p = q + 1;
        continue;
      }
    }
    if (filled) {
      out += buf;
      ++next;
      p = q + (conv ? 1 : 0);
    } else {
      out.append(p, static_cast<size_t>(q - p) + (conv ? 1 : 0));
      p = q + (conv ? 1 : 0);
    }
  }
  return out;
}

const char* BuiltInText(uint32_t code) {
  switch (code) {
    case 100000: return "Talven\n\nThis program uses zlib, SDL2 and snappy.";
    default: return nullptr;
  }
}

int Report(uint32_t code, uint8_t stop, std::initializer_list<ErrArg> args) {
  const char* text = BuiltInText(code);
  if (!text) text = kDefaultText;
  std::string message = FormatSafely(text, args);
  message.resize(SjisClampLength(message, 1023));
  if (stop) gQuitFlag = 1;
  if (gHook) gHook(code, stop, message.c_str());
  if (!gDialogShown) {
    gDialogShown = true;
    PlatMessageBox(gDialogTitle, message.c_str(), kMbOk | kMbSystemModal);
  }
  return -1;
}
}  // namespace

int ErrReport(uint32_t code, uint8_t stop) { return Report(code, stop, {}); }
int ErrReportF(uint32_t code, uint8_t stop, std::initializer_list<ErrArg> args) { return Report(code, stop, args); }
int ErrReportScript(uint32_t code, uint8_t stop) { return Report(code, stop, {}); }
int ErrReportScriptF(uint32_t code, uint8_t stop, std::initializer_list<ErrArg> args) {
  return Report(code, stop, args);
}
void ErrSetDialogTitle(const char* title) { gDialogTitle = title; }
void ErrSetReportHook(ErrReportHook hook) { gHook = hook; }
