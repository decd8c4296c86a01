#include "script/cmd_args.h"
#include "window/system_command.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/debug_log.h"
#include "core/dev_support.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "platform/desktop.h"
#include "platform/desktop_dialogs.h"
#include "platform/registry.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "resource/source_locator.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script.h"
#include "script/script_format.h"
#include "script/var_store.h"
#include "script/vm.h"
#include "image/text.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "render/render.h"
#include "window/edit_field.h"
#include "window/window.h"

SystemCommandState gSystemCmd;

std::string SysBoundedText(const char* text, size_t max_bytes) {
  if (!text || max_bytes == 0) return {};
  size_t len = 0;
  while (text[len] != '\0') {
    const bool lead = SjisIsLead(static_cast<uint8_t>(text[len])) && text[len + 1] != '\0';
    const size_t step = lead ? 2 : 1;
    if (len + step > max_bytes - 1) break;
    len += step;
  }
  return std::string(text, len);
}

int SysRegistryDelete(int kind, const std::string& key, const std::string& name) {
  // Empty names would widen a deletion to a whole root.
  if (key.empty()) return -1;
  switch (kind) {
    case 0: return SysRegistryDeleteValue("HKEY_CURRENT_USER\\" + key, name);
    case 1: return name.empty() ? -1 : SysRegistryDeleteKey("HKEY_LOCAL_MACHINE\\" + key + "\\" + name);
    case 2: return SysRegistryDeleteKey("HKEY_LOCAL_MACHINE\\" + key);
    default: return -1;
  }
}

namespace {
namespace a = arg::system;

// Inputs come from the decoded argument values (a literal names no element);
// texts are cut to the command's text buffer.
std::string BoundedText(const CmdArgs& args, int id) { return SysBoundedText(args.Text(id), kSysTextBuffer); }
std::string Slashes(std::string s) {
  SjisReplaceChar(s, '/', '\\');
  return s;
}

// Results go to argument 1 only when it named a variable in this command.
int StoreInt(const CmdArgs& args, int64_t value) {
  uint32_t var;
  int64_t element;
  if (!args.Target(a::kResult, &var, &element)) return 0;
  const VariableRecord* rec = VarRecord(var);
  if (rec && rec->type == kVarText) return ErrReportScript(kErrVarMismatch, 1), -1;
  VarSetNumberElement(var, element, value);  // an element outside is ignored
  return 0;
}
int StoreText(const CmdArgs& args, const std::string& text) {
  uint32_t var;
  int64_t element;
  if (!args.Target(a::kResult, &var, &element)) return 0;
  const VariableRecord* rec = VarRecord(var);
  if (rec && rec->type != kVarText) return ErrReportScript(kErrVarMismatch, 1), -1;
  VarSetStringElement(var, element, text.c_str());
  return 0;
}

uint32_t RefVar(int64_t packed) { return static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32); }
int64_t RefIndex(int64_t packed) { return static_cast<int64_t>(static_cast<uint64_t>(packed) & 0xFFFFFFFFu); }
int64_t ElementCount(uint32_t var) {
  const VariableRecord* rec = VarRecord(var);
  return rec && rec->type != 0 ? rec->element_count : 0;
}

int ExtractFile(const std::string& from, const std::string& to) {
  SourceItem item;
  const int found = SrcLocate(&item, from.c_str(), 0);
  if (found == 0) return ErrReportScriptF(kErrFileMissing, 1, {from}), -1;
  if (found == -2) return ErrReportScriptF(kErrBadFile, 1, {from}), -1;
  if (found < 0) return ErrReportScriptF(kErrFileRead, 1, {from}), -1;
  if (SrcLoadItem(&item, from.c_str()) != 0 || (!item.data && item.size)) {
    std::free(item.data);
    return -1;  // the reader has reported why
  }
  PlatWriteFileAtomic(to, item.data, item.size);
  std::free(item.data);
  return 0;
}

// Reports 101140 when the variable exists with another type than want.
bool TypeMismatch(uint32_t var, bool want_text) {
  const VariableRecord* rec = VarRecord(var);
  if (!rec || rec->type == 0 || (rec->type == kVarText) == want_text) return false;
  ErrReportScript(kErrVarMismatch, 1);
  return true;
}

