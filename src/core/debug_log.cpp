/*
 * Formats printf-style lines and appends them to a log file beside the executable, under the
 * global lock. The first write of a run can delete the file first and always adds a dated header.
 * When the caller's remaining budget is zero or below, each write also appends a warning and shows
 * it in a message box. gLog holds the first-write flag and this run's byte total.
 */
#include "core/debug_log.h"

#include <cstdio>
#include <mutex>

#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "core/run_state.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace {
constexpr const auto& kHeaderFormat =
    "//----------------------------------------------------------------------------\n"
    "//■%02d/%02d/%02d time=%02d:%02d:%02d\n"
    "//----------------------------------------------------------------------------"_sj;
constexpr const auto& kWarningFormat =
    "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n\t\t\t\t\t\t\t\t\t%s "
    "を削除していただくか、\n別の場所に待避させてください。"_sj;

struct LogState {
  uint8_t first_write = 1;
  int64_t run_total = 0;  // 64-bit: a long run must not wrap it
};
LogState gLog;

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // vsnprintf consumes the list, so the length is measured on a copy and args stays usable for the
  // real write; a zero or negative length gives an empty string.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One extra byte holds the terminating NUL, which the resize then drops.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

std::string LogPath(const char* file_name) { return Format("%s\\%s", gPaths.exe_dir.c_str(), file_name); }

void LogDeleteFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  PlatDeleteFile(path);
}
}  // namespace

int64_t LogAppend(const std::string& path, const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  std::string line = text + "\n";
  // Counts the line together with its line feed, or 0 when the append fails.
  return PlatAppendFile(path, line.data(), line.size()) == 0 ? static_cast<int64_t>(line.size()) : 0;
}

int64_t LogWrite(const char* file_name, uint8_t replace, int64_t budget, const char* format, va_list args) {
  const std::string path = LogPath(file_name);
  int64_t written = 0;
  if (gLog.first_write) {
    if (replace) LogDeleteFile(path);
    PlatLocalTime t = PlatGetLocalTime();
    // year % 100 keeps the year to two digits for the first %02d.
    written += LogAppend(path, Format(kHeaderFormat, t.year % 100, t.month, t.day, t.hour, t.minute, t.second));
    gLog.first_write = 0;
  }
  written += LogAppend(path, FormatV(format, args));
  if (budget > 0) return written;
  std::string warning = Format(kWarningFormat, file_name);
  written += LogAppend(path, warning);
  ShowMessageBox("", "%s", warning.c_str());
  return written;
}

int64_t LogDebugAppend(uint8_t replace, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The budget is what was left before this write. With 60 bytes left, a line that crosses 10 MB
  // is still written without a warning, and the next write warns.
  int64_t written = LogWrite(kDebugLogName, replace, kDebugLogBudget - gLog.run_total, format, args);
  va_end(args);
  // The total includes header and warning bytes, since LogWrite returns everything it appended.
  gLog.run_total += written;
  return written;
}

void LogDeleteDebugLog() { LogDeleteFile(LogPath(kDebugLogName)); }

int64_t LogRunTotal() { return gLog.run_total; }
void LogResetState() { gLog = LogState{}; }
