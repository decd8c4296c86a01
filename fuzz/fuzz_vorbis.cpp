// The Ogg Vorbis sound path: the input is a sound file image, opened through
// the engine's memory callbacks as a load opens it (one logical stream,
// seekable, a sane channel count and rate), then the middle is sought and
// pieces are decoded as the fills of a playing sound decode them, past the
// end and a loop back to the start. Its custom mutator seals the Ogg pages again after each mutation
// (ogg_pages.h). At most a few hundred milliseconds are decoded per input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "media/sound.h"
#include "ogg_pages.h"

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int) {
  return fuzz::MutateOggPages(data, size, max_size);
}

namespace {
// Decodes up to `pieces` pieces of 4,096 bytes from the current position.
int Fill(SoundObjectRecord* r, int pieces) {
  if (int e = SndOggBeginFill(r)) return e;
  static uint8_t piece[4096 + 64];
  int error = 0;
  for (int i = 0; i < pieces && !error; ++i) {
    uint32_t got = 0;
    error = SndFillOggPieces(r, piece, 4096, &got);
    if (got > 4096) std::abort();
    if (got == 0) error = SndOggLoopSeek(r, r->loop_start_ms);
  }
  SndOggEndFill(r);
  return error;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::Headless(), true);
  (void)ready;
  // Marked entries are damaged chained files: libvorbisfile loses blocks on
  // them, which sets off libFuzzer's whole-heap leak scan after each input.
  fuzz::TakeHugeMark(&data, &size);
  if (size > (1u << 22)) return 0;
  SoundObjectRecord* r = SndNewRecord();
  if (!r) return 0;
  // The image is a block of exactly the input's size; the record frees it.
  r->image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!r->image) {
    SndFreeRecord(r);
    return 0;
  }
  if (size) std::memcpy(r->image, data, size);
  r->image_size = static_cast<uint32_t>(size);
  r->type = kSndTypeOgg;
  if (SndOpenOgg(r) == 0) {
    r->format.block_align = static_cast<uint16_t>(r->format.channels * 2);
    // The stream opened above stays open in the record through the seek and
    // the fill, as it does while a sound plays: the codebooks (the costly part
    // of an open) are read once per input. From the middle, six pieces reach
    // the end of a short sound and loop back to its start.
    r->loop_start_ms = 0;
    if (SndSeekOggMs(r, r->length_ms / 2) == 0) Fill(r, 6);
  }
  SndFreeRecord(r);
  fuzz::DropBoxes();
  return 0;
}
