// Ogg Vorbis through libvorbisfile, reading the file image held in memory. The
// stream opened when the sound is opened stays open in its record while the
// sound streams: the fills go on decoding from where the last one stopped
// instead of opening the stream again (an open reads every codebook of the
// headers anew and scans the image for its links). The record's buffers going
// (pause, unload) close it; a resume opens the sound again.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/sound.h"

namespace {
size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* rec = static_cast<SoundObjectRecord*>(source);
  if (size == 0 || count == 0 || rec->mem_read_position >= rec->image_size) return 0;
  size_t avail = rec->image_size - rec->mem_read_position;
  size_t n = std::min(count, avail / size);
  std::memcpy(ptr, rec->image + rec->mem_read_position, n * size);
  rec->mem_read_position += static_cast<uint32_t>(n * size);
  return n;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* rec = static_cast<SoundObjectRecord*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? rec->mem_read_position : rec->image_size;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  int64_t to = base + offset;
  if (to < 0 || to > static_cast<int64_t>(rec->image_size)) return -1;
  rec->mem_read_position = static_cast<uint32_t>(to);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<SoundObjectRecord*>(source)->mem_read_position); }

const ov_callbacks kMemCallbacks = {MemRead, MemSeek, nullptr, MemTell};

bool Open(SoundObjectRecord* rec, OggVorbis_File* vf) {
  rec->mem_read_position = 0;
  return ov_open_callbacks(rec, vf, nullptr, 0, kMemCallbacks) == 0;
}

// Reads one piece of up to `want` bytes. Short reads inside the stream are
// joined; only the end of the stream gives fewer bytes than asked for.
int ReadPiece(OggVorbis_File* vf, uint8_t* dst, uint32_t want, uint32_t* got) {
  uint32_t n = 0;
  while (n < want) {
    int section = 0;
    long r = ov_read(vf, reinterpret_cast<char*>(dst + n), static_cast<int>(want - n), 0, 2, 1, &section);
    if (r == 0) break;
    if (r < 0) {
      if (r == OV_HOLE) return -90001;
      if (r == OV_EBADLINK) return -90002;
      return static_cast<int>(r);
    }
    n += static_cast<uint32_t>(r);
  }
  *got = n;
  return 0;
}

// The record's open stream, or a new one opened into it; null when the image
// does not open.
OggVorbis_File* Stream(SoundObjectRecord* rec) {
  if (rec->ogg) return rec->ogg;
  auto* vf = new (std::nothrow) OggVorbis_File;
  if (!vf) return nullptr;
  if (!Open(rec, vf)) {
    delete vf;  // a failed open has already cleared what it had
    return nullptr;
  }
  rec->ogg = vf;
  return vf;
}
}  // namespace

void SndOggClose(SoundObjectRecord* rec) {
  if (!rec->ogg) return;
  ov_clear(rec->ogg);
  delete rec->ogg;
  rec->ogg = nullptr;
}

int SndOpenOgg(SoundObjectRecord* rec) {
  SndOggClose(rec);
  OggVorbis_File* vf = Stream(rec);
  if (!vf) return -1030;
  int r = 0;
  vorbis_info* info = nullptr;
  if (!ov_seekable(vf)) r = -1040;
  else if (ov_streams(vf) > 1) r = -1045;
  else if (!(info = ov_info(vf, -1))) r = -1050;
  else if (info->channels < 1 || info->channels > 8 || info->rate < 1 || info->rate > 200000) r = -1050;
  if (r == 0) {
    double total = ov_time_total(vf, -1);
    rec->length_ms = total > 0 ? static_cast<int64_t>(std::llround(total * 1000.0)) : 0;
    rec->loop_end_ms = static_cast<int32_t>(std::min<int64_t>(rec->length_ms, INT32_MAX));
    rec->decode_kind = kSndDecodeOgg;
    rec->format.channels = static_cast<uint16_t>(info->channels);
    rec->format.rate = static_cast<uint32_t>(info->rate);
    rec->pcm_read_position = 0;
  } else {
    SndOggClose(rec);
  }
  return r;
}

int SndSeekOggMs(SoundObjectRecord* rec, int64_t ms) {
  OggVorbis_File* vf = Stream(rec);
  if (!vf) return -2010;
  if (ov_time_seek(vf, static_cast<double>(ms) / 1000.0) != 0) {
    SndOggClose(rec);
    return -2020;
  }
  ogg_int64_t sample = ov_pcm_tell(vf);
  if (sample < 0) sample = 0;
  rec->pcm_read_position = static_cast<uint64_t>(sample);
  rec->decoded_position = static_cast<uint64_t>(sample) * rec->format.block_align;
  return 0;
}

int SndOggBeginFill(SoundObjectRecord* rec) {
  const bool was_open = rec->ogg != nullptr;
  OggVorbis_File* vf = Stream(rec);
  if (!vf) return -3010;
  // An open stream already stands where the last fill or seek left it.
  if (was_open && ov_pcm_tell(vf) == static_cast<ogg_int64_t>(rec->pcm_read_position)) return 0;
  if (ov_pcm_seek(vf, static_cast<ogg_int64_t>(rec->pcm_read_position)) != 0) {
    SndOggClose(rec);
    return -3020;
  }
  return 0;
}

void SndOggEndFill(SoundObjectRecord* rec) {
  if (!rec->ogg) return;
  ogg_int64_t at = ov_pcm_tell(rec->ogg);
  if (at >= 0) rec->pcm_read_position = static_cast<uint64_t>(at);
}

int SndFillOggPieces(SoundObjectRecord* rec, uint8_t* dst, uint32_t want, uint32_t* got) {
  *got = 0;
  if (!rec->ogg) return -3010;
  return ReadPiece(rec->ogg, dst, want, got);
}

int SndOggLoopSeek(SoundObjectRecord* rec, int64_t ms) {
  if (!rec->ogg) return -2020;
  if (ov_time_seek(rec->ogg, static_cast<double>(ms) / 1000.0) != 0) return -2020;
  ogg_int64_t at = ov_pcm_tell(rec->ogg);
  rec->decoded_position = static_cast<uint64_t>(at < 0 ? 0 : at) * rec->format.block_align;
  return 0;
}
