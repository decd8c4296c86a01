// Loading pictures into layers and the layer command (slot 1): find or make the
// named layer, load a file into it, share another layer's record or take a mask
// from one, and set each display attribute given.
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "resource/source_locator.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {
constexpr size_t kNameBuffer = 1024;

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

// Copies text into a fixed field of size bytes, cut on a character boundary.
void CopyName(char* field, size_t size, const std::string& text) {
  const size_t n = SjisClampLength(text, size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}
}  // namespace

// The layer name of the layer commands: argument name, with "." and the number
// when the number is given; cut to the name buffer on a character boundary.
std::string LayerCommandName(const CmdArgs& args, int name_id, int num_id) {
  std::string name = args.Text(name_id);
  if (args.Has(num_id)) name += "." + std::to_string(args.Int(num_id));
  name.resize(SjisClampLength(name, kNameBuffer - 1));
  return name;
}

void CgFillAfterLoad(LayerRecord* record, uint8_t type_code) {
  if (type_code != kTypeJpg) CgFillTransparent(record);
}

int CgLoadFile(LayerRecord* record, const char* name) {
  SourceItem item;
  std::string path;
  const int found = SrcLocateDefaultExt(&item, &path, name, kMediaImage);
  if (found < 0) return -1;
  if (found == 1) return CgMakeEmpty(record, name);
  int r;
  switch (item.type_code) {
    case kTypeBmp: r = CgDecodeBmp(&item, record, path.c_str()); break;
    case kTypePng: r = CgDecodePng(&item, record, path.c_str()); break;
    case kTypeJpg:
      r = CgDecodeJpegFile(&item, record, path.c_str());
      if (r != 0) ErrReport(kErrJpegDecode, 1);
      break;
    case kTypeGif:
      r = CgDecodeGif(&item, record, path.c_str());
      if (r != 0) ErrReport(kErrGifDecode, 1);
      break;
    case kTypePsd: r = CgDecodePsdHeader(&item, record, path.c_str()); break;
    case kTypeTcg: r = CgDecodeTcg(&item, record, path.c_str()); break;
    case kTypePsb: r = CgDecodeEmote(&item, record, path.c_str()); break;
    case kTypeWebp: r = CgDecodeWebp(&item, record, path.c_str()); break;
    default: return ErrReportF(kErrUnsupportedType, 1, {CommandName(kSlotLoadCg), name});
  }
  if (r != 0) return -1;
  CgFillAfterLoad(record, item.type_code);
  std::free(record->toned_copy);
  record->toned_copy = nullptr;
  // The load's time is not the frame's lateness.
  gFrameClock.reference_time = PlatTimeMs();
  return 0;
}

int CgLoadNamed(LayerRecord* record, const char* name) {
  if (!name || !*name) return CgMakeEmpty(record, name);
  return CgLoadFile(record, name);
}

