/*
 * Collects facts about the machine: the processor's vendor, name and x86 SIMD flags, display
 * names, sound output devices with a wave-out style format word, and whether the process runs as
 * root. Off x86 the processor facts come from parsing /proc/cpuinfo. Display and sound lists stay
 * empty when PlatVideoAvailable is false.
 */
#include "platform/system_probe.h"

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
// Strips trailing spaces, tabs and NULs but only leading spaces and tabs; the NULs cover the
// zero-padded CPUID brand buffer.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}
}  // namespace

PlatCpuInfo PlatParseCpuInfo(const std::string& text) {
  PlatCpuInfo info;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, colon));
    const std::string value = Trimmed(line.substr(colon + 1));
    // The first line with any of these keys wins, so later per-processor blocks never overwrite
    // it.
    if (info.vendor.empty() && (key == "vendor_id" || key == "CPU implementer" || key == "vendor")) info.vendor = value;
    if (info.brand.empty() && (key == "model name" || key == "Model" || key == "cpu model" || key == "uarch"))
      info.brand = value;
  }
  return info;
}

PlatCpuInfo PlatDetectCpu() {
#if defined(__i386__) || defined(__x86_64__)
  PlatCpuInfo info;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0 gives the vendor text in EBX, EDX, ECX order, hence the copies below; if it fails,
  // every field stays empty or false.
  if (!__get_cpuid(0, &a, &b, &c, &d)) return info;
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  info.vendor = vendor;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    info.mmx = (d >> 23) & 1;
    info.sse = (d >> 25) & 1;
    info.sse2 = (d >> 26) & 1;
  }
  // Three extended leaves give 16 bytes each, 48 in all; the 49th byte stays zero and ends the
  // string.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4];
      __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
      std::memcpy(brand + 16 * leaf, r, 16);
    }
    info.brand = Trimmed(brand);
  }
  return info;
#else
  std::ifstream in("/proc/cpuinfo");
  std::stringstream text;
  text << in.rdbuf();
  return PlatParseCpuInfo(text.str());
#endif
}

std::vector<std::string> PlatDisplayNames() {
  std::vector<std::string> names;
  if (!PlatVideoAvailable()) return names;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetDisplayName(i);
    names.push_back(name ? name : "");
  }
  return names;
}

std::vector<PlatAudioOutput> PlatAudioOutputs() {
  std::vector<PlatAudioOutput> outs;
  if (!PlatVideoAvailable()) return outs;  // headless: no sound device is looked at
  // Audio is started only when it was not already running, and is quit again at the end, leaving
  // SDL as it was found.
  const bool started = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  if (!started) PlatSoundQuietLibrary();
  if (!started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return outs;
  const int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    SDL_AudioSpec spec{};
    int channels = 2;
    uint32_t formats = 0x0FFF;  // a mixer output plays every rate and size
    if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0) {
      channels = spec.channels;
      const bool wide = SDL_AUDIO_BITSIZE(spec.format) >= 16;
      // Each rate owns four bits: mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit. A stereo
      // 16-bit device at 44100 Hz gets 0xAAA; one at 22050 Hz gets only 0x0AA.
      const uint32_t pair = channels >= 2 ? 0x2 : 0x1;  // stereo or mono bit of a rate's pair
      formats = 0;
      for (int rate = 0; rate < 3; ++rate) {
        const int hz[3] = {11025, 22050, 44100};
        if (spec.freq != 0 && spec.freq < hz[rate]) continue;
        formats |= pair << (rate * 4);                   // 8-bit
        if (wide) formats |= (pair << 2) << (rate * 4);  // 16-bit
      }
    }
    outs.push_back({name ? name : "", channels, formats});
  }
  if (!started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return outs;
}

// Uses the effective user id, so a setuid-root program counts too.
bool PlatIsAdministrator() { return geteuid() == 0; }
