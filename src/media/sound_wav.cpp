// WAV files: our own RIFF reader. Plain PCM (format tag 1) of 8, 16, 24 and 32
// bits is played where it lies in the file image; every other encoding (IMA
// and MS ADPCM, A-law, mu-law, float, and any PCM in the extensible format) is
// converted once into a block of 16-bit PCM.
// Every read is bounded by the chunk it belongs to and the chunk by the file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "media/sound.h"

namespace {
enum : uint16_t {
  kTagPcm = 1,
  kTagMsAdpcm = 2,
  kTagFloat = 3,
  kTagAlaw = 6,
  kTagMulaw = 7,
  kTagImaAdpcm = 0x11,
  kTagExtensible = 0xFFFE,
};
constexpr uint32_t kMaxRate = 200000;
constexpr uint16_t kMaxChannels = 8;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
void Put16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

// What the reader takes from a file: the format chunk's fields, its extra
// bytes and the sample data, each bounded by its chunk and the chunk by the file.
struct WavParts {
  SndWaveFormat format{};
  const uint8_t* extra = nullptr;
  uint32_t extra_size = 0;
  const uint8_t* data = nullptr;
  uint32_t data_size = 0;
};

int16_t AlawToPcm(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  if (seg == 0) t += 8;
  else if (seg == 1) t += 0x108;
  else t = (t + 0x108) << (seg - 1);
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t MulawToPcm(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

const int kImaSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                           25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                           88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                           307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                           1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                           3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                           12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int32_t predictor;
  int32_t index;
};
int16_t ImaStep(ImaChannel& c, int nibble) {
  int step = kImaSteps[c.index];
  int diff = step >> 3;
  if (nibble & 1) diff += step >> 2;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 4) diff += step;
  if (nibble & 8) diff = -diff;
  c.predictor = std::clamp(c.predictor + diff, -32768, 32767);
  c.index = std::clamp(c.index + kImaIndex[nibble & 15], 0, 88);
  return static_cast<int16_t>(c.predictor);
}

// Whole blocks only; a cut-off last block is dropped.
bool DecodeIma(const uint8_t* data, uint32_t size, uint16_t channels, uint16_t block_align, std::vector<int16_t>& out) {
  const uint32_t header = 4u * channels;
  if (block_align <= header || (block_align - header) % header != 0) return false;
  const uint32_t per_block = (block_align - header) * 2 / channels + 1;  // samples per channel
  for (uint32_t at = 0; at + block_align <= size; at += block_align) {
    const uint8_t* b = data + at;
    ImaChannel ch[kMaxChannels];
    size_t base = out.size();
    out.resize(base + static_cast<size_t>(per_block) * channels);
    for (uint16_t c = 0; c < channels; ++c) {
      ch[c].predictor = S16(b + 4 * c);
      ch[c].index = std::min<int>(b[4 * c + 2], 88);
      out[base + c] = static_cast<int16_t>(ch[c].predictor);
    }
    const uint8_t* d = b + header;
    const uint32_t groups = (block_align - header) / header;  // 8 samples per channel each
    for (uint32_t g = 0; g < groups; ++g) {
      for (uint16_t c = 0; c < channels; ++c) {
        const uint8_t* w = d + (static_cast<size_t>(g) * channels + c) * 4;
        for (int k = 0; k < 8; ++k) {
          int nibble = (k & 1) ? (w[k / 2] >> 4) : (w[k / 2] & 0x0F);
          size_t sample = 1 + static_cast<size_t>(g) * 8 + k;
          out[base + sample * channels + c] = ImaStep(ch[c], nibble);
        }
      }
    }
  }
  return true;
}

const int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
const int16_t kMsCoefDefault[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// A block holds 7 header bytes per channel (predictor index, step, the two
// latest samples), then 4-bit codes, channels interleaved code by code. The
// samples per channel come from what the block holds: the two header samples
// and one per whole frame of codes (a code left over without its frame is
// not played).
// The predictor coefficients: the file's own set when its extra bytes hold a
// whole one, else the standard seven. Returns how many there are.
int MsCoefficients(const uint8_t* extra, uint32_t extra_size, int16_t coef[256][2]) {
  std::memcpy(coef, kMsCoefDefault, sizeof kMsCoefDefault);
  if (extra_size < 4) return 7;
  const int n = U16(extra + 2);
  if (n < 1 || n > 256 || 4u + 4u * static_cast<uint32_t>(n) > extra_size) return 7;
  for (int i = 0; i < n; ++i) {
    coef[i][0] = S16(extra + 4 + 4 * i);
    coef[i][1] = S16(extra + 6 + 4 * i);
  }
  return n;
}

bool DecodeMsAdpcm(const WavParts& w, std::vector<int16_t>& out) {
  const uint8_t* data = w.data;
  const uint32_t size = w.data_size;
  const uint16_t channels = w.format.channels, block_align = w.format.block_align;
  int16_t coef[256][2];
  const int ncoef = MsCoefficients(w.extra, w.extra_size, coef);
  const uint32_t header = 7u * channels;
  if (block_align < header) return false;
  const uint32_t frames = (block_align - header) * 2 / channels;  // whole frames of codes
  const size_t per_block = (2 + static_cast<size_t>(frames)) * channels;
  for (uint32_t at = 0; at + block_align <= size; at += block_align) {
    const uint8_t* b = data + at;
    int32_t c1[kMaxChannels], c2[kMaxChannels], delta[kMaxChannels], s1[kMaxChannels], s2[kMaxChannels];
    for (uint16_t c = 0; c < channels; ++c) {
      int p = b[c];
      if (p >= ncoef) p = 0;
      c1[c] = coef[p][0];
      c2[c] = coef[p][1];
      delta[c] = S16(b + channels + 2 * c);
      s1[c] = S16(b + 3 * channels + 2 * c);
      s2[c] = S16(b + 5 * channels + 2 * c);
    }
    const size_t base = out.size();
    out.resize(base + per_block);
    int16_t* o = out.data() + base;
    for (uint16_t c = 0; c < channels; ++c) {
      o[c] = static_cast<int16_t>(s2[c]);
      o[channels + c] = static_cast<int16_t>(s1[c]);
    }
    const uint8_t* d = b + header;
    const uint32_t codes = frames * channels;
    for (uint32_t n = 0; n < codes; ++n) {
      const uint16_t c = static_cast<uint16_t>(n % channels);
      const int nib = (n & 1) ? (d[n / 2] & 0x0F) : (d[n / 2] >> 4);
      const int signed_nib = nib >= 8 ? nib - 16 : nib;
      // The prediction is shifted right by 8 (rounding toward minus infinity).
      const int64_t sum = ((static_cast<int64_t>(s1[c]) * c1[c] + static_cast<int64_t>(s2[c]) * c2[c]) >> 8) +
                          static_cast<int64_t>(signed_nib) * delta[c];
      const int32_t pred = static_cast<int32_t>(std::clamp<int64_t>(sum, -32768, 32767));
      s2[c] = s1[c];
      s1[c] = pred;
      // A hostile file can make the step grow without end; it stays in range.
      delta[c] =
          static_cast<int32_t>(std::clamp<int64_t>((static_cast<int64_t>(kMsAdapt[nib]) * delta[c]) >> 8, 16, 1 << 24));
      o[static_cast<size_t>(2 + n / channels) * channels + c] = static_cast<int16_t>(pred);
    }
  }
  return true;
}
bool PcmBits(uint16_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The first "fmt " and "data" chunks. The RIFF size may claim more than the
// file holds; the file bounds the walk. -10060 without a whole format chunk,
// -10080 without data.
int FindParts(const uint8_t* image, size_t size, WavParts* parts) {
  const uint64_t end = std::min<uint64_t>(size, 8ull + U32(image + 4));
  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  const uint8_t* data = nullptr;
  uint64_t data_size = 0;
  for (uint64_t at = 12; at + 8 <= end;) {
    const uint8_t* h = image + at;
    const uint64_t chunk = U32(h + 4);
    const uint64_t body = at + 8;
    const uint64_t avail = std::min<uint64_t>(chunk, end - body);
    if (!fmt && std::memcmp(h, "fmt ", 4) == 0) {
      fmt = image + body;
      fmt_size = static_cast<uint32_t>(avail);
    } else if (!data && std::memcmp(h, "data", 4) == 0) {
      data = image + body;
      data_size = avail;  // a cut-off data chunk plays as far as it goes
    }
    at = body + chunk + (chunk & 1);
  }
  if (!fmt || fmt_size < 16) return -10060;
  if (!data) return -10080;
  parts->format = SndWaveFormat{U16(fmt), U16(fmt + 2), U32(fmt + 4), U32(fmt + 8), U16(fmt + 12), U16(fmt + 14)};
  if (fmt_size >= 18) {
    parts->extra_size = std::min<uint32_t>(U16(fmt + 16), fmt_size - 18);
    parts->extra = fmt + 18;
  }
  parts->data = data;
  parts->data_size = static_cast<uint32_t>(std::min<uint64_t>(data_size, 0xFFFFFFF0u));
  return 0;
}

// Plain PCM is played where it lies, at its own bit depth; a format no
// buffer takes fails as the buffer's creation does.
int UseInPlace(const WavParts& w, SndWavData* out) {
  const SndWaveFormat& f = w.format;
  if (f.channels == 0 || f.channels > kMaxChannels || f.rate == 0 || f.rate > kMaxRate || !PcmBits(f.bits) ||
      f.block_align != f.channels * f.bits / 8)
    return -1120;
  out->format = SndWaveFormat{kTagPcm, f.channels, f.rate, f.rate * f.block_align, f.block_align, f.bits};
  out->pcm = w.data;
  out->pcm_size = w.data_size - w.data_size % f.block_align;
  return 0;
}

// PCM inside the extensible format: the top 16 bits of each sample.
int DecodeWidePcm(const WavParts& w, std::vector<int16_t>& pcm) {
  const SndWaveFormat& f = w.format;
  if (!PcmBits(f.bits) || f.block_align != f.channels * f.bits / 8) return -10200;
  const uint32_t n = f.bits / 8u;
  for (uint32_t i = 0; i + n <= w.data_size; i += n)
    pcm.push_back(n == 1 ? static_cast<int16_t>((w.data[i] - 128) * 256) : S16(w.data + i + n - 2));
  return 0;
}

int DecodeFloat(const WavParts& w, std::vector<int16_t>& pcm) {
  const SndWaveFormat& f = w.format;
  if ((f.bits != 32 && f.bits != 64) || f.block_align != f.channels * f.bits / 8) return -10200;
  for (uint32_t i = 0; i + f.bits / 8 <= w.data_size; i += f.bits / 8) {
    double v;
    if (f.bits == 32) {
      float x;
      std::memcpy(&x, w.data + i, 4);
      v = x;
    } else {
      std::memcpy(&v, w.data + i, 8);
    }
    if (!(v == v)) v = 0;
    pcm.push_back(Clamp16(static_cast<int32_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0))));
  }
  return 0;
}

int DecodeCompanded(const WavParts& w, uint16_t tag, std::vector<int16_t>& pcm) {
  if (w.format.bits != 8 || w.format.block_align != w.format.channels) return -10200;
  for (uint32_t i = 0; i < w.data_size; ++i)
    pcm.push_back(tag == kTagAlaw ? AlawToPcm(w.data[i]) : MulawToPcm(w.data[i]));
  return 0;
}

// The samples of encoding tag as 16-bit PCM: 0, or -10200 for an encoding or
// a layout the converter does not take.
int DecodeTo16(const WavParts& w, uint16_t tag, std::vector<int16_t>& pcm) {
  const SndWaveFormat& f = w.format;
  switch (tag) {
    case kTagPcm: return DecodeWidePcm(w, pcm);
    case kTagFloat: return DecodeFloat(w, pcm);
    case kTagAlaw:
    case kTagMulaw: return DecodeCompanded(w, tag, pcm);
    case kTagImaAdpcm:
      return f.bits == 4 && DecodeIma(w.data, w.data_size, f.channels, f.block_align, pcm) ? 0 : -10200;
    case kTagMsAdpcm: return f.bits == 4 && DecodeMsAdpcm(w, pcm) ? 0 : -10200;
    default: return -10200;
  }
}

// The converted samples, whole frames only, in a block of their own with one
// spare block of 1,024 bytes after the data, as a converter's output has.
int HandOutConverted(const SndWaveFormat& f, std::vector<int16_t>& pcm, SndWavData* out) {
  pcm.resize(pcm.size() - pcm.size() % f.channels);
  const uint64_t bytes = pcm.size() * 2ull;
  if (bytes > 0x7FFFFFFFull) return -10210;
  auto* block = static_cast<uint8_t*>(std::calloc(bytes + 1024, 1));
  if (!block) return -10210;
  for (size_t i = 0; i < pcm.size(); ++i) Put16(block + 2 * i, pcm[i]);
  const uint16_t ba = static_cast<uint16_t>(f.channels * 2);
  out->format = SndWaveFormat{kTagPcm, f.channels, f.rate, f.rate * ba, ba, 16};
  out->pcm = block;
  out->pcm_size = static_cast<uint32_t>(bytes);
  out->converted = block;
  return 0;
}

// Every other encoding is converted into 16-bit PCM: one the converter
// cannot take is a failed conversion.
int Convert(const WavParts& w, SndWavData* out) {
  const SndWaveFormat& f = w.format;
  uint16_t tag = f.tag;
  if (tag == kTagExtensible) {
    if (w.extra_size < 22) return -10200;
    tag = U16(w.extra + 6);  // the sub-format's first two bytes
  }
  if (f.channels == 0 || f.channels > kMaxChannels || f.rate == 0 || f.block_align == 0) return -10200;
  if (f.rate > kMaxRate) return -1120;
  std::vector<int16_t> pcm;
  if (const int r = DecodeTo16(w, tag, pcm); r != 0) return r;
  return HandOutConverted(f, pcm, out);
}
}  // namespace

int SndParseWav(const uint8_t* image, size_t size, SndWavData* out) {
  *out = SndWavData{};
  if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return -10050;
  WavParts w;
  if (const int r = FindParts(image, size, &w); r != 0) return r;
  return w.format.tag == kTagPcm ? UseInPlace(w, out) : Convert(w, out);
}
