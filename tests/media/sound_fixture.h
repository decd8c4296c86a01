// Sound files made by the tests: a WAV writer, small encoders for the WAV
// encodings the reader converts, and Ogg Vorbis through libvorbisenc.
#pragma once
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sndfx {

// Writes v little-endian, low byte first; every multi-byte field in this header goes through this
// or Put32.
inline void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// Four bytes, least significant first: 0x12345678 appends 78 56 34 12.
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The format chunk's fields in the order Wav writes them; extra and with_extra_size decide whether
// the chunk grows past 16 bytes.
struct WavLayout {
  uint16_t tag, channels;
  uint32_t rate;
  uint16_t block_align, bits;
  std::string extra;  // bytes after the 16-byte format (its size word is added)
  // When true, the size word is written even with an empty extra, giving an 18-byte format chunk
  // whose size word is 0.
  bool with_extra_size;
  WavLayout(uint16_t t, uint16_t c, uint32_t r, uint16_t ba, uint16_t b, std::string e = "", bool size_word = false)
      : tag(t), channels(c), rate(r), block_align(ba), bits(b), extra(std::move(e)), with_extra_size(size_word) {}
};

// A RIFF WAVE file of a format chunk and a data chunk.
inline std::string Wav(const WavLayout& f, const std::string& data) {
  // The format body is built first so its length is known before the chunk header goes out.
  std::string fmt;
  Put16(fmt, f.tag);
  Put16(fmt, f.channels);
  Put32(fmt, f.rate);
  // Byte rate is written as rate times block_align in 32-bit arithmetic, e.g. 44100 and 4 give
  // 176400.
  Put32(fmt, f.rate * f.block_align);
  Put16(fmt, f.block_align);
  Put16(fmt, f.bits);
  // A non-empty extra always brings its size word, so the reader can find its length.
  if (f.with_extra_size || !f.extra.empty()) {
    Put16(fmt, static_cast<uint16_t>(f.extra.size()));
    fmt += f.extra;
  }
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt;
  // RIFF chunks keep even lengths: the pad byte is left out of the chunk's size word but counted
  // in the RIFF size below.
  if (fmt.size() & 1) body += '\0';
  body += "data";
  Put32(body, static_cast<uint32_t>(data.size()));
  body += data;
  if (data.size() & 1) body += '\0';
  std::string file = "RIFF";
  // The RIFF size covers everything after its own size word: "WAVE" and both chunks with their
  // padding.
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

// The extensible format's 22 bytes: valid bits, channel mask, and the
// sub-format GUID whose first two bytes are the format tag.
inline std::string ExtensibleExtra(uint16_t bits, uint16_t sub_tag) {
  // 2 + 4 + 2 + 14 bytes make the 22; sub_tag plus the fixed 14 bytes fill the 16-byte GUID.
  std::string e;
  Put16(e, bits);
  Put32(e, 3);
  Put16(e, sub_tag);
  e += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return e;
}

// Negative samples keep their two's complement bits through uint16_t, so -1 becomes FF FF.
inline std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  return s;
}

// A sine of `frames` frames per channel, interleaved (channel c a little higher).
inline std::vector<int16_t> Sine(uint32_t frames, uint16_t channels, uint32_t rate, double amp = 12000) {
  // Frame-major output of frames * channels samples; channel c sounds at 440 + 110c Hz, e.g. 440
  // and 550 for stereo.
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c)
      out.push_back(static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * (440.0 + 110.0 * c) * i / rate))));
  return out;
}

