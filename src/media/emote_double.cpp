/*
 * Implements every middleware entry the bridge calls as a recording test double. Each call appends
 * one log line, live player handles sit in a map with the frames fed to them, and a call on a
 * handle not in the map adds to faults. Open fills the shared table and can leave out entry 256 or
 * 2. EmoteDoubleInstall resets the state and points gEmoteLibrary at Open, and EmoteDoubleTakeLog
 * drains the log between checks. Drawing clears the render target to a colour made from the handle
 * and its frames.
 */
#include "media/emote_double.h"

#include <cstdarg>
#include <cstdio>

#include "media/emote.h"
#include "render/render.h"

EmoteDoubleState gEmoteDouble;

namespace {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line longer than 255 characters is cut short by vsnprintf.
void Log(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gEmoteDouble.log.emplace_back(line);
}

uintptr_t Id(const void* h) { return reinterpret_cast<uintptr_t>(h); }

// A call on a handle: false (and a fault) when the handle is not a live player.
bool Live(int ordinal, void* h) {
  if (h && gEmoteDouble.players.count(Id(h))) return true;
  ++gEmoteDouble.faults;
  // A null handle logs as "FAULT 202 0", because %#lx prints zero without the 0x prefix.
  Log("FAULT %d %#lx", ordinal, static_cast<unsigned long>(Id(h)));
  return false;
}

void* Ord2(const EmoteEntries::DeviceBlock* block) {
  Log("2 %s", block && block->device ? "device" : "none");
  // Returns null when device_fails is set; otherwise returns a fixed non-null device.
  return gEmoteDouble.device_fails ? nullptr : reinterpret_cast<void*>(0xD0);
}
void Ord110(void* device, int zero) { Log("110 %#lx %d", static_cast<unsigned long>(Id(device)), zero); }
void Ord102(void* device) { Log("102 %#lx", static_cast<unsigned long>(Id(device))); }
void Ord119(void* device, const void*, uint32_t size, void** out) {
  Log("119 %#lx %u", static_cast<unsigned long>(Id(device)), size);
  if (gEmoteDouble.player_fails || !device) {
    *out = nullptr;
    return;
  }
  // Handles count up from 0x100, and each starts with 0 frames fed. player_fails or a null device
  // yields no handle.
  const uintptr_t h = gEmoteDouble.next_handle++;
  gEmoteDouble.players[h] = 0;
  *out = reinterpret_cast<void*>(h);
}
void Ord202(void* h) {
  Log("202 %#lx", static_cast<unsigned long>(Id(h)));
  // After the erase, every later call on the handle is a fault.
  if (Live(202, h)) gEmoteDouble.players.erase(Id(h));
}
// Defines handle-only entries that are logged and checked for liveness; TV_DOUBLE_HF adds one
// float.
#define TV_DOUBLE_H(N)                                  \
  void Ord##N(void* h) {                                \
    Log(#N " %#lx", static_cast<unsigned long>(Id(h))); \
    Live(N, h);                                         \
  }
#define TV_DOUBLE_HF(N)                                               \
  void Ord##N(void* h, float v) {                                     \
    Log(#N " %#lx %g", static_cast<unsigned long>(Id(h)), double(v)); \
    Live(N, h);                                                       \
  }
TV_DOUBLE_H(205)
TV_DOUBLE_H(236)
TV_DOUBLE_H(253)
TV_DOUBLE_HF(214)
TV_DOUBLE_HF(216)
TV_DOUBLE_HF(218)
#undef TV_DOUBLE_H
#undef TV_DOUBLE_HF
void Ord220(void* h, float x, float y, int, int) {
  Log("220 %#lx %g %g", static_cast<unsigned long>(Id(h)), double(x), double(y));
  Live(220, h);
}
void Ord222(void* h, float s, int, int) {
  Log("222 %#lx %g", static_cast<unsigned long>(Id(h)), double(s));
  Live(222, h);
}
void Ord224(void* h, float r, int, int) {
  Log("224 %#lx %g", static_cast<unsigned long>(Id(h)), double(r));
  Live(224, h);
}
void Ord233(void* h, const char* name, float value, float time, int) {
  Log("233 %#lx %s %g %g", static_cast<unsigned long>(Id(h)), name ? name : "(null)", double(value), double(time));
  Live(233, h);
}
void Ord235(void* h, float a, float b, float c, float d, float e) {
  Log("235 %#lx %g %g %g %g %g", static_cast<unsigned long>(Id(h)), double(a), double(b), double(c), double(d),
      double(e));
  Live(235, h);
}
void Ord245(void* h, const char* utf8, int one) {
  Log("245 %#lx %s %d", static_cast<unsigned long>(Id(h)), utf8 ? utf8 : "(null)", one);
  Live(245, h);
}
// Logs but does not check the handle, and always returns 0.
uint32_t Ord246(void* h, const char* empty) {
  Log("246 %#lx \"%s\"", static_cast<unsigned long>(Id(h)), empty ? empty : "(null)");
  return 0;
}
void Ord247(void* h, const char* utf8) {
  Log("247 %#lx %s", static_cast<unsigned long>(Id(h)), utf8 ? utf8 : "(null)");
  Live(247, h);
}
void Ord254(void* h, float frames) {
  Log("254 %#lx %g", static_cast<unsigned long>(Id(h)), double(frames));
  // Frames accumulate across calls.
  if (Live(254, h)) gEmoteDouble.players[Id(h)] += frames;
}
uint32_t Ord255(void* h) {
  Log("255 %#lx", static_cast<unsigned long>(Id(h)));
  // The short-circuit keeps operator[] from inserting a dead handle. With animate_frames 30, a
  // player fed 29.4 frames returns 1 and one fed 30 returns 0.
  return Live(255, h) && gEmoteDouble.players[Id(h)] < gEmoteDouble.animate_frames ? 1u : 0u;
}
void Ord256(void* h) {
  Log("256 %#lx", static_cast<unsigned long>(Id(h)));
  if (!Live(256, h)) return;
  // A flat colour from the handle and the frames fed so far.
  const uint32_t step = static_cast<uint32_t>(gEmoteDouble.players[Id(h)]) & 0xFF;
  // Handle 0x101 fed 45.6 frames clears to 0xFF012D40: the handle's low byte goes in bits 16-23
  // and the whole frames modulo 256 in bits 8-15.
  d3d::Clear(0xFF000000u | static_cast<uint32_t>(Id(h) & 0xFF) << 16 | step << 8 | 0x40u);
}

const EmoteEntries* Open() {
  EmoteEntries& t = gEmoteDouble.table;
  t = EmoteEntries{Ord2,   Ord110, Ord102, Ord119, Ord202, Ord205, Ord214, Ord216, Ord218, Ord220, Ord222,
                   Ord224, Ord233, Ord235, Ord236, Ord245, Ord246, Ord247, Ord253, Ord254, Ord255, Ord256};
  // Only ordinals 256 and 2 can be left out; any other missing_entry leaves the table full.
  if (gEmoteDouble.missing_entry == 256) t.ord256 = nullptr;
  if (gEmoteDouble.missing_entry == 2) t.ord2 = nullptr;
  return &t;
}

}  // namespace

void EmoteDoubleInstall() {
  gEmoteDouble = EmoteDoubleState{};
  // Reads the flag at each call, so a test can change it after installing.
  gEmoteLibrary.driver_present = [] { return gEmoteDouble.driver_present; };
  gEmoteLibrary.open_wrapper = Open;
  gEmoteLibrary.close_wrapper = [] {};
}

std::vector<std::string> EmoteDoubleTakeLog() {
  std::vector<std::string> out;
  // The swap leaves the log empty for the next take.
  out.swap(gEmoteDouble.log);
  return out;
}