int StoreLengths(const CmdArgs& args, int64_t texts, int64_t numbers) {
  const uint32_t tv = RefVar(texts), nv = RefVar(numbers);
  if (TypeMismatch(tv, true) || TypeMismatch(nv, false)) return -1;
  int64_t ti = RefIndex(texts), ni = RefIndex(numbers), count = 0;
  // Up to the first empty text, and never past either variable's end.
  for (; ti < ElementCount(tv) && ni < ElementCount(nv); ++ti, ++ni, ++count) {
    const char* s = VarStringElementPtr(tv, ti);
    if (!s || *s == '\0') break;
    VarSetNumberElement(nv, ni, static_cast<int64_t>(std::strlen(s)));
  }
  return StoreInt(args, count);
}

int ParseText(const CmdArgs& args, const std::string& text, int64_t texts, int64_t kinds, int64_t state) {
  const uint32_t tv = RefVar(texts), kv = RefVar(kinds), sv = RefVar(state);
  if (TypeMismatch(tv, true) || TypeMismatch(kv, false)) return -1;
  bool in_comment = VarGetIntElement(sv, RefIndex(state)) != 0;
  const std::vector<SysToken> tokens = SysTokenizeLine(text, &in_comment);
  int64_t stored = 0;
  for (const SysToken& t : tokens) {
    const int64_t ti = RefIndex(texts) + stored, ki = RefIndex(kinds) + stored;
    if (ti >= ElementCount(tv)) break;  // the variable's end
    VarSetStringElement(tv, ti, t.text.c_str());
    VarSetNumberElement(kv, ki, t.kind);
    ++stored;
  }
  const VariableRecord* srec = VarRecord(sv);
  if (srec && srec->type != 0 && srec->type != kVarText) VarSetNumberElement(sv, RefIndex(state), in_comment ? 1 : 0);
  return StoreInt(args, stored);
}

int PickSave(const CmdArgs& args, const char* filter_name, const char* pattern, const std::string& initial) {
  std::string chosen;
  // A name that does not fit the picker's buffer starts empty.
  const std::string start = initial.size() >= kSysPathBuffer ? std::string() : initial;
  if (!PlatPickSaveFile("保存する場所を指定してください。"_sj, start, filter_name, pattern, &chosen)) return 0;
  if (chosen.size() >= kSysPathBuffer) return 0;  // a path that does not fit counts as cancelled
  return StoreText(args, chosen);
}

void ModalPauseBegin() {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  if (gSystemCmd.pause_running) return;
  gSystemCmd.pause_running = 1;
  gSystemCmd.pause_start = PlatTimeMs();
}

void ModalPauseEnd() {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  if (!gSystemCmd.pause_running) return;  // a pause that never began changes nothing
  const uint32_t d = PlatTimeMs() - gSystemCmd.pause_start;
  for (ScriptTimer& t : gPause.timers)
    if (t.running) t.start += d;
  gSystemCmd.pause_running = 0;
  gSystemCmd.pause_start = 0;
}

std::string EditLimited(const std::string& text);

// Typed text reaches the edit box or the dialog while this is on; the input
// method's window sits by the edit box.
void EditTakesTyping(bool on) {
  const SysEditBox& e = gSystemCmd.edit;
  if (on)
    PlatStartTextInput(static_cast<int>(e.x), static_cast<int>(e.y), static_cast<int>(e.width),
                       static_cast<int>(e.height));
  else PlatStopTextInput();
}

