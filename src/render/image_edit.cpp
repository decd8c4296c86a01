// The image-edit command: resolves the named layers, the rectangle and the
// values, checks them, and runs the first operation the command carries, in a
// fixed order.
#include <algorithm>
#include <string>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "image/layer.h"
#include "image/text.h"
#include "render/image_edit.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/expr.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {

namespace a = arg::edit_cg;

// Layer names are capped at kPathBuffer - 1, which is 1023 bytes.
constexpr size_t kPathBuffer = 1024;

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

// A layer's name: its path argument with "." and the number appended when the
// number is given, cut to the path buffer on a character boundary.
std::string LayerName(const CmdArgs& args, int path_id, int num_id) {
  // For example, path "bg" with number 3 gives "bg.3".
  std::string name = args.Text(path_id);
  if (args.Has(num_id)) name += "." + std::to_string(args.Int(num_id));
  name.resize(SjisClampLength(name, kPathBuffer - 1));
  return name;
}

// A raw-expression value, evaluated with the evaluator of its value type.
int64_t RawValue(const CmdArgs& args, int id) {
  // A missing argument or expression gives 0.
  const int p = args.Pos(id);
  if (!p || !args.RawAt(p)) return 0;
  return ExprNumberEvaluator(args.TypeAt(p))(args.RawAt(p), args.LengthAt(p));
}

// layer[0] is the edited layer, and layer[1..count] are the sources. width and height are the
// target's allocated size; the f fields are in hundredths of a pixel.
struct Edit {
  const char* command = "";
  ObjectNode* layer[4] = {};
  int count = 0;
  int64_t width = 1, height = 1;
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int64_t pen_x = 0, pen_y = 0;  // x1 and y1 clamped to the picture, always
  int64_t fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0, fw = 0, fh = 0;
  int64_t value = 0;
  // Keeps only the low 32 bits of the evaluated second value.
  int32_t value2 = 0;
};

// A value in 0..max, tested on its low 32 bits as an unsigned number; the
// tested value is what the operation then gets.
bool ValueInRange(const Edit& e, uint32_t max, int64_t* out) {
  // For example, -1 tests as 4294967295 and is refused, with the full value reported; 2^32+5 tests
  // as 5 and is accepted.
  const uint32_t low = static_cast<uint32_t>(e.value);
  if (low > max) {
    ErrReportScriptF(kErrArgOutOfRange, 1,
                     {e.command, CommandArgName(kSlotEditCg, a::kValue), static_cast<long long>(e.value), 0LL,
                      static_cast<long long>(max)});
    return false;
  }
  *out = low;
  return true;
}

// Pixels to hundredths. Sizes and coordinates beyond any picture are kept
// beyond it, never wrapped: an unclamped coordinate near the 64-bit limits
// would overflow when multiplied.
int64_t Hundredths(int64_t v) {
  // Clamping to 2^40 keeps the product well inside int64. For example, 5 becomes 500.
  constexpr int64_t kFar = int64_t{1} << 40;
  return std::clamp<int64_t>(v, -kFar, kFar) * 100;
}

// The mode of a resampling or rotation: the operation's base plus the
// argument's value. Only small values name a method; a value far outside
// names none instead of wrapping into one.
int OperationMode(int base, int64_t value) {
  // For example, base 20 with value 3 gives 23, and value 5000 gives 1020.
  return value >= -1000 && value <= 1000 ? base + static_cast<int>(value) : base + 1000;
}

bool AnyRect(const CmdArgs& args) {
  return args.Has(a::kX1) || args.Has(a::kY1) || args.Has(a::kX2) || args.Has(a::kY2);
}

// A check that failed: the report names the operation's argument.
int Refused(const Edit& e, ErrCodeFor<const char*, const char*> code, int id) {
  ErrReportCode(code, 1, true, e.command, CommandArgName(kSlotEditCg, id));
  return -1;
}

// Any nonzero result from an operation becomes -1.
int Result(int r) { return r == 0 ? 0 : -1; }

int Filter(const Edit& e, int id, int mode = 0) {
  int64_t v = e.value;
  const uint32_t max = FilterValueMax(id);
  // The range check runs only for filters that declare a maximum. Others get the raw value.
  if (max && !ValueInRange(e, max, &v)) return -1;
  return Result(FilterApply(id, e.layer[0], e.layer[1], e.x1, e.y1, e.x2, e.y2, v, e.value2, e.count, mode));
}

