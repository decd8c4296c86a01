// Fuzz harness over the image-edit operations: the input chooses, step by
// step, an operation and its arguments (rectangle, values, offsets, sizes,
// angles, modes, layer count) on three small layers, one of them without a
// picture. Only the sizes of new pictures are folded small. Every read and
// write is watched by the sanitizers; a picture must keep a sane size. The
// tables and the object tree are made once; each input gets its three layers
// anew and removes them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "core/object_tree.h"
#include "image/layer.h"
#include "core/run_state.h"
#include "fuzz_support.h"
#include "render/blend_tables.h"
#include "render/image_edit.h"
#include "render/span_kernels.h"

namespace {
// Reads the input as a stream of small numbers; 0 once it is used up.
struct Reader {
  const uint8_t* p;
  size_t n;
  int64_t Next() {
    if (n == 0) return 0;
    const uint8_t tag = *p++;
    --n;
    int64_t v = tag & 0x3F;
    if (tag & 0x40) v = -v;
    if (tag & 0x80) {  // a wide value from the next eight bytes
      uint64_t w = 0;
      for (int i = 0; i < 8 && n; ++i, --n) w = w << 8 | *p++;
      v = static_cast<int64_t>(w);
    }
    return v;
  }
};

ObjectNode* Layer(const char* path, int w, int h, uint32_t seed) {
  ObjectNode* node = ObjCreateChild(gObjTrees.layer_root, path, kObjLeaf, 1);
  LayerRecord* r = node ? ObjAttachNewLayer(node) : nullptr;
  if (!r) std::abort();
  if (w > 0) {
    if (CgResize(r, w, h, path) != 0) std::abort();
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 4; ++i)
      r->pixels[i] = static_cast<uint8_t>(seed = seed * 1103515245u + 12345u);
  }
  return node;
}

// A rectangle in pixels as hundredths; a value beyond 32 bits goes as it is,
// so the far ends of 64 bits reach the resampling too.
int64_t Hundredths(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX ? v * 100 : v; }

void Check(ObjectNode* n) {
  const LayerRecord* r = static_cast<const LayerRecord*>(n->payload);
  if (r->owned_block && (r->alloc_width < 1 || r->alloc_height < 1 || r->alloc_width > 8192)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::Headless(), SpanInstall(kSpanSetIsse), BlendInitAlphaTables(), BlendInitTables(),
                             AppCreateObjectTrees(), true);
  (void)ready;
  const bool huge = fuzz::TakeHugeMark(&data, &size);
  ImageEditResetState();  // the shuffle's numbers start alike for every input
  ObjectNode* layers[3] = {Layer("W0/a", 5, 4, 1), Layer("W0/b", 3, 6, 2), Layer("W0/c", 0, 0, 3)};
  Reader in{data, size};
  for (int step = 0; step < 8 && in.n; ++step) {
    const int op = static_cast<int>(in.Next() & 15);
    ObjectNode* a = layers[static_cast<size_t>(in.Next() & 0x3F) % 3];
    ObjectNode* b = layers[static_cast<size_t>(in.Next() & 0x3F) % 3];
    const int count = static_cast<int>(in.Next() & 3);
    const int64_t x1 = in.Next(), y1 = in.Next(), x2 = in.Next(), y2 = in.Next();
    const int64_t value = in.Next();
    const int32_t value2 = static_cast<int32_t>(in.Next());
    // Only picture sizes stay small so that a run is quick (unless the input
    // is marked huge): the resampled size and the canvas margins. Every other
    // value goes to the operations as it came, so the fuzzer reaches the
    // values a script can pass.
    const int64_t scale = huge ? 100 : 3;
    const int64_t fw = (in.Next() & 15) * scale + scale, fh = (in.Next() & 15) * scale + scale;
    switch (op) {
      case 0:
        FilterApply(static_cast<int>(in.Next() & 0x3F), a, b, x1, y1, x2, y2, value, value2, count,
                    static_cast<int>(in.Next() & 3));
        break;
      case 1: FilterApply(static_cast<int>(in.Next() & 0x3F), a, b, x1, y1, x2, y2, value, value2, count, 1); break;
      case 2:
        CgResample(a, b, Hundredths(x1), Hundredths(y1), Hundredths(x2), Hundredths(y2), fw, fh, count,
                   10 + 10 * static_cast<int>(in.Next() & 7) + 1);
        break;
      case 3: CgResample(a, b, x1, y1, x2, y2, fw, fh, count, 10); break;
      case 4: CgRotate(a, b, value, count, 10 + static_cast<int>(in.Next() & 3)); break;
      case 5: CgRotateInPlace(a, b, value, count, 11); break;
      case 6: CgOverlay(a, b, x1, y1); break;
      case 7: CgMixWeighted(a, b, x1, y1); break;
      case 8: CgBlendMasked(a, b, layers[static_cast<size_t>(count) % 3], x1, y1, value); break;
      case 9: CgKeepDifferent(a, b, x1, y1); break;
      case 10: CgKeepEqual(a, b, x1, y1); break;
      case 11: CgAutoTrim(a, b, count, static_cast<uint8_t>(value), static_cast<int8_t>(value2)); break;
      case 12: CgResizeCanvas(a, b, count, x1 & 0xF, x2 & 0xF, y1 & 0xF, y2 & 0xF); break;
      case 13: {
        int64_t left = x1, right = x2, top = y1, bottom = y2;
        fuzz::FoldMargins(&left, &right, 48, huge);
        fuzz::FoldMargins(&top, &bottom, 48, huge);
        CgResizeCanvas(a, b, count, left, right, top, bottom);
        break;
      }
      default: break;
    }
    for (ObjectNode* n : layers) Check(n);
  }
  for (ObjectNode* n : layers) LayerRemove(n);
  gRun.quit_flag = 0;
  fuzz::DropBoxes();
  return 0;
}
