// The animation-middleware bridge. Every call into the middleware goes through
// the entry table with a live player handle: a call with a null or released
// handle never leaves the engine.
#include "media/emote.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "image/layer.h"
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

EmoteState gEmote;
EmoteLibrary gEmoteLibrary;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Dereferences the table without a check, so every caller tests gEmote.loaded first.
// EmoteLoadLibrary sets that flag only after storing a complete table, and EmoteFreeLibrary clears
// it together with the table.
const EmoteEntries& E() { return *gEmote.entries; }
// A null record gives a null handle, so callers need to test only the handle.
void* Handle(const LayerRecord* r) { return r ? r->animation_player : nullptr; }

// True only when the table exists and all 22 of its entry pointers are set; one null entry makes
// the whole wrapper unusable.
bool Complete(const EmoteEntries* e) {
  return e && e->ord2 && e->ord110 && e->ord102 && e->ord119 && e->ord202 && e->ord205 && e->ord214 && e->ord216 &&
         e->ord218 && e->ord220 && e->ord222 && e->ord224 && e->ord233 && e->ord235 && e->ord236 && e->ord245 &&
         e->ord246 && e->ord247 && e->ord253 && e->ord254 && e->ord255 && e->ord256;
}

// Returns -1 for a null record or for one that holds no slot.
int SlotOf(const LayerRecord* r) {
  for (int i = 0; i < kEmotePlayerSlots; ++i)
    if (r && gEmote.players[i] == r) return i;
  return -1;
}

// The layer path of the command: the text, then "." and the number when given.
LayerRecord* CommandLayer(const CmdArgs& args, int* failed) {
  namespace a = arg::emote;
  // With name "chara" and number 3, the path becomes "chara.3".
  std::string path = args.Text(a::kName);
  if (args.Has(a::kNum)) path += "." + std::to_string(args.Int(a::kNum));
  std::string normal;
  // A path that fails to normalize is a script error: failed is set and CmdEmote returns -1. A
  // well-formed path with no layer only yields null, which the command treats as nothing to do.
  if (ObjNormalizePath(&normal, path.c_str(), gObjTrees.layer_base_path ? gObjTrees.layer_base_path : "", 1) < 0) {
    *failed = 1;
    return nullptr;
  }
  ObjectNode* n = ObjFindByPath(gObjTrees.layer_root, normal.c_str(), 2);
  return n ? static_cast<LayerRecord*>(n->payload) : nullptr;
}

int FreeSlot() {
  for (int i = 0; i < kEmotePlayerSlots; ++i)
    if (!gEmote.players[i]) return i;
  return -1;
}

// Installed as the layers' record_freed hook, so a freed layer drops its player and slot before
// its textures go.
void ForgetRecord(LayerRecord* r) {
  GpuReleasePlayer(r);
  GpuReleaseLayerTextures(r);
}

bool Loaded() { return gEmote.loaded != 0; }
int CreateDeviceHook() { return EmoteCreateDevice(d3d::gD3dState.device.get()); }

}  // namespace

void EmoteResetState() {
  gEmote = EmoteState{};
  gLayers.gpu.middleware_loaded = Loaded;
  // Replaces any earlier player, then starts the new one at scale 0 until EmoteDrawPlayer sets its
  // scale on the next draw. Returns -1 after a message box when loading fails.
  gLayers.gpu.load_player = [](LayerRecord* r, const uint8_t* data, size_t size, const char* path) {
    GpuReleasePlayer(r);
    r->content_kind = 2;  // the release cleared it; the layer stays a player layer
    if (EmoteLoadPlayer(r, data, size) != 0) {
      ShowMessageBox("", "E-mote 読込に失敗しました. = %s"_sj, path ? path : "");
      return -1;
    }
    void* h = Handle(r);
    E().ord222(h, 0.0f, 0, 0);
    E().ord205(h);
    return 0;
  };
  gLayers.gpu.record_freed = ForgetRecord;
  gGpu.hooks.loaded = Loaded;
  gGpu.hooks.reset_view = EmoteResetView;
  gGpu.hooks.create_device = CreateDeviceHook;
  gGpu.hooks.release_players = GpuReleasePlayers;
  gGpu.hooks.draw_player = EmoteDrawPlayer;
}