// Runs the dialog until Enter, Escape or a quit: the typed text, or nothing.
// The loop runs where the typed text arrives, on the main thread: frames on
// their own thread wait for it meanwhile (holding the frame gate, so that no
// frame and no other loop touches what the window procedure changes here).
std::optional<std::string> RunTextDialog(const std::string& initial) {
  PLAT_ON_MAIN_RESULT(std::optional<std::string>, RunTextDialog(initial))
  SysTextDialog& d = gSystemCmd.dialog;
  if (!gSystemCmd.wait_step || !gWinRecords.windows[0] || gWinRecords.windows[0]->handle < 0) return std::nullopt;
  // A dialog's field starts with its text selected.
  d = SysTextDialog{true, EditLimited(initial), 0, !initial.empty()};
  gSystemCmd.composing.clear();
  EditTakesTyping(true);
  PlatPost(0, kWmPaint);
  while (d.done == 0 && !gRun.quit_flag) {
    gSystemCmd.wait_step();
    PlatSleepMs(10);
  }
  std::optional<std::string> result;
  if (d.done == 1) result = d.text;
  d = SysTextDialog{};
  gSystemCmd.composing.clear();
  EditTakesTyping(gSystemCmd.edit.exists && gSystemCmd.edit.focused);
  PlatPost(0, kWmPaint);
  return result;
}

int TextDialog(const CmdArgs& args, const std::string& initial) {
  // The dialog belongs to window 0: without it no dialog opens, and the
  // command ends with -1, storing nothing.
  const WindowContext* w0 = gWinRecords.windows[0];
  if (!w0 || w0->handle < 0) return -1;
  // Headless, the answer queue stands for the player.
  auto answer = PlatPlayerScripted() ? PlatTakeDialogAnswer() : RunTextDialog(initial);
  if (answer) {
    gSystemCmd.dialog_result = 1;
    gSystemCmd.dialog_text = SysBoundedText(answer->c_str(), kSysDialogResult);
  } else {
    gSystemCmd.dialog_result = 0;
  }
  return StoreInt(args, gSystemCmd.dialog_result);
}

std::string EditLimited(const std::string& text) { return text.substr(0, EditCharsLength(text, kSysEditLimit)); }
}  // namespace

namespace {
// The 14-point face of the edit box at the desktop's 96 dots per inch.
constexpr int kEditFontPixels = 19;

void RepaintEditBox() {
  if (gSystemCmd.edit.exists) PlatPost(0, kWmPaint);
}

// The open dialog's text as a field: at most 256 characters, its composition
// the one the window holds.
EditField DialogField(SysTextDialog& d) {
  return EditField{d.text, d.selected, gSystemCmd.composing, SIZE_MAX, kSysEditLimit};
}
}  // namespace

bool SysEditBoxCompose(const std::string& composing) {
  const SysEditBox& e = gSystemCmd.edit;
  if (!gSystemCmd.dialog.open && (!e.exists || !e.focused)) return false;
  if (gSystemCmd.dialog.open) DialogField(gSystemCmd.dialog).Compose(composing);
  else gSystemCmd.composing = composing;
  PlatPost(0, kWmPaint);
  return true;
}

bool SysEditBoxChar(uint64_t code) {
  // A typed character: printable ones and Backspace (8); Enter and Escape end
  // the dialog. A committed character ends the composition.
  const bool printable = code >= 0x20 && code != 0x7F && code <= 0xFFFF;
  SysTextDialog& d = gSystemCmd.dialog;
  if (d.open) {
    gSystemCmd.composing.clear();
    EditField field = DialogField(d);
    if (code == 13) d.done = 1;
    else if (code == 27) d.done = 2;
    else if (code == 8) field.Backspace();
    else if (printable) field.Type(code);
    PlatPost(0, kWmPaint);
    return true;
  }
  SysEditBox& e = gSystemCmd.edit;
  if (!e.exists || !e.focused) return false;
  gSystemCmd.composing.clear();
  bool selected = false;  // the box's text is never selected
  EditField field{e.text, selected, gSystemCmd.composing, SIZE_MAX, kSysEditLimit};
  if (code == 8) field.Backspace();
  else if (printable) field.Type(code);
  RepaintEditBox();
  return true;
}

void SysTextDialogKey(uint64_t vk) {
  SysTextDialog& d = gSystemCmd.dialog;
  if (!d.open || !d.selected) return;
  if (DialogField(d).Key(vk)) PlatPost(0, kWmPaint);
}