// The text operation: one character at a time in the current slot's style,
// the pen moving right by each character's width.
int DrawText(const CmdArgs& args, const Edit& e) {
  // The slot is chosen even when no text is drawn. A slot out of range is ignored.
  if (args.Has(a::kTextslot)) {
    const int64_t slot = args.Int(a::kTextslot, 0);
    if (slot >= 0 && slot < kTextSlotCount) FontSelectSlot(static_cast<int>(slot));
  }
  if (!args.Has(a::kDrawtext)) return 0;
  // Asking to draw text without giving the text fails.
  if (!args.Has(a::kText)) return -1;
  const TextDrawStyle style = TextSlotStyle(gText.slots[gText.current]);
  int64_t x = e.pen_x;
  const int64_t y = e.pen_y;
  // Walks the text one Shift-JIS character at a time. A character of length below 1 ends the walk.
  for (const char* t = args.Text(a::kText); *t;) {
    int length = 0;
    const uint16_t code = SjisCharAt(t, &length);
    if (length < 1) break;
    x += TextDrawToLayer(code, style, static_cast<int>(std::clamp<int64_t>(e.value, INT32_MIN, INT32_MAX)), x, y,
                         e.layer[0]);
    t += length;
  }
  return 0;
}

// The resample operations share their size check.
int Resample(const Edit& e, int mode) {
  // Compares whole pixels: fw 12345 counts as 123. Height is also bounded by kCgMaxWidth.
  const int64_t sides[2] = {e.fw / 100, e.fh / 100};
  const int ids[2] = {a::kW, a::kH};
  for (int i = 0; i < 2; ++i)
    if (sides[i] < 1 || sides[i] > kCgMaxWidth) {
      ErrReportScriptF(kErrArgOutOfRange, 1,
                       {e.command, CommandArgName(kSlotEditCg, ids[i]), static_cast<long long>(sides[i]), 1LL,
                        static_cast<long long>(kCgMaxWidth)});
      return -1;
    }
  return Result(CgResample(e.layer[0], e.layer[1], e.fx1, e.fy1, e.fx2, e.fy2, e.fw, e.fh, e.count, mode));
}

// These operations get the coordinates exactly as given, not clamped to the picture.
bool Unclamped(const CmdArgs& args) {
  for (int id = a::kResample; id <= a::kResample5; ++id)
    if (args.Has(id)) return true;
  for (int id = a::kOverlay; id <= a::kKeepsame; ++id)
    if (args.Has(id)) return true;
  return args.Has(a::kCanvas);
}

