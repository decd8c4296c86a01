// Loading pictures into layers and the layer command (slot 1): find or make the
// named layer, load a file into it, share another layer's record or take a mask
// from one, and set each display attribute given.
#include <cstdlib>
#include <cstring>
#include <string>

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
// One run of the layer command over its layer.
struct LoadCgRun {
  explicit LoadCgRun(const CmdArgs& a) : args(a) {}
  const CmdArgs& args;
  ObjectNode* node = nullptr;
  LayerRecord* r = nullptr;
  bool group = false;
  bool changed = false;

  void MarkDirty() {
    if (group) LayerMarkGroupDirty(node);
    else LayerMarkDirty(node);
  }
  int Pos(int id) const { return args.Pos(id); }
  int64_t Value(int p) const { return args.IntAt(p); }
  uint32_t Op(int p) const { return args.OpAt(p); }

  // Op[min, max] on a field; dirty and changed when it differs.
  template <class T>
  void Clamped(int id, T& field, int64_t lo, int64_t hi, bool dirty) {
    if (int p = Pos(id)) {
      const int64_t v = VmApplyOpClamp(Op(p), field, Value(p), lo, hi);
      if (v != static_cast<int64_t>(field)) {
        if (dirty) MarkDirty();
        field = static_cast<T>(v);
        changed = true;
      }
    }
  }
  void Plain(int id, int64_t& field) {
    if (int p = Pos(id)) field = VmApplyOp(Op(p), field, Value(p));
  }
  void Position(int id, int fine_id, int64_t& whole, int64_t& fine) {
    const bool gpu = gDrawing.gpu_only || gDrawing.present_with_gpu;
    if (int p = Pos(id)) {
      const int64_t v = VmApplyOp(Op(p), whole, Value(p));
      if (v != whole) {
        if (!gpu) MarkDirty();
        whole = v;
        fine = WrapMul(v, 100);
        changed = true;
      }
    }
    if (int p = Pos(fine_id)) {
      const int64_t v = VmApplyOp(Op(p), fine, Value(p));
      if (v != fine) {
        if (!gpu) MarkDirty();
        fine = v;
        whole = v / 100;
        changed = true;
      }
    }
  }

  // Width and height of a group: the picture is made again and the subtree
  // drawn into it. The size changes only together with the new block.
  int GroupSize(int pw, int ph) {
    LayerMarkGroupDirty(node);
    const int32_t w = pw ? static_cast<int32_t>(Value(pw)) : r->width;
    const int32_t h = ph ? static_cast<int32_t>(Value(ph)) : r->height;
    changed = true;
    if (w < 1 || h < 1) return 0;
    uint8_t* block = CgAllocPixels(nullptr, w, h, node->name);
    if (!block) return -1;
    std::memset(block, 0, static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
    CgReplacePixels(r, block, w, h);
    r->dirty_box[0] = r->dirty_box[1] = 0;
    r->dirty_box[2] = w - 1;
    r->dirty_box[3] = h - 1;
    r->box_valid = 1;
    r->whole_box_flag = 1;
    LayerMarkGroupDirty(node);
    LayerFlattenSubtree(node);
    return 0;
  }

  // A loaded picture set on an opaque black canvas of the given size.
  int Canvas(int pw, int ph) {
    if (!pw || !ph) return ErrReportF(kErrCanvasOneSide, 1, {CommandName(kSlotLoadCg)});
    const int32_t w = static_cast<int32_t>(Value(pw));
    const int32_t h = static_cast<int32_t>(Value(ph));
    LayerMarkDirty(node);
    uint8_t* block = CgAllocPixels(nullptr, w, h, node->name);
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
    LayerMarkDirty(node);
    changed = true;
    return 0;
  }
};
}  // namespace

