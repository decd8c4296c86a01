// The animation-middleware bridge: the middleware's entry points as one table,
// the players on layers, their time, their drawing on the GPU path, and the
// script command that steers them. This platform has no middleware: the table
// is never filled in production, so the engine runs as without it; tests put a
// double behind the same table.
#pragma once
#include <cstddef>
#include <cstdint>

class CmdArgs;

struct LayerRecord;

// One pointer per entry point the engine calls, named by its ordinal. Handles
// are the middleware's; floats are 32-bit.
struct EmoteEntries {
  struct DeviceBlock {
    void* device;
    uint32_t zero1, zero2;
  };
  void* (*ord2)(const DeviceBlock* block);  // the middleware device, null on failure
  void (*ord110)(void* device, int zero);
  void (*ord102)(void* device);
  void (*ord119)(void* device, const void* data, uint32_t size, void** player_out);
  void (*ord202)(void* player);
  void (*ord205)(void* player);
  void (*ord214)(void* player, float value);
  void (*ord216)(void* player, float value);
  void (*ord218)(void* player, float value);
  void (*ord220)(void* player, float x, float y, int zero1, int zero2);
  void (*ord222)(void* player, float scale, int zero1, int zero2);
  void (*ord224)(void* player, float radians, int zero1, int zero2);
  void (*ord233)(void* player, const char* name, float value, float time, int zero);
  void (*ord235)(void* player, float a, float b, float c, float d, float e);
  void (*ord236)(void* player);
  void (*ord245)(void* player, const char* utf8, int one);
  uint32_t (*ord246)(void* player, const char* empty);
  void (*ord247)(void* player, const char* utf8);
  void (*ord253)(void* player);
  void (*ord254)(void* player, float frames);
  uint32_t (*ord255)(void* player);
  void (*ord256)(void* player);
};

// How the bridge finds the middleware: the driver's presence and the wrapper's
// table. Production leaves both empty (no middleware on this platform).
struct EmoteLibrary {
  bool (*driver_present)() = nullptr;
  const EmoteEntries* (*open_wrapper)() = nullptr;
  void (*close_wrapper)() = nullptr;
};

inline constexpr int kEmotePlayerSlots = 128;
inline constexpr int kEmotePairSlots = 256;
struct EmoteState {
  uint8_t loaded = 0;  // the wrapper and every entry it needs are there
  const EmoteEntries* entries = nullptr;
  void* device = nullptr;  // the middleware device
  LayerRecord* players[kEmotePlayerSlots] = {};
  float pending[kEmotePlayerSlots] = {};  // milliseconds still to feed
};
extern EmoteState gEmote;
extern EmoteLibrary gEmoteLibrary;
// Back to the start values; installs the bridge's hooks in the layers below.
void EmoteResetState();

void EmoteLoadLibrary();
void EmoteFreeLibrary();
int EmoteCreateDevice(void* gpu_device);
void EmoteResetView();
int EmoteLoadPlayer(LayerRecord* record, const uint8_t* data, size_t size);
void GpuReleasePlayer(LayerRecord* record);
void GpuReleasePlayers();
bool EmoteAnyAnimating();
void EmoteProgress(LayerRecord* record, float milliseconds);
void EmoteSetCoord(LayerRecord* record, float x, float y);
void EmoteSetScale(LayerRecord* record, float scale);
void EmoteSetRot(LayerRecord* record, float radians);
void EmoteDraw(LayerRecord* record);
// A player's whole frame on the GPU path: position, scale, rotation, view, the
// time not yet fed, then its drawing into the current render target.
void EmoteDrawPlayer(LayerRecord* record);
// Shift-JIS text to a new UTF-8 text (malloc'd; the caller frees it), or null.
char* EmoteToUtf8(const char* text, size_t length);
void EmoteCall245Name(LayerRecord* record, const char* text);
void EmoteCall247Name(LayerRecord* record, const char* text);
void EmoteCall214(LayerRecord* record, float value);
void EmoteCall216(LayerRecord* record, float value);
void EmoteCall218(LayerRecord* record, float value);
void EmoteCall235(LayerRecord* record, const float values[5]);
void EmoteCall236(LayerRecord* record);
void EmoteCall253(LayerRecord* record);
int CmdEmote(const CmdArgs& args);
void EmoteRegisterCommands();