// Runs only the first matching operation in the order written. The one exception is text, which
// can be followed by an operation between layers. Returns 0 on success and -1 on a refusal or
// failure.
int Dispatch(const CmdArgs& args, Edit& e) {
  // Resampling, plain and by method.
  if (args.Has(a::kResample)) return Resample(e, 10);
  const int methods[4] = {a::kResample2, a::kResample3, a::kResample4, a::kResample5};
  for (int i = 0; i < 4; ++i)
    if (args.Has(methods[i])) return Resample(e, OperationMode(20 + 10 * i, args.Int(methods[i], 0)));
  // Rotation.
  if (args.Has(a::kRotate) || args.Has(a::kRotatesmooth)) {
    const int id = args.Has(a::kRotate) ? a::kRotate : a::kRotatesmooth;
    // Rotation works on the whole picture and refuses any rectangle argument.
    if (AnyRect(args)) return Refused(e, kErrEditRotateRect, id);
    const int mode = OperationMode(10, args.Int(id, 0));
    return Result(id == a::kRotate ? CgRotate(e.layer[0], e.layer[1], e.value, e.count, mode)
                                   : CgRotateInPlace(e.layer[0], e.layer[1], e.value, e.count, mode));
  }
  // Filters.
  if (args.Has(a::kBlit)) return Filter(e, kFilterBlit);
  if (args.Has(a::kTonedblit)) return Filter(e, kFilterTonedBlit);
  if (args.Has(a::kSepia)) return Filter(e, kFilterSepia);
  if (args.Has(a::kBright)) return Filter(e, kFilterBrightness);
  if (args.Has(a::kThreshold)) return Filter(e, kFilterThreshold);
  if (args.Has(a::kFlipv)) return Filter(e, kFilterFlipV);
  if (args.Has(a::kFliph)) return Filter(e, kFilterMirrorH);
  if (args.Has(a::kMosaic)) {
    int64_t v = 0;
    if (!ValueInRange(e, FilterValueMax(kFilterMosaic), &v)) return -1;
    if (AnyRect(args)) return Refused(e, kErrEditMosaicRect, a::kMosaic);
    return Result(FilterApply(kFilterMosaic, e.layer[0], e.layer[1], e.x1, e.y1, e.x2, e.y2, v, e.value2, e.count, 0));
  }
  for (int i = 0; i < 6; ++i)
    if (args.Has(a::kBlur1 + i)) return Filter(e, kFilterWeightedBlur + i);
  if (args.Has(a::kShuffle)) {
    int64_t v = 0;
    if (!ValueInRange(e, FilterValueMax(kFilterShuffle), &v)) return -1;
    if (AnyRect(args)) return Refused(e, kErrEditShuffleRect, a::kShuffle);
    return Result(FilterApply(kFilterShuffle, e.layer[0], e.layer[1], e.x1, e.y1, e.x2, e.y2, v, e.value2, e.count, 0));
  }
  for (int i = 0; i < 3; ++i)
    if (args.Has(a::kWave1 + i)) return Filter(e, kFilterWaveRows + i);
  if (args.Has(a::kSwirl)) return Filter(e, kFilterSwirl);
  if (args.Has(a::kNegative)) return Filter(e, kFilterNegative);
  const int fills[4] = {a::kFill, a::kFilla, a::kFillpixel, a::kAlpharamp};
  for (int i = 0; i < 4; ++i)
    if (args.Has(fills[i])) {
      // A fill value of 2 or more marks the first source layer as carrying alpha.
      if (args.Int(fills[i], 0) >= 2 && Rec(e.layer[1])) Rec(e.layer[1])->alpha_flag = 1;
      // Fill, filla and fillpixel map to fill modes 1, 2 and 3.
      return i < 3 ? Filter(e, kFilterFill, i + 1) : Filter(e, kFilterAlphaRamp);
    }
  // Text, then the operations between layers may still follow.
  if (args.Has(a::kTextslot) || args.Has(a::kDrawtext))
    if (DrawText(args, e) != 0) return -1;
  const int pairs[6] = {a::kOverlay, a::kMix, a::kBlendmask, a::kNone, a::kKeepdiff, a::kKeepsame};
  for (int id : pairs) {
    if (!args.Has(id)) continue;
    // Every operation between layers needs at least one source layer.
    if (!e.count) return Refused(e, kErrEditPairNoLayer, id);
    switch (id) {
      case a::kOverlay: return Result(CgOverlay(e.layer[0], e.layer[1], e.x1, e.y1));
      case a::kMix: return Result(CgMixWeighted(e.layer[0], e.layer[1], e.x1, e.y1));
      case a::kBlendmask:
        // A second source, when given, acts as the mask.
        return Result(CgBlendMasked(e.layer[0], e.layer[1], e.count >= 2 ? e.layer[2] : nullptr, e.x1, e.y1, e.value));
      case a::kNone: return 0;
      case a::kKeepdiff: return Result(CgKeepDifferent(e.layer[0], e.layer[1], e.x1, e.y1));
      default: return Result(CgKeepEqual(e.layer[0], e.layer[1], e.x1, e.y1));
    }
  }
  if (args.Has(a::kTrim)) {
    int64_t sides = 0;
    // The side value must lie in 0..15. Only the low byte of value2 goes on, as a signed number.
    if (!ValueInRange(e, 15, &sides)) return -1;
    return Result(
        CgAutoTrim(e.layer[0], e.layer[1], e.count, static_cast<uint8_t>(sides), static_cast<int8_t>(e.value2 & 0xFF)));
  }
  if (args.Has(a::kCanvas))
    return Result(CgResizeCanvas(e.layer[0], e.layer[1], e.count, args.Int(a::kX1, 0), args.Int(a::kX2, e.width - 1),
                                 args.Int(a::kY1, 0), args.Int(a::kY2, e.height - 1)));
  if (args.Has(a::kCopyattr) || args.Has(a::kCopyrect)) {
    const int id = args.Has(a::kCopyattr) ? a::kCopyattr : a::kCopyrect;
    if (!e.count) return Refused(e, kErrEditCopyNoLayer, id);
    return Filter(e, id == a::kCopyattr ? kFilterCopyWithAttrs : kFilterCopy);
  }
  if (args.Has(a::kSwap) || args.Has(a::kSwapall)) {
    const int id = args.Has(a::kSwap) ? a::kSwap : a::kSwapall;
    if (AnyRect(args)) return Refused(e, kErrEditSwapRect, id);
    if (!e.count) return Refused(e, kErrEditSwapNoLayer, id);
    LayerSwap(e.layer[0], e.layer[1], id == a::kSwap ? 1 : 2);
    return 0;
  }
  if (args.Has(a::kReupload)) {
    CgPasteSprite(e.layer[0], e.count ? e.layer[1] : nullptr);
    // Requests a full redraw.
    gDrawing.redraw_pending = 1;
    return 0;
  }
  if (args.Has(a::kCapture)) {
    CgCaptureGpu(e.layer[0], e.count ? e.layer[1] : nullptr);
    return 0;
  }
  // Reached when nothing returned earlier, including after text was drawn: the font slot goes back
  // to 0.
  FontSelectSlot(0);
  return 0;
}

}  // namespace