void EmoteLoadLibrary() {
  // The driver check and the wrapper opener must both exist and succeed; otherwise the bridge
  // stays unloaded and every call is skipped.
  if (!gEmoteLibrary.driver_present || !gEmoteLibrary.driver_present()) return;
  if (!gEmoteLibrary.open_wrapper) return;
  const EmoteEntries* e = gEmoteLibrary.open_wrapper();
  // A wrapper that lacks any entry the engine calls counts as missing.
  if (!Complete(e)) {
    // Closes only a wrapper that returned a table.
    if (e && gEmoteLibrary.close_wrapper) gEmoteLibrary.close_wrapper();
    return;
  }
  gEmote.entries = e;
  gEmote.loaded = 1;
}

void EmoteFreeLibrary() {
  if (gEmote.entries && gEmoteLibrary.close_wrapper) gEmoteLibrary.close_wrapper();
  gEmote.entries = nullptr;
  gEmote.loaded = 0;
}

int EmoteCreateDevice(void* gpu_device) {
  if (!gEmote.loaded) return 1;
  // Players made on the old device, and the old device itself, go before a new one is made.
  GpuReleasePlayers();
  const EmoteEntries::DeviceBlock block{gpu_device, 0, 0};
  gEmote.device = E().ord2(&block);
  if (!gEmote.device) return 1;
  E().ord110(gEmote.device, 0);
  return 0;
}

void EmoteResetView() {
  if (gEmote.loaded) EmoteSetTransforms(1, 1, 0.0f, 0.0f, 0);
}

// Returns 0 on success and 1 on any failure. Every failure except an unloaded bridge or a null
// record shows a message box first. On success the record holds the handle and a slot.
int EmoteLoadPlayer(LayerRecord* r, const uint8_t* data, size_t size) {
  if (!gEmote.loaded || !r) return 1;
  if (r->animation_player) {
    ShowMessageBox("", "%s", "EmotePlayerがすでに読み込まれています."_sj);
    return 1;
  }
  // The size must fit the entry's 32-bit parameter.
  if (!gEmote.device || size > UINT32_MAX) {
    ShowMessageBox("", "%s", "EmotePlayer読み込みに失敗しました."_sj);
    return 1;
  }
  E().ord119(gEmote.device, data, static_cast<uint32_t>(size), &r->animation_player);
  if (!r->animation_player) {
    ShowMessageBox("", "%s", "EmotePlayer読み込みに失敗しました."_sj);
    return 1;
  }
  const int slot = FreeSlot();
  if (slot < 0) {
    ShowMessageBox("", "%s", "EmotePlayer最大読込数をオーバーしました."_sj);
    // A player outside the table would be fed no time and outlive the device.
    E().ord202(r->animation_player);
    r->animation_player = nullptr;
    r->content_kind = 0;
    return 1;
  }
  gEmote.players[slot] = r;
  // Starting pending at 0 means no time left over from an earlier occupant of the slot gets fed.
  gEmote.pending[slot] = 0;
  // Each new player starts with 0.5 for entries 214, 218 and 216, the same values CmdEmote can
  // later set.
  E().ord214(r->animation_player, 0.5f);
  E().ord218(r->animation_player, 0.5f);
  E().ord216(r->animation_player, 0.5f);
  return 0;
}

void GpuReleasePlayer(LayerRecord* r) {
  if (!r || !r->animation_player) return;
  // Clears every slot that holds r, not only the first. Without a loaded bridge the handle is
  // dropped without the release call.
  for (int i = 0; i < kEmotePlayerSlots; ++i)
    if (gEmote.players[i] == r) gEmote.players[i] = nullptr, gEmote.pending[i] = 0;
  if (gEmote.loaded) E().ord202(r->animation_player);
  r->animation_player = nullptr;
  r->content_kind = 0;
}

void GpuReleasePlayers() {
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    LayerRecord* r = gEmote.players[i];
    // The slot is emptied before the release, so GpuReleasePlayer's own scan finds nothing left to
    // clear. An empty slot passes a null record, which it ignores.
    gEmote.players[i] = nullptr;
    GpuReleasePlayer(r);
  }
  if (gEmote.device) {
    if (gEmote.loaded) E().ord102(gEmote.device);
    gEmote.device = nullptr;
  }
}

