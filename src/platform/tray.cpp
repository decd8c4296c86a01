#include "platform/tray.h"

#include <mutex>

#include "platform/platform.h"

namespace {
std::mutex gTrayLock;
PlatTrayState gTray;
bool gHeadlessHost = true;
}  // namespace

bool PlatTrayShow(const std::string& tip, const uint8_t* pixels, int width, int height) {
  (void)pixels;
  std::lock_guard<std::mutex> lock(gTrayLock);
  if (PlatIsHeadless() ? !gHeadlessHost : true) return false;
  gTray.shown = true;
  gTray.tip = tip;
  gTray.width = pixels ? width : 0;
  gTray.height = pixels ? height : 0;
  ++gTray.updates;
  return true;
}

void PlatTrayRemove() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  gTray.shown = false;
}

void PlatTrayPump() {}

PlatTrayState PlatTrayGetState() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  return gTray;
}

void PlatTraySetHeadlessHost(bool present) {
  std::lock_guard<std::mutex> lock(gTrayLock);
  gHeadlessHost = present;
}

void PlatTrayReset() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  gTray = PlatTrayState{};
  gHeadlessHost = true;
}
