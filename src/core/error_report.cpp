/*
 * Turns an error code into the message shown to the player. Report looks up the code's text,
 * optionally puts the running script's file and line in front, and fills the conversions through
 * FormatSafely. It then records the result, hands it to the hook and shows the run's single
 * dialog. State sits in two file-wide globals: the error-text table set by ErrSetTextTable, and
 * gErr with the last message, recorded location, title, hook and location source. From the dialog
 * a debug run can start an editor on the recorded file, chosen by ErrFindEditor and given line
 * arguments by ErrEditorCommand.
 */
#include "core/error_report.h"

#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/error_codes.h"
#include "platform/message_box.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/run_state.h"
#include "core/input_state.h"
#include "core/library_notices.h"
#include "platform/platform.h"

namespace {
constexpr char kDefaultTitle[] = "TALVEN Debug Info.";
constexpr const auto& kDefaultText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"_sj;
constexpr const auto& kLocationHeader = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n"_sj;

}  // namespace

namespace {

// ---- State ------------------------------------------------------------------------
struct ErrorTextTable {
  uint32_t codes[kErrTextSlots];
  std::string texts[kErrTextSlots];
  int32_t count;
};
// Value-initialised with count 0, so lookups find no table entry until ErrSetTextTable runs.
ErrorTextTable gTextTable{};

struct ErrorReportState {
  std::string message;        // the report buffer: what the dialog shows
  std::string recorded_file;  // script file of the latest located report
  bool has_recorded_file = false;
  int32_t recorded_line = 1;
  bool dialog_shown = false;  // once per run
  const char* title = kDefaultTitle;
  ErrReportHook hook = nullptr;
  ErrLocationSource location = nullptr;
};
ErrorReportState gErr;

// ---- Safe formatting ------------------------------------------------------------
// A format may come from a file, so it is never handed to printf as it stands:
// each conversion takes the next argument and is filled only when that argument
// is of its kind; %n and %p never act, conversions without an argument and
// anything unknown are written out as they stand.
constexpr int kMaxFieldWidth = 1023;

bool IsIntConversion(char c) { return c && std::strchr("diouxXc", c); }
bool IsDoubleConversion(char c) { return c && std::strchr("fFeEgGaA", c); }
bool IsConversion(char c) { return IsIntConversion(c) || IsDoubleConversion(c) || c == 's' || c == 'n' || c == 'p'; }

// Pads with spaces to width, on the left, or on the right with the '-' flag; other flags such as
// '0' are ignored. A text longer than precision is first shortened through SjisClampLength.
// Example: "ab" with width 5 gives "   ab", with '-' "ab   ".
void AppendText(std::string& out, const char* text, const std::string& flags, int width, int precision) {
  std::string_view s(text);
  if (precision >= 0 && s.size() > static_cast<size_t>(precision))
    s = s.substr(0, SjisClampLength(s, static_cast<size_t>(precision)));
  size_t pad = width > 0 && s.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - s.size() : 0;
  bool left = flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out.append(s);
  if (left) out.append(pad, ' ');
}

std::string FormatSafely(std::string_view format, std::initializer_list<ErrArg> args, size_t limit) {
  std::string out;
  auto next = args.begin();
  const size_t n = format.size();
  size_t i = 0;
  // The walk stops once the output passes limit, so the piece appended last may run past it;
  // Report clamps the result afterwards except for the notice, whose limit is SIZE_MAX.
  while (i < n && out.size() <= limit) {
    const char c = format[i];
    // A Shift-JIS lead byte is copied together with the byte after it, so a trail byte equal to
    // '%' never starts a conversion.
    if (SjisIsLead(static_cast<uint8_t>(c)) && i + 1 < n) {
      out.append(format.substr(i, 2));
      i += 2;
      continue;
    }
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    size_t j = i + 1;
    std::string flags;
    while (j < n && format[j] && std::strchr("-+ #0", format[j])) flags += format[j++];
    int width = -1, precision = -1;
    bool too_wide = false;
    auto digits = [&](int* value) {
      *value = 0;
      while (j < n && format[j] >= '0' && format[j] <= '9') {
        // Past 1023 the value stops growing, so a long run of digits cannot overflow int; too_wide
        // then makes the spec print literally.
        if (*value <= kMaxFieldWidth) *value = *value * 10 + (format[j] - '0');
        if (*value > kMaxFieldWidth) too_wide = true;
        ++j;
      }
    };
    if (j < n && format[j] >= '0' && format[j] <= '9') digits(&width);
    if (j < n && format[j] == '.') {
      ++j;
      digits(&precision);
    }
    while (j < n && format[j] && std::strchr("hlLqjzt", format[j])) ++j;
    const char conv = j < n ? format[j] : 0;
    // A format ending inside a spec leaves conv 0, so the unfinished spec is copied as it stands
    // and no argument is used.
    const size_t end = conv ? j + 1 : j;
    const std::string_view spec = format.substr(i, end - i);
    i = end;
    if (!IsConversion(conv) || next == args.end()) {
      out.append(spec);
      continue;
    }
    const ErrArg& arg = *next++;
    if (too_wide || conv == 'n' || conv == 'p') {
      out.append(spec);
      continue;
    }
    std::string fmt = "%" + flags;
    if (width >= 0) fmt += std::to_string(width);
    if (precision >= 0) fmt += "." + std::to_string(precision);
    char buf[kMaxFieldWidth * 2 + 400];
    if (conv == 's' && arg.kind == ErrArg::kText) {
      AppendText(out, arg.s, flags, width, precision);
    } else if (conv == 'c' && arg.kind == ErrArg::kInt) {
      // Only the argument's low byte is printed as the character.
      std::snprintf(buf, sizeof buf, (fmt + "c").c_str(), static_cast<int>(static_cast<unsigned char>(arg.i)));
      out += buf;
    } else if (IsIntConversion(conv) && arg.kind == ErrArg::kInt) {
      fmt += "ll";
      fmt += conv;
      // Only d and i print signed; the others take the 64-bit value as unsigned, so -1 with %x
      // prints ffffffffffffffff.
      if (conv == 'd' || conv == 'i') {
        std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<long long>(arg.i));
      } else {
        std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<unsigned long long>(arg.i));
      }
      out += buf;
    } else if (IsDoubleConversion(conv) && arg.kind == ErrArg::kDouble) {
      fmt += conv;
      std::snprintf(buf, sizeof buf, fmt.c_str(), arg.d);
      out += buf;
    } else {
      out.append(spec);
    }
  }
  return out;
}

