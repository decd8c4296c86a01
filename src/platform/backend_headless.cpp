// The headless back-end: no desktop and no sound device. Windows are their
// records, joysticks and the notification host are what a test sets, and the
// player's choices come from the answers a test queued.
#include <algorithm>
#include <atomic>

#include "platform/backend.h"
#include "platform/desktop_dialogs.h"
#include "platform/plat_window.h"
#include "platform/tray.h"

namespace {
// Test-set state of one headless joystick; the axis default 32767 matches what the SDL back-end
// reports for a missing axis.
struct FakeJoystick {
  bool readable = false;
  uint32_t x = 32767, y = 32767, buttons = 0;
};
// How many entries of gJoysticks count as attached; PlatSetHeadlessJoysticks keeps it within 0 to
// 16.
int gJoystickCount = 0;
FakeJoystick gJoysticks[16];
// Whether a notification host is present; ShowTrayIcon answers with it, true until a test clears
// it.
std::atomic<bool> gTrayHost{true};

bool NoDesktop() { return false; }

// Creates no window and leaves *made untouched, yet reports success, so the window exists only as
// its record.
bool RecordOnly(const PlatWindowParams&, SDL_Window**) { return true; }

int JoystickCount() { return gJoystickCount; }

// False for a joystick at or past the count or one a test marked unreadable, with the outputs left
// untouched.
bool JoystickRead(int index, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  const FakeJoystick& j = gJoysticks[index];
  if (index >= gJoystickCount || !j.readable) return false;
  *x = j.x;
  *y = j.y;
  *buttons = j.buttons;
  return true;
}

bool ShowTrayIcon(const std::string&, const uint8_t*, int, int) { return gTrayHost.load(); }

int NoPreview(uint64_t, const PreviewPicture&) { return -1; }

// 1 with the next queued answer in *chosen; 0 when that answer is a cancel or the queue is empty,
// since PlatTakeDialogAnswer gives nullopt for both.
int QueuedPick(const PlatPickRequest&, std::string* chosen) {
  auto a = PlatTakeDialogAnswer();
  if (!a) return 0;
  *chosen = *a;
  return 1;
}

int NoOpener(const std::string&) { return -1; }
}  // namespace

const PlatBackendTable kPlatHeadlessBackend = {
    .kind = PlatBackend::kHeadless,
    .desktop_up = NoDesktop,
    .make_window = RecordOnly,
    .joystick_count = JoystickCount,
    .joystick_read = JoystickRead,
    .show_tray_icon = ShowTrayIcon,
    .show_preview = NoPreview,
    .pick_path = QueuedPick,
    .open_document = NoOpener,
    .sound_output = PlatSoundOutput::kNull,
    .scripted_player = true,
};

// Counts are cut into 0 to 16, e.g. 20 gives 16 and -1 gives 0; each entry's readability is set
// separately.
void PlatSetHeadlessJoysticks(int count) { gJoystickCount = std::clamp(count, 0, 16); }

// Indexes outside 0 to 15 are ignored; an entry is read only while its index is below the count.
void PlatSetHeadlessJoystick(int index, bool readable, uint32_t x, uint32_t y, uint32_t buttons) {
  if (index < 0 || index >= 16) return;
  gJoysticks[index] = FakeJoystick{readable, x, y, buttons};
}

// Back to no joysticks, each entry unreadable and centred.
void PlatResetHeadlessJoysticks() {
  gJoystickCount = 0;
  for (FakeJoystick& j : gJoysticks) j = FakeJoystick{};
}

void PlatTraySetHeadlessHost(bool present) { gTrayHost = present; }
