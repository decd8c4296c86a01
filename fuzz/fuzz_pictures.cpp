// Fuzz harness over the picture decoders: the input is one picture file, handed
// to the decoder its signature names (BMP, PNG, JPEG, GIF, WebP or the engine's
// own format), as the load switch would after reading the file. A success must
// be a picture of a sane size (and, for JPEG, opaque in every pixel, since a
// load leaves out the transparent fill there); every read is watched by the
// sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "core/siblings.h"
#include "fuzz_support.h"
#include "image/layer.h"
#include "image/picture.h"
#include "resource/source_locator.h"

namespace {
void Prepare() {
  static const bool done = [] {
    fuzz::Headless();
    for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

uint8_t TypeBySignature(const uint8_t* d, size_t n) {
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return kTypeBmp;
  if (n >= 4 && std::memcmp(d, "\x89PNG", 4) == 0) return kTypePng;
  if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8) return kTypeJpg;
  if (n >= 3 && std::memcmp(d, "GIF", 3) == 0) return kTypeGif;
  if (n >= 4 && std::memcmp(d, "RIFF", 4) == 0) return kTypeWebp;
  if (n >= 3 && std::memcmp(d, "TCG", 3) == 0) return kTypeTcg;
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  const uint8_t type = TypeBySignature(data, size);
  if (!type) return 0;
  // A block of exactly the input's size, so that a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  DecodedPicture picture;
  if (CgDecodeBytesByType(type, bytes.data(), bytes.size(), "fuzz", &picture) == 0) {
    if (!picture.block || picture.width < 1 || picture.height < 1 || picture.width > 8192 || picture.height > 8192)
      std::abort();
    // Touch every pixel: the whole picture must have been allocated.
    uint32_t sum = 0;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    for (size_t i = 0, n = count * 4; i < n; i += 61) sum += picture.block[i];
    asm volatile("" : : "r"(sum));
    // A load leaves out the transparent fill for JPEG: every pixel must be opaque.
    if (type == kTypeJpg)
      for (size_t i = 3; i < count * 4; i += 4)
        if (picture.block[i] != 255) std::abort();
    // The fill's vector forms write what its plain loop writes.
    std::vector<uint8_t> plain(picture.block, picture.block + count * 4), vector = plain;
    CgFillTransparentPixels(plain.data(), count, FillForm::kPlain);
    CgFillTransparentPixels(vector.data(), count, CgFillHasAvx2() ? FillForm::kAvx2 : FillForm::kSse2);
    if (plain != vector) std::abort();
    CgDiscardDecoded(&picture);
  }
  fuzz::DropBoxes();
  return 0;
}