// The text buffer and the report buffer hold 1,023 bytes and a NUL.
void ClampToBuffer(std::string& text) { text.resize(SjisClampLength(text, kErrBufferSize - 1)); }

// Counts the live ErrQuietScope objects of this thread only, so a scope on one thread never
// silences another thread's reports.
thread_local int gQuietDepth = 0;

// Always returns -1. The recorded location is cleared first, so it belongs to this report alone.
// It is set again only when located is true, a location source is installed and answers true, and
// the file it gives is not null.
int Report(uint32_t code, uint8_t stop, bool located, std::initializer_list<ErrArg> args) {
  if (gQuietDepth > 0) return -1;
  gErr.has_recorded_file = false;
  gErr.recorded_file.clear();
  gErr.recorded_line = 1;
  std::string format = ErrLookupText(code);
  // The license notice skips both clamps and formats with no limit, so it may exceed the
  // 1,023-byte buffer.
  const bool notice = code == kErrLicenseNotice;  // our own text, shown whole
  if (!notice) ClampToBuffer(format);

  std::string message;
  ErrScriptLocation where{nullptr, 1};
  if (located && gErr.location && gErr.location(&where) && where.file) {
    // The file name is written as it stands: it is never read as a format.
    gErr.recorded_file = where.file;
    gErr.has_recorded_file = true;
    gErr.recorded_line = where.line;
    message = FormatSafely(kLocationHeader, {gErr.recorded_file, where.line}, SIZE_MAX);
  }
  // A stopping report sets the quit flag even when the dialog was already shown once and is
  // skipped.
  if (stop) gRun.quit_flag = 1;
  message += FormatSafely(format, args, notice ? SIZE_MAX : kErrBufferSize);
  if (!notice) ClampToBuffer(message);
  gErr.message = std::move(message);
  // The latest report is the engine's latest word, also when no dialog shows it.
  PlatNoteMessage(gErr.message);
  // The hook sees every report, also those after the first, whose dialog no longer appears.
  if (gErr.hook) gErr.hook(code, stop, gErr.message.c_str());
  ErrShowDialog(gErr.message.c_str());
  return -1;
}

bool SameNameNoCase(const std::string& a, const char* b) { return SjisCompareNoCase(a, b) == 0; }

