// The Flash movie window's commands and state.
#include "media/flash.h"

#include <algorithm>
#include <cstring>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_format.h"
#include "script/var_store.h"
#include "script/variables.h"
#include "script/vm.h"

// The one Flash window's state, shared by the commands and the MovieFlash entry points; only
// `FlashResetState` keeps its host.
FlashState gFlash;

namespace {

// Null when no host is installed; each caller checks both this and the entry it needs before
// calling.
const FlashHost* Host() { return gFlash.host; }

// The movie rectangle on the display: offsets added, sizes scaled by the
// display's size over window 0's client size, in 64 bits.
void Placement(int* left, int* top, int* width, int* height) {
  const WindowContext* c = gWinRecords.windows[0];
  const int64_t cw = c ? c->client_width : 0, ch = c ? c->client_height : 0;
  const int64_t dw = gRender.display_width, dh = gRender.display_height;
  *left = static_cast<int>(gRender.picture_offset_x + static_cast<int64_t>(gFlash.x));
  *top = static_cast<int>(gRender.picture_offset_y + static_cast<int64_t>(gFlash.y));
  *width = static_cast<int>(cw > 0 ? static_cast<int64_t>(gFlash.width) * dw / cw : gFlash.width);
  *height = static_cast<int>(ch > 0 ? static_cast<int64_t>(gFlash.height) * dh / ch : gFlash.height);
}

void CloseWindow() {
  // Releasing the control before destroying its window keeps `uses` paired with creations. The
  // file name is cleared too, so a caller that wants to keep it must save it first. The rectangle
  // is left as it was.
  MovieFlashRelease();
  if (gFlash.window && Host() && Host()->destroy_window) Host()->destroy_window(gFlash.window);
  gFlash.window = 0;
  gFlash.file.clear();
  gFlash.created = 0;
  gFlash.user_value = 0;
  gFlash.total_frames = 0;
}

}  // namespace

void FlashResetState() {
  const FlashHost* host = gFlash.host;
  gFlash = FlashState{};
  gFlash.host = host;  // a host stays installed across resets
}

// Returns the movie's total frame count, or 0 without a host or when the control cannot be made.
// `uses` grows only on success, so only a real control is released later.
int MovieFlashCreate(int window, const char* utf8_path) {
  if (!Host() || !Host()->create_control) return 0;
  int total = 0;
  if (!Host()->create_control(window, utf8_path, &total)) return 0;
  ++gFlash.uses;
  return total;
}

void MovieFlashRelease() {
  // A release without a live control does nothing, so an extra close cannot push `uses` below 0.
  if (gFlash.uses <= 0) return;
  --gFlash.uses;
  if (Host() && Host()->release_control) Host()->release_control();
}

int32_t MovieFlashFrame() { return gFlash.uses > 0 && Host() && Host()->current_frame ? Host()->current_frame() : 0; }

int MovieFlashIsPlaying() { return gFlash.uses > 0 && Host() && Host()->playing && Host()->playing() ? 1 : 0; }

int64_t MovieFlashGetVariable(const char* name) {
  // Without a live control or a host, 0 is returned with no message. Otherwise the Shift-JIS name
  // goes to the host as UTF-8, and a missing or non-integer variable shows the message and gives
  // 0.
  if (gFlash.uses <= 0 || !Host()) return 0;
  int64_t value = 0;
  if (Host()->get_variable && Host()->get_variable(PlatSjisToUtf8(name).c_str(), &value)) return value;
  ShowMessageBox(
      nullptr,
      "変数 %s が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n確認してください。"_sj,
      name);
  return 0;
}

void MovieFlashPlace() {
  if (!gFlash.window || !Host() || !Host()->move_window) return;
  int l, t, w, h;
  Placement(&l, &t, &w, &h);
  Host()->move_window(gFlash.window, l, t, w, h);
}

void MovieFlashDestroyHost() { CloseWindow(); }

