// The notification-area icon: a StatusNotifierItem on the session bus where a
// desktop hosts one. Headless, the icon is a record that tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Shows or updates the icon: Shift-JIS tip, BGRA pixels rows top-down (null for
// the engine's own icon). False when no desktop host takes it.
bool PlatTrayShow(const std::string& tip, const uint8_t* pixels, int width, int height);
void PlatTrayRemove();
// Serves the bus (main loop); clicks become tray messages for window 0.
void PlatTrayPump();

struct PlatTrayState {
  bool shown = false;
  std::string tip;
  int width = 0, height = 0;  // 0 for the engine's own icon
  int updates = 0;
};
PlatTrayState PlatTrayGetState();
// Headless: whether a host takes the icon (tests; true at start).
void PlatTraySetHeadlessHost(bool present);
void PlatTrayReset();