std::string BaseName(const std::string& path) {
  // Splits only on '/': "scripts/a.txt" gives "a.txt", and a name with no slash comes back whole.
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits an editor setting such as "code --wait" into words (no shell).
std::vector<std::string> SplitWords(const char* text) {
  std::vector<std::string> words;
  std::string cur;
  for (const char* p = text; *p; ++p) {
    // Runs of spaces or tabs give no empty words; quotes are not special, so a quoted path with a
    // space splits in two.
    if (*p == ' ' || *p == '\t') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

// Arguments by editor: "F" stands for the file and "L" for the line inside each
// word. The first table holds the known editors with their own line options.
struct EditorArgs {
  const char* program;
  std::vector<const char*> words;
};
const EditorArgs kKnownEditors[] = {
    {"apsaly.exe", {"/jL", "F"}},    {"EmEditor.exe", {"F", "/l", "L"}},
    {"Ginnie.exe", {"F", "/rL"}},    {"GinnieFE.exe", {"F", "/rL"}},
    {"Jcref.exe", {"F", "/rL"}},     {"JmEdit2.exe", {"F/L"}},
    {"K2Editor.exe", {"F", "/jL"}},  {"MIW.exe", {"F+L"}},
    {"oseditor2.exe", {"/jL", "F"}}, {"otbedit.exe", {"F", "/rL"}},
    {"QXW32.exe", {"-JL", "F"}},     {"tepa.exe", {"/jL", "F"}},
    {"TeraPad.exe", {"/jl=L", "F"}}, {"whinny.exe", {"F/L"}},
    {"WZEDITOR.exe", {"F", "/jL"}},  {"sakura.exe", {"F", "-Y=L"}},
    {"hidemaru.exe", {"/jL", "F"}},
};
// Common editors of a Linux desktop, desktop editors first (the game runs in a
// window, so a terminal editor may have no terminal to show in).
const EditorArgs kDesktopEditors[] = {
    {"gedit", {"+L", "F"}}, {"kate", {"-l", "L", "F"}}, {"code", {"-g", "F:L"}},
    {"emacs", {"+L", "F"}}, {"vim", {"+L", "F"}},
};
const EditorArgs kOtherLineEditors[] = {
    {"vi", {"+L", "F"}},
    {"nvim", {"+L", "F"}},
    {"gvim", {"+L", "F"}},
    {"emacsclient", {"+L", "F"}},
};

// Fills one argument word: "F" becomes the file and "L" the line.
std::string FillWord(const char* word, const std::string& file, int32_t line) {
  std::string out;
  for (const char* p = word; *p; ++p) {
    if (*p == 'F') {
      out += file;
    } else if (*p == 'L') {
      out += std::to_string(line);
    } else {
      out += *p;
    }
  }
  return out;
}
}  // namespace

// ---------------------------------------------------------------------------------
void ErrSetTextTable(const ErrTextEntry* entries, int count) {
  // All 256 slots are cleared first, so nothing from an earlier table survives past the new count.
  for (int k = 0; k < kErrTextSlots; ++k) {
    gTextTable.codes[k] = 0;
    gTextTable.texts[k].clear();
  }
  // A null list or a negative count gives an empty table, more than 256 entries are cut to the
  // first 256, and a null text becomes empty.
  if (count < 0 || !entries) count = 0;
  if (count > kErrTextSlots) count = kErrTextSlots;
  for (int k = 0; k < count; ++k) {
    gTextTable.codes[k] = entries[k].code;
    gTextTable.texts[k] = entries[k].text ? entries[k].text : "";
  }
  gTextTable.count = count;
}

const char* ErrLookupText(uint32_t code) {
  // The order is the license notice, the built-in texts, the table in slot order, then the default
  // text; a table entry whose code has a built-in text is never reached.
  if (code == kErrLicenseNotice) return LibraryNoticeText().c_str();
  for (const ErrTextDef& t : kErrBuiltInTexts)
    if (t.code == code) return t.text;
  for (int k = 0; k < gTextTable.count; ++k)
    if (gTextTable.codes[k] == code) return gTextTable.texts[k].c_str();
  return kDefaultText;
}

int ErrReportUnchecked(uint32_t code, uint8_t stop, bool located, std::initializer_list<ErrArg> args) {
  return Report(code, stop, located, args);
}

ErrQuietScope::ErrQuietScope() { ++gQuietDepth; }
ErrQuietScope::~ErrQuietScope() { --gQuietDepth; }

void ErrSetDialogTitle(const char* title) { gErr.title = title ? title : kDefaultTitle; }
void ErrSetReportHook(ErrReportHook hook) { gErr.hook = hook; }
void ErrSetLocationSource(ErrLocationSource source) { gErr.location = source; }

const char* ErrRecordedFile() { return gErr.has_recorded_file ? gErr.recorded_file.c_str() : nullptr; }
int32_t ErrRecordedLine() { return gErr.recorded_line; }
const std::string& ErrLastMessage() { return gErr.message; }
bool ErrDialogWasShown() { return gErr.dialog_shown; }

void ErrResetState() {
  ErrSetTextTable(nullptr, 0);
  // Restores the default title and clears the hook, location source, recorded location and dialog
  // flag, so a later report shows a dialog again; the thread's quiet depth is left as it is.
  gErr = ErrorReportState{};
}

int ErrShowDialog(const char* message) {
  // Only the first call of a run shows anything; later calls return 0 at once until ErrResetState.
  if (gErr.dialog_shown) return 0;
  gErr.dialog_shown = true;
  InputRequestCursorShow();
  // The same dialog is shown again after the editor starts; any other answer, or the editor button
  // without an editor offer, ends with kErrButtonClose.
  for (;;) {
    // The editor button only in a debug run, and only when there is a file to open.
    const bool editor = gGameConfig.debug == 1 && gErr.has_recorded_file;
    const PlatBoxButton buttons[] = {{static_cast<int>(kErrButtonEditor), "エディタで開く"_sj},
                                     {static_cast<int>(kErrButtonClose), "閉じる"_sj}};
    // The library notice (under a title of its own) is no error.
    const unsigned icon = std::strcmp(gErr.title, kDefaultTitle) == 0 ? kMbIconError : kMbIconInfo;
    const int answer =
        editor ? PlatMessageBoxButtons(gErr.title, message, buttons, 2, kErrButtonEditor, kErrButtonClose, icon)
               : PlatMessageBoxButtons(gErr.title, message, buttons + 1, 1, kErrButtonClose, kErrButtonClose, icon);
    if (answer != static_cast<int>(kErrButtonEditor) || !editor) return kErrButtonClose;
    ErrOpenEditor();  // the dialog stays open
  }
}

// The tables are searched in the order known, desktop, other, and the first case-insensitive match
// on the base name wins. Example: {"/usr/bin/kate"}, "a.txt", 12 gives {"/usr/bin/kate", "-l",
// "12", "a.txt"}. An editor matching no table gets only the file appended, and an empty editor
// list comes back empty.
std::vector<std::string> ErrEditorCommand(const std::vector<std::string>& editor, const std::string& file,
                                          int32_t line) {
  std::vector<std::string> argv = editor;
  if (argv.empty()) return argv;
  const std::string name = BaseName(argv[0]);
  const EditorArgs* match = nullptr;
  for (const EditorArgs& e : kKnownEditors)
    if (!match && SameNameNoCase(name, e.program)) match = &e;
  for (const EditorArgs& e : kDesktopEditors)
    if (!match && SameNameNoCase(name, e.program)) match = &e;
  for (const EditorArgs& e : kOtherLineEditors)
    if (!match && SameNameNoCase(name, e.program)) match = &e;
  if (match) {
    for (const char* w : match->words) argv.push_back(FillWord(w, file, line));
    return argv;
  }
  argv.push_back(file);
  return argv;
}

std::vector<std::string> ErrFindEditor() {
  for (const EditorArgs& e : kKnownEditors) {
    std::string found = PlatFindProgram(e.program);
    if (!found.empty()) return {found};
  }
  // The variable's words are returned whole, but only when PlatFindProgram finds the first word;
  // an unset or unfound variable moves on to the next.
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (!value) continue;
    std::vector<std::string> words = SplitWords(value);
    if (!words.empty() && !PlatFindProgram(words[0]).empty()) return words;
  }
  for (const EditorArgs& e : kDesktopEditors) {
    std::string found = PlatFindProgram(e.program);
    if (!found.empty()) return {found};
  }
  // xdg-open matches no table, so it later receives the file without a line.
  return {"xdg-open"};
}

void ErrOpenEditor() {
  if (!gErr.has_recorded_file) return;
  // The recorded file is joined to exe_dir before PlatHostPath; without a recorded file nothing
  // starts.
  std::string file = PlatHostPath(gPaths.exe_dir + gErr.recorded_file);
  PlatSpawn(ErrEditorCommand(ErrFindEditor(), file, gErr.recorded_line));
}
