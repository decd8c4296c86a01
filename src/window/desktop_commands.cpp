/*
 * Implements the script commands that reach the desktop and registers them with the script engine.
 * Each command first decodes its arguments for its slot and returns -1 when that fails, then acts
 * only on the arguments that are present and writes any results into the script variable the call
 * targets. Shared state lives in gDesktop: the headless input queue and the record of shown
 * dialogs, the custom cursor's pixel buffer and logical position, and the notification icon's tip,
 * picture and shown flag. Layers and menus named by scripts are looked up in the object trees
 * below their base paths.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/input_state.h"
#include "core/object_tree.h"
#include "core/window_context.h"
#include "image/layer.h"
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/tray.h"
#include "render/render.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_format.h"
#include "script/var_store.h"
#include "script/vm.h"
#include "window/box_window.h"
#include "window/desktop.h"
#include "window/input.h"
#include "window/menu.h"
#include "window/menu_popup.h"
#include "window/window.h"
#include "window/screen_mode.h"
#include "window/script_targets.h"

DesktopState gDesktop;

void DesktopResetState() {
  // The icon is removed before the state is wiped because WinTrayRemoveIcon acts only while
  // tray_shown is set; after the wipe, the platform icon would be left showing.
  WinTrayRemoveIcon();
  gDesktop = DesktopState{};
}

namespace {
// These are the Shift-JIS lead byte ranges, 0x81 to 0x9F and 0xE0 to 0xFC. The byte after a lead
// is taken as its trail whatever its value.
bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A layer named by a script path below the layer base path; null when missing.
LayerRecord* FindLayer(const char* path, int* status) {
  std::string full;
  *status = 0;
  // A path that cannot be normalised sets status to -1 so the caller fails the command. A path
  // that normalises but names nothing, or an empty layer tree, gives null with status 0.
  if (ObjNormalizePath(&full, path, gObjTrees.layer_base_path, 0) < 0) {
    *status = -1;
    return nullptr;
  }
  ObjectNode* node = gObjTrees.layer_root ? ObjFindByPath(gObjTrees.layer_root, full.c_str(), 2) : nullptr;
  return node ? static_cast<LayerRecord*>(node->payload) : nullptr;
}

// A layer's picture, when it has one of its stated size.
bool LayerPicture(const LayerRecord* r) { return r && r->pixels && r->width > 0 && r->height > 0; }
}  // namespace

// ---- Clipboard ------------------------------------------------------------------------------
std::string ClipboardFilter(const std::string& text) {
  // The read stops at the first of three limits: the string's end, 1,024 bytes, or an embedded
  // NUL. For example, a 2,000-byte text with a NUL at byte 10 yields at most those 10 bytes.
  const size_t end = std::min({text.size(), kClipboardReadLimit, std::strlen(text.c_str())});
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // A lead byte and its trail are copied as a pair, even when the trail is below 32. A lead byte
    // that is the last byte read, such as one at offset 1,023, is dropped and ends the loop.
    if (IsLead(c)) {
      if (i + 1 >= end) break;  // its trail byte lies outside what is read
      out += text[i];
      out += text[i + 1];
      ++i;
      continue;
    }
    if (c >= 32) out += text[i];
  }
  return out;
}

int CmdClipboardSet(const CmdArgs& args) {
  if (args.Decode(kSlotClipboardSet)) return -1;
  namespace a = arg::clipboard_set;
  if (!args.Has(a::kGo) || !args.Has(a::kText)) return 0;
  PlatClipboardSetText(args.Text(a::kText));
  return 0;
}

int CmdClipboardGet(const CmdArgs& args) {
  if (args.Decode(kSlotClipboardGet)) return -1;
  namespace a = arg::clipboard_get;
  if (!args.Has(a::kGo)) return 0;
  std::string text;
  // A failed read fails the command. A successful read stores the filtered text only when a result
  // variable is given.
  if (!PlatClipboardGetText(&text)) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  if (args.Target(a::kResult, &var, &element)) VarSetStringElement(var, element, ClipboardFilter(text).c_str());
  return 0;
}

// ---- Message box and input dialog -------------------------------------------------------------
int WinInputDialog(const std::string& title, const std::string& label, const std::string& initial, int64_t max_length,
                   std::string* result) {
  // Every call is recorded, whether or not a dialog is shown, so headless runs and tests can check
  // what was asked.
  gDesktop.dialogs.push_back({title, label, initial, max_length});
  if (PlatPlayerScripted())
    std::fprintf(stderr, "[input] %s | %s | %s\n", PlatSjisToUtf8(title).c_str(), PlatSjisToUtf8(label).c_str(),
                 PlatSjisToUtf8(initial).c_str());
  std::string answer;
  // The answer comes from the headless queue first, then from the initial text when there is no
  // video, and otherwise from the drawn dialog. If the drawn dialog returns anything but 1, this
  // returns -1 and leaves *result untouched.
  if (!gDesktop.queued_inputs.empty()) {
    answer = gDesktop.queued_inputs.front();
    gDesktop.queued_inputs.pop_front();
  } else if (!PlatVideoAvailable()) {
    answer = initial;
  } else {
    if (WinDrawnInputDialog(title, label, initial, max_length, &answer) != 1) return -1;
  }
  // The cut is 4,095 bytes, or max_length when that is positive and smaller, and SjisClampLength
  // keeps whole characters. For example, max_length 10 on six double-byte characters keeps ten
  // bytes, which is five characters.
  size_t limit = kInputResultSize - 1;
  if (max_length > 0) limit = std::min(limit, static_cast<size_t>(max_length));
  answer.resize(SjisClampLength(answer, limit));
  *result = std::move(answer);
  return 1;
}

int CmdInputDialog(const CmdArgs& args) {
  if (args.Decode(kSlotInputDialog)) return -1;
  namespace a = arg::input_dialog;
  // With kSkip present, the command does nothing after decoding.
  if (args.Has(a::kSkip)) return 0;
  uint32_t var = 0;
  int64_t element = 0;
  // In input mode the cursor is made visible before the dialog. On success the answer variable
  // gets 1 and the result variable gets the text; a failed answer store fails the command before
  // the text is stored.
  if (args.Has(a::kInputmode)) {
    InputRequestCursorShow();
    InputApplyCursorRequest();
    std::string result;
    if (WinInputDialog(args.Text(a::kCaption), args.Text(a::kText), args.Text(a::kInput), args.Int(a::kMaxlength),
                       &result) < 0)
      return -1;
    if (args.Target(a::kAnswer, &var, &element) && WinStoreAnswer(var, element, 1) != 0) return -1;
    if (args.Target(a::kResult, &var, &element)) VarSetStringElement(var, element, result.c_str());
    return 0;
  }
  // The box defaults to a lone OK button. Default-button numbers other than 2 and 3, and icon
  // numbers outside 1 to 4, add no flag.
  unsigned flags = kMbOk;
  bool yes_no = false;
  // The later button id wins.
  if (args.Has(a::kOkcancel)) flags = kMbOkCancel;
  if (args.Has(a::kYesno)) flags = kMbYesNo, yes_no = true;
  if (args.Has(a::kYesnocancel)) flags = kMbYesNoCancel, yes_no = true;
  switch (args.Int(a::kDefault)) {
    case 2: flags |= kMbDefButton2; break;
    case 3: flags |= kMbDefButton3; break;
    default: break;
  }
  switch (args.Int(a::kIcon)) {
    case 1: flags |= kMbIconInfo; break;
    case 2: flags |= kMbIconQuestion; break;
    case 3: flags |= kMbIconWarning; break;
    case 4: flags |= kMbIconError; break;
    default: break;
  }
  InputRequestCursorShow();
  InputApplyCursorRequest();
  // The modal_box_open flag is raised only for the duration of the blocking PlatMessageBox call.
  gWinState.modal_box_open = 1;
  const int pressed = PlatMessageBox(args.Text(a::kCaption), args.Text(a::kText), flags);
  gWinState.modal_box_open = 0;
  if (!args.Target(a::kAnswer, &var, &element)) return 0;
  int64_t answer = 1;
  // A yes/no box answers 1 for Yes, 2 for No and 3 for anything else, such as Cancel. Other boxes
  // answer 2 for Cancel and 1 otherwise.
  if (yes_no) answer = pressed == kIdYes ? 1 : pressed == kIdNo ? 2 : 3;
  else answer = pressed == kIdCancel ? 2 : 1;
  return WinStoreAnswer(var, element, answer);
}

// ---- Option table -----------------------------------------------------------------------------
int CmdSetOptionBytes(const CmdArgs& args) {
  if (args.Decode(kSlotSetOptionBytes)) return -1;
  // Each option argument present from kOpt1 onward is cut to its low byte and stored at its offset
  // from kOpt1; absent arguments keep their byte. For example, kOpt1+2 given 300 sets
  // option_bytes[2] to 44.
  for (int id = arg::set_option_bytes::kOpt1; id < arg::set_option_bytes::kOpt1 + static_cast<int>(kOptionByteCount);
       ++id)
    if (args.Has(id))
      gVm.option_bytes[static_cast<size_t>(id - arg::set_option_bytes::kOpt1)] = static_cast<uint8_t>(args.Int(id));
  return 0;
}

// ---- Cursor -------------------------------------------------------------------------------------

void CursorLogicalToDesktop(int64_t x, int64_t y, int* desktop_x, int* desktop_y) {
  const WindowContext* c = gWinRecords.windows[0];
  int ox = 0, oy = 0;
  // The client area's desktop origin is added only when window 0 exists and has a handle of 0 or
  // more. Otherwise the window-space point is used as it is.
  if (c && c->handle >= 0) PlatWindowGetClientRect(c->handle, &ox, &oy, nullptr, nullptr);
  int64_t wx = 0, wy = 0;
  ScreenLogicalToWindow(x, y, &wx, &wy);
  *desktop_x = static_cast<int>(wx + ox);
  *desktop_y = static_cast<int>(wy + oy);
}

namespace {
PlatCursorShape ShapeOf(int64_t n) {
  static const PlatCursorShape kShapes[] = {
      kPlatCursorArrow,    kPlatCursorIBeam,    kPlatCursorWait,      kPlatCursorCross,  kPlatCursorUpArrow,
      kPlatCursorSizeNwse, kPlatCursorSizeNesw, kPlatCursorSizeWe,    kPlatCursorSizeNs, kPlatCursorSizeAll,
      kPlatCursorNo,       kPlatCursorHand,     kPlatCursorWaitArrow, kPlatCursorHelp};
  // Shape numbers 1 to 13 index the table directly, so entry 0 is reached only through the
  // fallback. Zero, negative numbers and anything above 13 give the arrow.
  return n >= 1 && n <= 13 ? kShapes[n] : kPlatCursorArrow;
}

// A cursor from the layer's picture; the old cursor stays when none can be made.
void CursorFromLayer(const LayerRecord* r, int hot_x, int hot_y) {
  if (!LayerPicture(r)) return;
  const size_t bytes = static_cast<size_t>(r->width) * static_cast<size_t>(r->height) * 4;
  // The buffer holds width*height*4 bytes plus 1,024 zeroed bytes. It is reallocated only when
  // that total changes, so a layer of the same size reuses it.
  if (gDesktop.cursor_pixels.size() != bytes + 1024) gDesktop.cursor_pixels.assign(bytes + 1024, 0);
  std::memcpy(gDesktop.cursor_pixels.data(), r->pixels, bytes);
  // The custom_cursor flag is set only when the platform accepts the image; a refusal leaves the
  // flag as it was.
  if (PlatSetCursorImage(gDesktop.cursor_pixels.data(), r->width, r->height, hot_x, hot_y))
    gDesktop.custom_cursor = true;
}
}  // namespace

int CmdCursor(const CmdArgs& args) {
  if (args.Decode(kSlotCursor)) return -1;
  namespace a = arg::cursor;
  WindowContext* w0 = gWinRecords.windows[0];
  CursorState& cs = gInput.cursor;
  // Mode 0 hides the cursor and stops auto-hide. Mode 1 turns auto-hide on and shows the cursor
  // unless window 0 has a hide armed or it is already shown. Mode 2 asks for the cursor to be
  // shown and stops auto-hide. Other values change nothing, and cursor_mode2 records the mode
  // chosen.
  if (args.Has(a::kMode)) {
    switch (args.Int(a::kMode)) {
      case 0:
        if (cs.shown) {
          cs.request = 2;
          cs.shown = 0;
        }
        if (w0) w0->hide_armed = 0;
        cs.auto_hide = 0;
        gDesktop.cursor_mode2 = 0;
        break;
      case 1:
        if (!(w0 && w0->hide_armed) && !cs.shown) {
          cs.request = 1;
          cs.shown = 1;
        }
        cs.auto_hide = 1;
        gDesktop.cursor_mode2 = 1;
        break;
      case 2:
        InputRequestCursorShow();
        if (w0) w0->hide_armed = 0;
        cs.auto_hide = 0;
        gDesktop.cursor_mode2 = 2;
        break;
      default: break;
    }
  }
  if (args.Has(a::kDelay)) cs.delay = static_cast<uint32_t>(args.Int(a::kDelay));
  if (w0) {
    if (args.Has(a::kOpt1)) w0->options[0] = static_cast<uint8_t>(args.Int(a::kOpt1));
    if (args.Has(a::kOpt2)) w0->options[1] = static_cast<uint8_t>(args.Int(a::kOpt2));
    if (args.Has(a::kOpt3)) w0->options[2] = static_cast<uint8_t>(args.Int(a::kOpt3));
  }
  const bool set_x = args.Has(a::kX), set_y = args.Has(a::kY);
  if (set_x || set_y) {
    int gx = 0, gy = 0;
    // Only the axes given move. An absent axis keeps the cursor's current desktop coordinate, and
    // only the given axes update the stored logical position.
    PlatGetCursorPos(&gx, &gy);
    if (set_x) gDesktop.logical_x = static_cast<int32_t>(args.Int(a::kX));
    if (set_y) gDesktop.logical_y = static_cast<int32_t>(args.Int(a::kY));
    int dx = 0, dy = 0;
    CursorLogicalToDesktop(args.Int(a::kX), args.Int(a::kY), &dx, &dy);
    PlatSetCursorPos(set_x ? dx : gx, set_y ? dy : gy);
  }
  if (args.Has(a::kShape)) PlatSetSystemCursor(ShapeOf(args.Int(a::kShape)));
  // Hot-spot values are cut to 16 bits unsigned, so -1 becomes 65,535 and 70,000 becomes 4,464.
  const int hot_x = static_cast<int>(static_cast<uint16_t>(args.Int(a::kHotx)));
  const int hot_y = static_cast<int>(static_cast<uint16_t>(args.Int(a::kHoty)));
  if (args.Has(a::kLayer)) {
    int status = 0;
    const LayerRecord* r = FindLayer(args.Text(a::kLayer), &status);
    // A bad layer path fails the command. A missing layer, or one without a picture, leaves the
    // current cursor in place.
    if (status < 0) return -1;
    CursorFromLayer(r, hot_x, hot_y);
  }
  return 0;
}

// ---- Registry -----------------------------------------------------------------------------------
int CmdRegistryRead(const CmdArgs& args) {
  if (args.Decode(kSlotRegistryRead)) return -1;
  namespace a = arg::registry_read;
  uint32_t var = 0;
  int64_t element = 0;
  if (!args.Target(a::kResult, &var, &element)) return 0;
  std::string key = args.Text(a::kKey);
  // Forward slashes are accepted as key separators.
  SjisReplaceChar(key, '/', '\\');
  static const char* const kRoots[] = {"HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",     "HKEY_LOCAL_MACHINE\\",
                                       "HKEY_USERS\\",        "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\",
                                       "HKEY_DYN_DATA\\"};
  const char* root = nullptr;
  // The key must start with a full root name and its backslash, and the last matching root wins. A
  // key with no root is ignored without touching the variable. For example,
  // HKEY_CURRENT_USER/Software/Game gives the root HKEY_CURRENT_USER and the subkey Software\Game.
  for (const char* r : kRoots)
    if (key.compare(0, std::strlen(r), r) == 0) root = r;
  if (!root) return 0;
  const std::string root_name(root, std::strlen(root) - 1);
  const std::string sub = key.substr(std::strlen(root));
  char buffer[kRegistryValueSize];
  const char* name = args.Has(a::kValue) ? args.Text(a::kValue) : nullptr;
  // Any nonzero status from the query marks the target as missing through WinStoreMissing instead
  // of storing text.
  if (SysRegistryQuery(root_name.c_str(), sub.c_str(), name, buffer, sizeof buffer) != 0) {
    WinStoreMissing(var, element);
    return 0;
  }
  const VariableRecord* rec = VarRecord(var);
  // The text read is stored only into a text variable; variables of other types are left as they
  // were.
  if (rec && rec->type == kVarText) VarSetStringElement(var, element, buffer);
  return 0;
}

// ---- Notification icon ------------------------------------------------------------------------------
void WinTrayRemoveIcon() {
  // Removal is skipped unless an icon is up, so repeated calls reach the platform only once.
  if (!gDesktop.tray_shown) return;
  gDesktop.tray_shown = false;
  PlatTrayRemove();
  gDesktop.tray_pixels.clear();
}

int CmdTrayIcon(const CmdArgs& args) {
  if (args.Decode(kSlotTrayIcon)) return -1;
  namespace a = arg::tray_icon;
  const LayerRecord* layer = nullptr;
  if (args.Has(a::kIcon)) {
    int status = 0;
    layer = FindLayer(args.Text(a::kIcon), &status);
    if (status < 0) return -1;
    // A layer path that normalises but names no layer ends the command with 0 before the tip, mode
    // or menu are applied.
    if (!layer) return 0;
  }
  if (args.Has(a::kTip)) {
    const std::string_view tip = args.Text(a::kTip);
    // The tip is cut on a character boundary to 63 bytes and NUL-terminated in the fixed buffer.
    // It stays for later shows even when the icon is removed.
    const size_t n = SjisClampLength(tip, kTrayTipSize - 1);
    std::memcpy(gDesktop.tray_tip, tip.data(), n);
    gDesktop.tray_tip[n] = 0;
  }
  // Only an explicit mode 1 shows the icon; any other mode, or no mode, removes it.
  if (args.Int(a::kMode) == 1 && args.Has(a::kMode)) {
    // The icon made from a layer before goes; without a new one (no layer, a
    // layer of the wrong size or without a picture) the engine's own icon shows.
    gDesktop.tray_pixels.clear();
    if (layer) {
      if (layer->width != kTrayIconSide || layer->height != kTrayIconSide) {
        ShowMessageBox("", "%s", "ICON ERR.\r\nレイヤサイズが 16x16 ではありません。"_sj);
      } else if (LayerPicture(layer)) {
        // Exactly 16*16*4 bytes are copied from the layer's pixels.
        gDesktop.tray_pixels.assign(layer->pixels, layer->pixels + kTrayIconSide * kTrayIconSide * 4);
      }
    }
    const bool own = !gDesktop.tray_pixels.empty();
    // tray_shown is set only when the platform succeeds, so after a failed show the icon counts as
    // absent.
    if (PlatTrayShow(gDesktop.tray_tip, own ? gDesktop.tray_pixels.data() : nullptr, own ? kTrayIconSide : 0,
                     own ? kTrayIconSide : 0))
      gDesktop.tray_shown = true;
  } else {
    WinTrayRemoveIcon();
  }
  // The menu is looked up whatever the mode. A bad path fails the command after the icon change
  // has already happened, and a missing node builds nothing.
  if (args.Has(a::kMenu)) {
    std::string full;
    if (ObjNormalizePath(&full, args.Text(a::kMenu), gObjTrees.menu_base_path, 0) < 0) return -1;
    ObjectNode* node = gObjTrees.menu_root ? ObjFindByPath(gObjTrees.menu_root, full.c_str(), 2) : nullptr;
    if (node) MenuBuildPopupSet(2, node);
  }
  return 0;
}

namespace {
// These slots decode their arguments and do nothing else; they fail only when decoding does.
int CmdArgsOnly15(const CmdArgs& args) { return (args.Decode(kSlotArgs15)) ? -1 : 0; }
int CmdArgsOnly101(const CmdArgs& args) { return (args.Decode(kSlotTray101)) ? -1 : 0; }
}  // namespace

void DesktopRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotClipboardSet, CmdClipboardSet}, {kSlotClipboardGet, CmdClipboardGet},
      {kSlotInputDialog, CmdInputDialog},   {kSlotSetOptionBytes, CmdSetOptionBytes},
      {kSlotArgs15, CmdArgsOnly15},         {kSlotCursor, CmdCursor},
      {kSlotRegistryRead, CmdRegistryRead}, {kSlotTrayIcon, CmdTrayIcon},
      {kSlotTray101, CmdArgsOnly101},
  };
  ScriptBindCommands(kBindings);
  MenuRegisterCommands();
  // WinBoxShow is handed to the platform as its message-box drawer.
  PlatSetMessageBoxDrawer(&WinBoxShow);
}