int CmdLoadCg(const CmdArgs& args) {
  namespace a = arg::load_cg;
  if (args.Decode(kSlotLoadCg)) return -1;
  const char* command = CommandName(kSlotLoadCg);
  const int num_pos = args.Pos(a::kNum);
  int64_t default_priority = num_pos ? args.IntAt(num_pos) : -1;
  const std::string name = LayerCommandName(args, a::kName, a::kNum);
  std::string path;
  int8_t norm = ObjNormalizePath(&path, name.c_str(), gObjTrees.layer_base_path, 0);
  if (norm < 0) return -1;
  LoadCgRun run(args);
  run.group = norm == 1 && !num_pos;
  run.node = ObjFindByPath(gObjTrees.layer_root, path.c_str(), run.group ? 1 : 0);
  run.r = Rec(run.node);
  const int file_pos = args.Pos(a::kFile), share_pos = args.Pos(a::kShare);
  const int w_pos = args.Pos(a::kWidth), h_pos = args.Pos(a::kHeight);

  int64_t priority = default_priority;
  if (int p = args.Pos(a::kPriority)) {
    priority = VmApplyOpFloor(args.OpAt(p), run.node ? run.node->order : 1, args.IntAt(p), 1);
    if (run.node) {
      LayerMoveNode(run.node, priority);
      run.changed = true;
    }
  }

  if (!run.node) {
    if (run.group) {
      if (file_pos || share_pos) return ErrReportF(kErrGroupGivenFile, 1, {command});
      if (!(w_pos && h_pos) || priority == -1) return 0;
      run.r = LayerCreateBlank(path.c_str(), static_cast<int32_t>(args.IntAt(w_pos)),
                               static_cast<int32_t>(args.IntAt(h_pos)), priority);
      if (!run.r) return -1;
      run.node = ObjFindByPath(gObjTrees.layer_root, path.c_str(), 1);
      run.changed = true;
    } else {
      if (!file_pos && !share_pos) {
        if (gVm.option_bytes[0]) return ErrReportF(kErrLayerMissing, 1, {command, path});
        return 0;
      }
      if (priority == -1) return ErrReportF(kErrLayerNoPriority, 1, {command});
      // The shared layer is found first, so a missing one leaves no empty node.
      LayerRecord* shared = nullptr;
      if (!file_pos && !*args.TextAt(share_pos)) return -1;  // nothing to give the layer
      if (!file_pos) {
        std::string other;
        if (ObjNormalizePath(&other, args.TextAt(share_pos), gObjTrees.layer_base_path, 0) < 0) return -1;
        shared = Rec(ObjFindByPath(gObjTrees.layer_root, other.c_str(), 0));
        if (!shared) return ErrReportF(kErrLayerNotFound, 1, {command, other});
      }
      run.node = ObjCreateChild(gObjTrees.layer_root, path.c_str(), kObjLeaf, priority);
      if (!run.node) return -1;
      run.r = shared ? ObjShareLayerPayload(run.node, shared) : ObjAttachNewLayer(run.node);
      if (!run.r) {
        LayerRemove(run.node);
        return -1;
      }
      run.changed = true;
    }
  }
  LayerRecord* r = run.r;
  if (!r) return 0;

  if (file_pos) {
    if (run.group) return ErrReportF(kErrGroupGivenFile, 1, {command});
    LayerMarkDirty(run.node);
    if (CgLoadNamed(r, args.TextAt(file_pos)) != 0) {
      gRun.quit_flag = 1;
      return -1;
    }
    run.changed = true;
  }

  if (int p = args.Pos(a::kMask); p && *args.TextAt(p)) {
    std::string mask_path;
    if (ObjNormalizePath(&mask_path, args.TextAt(p), gObjTrees.layer_base_path, 0) < 0) return -1;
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
  }
  if (int p = args.Pos(a::kMaskname)) {
    std::string mask = args.TextAt(p);
    if (int q = args.Pos(a::kMasknum)) mask += "." + std::to_string(args.IntAt(q));
    CopyName(r->mask_name, sizeof r->mask_name, mask);
  }

  if (int p = args.Pos(a::kVisible)) {
    const uint8_t v = static_cast<uint8_t>(args.IntAt(p));
    if (v != r->visible) {
      run.MarkDirty();
      r->visible = v;
      run.changed = true;
    }
  }
  run.Clamped(a::kOpacity, r->opacity, 0, 256, true);
  run.Position(a::kX, a::kFinex, r->x, r->fine_x);
  run.Position(a::kY, a::kFiney, r->y, r->fine_y);
  run.Clamped(a::kTonecolor, r->tone_colour, 0, 16777216, false);
  run.Clamped(a::kTone, r->tone_level, 0, 256, false);
  if (w_pos || h_pos) {
    if (run.group) {
      if (run.GroupSize(w_pos, h_pos) != 0) return -1;
    } else if (file_pos) {
      if (run.Canvas(w_pos, h_pos) != 0) return -1;
    } else {
      run.changed = true;
    }
  }
  run.Clamped(a::kMasklevel, r->mask_level, 0, 256, false);
  if (int p = args.Pos(a::kMasksoft)) {
    const int16_t v = static_cast<int16_t>(args.IntAt(p) & 0xFFFF);
    if (v != r->mask_softness) r->mask_softness = v, run.changed = true;
  }
  if (int p = args.Pos(a::kBlend)) {
    const uint8_t v = static_cast<uint8_t>(args.IntAt(p));
    if (v != r->blend_mode) r->blend_mode = v, run.changed = true;
  }
  if (int p = args.Pos(a::kUpload); p && args.IntAt(p) == 1 && gDrawing.gpu_drawing) {
    const int kp = args.Pos(a::kUploadkind);
    const int kind = kp ? static_cast<int>(args.IntAt(kp) - 1) : 0;
    if (r->content_kind == 0) r->content_kind = 1;
    if (gLayers.gpu.upload && gLayers.gpu.upload(r, kind, 512, 256) != 0) return -1;
    run.changed = true;
  }
  if (int p = args.Pos(a::kOffscreen)) {
    if (args.IntAt(p) == 1) gLayers.offscreen_copy_layer = run.node;
    else if (args.IntAt(p) == 0) gLayers.offscreen_copy_layer = nullptr;
  }
  run.Plain(a::kZoomx, r->zoom_x);
  run.Plain(a::kZoomy, r->zoom_y);
  const int float_ids[3] = {a::kRota, a::kRotb, a::kRotc};
  for (int i = 0; i < 3; ++i) {
    if (int p = args.Pos(float_ids[i])) {
      const float v = static_cast<float>(
          VmApplyOp(args.OpAt(p), static_cast<int64_t>(r->renderer_floats[i]), args.IntAt(p)));
      if (v != r->renderer_floats[i]) r->renderer_floats[i] = v, run.changed = true;
    }
  }
  run.Plain(a::kRva, r->renderer_i64[0]);
  run.Plain(a::kRvb, r->renderer_i64[1]);
  run.Plain(a::kTfa, r->transform[0]);
  run.Plain(a::kTfb, r->transform[1]);
  run.Plain(a::kTfc, r->transform[2]);
  if (int p = args.Pos(a::kTone2)) r->tone2_level = static_cast<int32_t>(
      VmApplyOpClamp(args.OpAt(p), r->tone2_level, args.IntAt(p), 0, 256));
  if (int p = args.Pos(a::kTonecolor2)) r->tone2_colour = static_cast<uint32_t>(
      VmApplyOpClamp(args.OpAt(p), r->tone2_colour, args.IntAt(p), 0, 16777216));
  if (int p = args.Pos(a::kSpare)) {
    const uint8_t v = static_cast<uint8_t>(args.IntAt(p));
    if (v != r->spare_byte) r->spare_byte = v, run.changed = true;
  }
  if (int p = args.Pos(a::kName2)) {
    CopyName(r->second_name, sizeof r->second_name, args.TextAt(p));
    run.changed = true;
  }
  run.Clamped(a::kRv16, r->renderer_value, 0, 256, false);
  run.Clamped(a::kRflag, r->renderer_flag, 0, 1, false);
  if (args.Pos(a::kDrawnow) && gDrawing.gpu_drawing) {
    if (gLayers.gpu.render_frame) gLayers.gpu.render_frame();
    run.changed = true;
  }
  run.Plain(a::kDispa, r->display_a);
  run.Plain(a::kDispb, r->display_b);

  if (run.changed) {
    gDrawing.redraw_pending = 1;
    run.MarkDirty();
  }
  return 0;
}