LayerRecord* LayerCreateBlank(const char* path, int32_t width, int32_t height, int64_t priority) {
  ObjectNode* node = ObjCreateChild(gObjTrees.layer_root, path, kObjGroup, priority);
  if (!node) return nullptr;
  LayerRecord* r = ObjAttachNewLayer(node);
  uint8_t* block = r ? CgAllocPixels(nullptr, width, height, path) : nullptr;
  if (!block) {
    // The node goes again, so the tree holds no layer without a picture.
    LayerRemove(node);
    return nullptr;
  }
  std::memset(block, 0, static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
  CgReplacePixels(r, block, width, height);
  r->dirty_box[0] = r->dirty_box[1] = 0;
  r->dirty_box[2] = width - 1;
  r->dirty_box[3] = height - 1;
  r->box_valid = 1;
  r->whole_box_flag = 1;
  LayerMarkGroupDirty(node);
  return r;
}

namespace {
namespace a = arg::load_cg;

// One run of the layer command over its layer.
struct LoadCgRun {
  std::string path;  // the layer's full path
  ObjectNode* node = nullptr;
  LayerRecord* r = nullptr;
  bool group = false;
  bool changed = false;

  void MarkDirty() {
    if (group) LayerMarkGroupDirty(node);
    else LayerMarkDirty(node);
  }
};

// ---- Finding or making the layer ----

// Finds the named layer (a group when the name ends in a folder and no number
// is given). 0, or -1 after a report.
int FindLayer(const CmdArgs& args, LoadCgRun& run) {
  const std::string name = LayerCommandName(args, a::kName, a::kNum);
  const int8_t norm = ObjNormalizePath(&run.path, name.c_str(), gObjTrees.layer_base_path, 0);
  if (norm < 0) return -1;
  run.group = norm == 1 && !args.Has(a::kNum);
  run.node = ObjFindByPath(gObjTrees.layer_root, run.path.c_str(), run.group ? 1 : 0);
  run.r = Rec(run.node);
  return 0;
}

// The priority a new layer gets: the number, or -1 without one; a priority
// argument changes it and moves an existing layer there.
int64_t ApplyPriority(const CmdArgs& args, LoadCgRun& run) {
  int64_t priority = args.Int(a::kNum, -1);
  if (int p = args.Pos(a::kPriority)) {
    priority = VmApplyOpFloor(args.OpAt(p), run.node ? run.node->order : 1, args.IntAt(p), 1);
    if (run.node) {
      LayerMoveNode(run.node, priority);
      run.changed = true;
    }
  }
  return priority;
}

// A missing group is made only with a width, a height and a priority.
int MakeGroupLayer(const CmdArgs& args, LoadCgRun& run, int64_t priority) {
  if (args.Has(a::kFile) || args.Has(a::kShare)) return ErrReportF(kErrGroupGivenFile, 1, {CommandName(kSlotLoadCg)});
  if (!(args.Has(a::kWidth) && args.Has(a::kHeight)) || priority == -1) return 0;
  run.r = LayerCreateBlank(run.path.c_str(), static_cast<int32_t>(args.Int(a::kWidth)),
                           static_cast<int32_t>(args.Int(a::kHeight)), priority);
  if (!run.r) return -1;
  run.node = ObjFindByPath(gObjTrees.layer_root, run.path.c_str(), 1);
  run.changed = true;
  return 0;
}

// A missing layer is made for a file or to share another layer's picture.
int MakeLeafLayer(const CmdArgs& args, LoadCgRun& run, int64_t priority) {
  const char* command = CommandName(kSlotLoadCg);
  const bool file = args.Has(a::kFile);
  if (!file && !args.Has(a::kShare)) {
    if (gVm.option_bytes[0]) return ErrReportF(kErrLayerMissing, 1, {command, run.path});
    return 0;
  }
  if (priority == -1) return ErrReportF(kErrLayerNoPriority, 1, {command});
  // The shared layer is found first, so a missing one leaves no empty node.
  LayerRecord* shared = nullptr;
  if (!file && !*args.Text(a::kShare)) return -1;  // nothing to give the layer
  if (!file) {
    std::string other;
    if (ObjNormalizePath(&other, args.Text(a::kShare), gObjTrees.layer_base_path, 0) < 0) return -1;
    shared = Rec(ObjFindByPath(gObjTrees.layer_root, other.c_str(), 0));
    if (!shared) return ErrReportF(kErrLayerNotFound, 1, {command, other});
  }
  run.node = ObjCreateChild(gObjTrees.layer_root, run.path.c_str(), kObjLeaf, priority);
  if (!run.node) return -1;
  run.r = shared ? ObjShareLayerPayload(run.node, shared) : ObjAttachNewLayer(run.node);
  if (!run.r) {
    LayerRemove(run.node);
    return -1;
  }
  run.changed = true;
  return 0;
}

// ---- The operations, each on a layer that exists ----
// Each returns 0, or -1 after a report; id is the argument it was listed for.

int LoadFile(const CmdArgs& args, int id, LoadCgRun& run) {
  if (run.group) return ErrReportF(kErrGroupGivenFile, 1, {CommandName(kSlotLoadCg)});
  LayerMarkDirty(run.node);
  if (CgLoadNamed(run.r, args.Text(id)) != 0) {
    gRun.quit_flag = 1;
    return -1;
  }
  run.changed = true;
  return 0;
}

// The alpha taken from the mask layer's first channel; sizes must agree.
int TakeMaskAlpha(const CmdArgs& args, int id, LoadCgRun& run) {
  if (!*args.Text(id)) return 0;
  LayerRecord* r = run.r;
  std::string mask_path;
  if (ObjNormalizePath(&mask_path, args.Text(id), gObjTrees.layer_base_path, 0) < 0) return -1;
  const LayerRecord* m = Rec(ObjFindByPath(gObjTrees.layer_root, mask_path.c_str(), 0));
  if (m && m->pixels && r->pixels) {
    if (m->width != r->width || m->height != r->height) {
      ShowMessageBox("", "%s", "レイヤ画像とマスクレイヤ画像のサイズが異なります。"_sj);
      gRun.quit_flag = 1;
      return -1;
    }
    for (size_t i = 0, n = static_cast<size_t>(r->width) * static_cast<size_t>(r->height); i < n; ++i)
      r->pixels[4 * i + 3] = m->pixels[4 * i];
    r->alpha_flag = 1;
  }
  return 0;
}

int SetMaskName(const CmdArgs& args, int id, LoadCgRun& run) {
  std::string mask = args.Text(id);
  if (args.Has(a::kMasknum)) mask += "." + std::to_string(args.Int(a::kMasknum));
  CopyName(run.r->mask_name, sizeof run.r->mask_name, mask);
  return 0;
}

int SetVisible(const CmdArgs& args, int id, LoadCgRun& run) {
  const uint8_t v = static_cast<uint8_t>(args.Int(id));
  if (v != run.r->visible) {
    run.MarkDirty();
    run.r->visible = v;
    run.changed = true;
  }
  return 0;
}

// Op[Lo, Hi] on a field; marked dirty (when Dirty) and changed when it differs.
template <auto Field, int64_t Lo, int64_t Hi, bool Dirty>
int SetClamped(const CmdArgs& args, int id, LoadCgRun& run) {
  auto& field = run.r->*Field;
  const int64_t v = VmApplyOpClamp(args.Op(id), field, args.Int(id), Lo, Hi);
  if (v != static_cast<int64_t>(field)) {
    if (Dirty) run.MarkDirty();
    field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    run.changed = true;
  }
  return 0;
}

// Op[Lo, Hi] on a field, stored without counting as a change.
template <auto Field, int64_t Lo, int64_t Hi>
int SetClampedQuietly(const CmdArgs& args, int id, LoadCgRun& run) {
  auto& field = run.r->*Field;
  field =
      static_cast<std::remove_reference_t<decltype(field)>>(VmApplyOpClamp(args.Op(id), field, args.Int(id), Lo, Hi));
  return 0;
}

// Op on a field, stored without counting as a change.
template <auto Field>
int SetPlain(const CmdArgs& args, int id, LoadCgRun& run) {
  int64_t& field = run.r->*Field;
  field = VmApplyOp(args.Op(id), field, args.Int(id));
  return 0;
}

// The same on element I of an array field.
template <auto Array, int I>
int SetPlainAt(const CmdArgs& args, int id, LoadCgRun& run) {
  int64_t& field = (run.r->*Array)[I];
  field = VmApplyOp(args.Op(id), field, args.Int(id));
  return 0;
}

// A byte field set as given; changed when it differs.
template <auto Field>
int SetByte(const CmdArgs& args, int id, LoadCgRun& run) {
  const uint8_t v = static_cast<uint8_t>(args.Int(id));
  uint8_t& field = run.r->*Field;
  if (v != field) field = v, run.changed = true;
  return 0;
}

// A position moves the picture; the layer is marked dirty only when the CPU
// presents it (the GPU draws every frame whole).
void MoveLayer(LoadCgRun& run) {
  if (!(gDrawing.gpu_only || gDrawing.present_with_gpu)) run.MarkDirty();
  run.changed = true;
}

// Op on the position in whole pixels; the hundredths follow it.
template <auto Whole, auto Fine>
int SetPosition(const CmdArgs& args, int id, LoadCgRun& run) {
  int64_t& whole = run.r->*Whole;
  const int64_t v = VmApplyOp(args.Op(id), whole, args.Int(id));
  if (v != whole) {
    MoveLayer(run);
    whole = v;
    run.r->*Fine = WrapMul(v, 100);
  }
  return 0;
}

// Op on the position in hundredths of a pixel; the whole pixels follow it.
template <auto Whole, auto Fine>
int SetFinePosition(const CmdArgs& args, int id, LoadCgRun& run) {
  int64_t& fine = run.r->*Fine;
  const int64_t v = VmApplyOp(args.Op(id), fine, args.Int(id));
  if (v != fine) {
    MoveLayer(run);
    fine = v;
    run.r->*Whole = v / 100;
  }
  return 0;
}

// Width and height of a group: the picture is made again and the subtree
// drawn into it. The size changes only together with the new block.
int ResizeGroup(const CmdArgs& args, LoadCgRun& run) {
  LayerRecord* r = run.r;
  LayerMarkGroupDirty(run.node);
  const int32_t w = args.Has(a::kWidth) ? static_cast<int32_t>(args.Int(a::kWidth)) : r->width;
  const int32_t h = args.Has(a::kHeight) ? static_cast<int32_t>(args.Int(a::kHeight)) : r->height;
  run.changed = true;
  if (w < 1 || h < 1) return 0;
  uint8_t* block = CgAllocPixels(nullptr, w, h, run.node->name);
  if (!block) return -1;
  std::memset(block, 0, static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
  CgReplacePixels(r, block, w, h);
  r->dirty_box[0] = r->dirty_box[1] = 0;
  r->dirty_box[2] = w - 1;
  r->dirty_box[3] = h - 1;
  r->box_valid = 1;
  r->whole_box_flag = 1;
  LayerMarkGroupDirty(run.node);
  LayerFlattenSubtree(run.node);
  return 0;
}

// A loaded picture set on an opaque black canvas of the given size.
int PlaceOnCanvas(const CmdArgs& args, LoadCgRun& run) {
  if (!args.Has(a::kWidth) || !args.Has(a::kHeight))
    return ErrReportF(kErrCanvasOneSide, 1, {CommandName(kSlotLoadCg)});
  LayerRecord* r = run.r;
  const int32_t w = static_cast<int32_t>(args.Int(a::kWidth));
  const int32_t h = static_cast<int32_t>(args.Int(a::kHeight));
  LayerMarkDirty(run.node);
  uint8_t* block = CgAllocPixels(nullptr, w, h, run.node->name);
  if (!block) return -1;
  const uint32_t black = 0xFF000000u;
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i)
    std::memcpy(block + 4 * i, &black, 4);
  const int32_t cw = w < r->width ? w : r->width;
  const int32_t ch = h < r->height ? h : r->height;
  if (r->pixels)
    for (int32_t y = 0; y < ch; ++y)
      std::memcpy(block + static_cast<size_t>(y) * w * 4, r->pixels + static_cast<size_t>(y) * r->width * 4,
                  static_cast<size_t>(cw) * 4);
  CgReplacePixels(r, block, w, h);
  LayerMarkDirty(run.node);
  run.changed = true;
  return 0;
}

// Width or height: a group is resized, a picture loaded by this command is set
// on a canvas; otherwise only the change is noted.
int SetSize(const CmdArgs& args, int, LoadCgRun& run) {
  if (run.group) return ResizeGroup(args, run);
  if (args.Has(a::kFile)) return PlaceOnCanvas(args, run);
  run.changed = true;
  return 0;
}

int SetMaskSoftness(const CmdArgs& args, int id, LoadCgRun& run) {
  const int16_t v = static_cast<int16_t>(args.Int(id) & 0xFFFF);
  if (v != run.r->mask_softness) run.r->mask_softness = v, run.changed = true;
  return 0;
}

// Upload 1 makes the picture textures (of the given kind) when the GPU draws.
int UploadTextures(const CmdArgs& args, int id, LoadCgRun& run) {
  if (args.Int(id) != 1 || !gDrawing.gpu_drawing) return 0;
  const int kind = args.Has(a::kUploadkind) ? static_cast<int>(args.Int(a::kUploadkind) - 1) : 0;
  if (run.r->content_kind == 0) run.r->content_kind = 1;
  if (gLayers.gpu.upload && gLayers.gpu.upload(run.r, kind, 512, 256) != 0) return -1;
  run.changed = true;
  return 0;
}

// 1 makes this the layer the off-screen copy is taken from, 0 clears it.
int SetOffscreenCopy(const CmdArgs& args, int id, LoadCgRun& run) {
  if (args.Int(id) == 1) gLayers.offscreen_copy_layer = run.node;
  else if (args.Int(id) == 0) gLayers.offscreen_copy_layer = nullptr;
  return 0;
}

// Op on renderer value I, held as a float.
template <int I>
int SetRendererFloat(const CmdArgs& args, int id, LoadCgRun& run) {
  float& field = run.r->renderer_floats[I];
  const float v = static_cast<float>(VmApplyOp(args.Op(id), static_cast<int64_t>(field), args.Int(id)));
  if (v != field) field = v, run.changed = true;
  return 0;
}

int SetSecondName(const CmdArgs& args, int id, LoadCgRun& run) {
  CopyName(run.r->second_name, sizeof run.r->second_name, args.Text(id));
  run.changed = true;
  return 0;
}

// The GPU draws a frame at once.
int DrawNow(const CmdArgs&, int, LoadCgRun& run) {
  if (!gDrawing.gpu_drawing) return 0;
  if (gLayers.gpu.render_frame) gLayers.gpu.render_frame();
  run.changed = true;
  return 0;
}

// One operation of the command: applied when the command gives argument id
// (or also_id).
struct LoadCgOp {
  int id;
  int also_id;
  int (*apply)(const CmdArgs& args, int id, LoadCgRun& run);
};
constexpr int kNoArg = -1;

// The operations in the order the command applies them.
constexpr LoadCgOp kLoadCgOps[] = {
    {a::kFile, kNoArg, LoadFile},
    {a::kMask, kNoArg, TakeMaskAlpha},
    {a::kMaskname, kNoArg, SetMaskName},
    {a::kVisible, kNoArg, SetVisible},
    {a::kOpacity, kNoArg, SetClamped<&LayerRecord::opacity, 0, 256, true>},
    {a::kX, kNoArg, SetPosition<&LayerRecord::x, &LayerRecord::fine_x>},
    {a::kFinex, kNoArg, SetFinePosition<&LayerRecord::x, &LayerRecord::fine_x>},
    {a::kY, kNoArg, SetPosition<&LayerRecord::y, &LayerRecord::fine_y>},
    {a::kFiney, kNoArg, SetFinePosition<&LayerRecord::y, &LayerRecord::fine_y>},
    {a::kTonecolor, kNoArg, SetClamped<&LayerRecord::tone_colour, 0, 16777216, false>},
    {a::kTone, kNoArg, SetClamped<&LayerRecord::tone_level, 0, 256, false>},
    {a::kWidth, a::kHeight, SetSize},
    {a::kMasklevel, kNoArg, SetClamped<&LayerRecord::mask_level, 0, 256, false>},
    {a::kMasksoft, kNoArg, SetMaskSoftness},
    {a::kBlend, kNoArg, SetByte<&LayerRecord::blend_mode>},
    {a::kUpload, kNoArg, UploadTextures},
    {a::kOffscreen, kNoArg, SetOffscreenCopy},
    {a::kZoomx, kNoArg, SetPlain<&LayerRecord::zoom_x>},
    {a::kZoomy, kNoArg, SetPlain<&LayerRecord::zoom_y>},
    {a::kRota, kNoArg, SetRendererFloat<0>},
    {a::kRotb, kNoArg, SetRendererFloat<1>},
    {a::kRotc, kNoArg, SetRendererFloat<2>},
    {a::kRva, kNoArg, SetPlainAt<&LayerRecord::renderer_i64, 0>},
    {a::kRvb, kNoArg, SetPlainAt<&LayerRecord::renderer_i64, 1>},
    {a::kTfa, kNoArg, SetPlainAt<&LayerRecord::transform, 0>},
    {a::kTfb, kNoArg, SetPlainAt<&LayerRecord::transform, 1>},
    {a::kTfc, kNoArg, SetPlainAt<&LayerRecord::transform, 2>},
    {a::kTone2, kNoArg, SetClampedQuietly<&LayerRecord::tone2_level, 0, 256>},
    {a::kTonecolor2, kNoArg, SetClampedQuietly<&LayerRecord::tone2_colour, 0, 16777216>},
    {a::kSpare, kNoArg, SetByte<&LayerRecord::spare_byte>},
    {a::kName2, kNoArg, SetSecondName},
    {a::kRv16, kNoArg, SetClamped<&LayerRecord::renderer_value, 0, 256, false>},
    {a::kRflag, kNoArg, SetClamped<&LayerRecord::renderer_flag, 0, 1, false>},
    {a::kDrawnow, kNoArg, DrawNow},
    {a::kDispa, kNoArg, SetPlain<&LayerRecord::display_a>},
    {a::kDispb, kNoArg, SetPlain<&LayerRecord::display_b>},
};
}  // namespace

int CmdLoadCg(const CmdArgs& args) {
  if (args.Decode(kSlotLoadCg)) return -1;
  LoadCgRun run;
  if (FindLayer(args, run) != 0) return -1;
  const int64_t priority = ApplyPriority(args, run);
  if (!run.node) {
    const int made = run.group ? MakeGroupLayer(args, run, priority) : MakeLeafLayer(args, run, priority);
    if (made != 0) return -1;
  }
  if (!run.r) return 0;  // no layer, and none to make
  for (const LoadCgOp& op : kLoadCgOps) {
    if (!args.Has(op.id) && !args.Has(op.also_id)) continue;
    if (op.apply(args, op.id, run) != 0) return -1;
  }
  if (run.changed) {
    gDrawing.redraw_pending = 1;
    run.MarkDirty();
  }
  return 0;
}