void SysEditBoxPaint(WindowContext* c) {
  if (!c || c->index != 0 || c->handle < 0) return;
  if (gSystemCmd.dialog.open) {
    // The dialog lies over everything, in the middle of the picture.
    const int w = std::clamp(gRender.display_width - 20, 40, 400), h = 32;
    std::vector<uint32_t> box;
    TextDrawControlBox(gSystemCmd.dialog.text, kEditFontPixels, w, h, &box, gSystemCmd.composing,
                       gSystemCmd.dialog.selected);
    for (uint32_t& p : box) p |= 0xFF000000u;
    if (!box.empty())
      PlatWindowPaint(c->handle, gRender.picture_offset_x + (gRender.display_width - w) / 2,
                      gRender.picture_offset_y + (gRender.display_height - h) / 2, w, h,
                      reinterpret_cast<const uint8_t*>(box.data()), static_cast<size_t>(w) * 4);
  }
  const SysEditBox& e = gSystemCmd.edit;
  if (!e.exists) return;
  if (e.width <= 0 || e.height <= 0 || e.width > 8192 || e.height > 8192 || e.x < -8192 || e.x > 8192 || e.y < -8192 ||
      e.y > 8192)
    return;
  std::vector<uint32_t> box;
  // While the dialog is open the composition is the dialog's.
  const std::string& composing = gSystemCmd.dialog.open ? std::string() : gSystemCmd.composing;
  TextDrawControlBox(e.text, kEditFontPixels, static_cast<int>(e.width), static_cast<int>(e.height), &box, composing);
  if (box.empty()) return;
  for (uint32_t& p : box) p |= 0xFF000000u;  // opaque, in the presented pixel layout
  PlatWindowPaint(c->handle, gRender.picture_offset_x + static_cast<int>(e.x),
                  gRender.picture_offset_y + static_cast<int>(e.y), static_cast<int>(e.width),
                  static_cast<int>(e.height), reinterpret_cast<const uint8_t*>(box.data()),
                  static_cast<size_t>(e.width) * 4);
}

std::vector<std::string> SysListFiles(const std::string& folder, const std::string& extension, bool folders,
                                      bool* cut) {
  std::vector<std::string> names;
  const std::string suffix = "." + extension;
  for (const PlatFolderEntry& e : PlatListFolderEntries(folder)) {
    if (e.name == "." || e.name == "..") continue;
    if (e.is_folder) {
      if (folders) names.push_back(e.name + "/");
      continue;
    }
    if (!extension.empty() && !SrcHasSuffix(e.name.c_str(), suffix.c_str())) continue;
    names.push_back(e.name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
    const int c = SjisCompareNoCase(x, y);
    return c != 0 ? c < 0 : x < y;
  });
  *cut = names.size() > kSysListMax;
  if (*cut) names.resize(kSysListMax);
  for (auto& n : names) n = SysBoundedText(n.c_str(), kSysPathBuffer);
  return names;
}

std::vector<SysToken> SysTokenizeLine(const std::string& line, bool* in_comment) {
  std::vector<SysToken> out;
  const size_t n = line.size();
  auto at = [&](size_t i) -> uint8_t { return i < n ? static_cast<uint8_t>(line[i]) : 0; };
  auto word_start = [](uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
           SjisIsLead(c);
  };
  size_t i = 0;
  while (i < n) {
    const uint8_t c = at(i);
    if (*in_comment) {
      if (c == '*' && at(i + 1) == '/') {
        *in_comment = false;
        i += 2;
      } else {
        if (c == '\r') out.push_back({"\r", 0});
        i += SjisIsLead(c) && i + 1 < n ? 2 : 1;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '/' && at(i + 1) == '*') {
      *in_comment = true;
      i += 2;
      continue;
    }
    if (c == '/' && at(i + 1) == '/') break;
    if (word_start(c)) {
      const size_t start = i;
      while (i < n) {
        const uint8_t w = at(i);
        if (SjisIsLead(w)) {
          i += i + 1 < n ? 2 : 1;
        } else if (word_start(w) || w == '/') {
          ++i;
        } else {
          break;
        }
      }
      out.push_back({line.substr(start, i - start), 32});
      continue;
    }
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      const size_t end = close == std::string::npos ? n : close;
      out.push_back({line.substr(i + 1, end - i - 1), 33});  // the text between the quotes
      i = close == std::string::npos ? n : close + 1;
      continue;
    }
    const uint8_t next = at(i + 1);
    if (c == '+' && next == '+') {
      out.push_back({"++", 11});
      i += 2;
      continue;
    }
    if (c == '+' && next == '=') {
      out.push_back({"+=", 12});
      i += 2;
      continue;
    }
    if (c == '-' && next == '=') {
      out.push_back({"-=", 13});
      i += 2;
      continue;
    }
    if (c == '#' && next == '=') {
      out.push_back({"#=", 57});
      i += 2;
      continue;
    }
    if (c == ';') {
      ++i;
      continue;
    }
    int kind = 16;
    switch (c) {
      case '\\': kind = 51; break;
      case '(': kind = 52; break;
      case ')': kind = 53; break;
      case ',': kind = 54; break;
      case '@': kind = 55; break;
      case '$': kind = 56; break;
      case '#': kind = 57; break;
      default: break;
    }
    out.push_back({std::string(1, static_cast<char>(c)), kind});
    ++i;
  }
  return out;
}

