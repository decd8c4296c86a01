// The engine's own picture format by itself: the input is one ".tcg" file,
// decoded once with its two parts one after the other on this thread and once
// by two render workers, as a load does with one worker or more. Both must
// agree. Pictures above 128 x 128 are legal (up to 8192 a side) but a deflate
// part of a few bytes may claim one, and allocating and inflating it on every
// input would slow the run a hundredfold: only inputs marked huge keep them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/siblings.h"
#include "core/worker_pool.h"
#include "fuzz_support.h"
#include "image/layer.h"
#include "image/picture.h"

namespace {
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The workers' runner: two render workers, started once.
TcgPartRunner Workers() {
  static const TcgPartRunner runner = [] {
    fuzz::Headless();
    for (SiblingId id : {kLibDeflate, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
    if (!WorkerStart(2)) std::abort();
    TcgUseWorkers();
    const TcgPartRunner r = gLayers.tcg_part_runner;
    gLayers.tcg_part_runner = nullptr;
    return r;
  }();
  return runner;
}

// The picture as one decode path gives it (empty when refused).
std::vector<uint8_t> Decode(const uint8_t* data, size_t size, TcgPartRunner runner) {
  gLayers.tcg_part_runner = runner;
  // A block of exactly the input's size, so that a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  DecodedPicture picture;
  std::vector<uint8_t> pixels;
  if (CgTcgDecodeBytes(bytes.data(), bytes.size(), "fuzz", &picture) == 0) {
    if (!picture.block || picture.width < 1 || picture.height < 1 || picture.width > 8192 || picture.height > 8192)
      std::abort();
    pixels.assign(picture.block, picture.block + static_cast<size_t>(picture.width) * picture.height * 4);
    CgDiscardDecoded(&picture);
  }
  return pixels;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TcgPartRunner workers = Workers();
  const bool huge = fuzz::TakeHugeMark(&data, &size);
  if (!huge && size >= 12 && static_cast<uint64_t>(U32(data + 4)) * U32(data + 8) > 128 * 128) return 0;
  const std::vector<uint8_t> alone = Decode(data, size, nullptr);
  const std::vector<uint8_t> shared = Decode(data, size, workers);
  gLayers.tcg_part_runner = nullptr;
  // Stored and inflated parts are exact; WebP parts too (lossless or not, one
  // decoder gives one answer).
  if (alone != shared) std::abort();
  fuzz::DropBoxes();
  return 0;
}
