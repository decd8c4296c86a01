// The debug log: lines a script writes to "debuglog.txt" in the game folder. The
// first write of a run adds a dated header; once the run has written 10 MB every
// further write also warns.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

inline constexpr char kDebugLogName[] = "debuglog.txt";
inline constexpr int64_t kDebugLogBudget = 10485760;  // bytes per run before the warning

// Writes one line to the debug log (replace: the run's first write starts the file
// afresh). Returns the bytes appended.
int64_t LogDebugAppend(uint8_t replace, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The general writer: file_name in the game folder; the warning is added when
// the remaining budget is 0 or less. Returns the bytes appended.
int64_t LogWrite(const char* file_name, uint8_t replace, int64_t budget, const char* format, va_list args);
// Appends text and a line feed to the file under the global lock; a file that
// cannot be opened is skipped. Returns the bytes appended.
int64_t LogAppend(const std::string& path, const std::string& text);
// Deletes the debug log under the global lock.
void LogDeleteDebugLog();

int64_t LogRunTotal();
void LogResetState();  // a new run: header again, run total 0