int CmdEditCg(const CmdArgs& args) {
  // Decoding must succeed before any argument is read.
  if (args.Decode(kSlotEditCg)) return -1;
  Edit e;
  e.command = CommandName(kSlotEditCg);

  std::string path;
  // The target's normalisation result also decides the lookup mode: a negative value aborts, and 1
  // treats the target as a group.
  const int8_t norm = ObjNormalizePath(&path, LayerName(args, a::kA, a::kAnum).c_str(), gObjTrees.layer_base_path, 0);
  if (norm < 0) return -1;
  e.layer[0] = ObjFindByPath(gObjTrees.layer_root, path.c_str(), static_cast<uint8_t>(norm));
  LayerRecord* ra = Rec(e.layer[0]);
  // A missing target ends the command quietly with 0.
  if (!ra) return 0;
  if (norm == 1) {
    // A group target is marked dirty in full and flattened before it is edited.
    ra->dirty_box[0] = 0;
    ra->dirty_box[1] = 0;
    ra->dirty_box[2] = int64_t{ra->width} - 1;
    ra->dirty_box[3] = int64_t{ra->height} - 1;
    ra->box_valid = 1;
    ra->whole_box_flag = 1;
    LayerFlattenSubtree(e.layer[0]);
  }

  // count is the highest source slot given, so a2 without a1 still counts 2.
  for (int i = 3; i >= 1 && !e.count; --i)
    if (args.Has(a::kA + i)) e.count = i;
  for (int i = 1; i <= e.count; ++i) {
    std::string other;
    const int8_t n =
        ObjNormalizePath(&other, LayerName(args, a::kA + i, a::kAnum + i).c_str(), gObjTrees.layer_base_path, 0);
    if (n < 0) return -1;
    // Sources must not be groups.
    if (n == 1) {
      ErrReportScriptF(kErrEditLayerIsGroup, 1, {e.command, other});
      return -1;
    }
    ObjectNode* node = ObjFindByPath(gObjTrees.layer_root, other.c_str(), 0);
    if (!node) {
      // A missing source is created as a leaf under the layer root, with a new layer attached.
      node = ObjCreateChild(gObjTrees.layer_root, other.c_str(), kObjLeaf, 1);
      if (!node) return -1;
      if (!node->payload && !ObjAttachNewLayer(node)) return -1;
    }
    e.layer[i] = node;
    LayerMarkDirty(node);
  }

  e.width = ra->alloc_width;
  e.height = ra->alloc_height;
  e.x1 = args.Int(a::kX1, 0);
  e.y1 = args.Int(a::kY1, 0);
  e.x2 = args.Int(a::kX2, e.width - 1);
  e.y2 = args.Int(a::kY2, e.height - 1);
  // The pen position is clamped whether or not the operation clamps its coordinates.
  e.pen_x = std::clamp<int64_t>(e.x1, 0, e.width - 1);
  e.pen_y = std::clamp<int64_t>(e.y1, 0, e.height - 1);
  const bool clamp = !Unclamped(args);
  if (clamp) {
    e.x1 = std::clamp<int64_t>(e.x1, 0, e.width - 1);
    e.x2 = std::clamp<int64_t>(e.x2, 0, e.width - 1);
    e.y1 = std::clamp<int64_t>(e.y1, 0, e.height - 1);
    e.y2 = std::clamp<int64_t>(e.y2, 0, e.height - 1);
  }
  // Fine coordinates default to the pixel coordinates in hundredths. For example, x1 12 gives
  // 1200.
  e.fx1 = args.Int(a::kFx1, Hundredths(e.x1));
  e.fy1 = args.Int(a::kFy1, Hundredths(e.y1));
  e.fx2 = args.Int(a::kFx2, Hundredths(e.x2));
  e.fy2 = args.Int(a::kFy2, Hundredths(e.y2));
  if (clamp) {
    // Clamped to 100*(width-1), the last pixel's position in hundredths.
    e.fx1 = std::clamp<int64_t>(e.fx1, 0, 100 * (e.width - 1));
    e.fx2 = std::clamp<int64_t>(e.fx2, 0, 100 * (e.width - 1));
    e.fy1 = std::clamp<int64_t>(e.fy1, 0, 100 * (e.height - 1));
    e.fy2 = std::clamp<int64_t>(e.fy2, 0, 100 * (e.height - 1));
  }
  // An explicit fine size wins; otherwise the pixel size is converted.
  e.fw = args.Has(a::kFw) ? args.Int(a::kFw, 0) : Hundredths(args.Int(a::kW, 0));
  e.fh = args.Has(a::kFh) ? args.Int(a::kFh, 0) : Hundredths(args.Int(a::kH, 0));
  e.value = RawValue(args, a::kValue);
  e.value2 = static_cast<int32_t>(RawValue(args, a::kValue2));
  return Dispatch(args, e);
}

void ImageEditRegisterCommands() {
  // Binds the edit command's slot to CmdEditCg.
  static const SlotBinding kBindings[] = {{kSlotEditCg, CmdEditCg}};
  ScriptBindCommands(kBindings);
}
