// What the environment report and the probes read from the machine: the
// processor, the displays, their modes and the sound outputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlatCpuInfo {
  std::string vendor;  // e.g. "GenuineIntel"; "" when unknown
  std::string brand;   // the processor's own name; "" when unknown
  bool mmx = false, sse = false, sse2 = false;
};
// x86: CPUID through the compiler's builtins; elsewhere /proc/cpuinfo (the SIMD
// flags of x86 are then false).
PlatCpuInfo PlatDetectCpu();
// Parses a /proc/cpuinfo text for the vendor and name lines (off x86).
PlatCpuInfo PlatParseCpuInfo(const std::string& text);

// Display devices (names); empty when headless. Their modes: PlatDisplayModes
// (plat_window.h).
std::vector<std::string> PlatDisplayNames();

// Sound output devices: name, channels and the engine's format bits word (the
// rates and sample sizes it plays, as a wave-out capability word).
struct PlatAudioOutput {
  std::string name;
  int channels;
  uint32_t formats;
};
std::vector<PlatAudioOutput> PlatAudioOutputs();

// True when the process runs with administrator rights (as root).
bool PlatIsAdministrator();
