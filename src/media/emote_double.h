// A stand-in animation middleware for tests and tvrun's --middleware-double:
// it hands out player handles, records every call it gets, counts each call
// made with a null or released handle as a fault, and draws each player as a
// flat colour into the current render target.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/emote.h"

struct EmoteDoubleState {
  std::vector<std::string> log;        // "ORDINAL arguments", one per call
  std::map<uintptr_t, float> players;  // live handles and the frames they were fed
  uintptr_t next_handle = 0x100;
  int faults = 0;  // calls with a null or released handle
  bool driver_present = true;
  bool device_fails = false;
  bool player_fails = false;
  int missing_entry = 0;      // an ordinal whose entry the wrapper lacks (0 none)
  float animate_frames = 30;  // a player animates until fed this many frames
  EmoteEntries table{};       // what the wrapper hands out
};
extern EmoteDoubleState gEmoteDouble;

// Installs the double as the middleware's library (its state back to the start).
void EmoteDoubleInstall();
// The calls logged since the last take.
std::vector<std::string> EmoteDoubleTakeLog();