bool EmoteAnyAnimating() {
  if (!gEmote.loaded) return false;
  for (LayerRecord* r : gEmote.players) {
    void* h = Handle(r);
    if (!h) continue;
    // A player counts as animating when either entry returns 1 in its low byte.
    if ((E().ord255(h) & 0xFF) == 1 || (E().ord246(h, "") & 0xFF) == 1) return true;
  }
  return false;
}

void EmoteProgress(LayerRecord* r, float milliseconds) {
  // Milliseconds become frames at 0.06 per millisecond: 500 ms becomes 30 frames.
  if (gEmote.loaded && Handle(r)) E().ord254(Handle(r), milliseconds * 0.06f);
}

void EmoteSetCoord(LayerRecord* r, float x, float y) {
  if (gEmote.loaded && Handle(r)) E().ord220(Handle(r), x, y, 0, 0);
}
void EmoteSetScale(LayerRecord* r, float scale) {
  if (gEmote.loaded && Handle(r)) E().ord222(Handle(r), scale, 0, 0);
}
void EmoteSetRot(LayerRecord* r, float radians) {
  if (gEmote.loaded && Handle(r)) E().ord224(Handle(r), radians, 0, 0);
}
void EmoteDraw(LayerRecord* r) {
  if (gEmote.loaded && Handle(r)) E().ord256(Handle(r));
}

void EmoteDrawPlayer(LayerRecord* r) {
  if (!r) return;
  const float W = static_cast<float>(gGpu.back_width), H = static_cast<float>(gGpu.back_height);
  const double t0 = static_cast<double>(r->transform[0]), t1 = static_cast<double>(r->transform[1]);
  // With transform[0] 400 and transform[1] 200, the player goes to (-2, 1): x is negated and both
  // are divided by 200.
  EmoteSetCoord(r, static_cast<float>(-t0 / 200), static_cast<float>(t1 / 200));
  // zoom_x 10000 gives scale 1.0.
  EmoteSetScale(r, static_cast<float>(r->zoom_x / 10000.0));
  // The angle is read in hundredths of a degree with its sign flipped: 9000 gives -pi/2.
  EmoteSetRot(r, static_cast<float>(-r->renderer_floats[2] * kPi / 180 / 100));
  // For an 800 by 600 target with fine_x 50000 and transform[0] 400, the x offset is 500 - 2 - 400
  // = 98.
  EmoteSetTransforms(W, H, static_cast<float>(r->fine_x / 100.0 - t0 / 200 - W / 2),
                     static_cast<float>(r->fine_y / 100.0 - t1 / 200 - H / 2), 0);
  const int slot = SlotOf(r);
  // Queued time is fed just before drawing and then cleared, so each millisecond is fed once. A
  // player without a slot draws with no time fed.
  if (slot >= 0 && gEmote.pending[slot] != 0) {
    EmoteProgress(r, gEmote.pending[slot]);
    gEmote.pending[slot] = 0;
  }
  EmoteDraw(r);
}