// The sign comes from the sample's top bit; the magnitude is clipped, biased, and the exponent is
// the highest set bit among bits 14..7. Example: 0 gives v 132, exponent 0, mantissa 0, and the
// complemented result 0xFF.
inline uint8_t EncodeMulaw(int16_t pcm) {
  const int kBias = 0x84, kClip = 32635;
  int sign = (pcm >> 8) & 0x80;
  // Negation is done in int, so -32768 becomes 32768, which the clip then limits.
  int v = sign ? -static_cast<int>(pcm) : pcm;
  v = std::min(v, kClip) + kBias;
  int exponent = 7;
  for (int mask = 0x4000; (v & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  int mantissa = (v >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// Works on the sample shifted down 3 bits; negatives take the other mask and become -v - 1.
// Example: 0 gives segment 0, aval 0 and result 0xD5.
inline uint8_t EncodeAlaw(int16_t pcm) {
  static const int kSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int v = pcm >> 3;
  int mask = 0xD5;
  if (v < 0) {
    mask = 0x55;
    v = -v - 1;
  }
  int seg = 0;
  while (seg < 8 && v > kSegEnd[seg]) ++seg;
  // Magnitudes past the last segment end saturate to the largest code under the sign mask.
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int aval = seg << 4;
  // Segments 0 and 1 both take their four bits from v >> 1; higher segments take them from v >>
  // seg.
  aval |= seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F;
  return static_cast<uint8_t>(aval ^ mask);
}

// IMA ADPCM, mono or stereo, blocks of block_align bytes. *decoded receives
// what a decoder must give back (the encoder tracks the same state).
inline std::string EncodeIma(const std::vector<int16_t>& pcm, uint16_t channels, uint16_t block_align,
                             std::vector<int16_t>* decoded) {
  // Step sizes indexed 0..88, the range the index is clamped to below.
  static const int kSteps[89] = {
      7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
      31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
      130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
      544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
      2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
      9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  // Index change per code; bit 8 is the sign, so entries 8..15 repeat 0..7.
  static const int kIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  // After 4 header bytes per channel each byte holds two samples, plus the header sample: mono 256
  // gives 505 frames, stereo 512 also 505.
  const uint32_t per_block = (block_align - 4u * channels) * 2 / channels + 1;
  const size_t frames = pcm.size() / channels;
  std::string out;
  int pred[2] = {0, 0}, index[2] = {0, 0};
  // Only whole blocks are encoded; leftover frames appear neither in out nor in decoded.
  for (size_t f0 = 0; f0 + per_block <= frames; f0 += per_block) {
    std::vector<int16_t> block(static_cast<size_t>(per_block) * channels);
    for (uint16_t c = 0; c < channels; ++c) {
      // Each block restarts the predictor from the real sample, stored raw; the step index carries
      // over from the previous block and follows it in the header.
      pred[c] = pcm[f0 * channels + c];
      block[c] = static_cast<int16_t>(pred[c]);
      Put16(out, static_cast<uint16_t>(pred[c]));
      out += static_cast<char>(index[c]);
      out += '\0';
    }
    // Quantises the difference against the current step into a code with sign bit 8, then moves
    // pred and index as a decoder would, so pred after each call is the decoded sample.
    auto encode = [&](int c, int16_t x) {
      int step = kSteps[index[c]];
      int diff = x - pred[c];
      int nib = 0;
      if (diff < 0) {
        nib = 8;
        diff = -diff;
      }
      int vpdiff = step >> 3;
      if (diff >= step) {
        nib |= 4;
        diff -= step;
        vpdiff += step;
      }
      if (diff >= step >> 1) {
        nib |= 2;
        diff -= step >> 1;
        vpdiff += step >> 1;
      }
      if (diff >= step >> 2) {
        nib |= 1;
        vpdiff += step >> 2;
      }
      pred[c] = std::clamp(pred[c] + ((nib & 8) ? -vpdiff : vpdiff), -32768, 32767);
      index[c] = std::clamp(index[c] + kIndex[nib], 0, 88);
      return nib;
    };
    // Data comes as 4 bytes (8 samples) per channel, channels alternating group by group; 505
    // frames give 63 groups.
    const uint32_t groups = (per_block - 1) / 8;
    for (uint32_t g = 0; g < groups; ++g)
      for (uint16_t c = 0; c < channels; ++c)
        for (int k = 0; k < 8; k += 2) {
          // The earlier sample goes in the low nibble, the next one in the high nibble.
          size_t f = f0 + 1 + g * 8 + k;
          int lo = encode(c, pcm[f * channels + c]);
          block[(f - f0) * channels + c] = static_cast<int16_t>(pred[c]);
          int hi = encode(c, pcm[(f + 1) * channels + c]);
          block[(f + 1 - f0) * channels + c] = static_cast<int16_t>(pred[c]);
          out += static_cast<char>(lo | (hi << 4));
        }
    // The block's interleaved frames, header sample first.
    decoded->insert(decoded->end(), block.begin(), block.end());
  }
  return out;
}

// MS ADPCM with the first predictor pair (256, 0), mono or stereo.
inline std::string EncodeMsAdpcm(const std::vector<int16_t>& pcm, uint16_t channels, uint16_t block_align,
                                 std::vector<int16_t>* decoded) {
  static const int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  // 7 header bytes per channel, then two codes per byte, plus the two header samples: mono 256
  // gives 500 frames.
  const uint32_t per_block = (block_align - 7u * channels) * 2 / channels + 2;
  const size_t frames = pcm.size() / channels;
  std::string out;
  for (size_t f0 = 0; f0 + per_block <= frames; f0 += per_block) {
    int delta[2], s1[2], s2[2];
    // Predictor index 0 for every channel selects the pair (256, 0), so each prediction is just
    // s1.
    for (uint16_t c = 0; c < channels; ++c) out += '\0';
    for (uint16_t c = 0; c < channels; ++c) {
      delta[c] = 16;
      Put16(out, 16);
    }
    for (uint16_t c = 0; c < channels; ++c) {
      // The header holds frame 1's sample as s1 before frame 0's as s2; decoded restores the order
      // by pushing s2 first.
      s1[c] = pcm[(f0 + 1) * channels + c];
      Put16(out, static_cast<uint16_t>(s1[c]));
    }
    for (uint16_t c = 0; c < channels; ++c) {
      s2[c] = pcm[f0 * channels + c];
      Put16(out, static_cast<uint16_t>(s2[c]));
    }
    for (uint16_t c = 0; c < channels; ++c) decoded->push_back(static_cast<int16_t>(s2[c]));
    for (uint16_t c = 0; c < channels; ++c) decoded->push_back(static_cast<int16_t>(s1[c]));
    uint32_t nibbles = (per_block - 2) * channels;
    int byte = 0;
    for (uint32_t n = 0; n < nibbles; ++n) {
      int c = static_cast<int>(n % channels);
      int x = pcm[(f0 + 2 + n / channels) * channels + c];
      int pred = s1[c];  // (s1 * 256 + s2 * 0) / 256
      // The difference is rounded to whole deltas and clamped to 4 signed bits: x - pred 50 with
      // delta 16 gives 3, reconstructed as pred + 48.
      int nib = static_cast<int>(std::lround(static_cast<double>(x - pred) / delta[c]));
      nib = std::clamp(nib, -8, 7);
      int v = std::clamp(pred + nib * delta[c], -32768, 32767);
      s2[c] = s1[c];
      s1[c] = v;
      decoded->push_back(static_cast<int16_t>(v));
      // The two's complement nibble (-1 becomes 15) is both the stored code and the kAdapt index.
      int u = nib & 0x0F;
      // Delta never drops below 16; code 7 at delta 16 gives 614 * 16 / 256 = 38.
      delta[c] = std::max(16, kAdapt[u] * delta[c] / 256);
      // Even codes take the high nibble and odd ones complete the byte, the reverse of the IMA
      // order above.
      if (n & 1) out += static_cast<char>(byte | u);
      else byte = u << 4;
    }
  }
  return out;
}

// Samples per block, the count 7, then seven coefficient pairs as signed words: 36 bytes.
inline std::string MsAdpcmExtra(uint16_t per_block) {
  static const int16_t kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  std::string e;
  Put16(e, per_block);
  Put16(e, 7);
  for (auto& c : kCoef) {
    Put16(e, static_cast<uint16_t>(c[0]));
    Put16(e, static_cast<uint16_t>(c[1]));
  }
  return e;
}

// MS ADPCM from its layout with random content: per block 7 header bytes per
// channel (predictor index 0..6, step, the latest sample, the one before), then
// random 4-bit codes, channels interleaved code by code. The samples-per-block
// field tells what a block holds: the two header samples and one per whole
// frame of codes.
inline std::string RandomMsAdpcm(uint16_t channels, uint16_t block_align, int blocks, uint32_t seed) {
  // A linear congruential generator returning its upper 24 bits, so equal seeds give equal files.
  uint32_t x = seed;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  std::string data;
  for (int b = 0; b < blocks; ++b) {
    std::vector<int> step(channels);
    for (uint16_t c = 0; c < channels; ++c) data += static_cast<char>(next() % 7);
    for (uint16_t c = 0; c < channels; ++c) {
      // Initial steps fall in 16..2015.
      step[c] = static_cast<int>(16 + next() % 2000);
      Put16(data, static_cast<uint16_t>(step[c]));
    }
    for (int k = 0; k < 2; ++k)
      for (uint16_t c = 0; c < channels; ++c)
        Put16(data, static_cast<uint16_t>(static_cast<int>(next() % 60001) - 30000));
    // Random codes, those of small magnitude whenever a channel's step has grown
    // large, as an encoder's would be (random codes alone make it grow without
    // end); the step follows the codec's adaptation table.
    static const int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
    // Two codes per data byte: stereo 256 gives (256 - 14) * 2 = 484 codes.
    const uint32_t codes = (block_align - 7u * channels) * 2;
    int byte = 0;
    for (uint32_t n = 0; n < codes; ++n) {
      const uint16_t c = static_cast<uint16_t>(n % channels);
      int code = static_cast<int>(next() & 15);
      // Codes 13..15 and 0..3 all scale the step by 230/256, so it shrinks until it is back under
      // 4000.
      if (step[c] > 4000) code = static_cast<int>(next() % 7 + 13) & 15;  // 13, 14, 15, 0, 1, 2, 3
      step[c] = std::max(16, (kAdapt[code] * step[c]) >> 8);
      if (n & 1) data += static_cast<char>(byte | code);
      else byte = code << 4;
    }
  }
  // Mono 256 gives 2 + 249 * 2 = 500 samples per block.
  const uint16_t per_block = static_cast<uint16_t>(2 + (block_align - 7u * channels) * 2 / channels);
  return Wav({2, channels, 8000, block_align, 4, MsAdpcmExtra(per_block)}, data);
}

// Ogg Vorbis of interleaved 16-bit samples; `serial` tells streams apart.
inline std::string Ogg(const std::vector<int16_t>& pcm, int channels, long rate, int serial = 1) {
  // Vorbis encodes at VBR quality 0.3; the three header packets are flushed onto their own pages
  // before any audio.
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, 0.3f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  std::string out;
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) {
    out.append(reinterpret_cast<char*>(og.header), og.header_len);
    out.append(reinterpret_cast<char*>(og.body), og.body_len);
  }
  const size_t frames = pcm.size() / channels;
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    // Up to 1024 frames per call; once none are left, writing 0 marks the end, which later yields
    // the eos page that stops the loop.
    size_t n = std::min<size_t>(1024, frames - at);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = pcm[(at + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    // Each finished block goes through analysis and bitrate management into packets, and each
    // packet into whatever pages are complete.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          out.append(reinterpret_cast<char*>(og.header), og.header_len);
          out.append(reinterpret_cast<char*>(og.body), og.body_len);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  // Teardown runs in the reverse order of setup.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace sndfx