namespace {
// ---- The system command's functions that take more than a line ----------------------------------
// Function 12: a file the game can read (archives too) copied out to a file of its own.
int ExtractGameFile(const CmdArgs& args) {
  std::string from = BoundedText(args, a::kT1);
  SjisToLower(from);
  return ExtractFile(Slashes(from), Slashes(BoundedText(args, a::kT2)));
}

// Function 15: a one-line text file (a failed write is skipped).
int WriteLineFile(const CmdArgs& args) {
  const std::string body = BoundedText(args, a::kT2) + "\r\n";
  PlatWriteFileAtomic(Slashes(BoundedText(args, a::kT1)), body.data(), body.size());
  return 0;
}

// Function 21: a folder's files (and folders when asked) as the dropped-file list.
int ListFolder(const CmdArgs& args) {
  bool cut = false;
  std::vector<std::string> names =
      SysListFiles(BoundedText(args, a::kT1), BoundedText(args, a::kT2), args.Int(a::kN1) != 0, &cut);
  if (cut) ShowMessageBox(nullptr, "リストが %d 個に達しました. 取得を中断します。"_sj, static_cast<int>(kSysListMax));
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  gWinRecords.dropped_files = std::move(names);
  return 0;
}

// Function 32: the current folder; an empty name leaves it.
int ChangeFolder(const CmdArgs& args) {
  const std::string dir = Slashes(BoundedText(args, a::kT1));
  if (!dir.empty()) PlatSetCurrentDirHost(PlatHostPath(dir));
  return 0;
}

// Function 34: the free bytes of a disk, 0 when it cannot be asked.
int StoreDiskFree(const CmdArgs& args) {
  uint64_t bytes = 0;
  if (!PlatDiskFree(Slashes(BoundedText(args, a::kT1)), &bytes)) bytes = 0;
  return StoreInt(args, static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)));
}

// Functions 10102 to 10105: the edit box made (a second replaces the first),
// emptied, given a text, read.
int MakeEditBox(const CmdArgs& args) {
  gSystemCmd.edit = SysEditBox{true,
                               args.Int(a::kN1),
                               args.Int(a::kN2),
                               args.Int(a::kN3),
                               args.Int(a::kN4),
                               EditLimited(BoundedText(args, a::kT1)),
                               false};
  RepaintEditBox();
  return 0;
}

int ClearEditBox() {
  if (gSystemCmd.edit.exists) gSystemCmd.edit.text.clear();
  RepaintEditBox();
  return 0;
}

int SetEditText(const CmdArgs& args) {
  if (gSystemCmd.edit.exists) gSystemCmd.edit.text = EditLimited(BoundedText(args, a::kT1));
  RepaintEditBox();
  return 0;
}

int ReadEditText(const CmdArgs& args) {
  if (!gSystemCmd.edit.exists) return 0;
  return StoreText(args, SysBoundedText(gSystemCmd.edit.text.c_str(), kSysEditRead));
}

// Functions 20005 and 20006: typing goes to the edit box, or no longer.
int FocusEditBox(bool focused) {
  if (!gSystemCmd.edit.exists) return 0;
  gSystemCmd.edit.focused = focused;
  gSystemCmd.composing.clear();
  EditTakesTyping(gSystemCmd.edit.focused);
  return 0;
}

