// Error reporting: six-digit codes with a stop flag, turned into texts (the error
// text table, then the built-in texts), prefixed with the script file and line
// when a task is running, and shown in one dialog per run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/error_texts.h"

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

inline constexpr size_t kErrBufferSize = 1024;  // text and report buffers
inline constexpr uint32_t kErrButtonEditor = 1033;
inline constexpr uint32_t kErrButtonClose = 1034;

// The reporter: the code's text is the format for args; the located form puts
// the running task's script file and line in front. Returns -1, the value a
// failing handler passes on. Engine code reports through the four forms below,
// whose arguments are checked against the code's text while compiling; this one
// takes any code and arguments (the reporter's own tests and fuzzing).
int ErrReportUnchecked(uint32_t code, uint8_t stop, bool located, std::initializer_list<ErrArg> args);

namespace err_site {
template <class T>
constexpr char KindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return '?';
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    return 'd';
  } else if constexpr (std::is_same_v<U, std::string> || std::is_convertible_v<U, const char*>) {
    return 's';
  } else {
    return '?';  // doubles included: no project text takes one
  }
}
template <class T>
ErrArg ArgOf(const T& v) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return ErrArg(static_cast<long long>(v));
  } else {
    return ErrArg(v);
  }
}
}  // namespace err_site

// One report site: Code and the argument types are known while compiling, and
// they must fill the code's text exactly (common/error_texts.h).
template <uint32_t Code, class... A>
int ErrReportChecked(uint8_t stop, bool located, const std::tuple<A...>& args) {
  static constexpr char kKinds[] = {err_site::KindOf<A>()..., 0};
  static_assert(ErrTextTakes(Code, kKinds, sizeof...(A)),
                "the report passes other arguments than its code's text takes (see common/error_texts.h)");
  return std::apply([&](const auto&... a) { return ErrReportUnchecked(Code, stop, located, {err_site::ArgOf(a)...}); },
                    args);
}

// A code handed to a helper that reports it with arguments of the types A (for
// one of several codes that take the same arguments): checked where it is named.
template <class... A>
struct ErrCodeFor {
  uint32_t code;
  consteval ErrCodeFor(ErrCode c) : code(c) {
    constexpr char kKinds[] = {err_site::KindOf<A>()..., 0};
    if (!ErrTextTakes(c, kKinds, sizeof...(A))) throw "the code's text takes other arguments (common/error_texts.h)";
  }
};
template <class... A>
int ErrReportCode(ErrCodeFor<A...> code, uint8_t stop, bool located, const std::type_identity_t<A>&... args) {
  return ErrReportUnchecked(code.code, stop, located, {err_site::ArgOf(args)...});
}

// The four forms of a report: code and stop flag, with or without the running
// task's location, with or without printf arguments (a braced list, as
// ErrReportF(kErrFileMissing, 1, {name})). They are macros so that the code and
// the types of the arguments reach the check above at every site.
#define ErrReport(code, stop) ErrReportChecked<(code)>((stop), false, std::tuple<>{})
#define ErrReportF(code, stop, ...) ErrReportChecked<(code)>((stop), false, std::tuple __VA_ARGS__)
#define ErrReportScript(code, stop) ErrReportChecked<(code)>((stop), true, std::tuple<>{})
#define ErrReportScriptF(code, stop, ...) ErrReportChecked<(code)>((stop), true, std::tuple __VA_ARGS__)

void ErrSetDialogTitle(const char* title);

// While one lives, reports made on its thread are dropped: a thread that is not
// the frame's (the sound thread) reports a failure its own way, and the error
// state and dialog belong to the frame's thread.
struct ErrQuietScope {
  ErrQuietScope();
  ~ErrQuietScope();
  ErrQuietScope(const ErrQuietScope&) = delete;
  ErrQuietScope& operator=(const ErrQuietScope&) = delete;
};

// Every report is also handed here (the test runner prints them).
using ErrReportHook = void (*)(uint32_t code, uint8_t stop, const char* text);
void ErrSetReportHook(ErrReportHook hook);

// ---- Error-text table (filled from the compiled scripts' error-text file) ------------
inline constexpr int kErrTextSlots = 256;
struct ErrTextEntry {
  uint32_t code;
  const char* text;  // Shift-JIS, NUL-ended
};
// Replaces the table with the first 256 entries (texts are copied); all slots
// start as empty texts.
void ErrSetTextTable(const ErrTextEntry* entries, int count);
// The code's text: the first table entry with that code, else the default text;
// the built-in text of the code, when it has one, replaces either.
const char* ErrLookupText(uint32_t code);

// ---- Where the running task stands --------------------------------------------------
struct ErrScriptLocation {
  const char* file;  // script file name (Shift-JIS), relative to the game folder
  int32_t line;      // 1-based
};
// The script machine installs this; it answers false when no task is current.
using ErrLocationSource = bool (*)(ErrScriptLocation* where);
void ErrSetLocationSource(ErrLocationSource source);

// ---- The dialog -----------------------------------------------------------------------
// Shows the dialog once per run; returns kErrButtonClose, or 0 at once when a
// dialog was shown before. With the game's debug flag and a recorded script file
// it offers to open the file at the line in a text editor (the dialog stays).
int ErrShowDialog(const char* message);
// Starts the editor on the recorded file and line.
void ErrOpenEditor();
// The editor's command: program words, then the arguments its name asks for.
std::vector<std::string> ErrEditorCommand(const std::vector<std::string>& editor, const std::string& file,
                                          int32_t line);
// The editor to start: a known editor on PATH, $VISUAL, $EDITOR, a common
// desktop editor on PATH, else xdg-open.
std::vector<std::string> ErrFindEditor();

// ---- State of the latest report -----------------------------------------------------------
const char* ErrRecordedFile();  // null when the latest report had no location
int32_t ErrRecordedLine();      // 1 when none
const std::string& ErrLastMessage();
bool ErrDialogWasShown();
void ErrResetState();  // table, location source, title, hook and dialog state
