// tvtune: writes a short tune as a WAV file (16-bit mono PCM, 22,050 Hz) for the
// sample game and for trying the sound output:   tvtune OUT.wav
// The file is written crash-safe (platform/atomic_write.h), as the engine writes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_write.h"

namespace {
constexpr uint32_t kRate = 22050;

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A little melody: (semitones above A4, eighth notes); -100 is a rest.
struct Note {
  int semitone;
  int eighths;
};
const Note kMelody[] = {{3, 2}, {7, 2}, {10, 2}, {15, 2}, {14, 1}, {12, 1}, {10, 2}, {7, 2}, {-100, 1},
                        {5, 1}, {8, 2}, {12, 2}, {10, 2}, {7, 2},  {3, 2},  {5, 2},  {3, 4}};

std::vector<int16_t> Render() {
  const double eighth = 0.18;
  std::vector<int16_t> out;
  for (const Note& n : kMelody) {
    const uint32_t frames = static_cast<uint32_t>(eighth * n.eighths * kRate);
    const double f = 440.0 * std::pow(2.0, n.semitone / 12.0);
    for (uint32_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      double env = n.semitone == -100 ? 0 : std::min(1.0, t * 200) * std::exp(-3.0 * t);
      double v = std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t) + 0.1 * std::sin(6 * M_PI * f * t);
      out.push_back(static_cast<int16_t>(std::lround(9000 * env * v)));
    }
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc != 2 || help) {
    std::fputs(
        "usage: tvtune OUT.wav\n"
        "Writes the sample game's tune (16-bit mono PCM, 22,050 Hz) to OUT.wav.\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::vector<int16_t> pcm = Render();
  std::string data;
  for (int16_t v : pcm) Put16(data, static_cast<uint16_t>(v));
  std::string f = "RIFF";
  Put32(f, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  f += "WAVEfmt ";
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, 1);
  Put32(f, kRate);
  Put32(f, kRate * 2);
  Put16(f, 2);
  Put16(f, 16);
  f += "data";
  Put32(f, static_cast<uint32_t>(data.size()));
  f += data;
  const std::string out = argv[1];
  if (PlatWriteHostFileAtomic(out, f.data(), f.size()) != 0) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