int CmdFlashOpen(const CmdArgs& args) {
  namespace a = arg::flash_open;
  // A failed decode returns -1 and changes nothing.
  if (args.Decode(kSlotFlashOpen)) return -1;
  int32_t* fields[4] = {&gFlash.x, &gFlash.y, &gFlash.width, &gFlash.height};
  const int ids[4] = {a::kX, a::kY, a::kW, a::kH};
  // Each given coordinate is combined with its current value through the argument's operator.
  for (int i = 0; i < 4; ++i)
    if (args.Has(ids[i])) *fields[i] = static_cast<int32_t>(VmApplyOp(args.Op(ids[i]), *fields[i], args.Int(ids[i])));
  const int32_t user = static_cast<int32_t>(args.Int(a::kUser));
  // A new file resets any position or size not given in this same call to 0 and window 0's client
  // size. The file must open for reading, and `created` drops to 0 until the next play.
  if (args.Has(a::kFile)) {
    std::string name = args.Text(a::kFile);
    // A name the field cannot hold would open a cut-off name: refuse it.
    if (name.size() >= kFlashFileNameSize) return ErrReportScriptF(kErrFileMissing, 1, {name.c_str()});
    SjisToLower(name);
    std::replace(name.begin(), name.end(), '/', '\\');
    const WindowContext* c = gWinRecords.windows[0];
    if (!args.Has(a::kX)) gFlash.x = 0;
    if (!args.Has(a::kY)) gFlash.y = 0;
    if (!args.Has(a::kW)) gFlash.width = c ? c->client_width : 0;
    if (!args.Has(a::kH)) gFlash.height = c ? c->client_height : 0;
    const int fd = PlatFileOpenRead(name);
    if (fd < 0) return ErrReportScriptF(kErrFileMissing, 1, {name.c_str()});
    PlatFileClose(fd);
    gFlash.file = name;
    gFlash.created = 0;
  }
  // Only a play value of exactly 1 opens the window.
  if (args.Has(a::kPlay) && args.Int(a::kPlay) == 1) {
    // One movie window at a time: a second play closes the first.
    if (gFlash.window) {
      const std::string file = gFlash.file;
      CloseWindow();
      gFlash.file = file;
    }
    // Without a host, `created` is still set, so queries report the user value and 0 frames.
    if (!Host() || !Host()->create_window) {
      // No Flash player on this platform: nothing is shown.
      gFlash.total_frames = 0;
      gFlash.user_value = user;
      gFlash.created = 1;
      return 0;
    }
    int l, t, w, h;
    Placement(&l, &t, &w, &h);
    gFlash.window = Host()->create_window(l, t, w, h);
    // The message is shown but the command returns 0, and `created` is not set.
    if (!gFlash.window) {
      ShowMessageBox(nullptr, "%s", "ウィンドウを生成できませんでした。"_sj);
      return 0;
    }
    const std::string path = PlatSjisToUtf8(gPaths.project_dir + gFlash.file);
    // `total_frames` is 0 when the control could not be made; the window stays open.
    gFlash.total_frames = MovieFlashCreate(gFlash.window, path.c_str());
    gFlash.user_value = user;
    gFlash.created = 1;
  }
  return 0;
}

int CmdFlashClose(const CmdArgs& args) {
  if (args.Decode(kSlotFlashClose)) return -1;
  CloseWindow();
  return 0;
}

int CmdFlashQuery(const CmdArgs& args) {
  namespace a = arg::flash_query;
  if (args.Decode(kSlotFlashQuery)) return -1;
  const int rp = args.Pos(a::kResult);
  // Without a result argument, nothing is read or written.
  if (!rp) return 0;
  const uint32_t var = args.VarIdAt(rp);
  const int64_t element = args.VarIndexAt(rp);
  // Only the first selector present, in this order, is read and stored; the loop returns after it.
  const int order[9] = {a::kPlaying, a::kRoot, a::kX, a::kY, a::kW, a::kH, a::kFrame, a::kUser, a::kFrames};
  for (int id : order) {
    if (!args.Has(id)) continue;
    int64_t v = 0;
    switch (id) {
      case a::kPlaying: v = MovieFlashIsPlaying(); break;
      case a::kRoot: v = MovieFlashGetVariable("tolven"); break;
      case a::kX: v = gFlash.x; break;
      case a::kY: v = gFlash.y; break;
      case a::kW: v = gFlash.width; break;
      case a::kH: v = gFlash.height; break;
      // The frame, user value and frame count read 0 until a play has set `created`.
      case a::kFrame: v = gFlash.created ? MovieFlashFrame() : 0; break;
      case a::kUser: v = gFlash.created ? gFlash.user_value : 0; break;
      default: v = gFlash.created ? gFlash.total_frames : 0; break;
    }
    const VariableRecord* rec = VarRecord(var);
    // The value is fetched first, so a failed root lookup shows its message even when the target
    // is a text variable.
    if (rec && rec->type == kVarText) return ErrReportScript(kErrVarMismatch, 1);
    VarSetNumberElement(var, element, v);
    return 0;
  }
  return 0;
}

void FlashRegisterCommands() {
  // One handler for each of the three Flash slots.
  static const SlotBinding kBindings[] = {
      {kSlotFlashOpen, CmdFlashOpen}, {kSlotFlashClose, CmdFlashClose}, {kSlotFlashQuery, CmdFlashQuery}};
  ScriptBindCommands(kBindings);
}