char* EmoteToUtf8(const char* text, size_t length) {
  // Null text converts as empty text, so the result is null only when the allocation fails.
  const std::string utf8 = PlatSjisToUtf8(std::string_view(text ? text : "", text ? length : 0));
  auto* out = static_cast<char*>(std::malloc(utf8.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, utf8.c_str(), utf8.size() + 1);
  return out;
}

void EmoteCall245Name(LayerRecord* r, const char* text) {
  if (!gEmote.loaded || !Handle(r)) return;
  char* utf8 = EmoteToUtf8(text, text ? std::strlen(text) : 0);
  if (utf8) E().ord245(Handle(r), utf8, 1);
  std::free(utf8);
}

void EmoteCall247Name(LayerRecord* r, const char* text) {
  if (!gEmote.loaded || !Handle(r)) return;
  char* utf8 = EmoteToUtf8(text, text ? std::strlen(text) : 0);
  if (utf8) E().ord247(Handle(r), utf8);
  std::free(utf8);
}

void EmoteCall214(LayerRecord* r, float v) {
  if (gEmote.loaded && Handle(r)) E().ord214(Handle(r), v);
}
void EmoteCall216(LayerRecord* r, float v) {
  if (gEmote.loaded && Handle(r)) E().ord216(Handle(r), v);
}
void EmoteCall218(LayerRecord* r, float v) {
  if (gEmote.loaded && Handle(r)) E().ord218(Handle(r), v);
}
void EmoteCall235(LayerRecord* r, const float v[5]) {
  if (gEmote.loaded && Handle(r)) E().ord235(Handle(r), v[0], v[1], v[2], v[3], v[4]);
}
void EmoteCall236(LayerRecord* r) {
  if (gEmote.loaded && Handle(r)) E().ord236(Handle(r));
}
void EmoteCall253(LayerRecord* r) {
  if (gEmote.loaded && Handle(r)) E().ord253(Handle(r));
}

int CmdEmote(const CmdArgs& args) {
  namespace a = arg::emote;
  // Returns -1 when decoding fails or the layer path is malformed. Returns 0 when the layer is
  // missing, when the bridge is unloaded, or when the command completes.
  if (args.Decode(kSlotEmote)) return -1;
  int failed = 0;
  LayerRecord* r = CommandLayer(args, &failed);
  if (failed) return -1;
  // Without the middleware the command has nothing to steer.
  if (!r || !gEmote.loaded) return 0;
  // A label is sent only together with a mode: mode 1 uses entry 245, and any other mode uses
  // entry 247.
  if (args.Has(a::kLabel) && args.Has(a::kLabelmode)) {
    const char* text = args.Text(a::kLabel);
    if (args.Int(a::kLabelmode) == 1) EmoteCall245Name(r, text);
    else EmoteCall247Name(r, text);
  }
  if (args.Has(a::kStop) && args.Int(a::kStop) == 1) EmoteCall253(r);
  // Script numbers are read as ten-thousandths: 5000 sends 0.5.
  if (args.Has(a::kP214)) EmoteCall214(r, static_cast<float>(args.Int(a::kP214) / 10000.0));
  if (args.Has(a::kP218)) EmoteCall218(r, static_cast<float>(args.Int(a::kP218) / 10000.0));
  if (args.Has(a::kP216)) EmoteCall216(r, static_cast<float>(args.Int(a::kP216) / 10000.0));
  if (args.Has(a::kMotion)) {
    // Motion 0 calls entry 236. Any other value calls entry 235 with five values, where a missing
    // first value defaults to 0 and the others to 1: giving only M2 = 3 sends 0, 3, 1, 1, 1.
    if (args.Int(a::kMotion) == 0) {
      EmoteCall236(r);
    } else {
      const int ids[5] = {a::kM1, a::kM2, a::kM3, a::kM4, a::kM5};
      float v[5];
      for (int i = 0; i < 5; ++i) {
        v[i] = args.Has(ids[i]) ? static_cast<float>(args.Int(ids[i])) : (i == 0 ? 0.0f : 1.0f);
      }
      EmoteCall235(r, v);
    }
  }
  const int names = args.Pos(a::kNames), values = args.Pos(a::kValues);
  if (names && values) {
    const uint32_t name_var = args.VarIdAt(names), value_var = args.VarIdAt(values);
    const VariableRecord* nv = VarRecord(name_var);
    const VariableRecord* vv = VarRecord(value_var);
    // Names must be a text array and values a real array; otherwise the mismatch error is reported
    // and its result returned.
    if (!nv || !vv || nv->type != kVarText || vv->type != kVarReal) return ErrReportScript(kErrVarMismatch, 1);
    int64_t n = args.Int(a::kCount);
    // The count is clamped to 0..255 and then to the shorter array: a count of 300 with arrays of
    // 10 and 12 elements sends 10 pairs.
    n = std::clamp<int64_t>(n, 0, kEmotePairSlots - 1);
    n = std::min({n, VarElementCount(name_var), VarElementCount(value_var)});
    // Converted the same way as EmoteProgress: 500 gives 30.
    const float time = static_cast<float>(args.Int(a::kTime) * 0.06);
    for (int64_t i = 0; i < n && Handle(r); ++i) {
      const char* text = VarStringElementPtr(name_var, i);
      // A missing name element ends the loop early.
      if (!text) break;
      E().ord233(Handle(r), text, static_cast<float>(VarGetFloatElement(value_var, i)), time, 0);
    }
  }
  return 0;
}

void EmoteRegisterCommands() {
  static const SlotBinding kBindings[] = {{kSlotEmote, CmdEmote}};
  ScriptBindCommands(kBindings);
}