// Function 21000: a folder the player picks; nothing when cancelled or too long.
int PickFolder(const CmdArgs& args) {
  std::string chosen;
  if (!PlatPickFolder(BoundedText(args, a::kT2), Slashes(BoundedText(args, a::kT1)), &chosen) ||
      chosen.size() >= kSysPathBuffer)
    chosen.clear();
  return StoreText(args, chosen);
}
}  // namespace

int CmdSystem(const CmdArgs& args) {
  if (args.Decode(kSlotSystem)) return -1;
  const int64_t func = args.Int(a::kFunc);
  switch (func) {
    case 1: return StoreInt(args, kEngineVersionNumber);
    case 2: ShowMessageBox("", "= %s", BoundedText(args, a::kT1).c_str()); return 0;
    case 10: ShowMessageBox(nullptr, "COM:10 Deleted."); return 0;
    case 30: ShowMessageBox(nullptr, "COM:30 Deleted."); return 0;
    case 31: ShowMessageBox(nullptr, "COM:31 Deleted."); return 0;
    case 12: return ExtractGameFile(args);
    case 15: return WriteLineFile(args);
    case 21: return ListFolder(args);
    case 22: return ParseText(args, BoundedText(args, a::kT1), args.Int(a::kN1), args.Int(a::kN2), args.Int(a::kN3));
    case 23: return StoreLengths(args, args.Int(a::kN1), args.Int(a::kN2));
    case 25: return PickSave(args, "BMP File(*.bmp)", "*.bmp", BoundedText(args, a::kT1));
    case 26: return PickSave(args, "PNG File(*.png)", "*.png", BoundedText(args, a::kT1));
    case 27: gFrameState.force_draw = 1; return 0;
    case 28: gFrameState.force_draw = 0; return 0;
    case 32: return ChangeFolder(args);
    case 33: SysRegistryDelete(0, BoundedText(args, a::kT1), BoundedText(args, a::kT2)); return 0;
    case 34: return StoreDiskFree(args);
    case 36: SysRegistryDelete(1, BoundedText(args, a::kT1), BoundedText(args, a::kT2)); return 0;
    case 37: SysRegistryDelete(2, BoundedText(args, a::kT1), ""); return 0;
    case 38: return StoreInt(args, SysIsUserAdmin());
    case 51: LogDeleteDebugLog(); return 0;
    case 52: LogDebugAppend(1, "%s", BoundedText(args, a::kT1).c_str()); return 0;
    case 80: gDrawing.gpu_only = 1; return 0;
    case 81: gDrawing.gpu_only = 0; return 0;
    case 100: WinShow(0, false); return 0;
    case 110: WinShow(0, true); return 0;
    case 120: PlatOpenDocument(BoundedText(args, a::kT1)); return 0;
    case 10102: return MakeEditBox(args);
    case 10103: return ClearEditBox();
    case 10104: return SetEditText(args);
    case 10105: return ReadEditText(args);
    case 10201: return TextDialog(args, BoundedText(args, a::kT1));
    case 10205: return StoreText(args, gSystemCmd.dialog_text);
    case 20005: return FocusEditBox(true);
    case 20006: return FocusEditBox(false);
    case 20011: gWinState.pause_while_dragging = 1; return 0;
    case 20012: gWinState.pause_while_dragging = 0; return 0;
    case 20013: ModalPauseBegin(); return 0;
    case 20014: ModalPauseEnd(); return 0;
    case 20021: return StoreInt(args, 0);
    case 21000: return PickFolder(args);
    case 21031: return StoreText(args, PlatEnginePath("/"));
    default: return 0;
  }
}

void SysRegisterCommands() {
  static const SlotBinding kBindings[] = {{kSlotSystem, CmdSystem}};
  ScriptBindCommands(kBindings);
}

void SysCommandResetState() {
  if (gSystemCmd.edit.focused) EditTakesTyping(false);
  void (*wait_step)() = gSystemCmd.wait_step;  // set once at start-up
  gSystemCmd = SystemCommandState{};
  gSystemCmd.wait_step = wait_step;
  PlatClearDialogAnswers();
}
