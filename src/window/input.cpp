// Input sampling and key states: every key, button, the wheel, mouse movement
// and the joysticks run one four-state machine per frame.
#include "window/input.h"

#include <algorithm>
#include <cstring>

#include "core/frame_clock.h"
#include "window/screen_mode.h"
#include "window/window.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"

KeyStateHandler gKeyHandlers[4] = {};
InputDevices gInputDevices;

// The keyboard keys polled each frame, in this order.
const uint8_t kPolledKeys[kPolledKeyCount] = {
    0x08, 0x09, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x41, 0x42, 0x43,
    0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A,
    0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,
    0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x90, 0x91, 0xA0, 0xA1, 0xA2,
    0xA3, 0xA4, 0xA5, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xE2,
};

// ---- The four-state machine ----------------------------------------------------------------
void InputKeyUpTick(int key) { --gInput.key_frames[key]; }

void InputKeyPress(int key) {
  gInput.key_frames[key] = 1;
  gInput.key_state[key] = 2;
  ++gInput.key_presses[key];
}

void InputKeyRelease(int key) {
  gInput.key_frames[key] = -1;
  gInput.key_state[key] = 0;
}

void InputKeyHoldTick(int key) { ++gInput.key_frames[key]; }

void InputInitKeyHandlers() {
  gKeyHandlers[0] = InputKeyUpTick;
  gKeyHandlers[1] = InputKeyPress;
  gKeyHandlers[2] = InputKeyRelease;
  gKeyHandlers[3] = InputKeyHoldTick;
}

void InputRunKey(int key) {
  KeyStateHandler h = gKeyHandlers[(gInput.key_state[key] + (gInput.key_down[key] >> 7)) & 3];
  if (h) h(key);
}

// ---- Sampling (main thread) ------------------------------------------------------------------
void InputSample() {
  int active = -1;
  for (int i = 0; i < kWindowCount; ++i) {
    if (gWinRecords.windows[i] && gWinRecords.windows[i]->active) {
      active = i;
      break;
    }
  }
  gInput.active_window = active;
  if (active < 0) {
    std::memset(gInput.key_down, 0, sizeof gInput.key_down);
    std::memset(gInput.pressed_since_sample, 0, sizeof gInput.pressed_since_sample);
    PlatClearKeyboardState();
    return;
  }
  PlatGetKeyboardState(gInput.key_down);
  // A button whose press a menu took reads up until it is released.
  for (int k : {1, 2, 4}) {
    const uint8_t bit = static_cast<uint8_t>(1u << k);
    if (!(gInputDevices.menu_buttons & bit)) continue;
    if (gInput.key_down[k] & 0x80) gInput.key_down[k] = 0;
    else gInputDevices.menu_buttons = static_cast<uint8_t>(gInputDevices.menu_buttons & ~bit);
  }
  // The state is the keys' state now: a press and its release that both came
  // since the last sample would leave no trace in it (a touchpad's tap, a
  // quick key). What the window procedure saw go down reads down this once.
  for (int k = 0; k < 256; ++k) gInput.key_down[k] |= gInput.pressed_since_sample[k];
  std::memset(gInput.pressed_since_sample, 0, sizeof gInput.pressed_since_sample);

  int gx = 0, gy = 0;
  PlatGetCursorPos(&gx, &gy);
  for (int i = 0; i < kWindowCount; ++i) {
    WindowContext* c = gWinRecords.windows[i];
    if (!c) continue;
    int ox = 0, oy = 0;
    if (c->handle < 0 || !PlatWindowGetClientRect(c->handle, &ox, &oy, nullptr, nullptr)) {
      c->cursor_x = c->cursor_y = 0;
      c->outside_client = c->outside_margin = 1;
      continue;
    }
    int64_t x = gx - ox, y = gy - oy;
    int64_t mx = 0, my = 0;
    if (i == 0) {
      gInput.main_window_cursor_y = static_cast<int32_t>(y);
      // The picture starts at the display offset and is shown at the display
      // size; the band around it is the margin, in logical units too.
      ScreenWindowToLogical(x, y, &x, &y);
      ScreenWindowToLogical(0, 0, &mx, &my);
      mx = -mx;
      my = -my;
    }
    c->cursor_x = static_cast<int32_t>(x);
    c->cursor_y = static_cast<int32_t>(y);
    const bool inside = x >= 0 && x < c->client_width && y >= 0 && y < c->client_height;
    const bool inside_margin = x >= -mx && x < c->client_width + mx && y >= -my && y < c->client_height + my;
    c->outside_client = inside ? 0 : 1;
    c->outside_margin = (inside || inside_margin) ? 0 : 1;
  }
}

void InputNotePress(int key) {
  if (key > 0 && key < 256) gInput.pressed_since_sample[key] = 128;
}

void InputPressTakenByMenu(int key, bool taken) {
  if (key != 1 && key != 2 && key != 4) return;
  const uint8_t bit = static_cast<uint8_t>(1u << key);
  gInputDevices.menu_buttons =
      static_cast<uint8_t>(taken ? gInputDevices.menu_buttons | bit : gInputDevices.menu_buttons & ~bit);
}

// ---- Polling (in the frame) ----------------------------------------------------------------------
void InputApplyCursorRequest() {
  if (gInput.cursor.request == 1) PlatShowCursor(true);
  if (gInput.cursor.request == 2) PlatShowCursor(false);
  gInput.cursor.request = 0;
}

void InputPollJoysticks() {
  if (!gInputDevices.joysticks.listed) JoystickTable();
  if (!gInput.switches.joystick_present) return;
  std::memset(gInputDevices.joysticks.read, 0, sizeof gInputDevices.joysticks.read);
  const int count = std::min(gInputDevices.joysticks.count, 16);
  for (int j = 0; j < count; ++j) {
    uint32_t x, y, b;
    if (PlatJoystickRead(j, &x, &y, &b)) {
      gInputDevices.joysticks.records[j] = JoystickRecord{x, y, b};
      gInputDevices.joysticks.read[j] = 1;
    }
  }
  for (int j = 0; j < count; ++j) {
    const JoystickRecord& r = gInputDevices.joysticks.records[j];
    const int base = kJoystickKeyBase + kJoystickKeys * j;
    gInput.key_down[base + 0] = r.y < 32767 ? 128 : 0;
    gInput.key_down[base + 1] = r.y >= 32768 ? 128 : 0;
    gInput.key_down[base + 2] = r.x < 32767 ? 128 : 0;
    gInput.key_down[base + 3] = r.x >= 32768 ? 128 : 0;
    for (int i = 0; i < 32; ++i) gInput.key_down[base + 4 + i] = (r.buttons & (1u << i)) ? 128 : 0;
    for (int k = 0; k < kJoystickKeys; ++k) InputRunKey(base + k);
  }
}

int JoystickTable() {
  gInputDevices.joysticks = JoystickState{};
  gInputDevices.joysticks.listed = true;
  gInputDevices.joysticks.count = std::min(PlatJoystickCount(), 16);
  // Until a joystick is read it rests: a record of zeros would read as up and left.
  for (JoystickRecord& r : gInputDevices.joysticks.records) r = JoystickRecord{32767, 32767, 0};
  gInput.switches.joystick_present = gInputDevices.joysticks.count > 0 ? 1 : 0;
  return gInput.switches.joystick_present;
}

void InputPoll() {
  // The sample this poll reads belongs to the main thread (keyboard state and
  // cursor), and it reads the window sizes and the picture's fit that the
  // frame writes. Frames on their own thread therefore have it taken here, by
  // the main thread while this one waits, so that the two never run at once
  // and a mode or size change never falls in the middle of a sample.
  if (!PlatOnMainThread()) PlatRunOnMain(InputSample);
  if (gInput.switches.mouse) {
    WindowContext* c = gInput.active_window >= 0 && gInput.active_window < kWindowCount
                           ? gWinRecords.windows[gInput.active_window]
                           : nullptr;
    if (c) {
      if (c->outside_margin) {
        // Outside the picture only what was already held stays down.
        for (int k : {1, 2, 4, 5, 6, 7})
          if (gInput.key_frames[k] <= 0) gInput.key_down[k] = 0;
      } else {
        if (gInput.wheel_delta > 0) gInput.key_down[5] = 128;
        if (gInput.wheel_delta < 0) gInput.key_down[6] = 128;
        gInput.key_down[7] = gInput.mouse_moved;
      }
    }
    for (int k = 1; k <= 7; ++k) InputRunKey(k);
  }
  gInput.mouse_moved = 0;
  gInput.wheel_delta = 0;

  if (gInput.switches.keyboard) {
    uint8_t any = 0;
    for (uint8_t k : kPolledKeys) {
      any |= gInput.key_down[k] & 0x80;
      InputRunKey(k);
    }
    gInput.key_down[0] = any;
    InputRunKey(0);
  }

  if (gInput.switches.joysticks) InputPollJoysticks();

  if (WindowContext* w0 = gWinRecords.windows[0]) {
    if (gInput.cursor.auto_hide && !w0->hide_armed) {
      w0->hide_armed = 1;
      w0->hide_time = PlatTimeMs();
    }
    if (w0->hide_armed && w0->hide_time + gInput.cursor.delay < gFrameClock.current_time && gInput.cursor.shown) {
      gInput.cursor.request = 2;
      gInput.cursor.shown = 0;
    }
    if (gInput.cursor.auto_hide) {
      const bool moved = gInput.key_frames[7] > 0 && w0->options[0];
      const bool button =
          (gInput.key_frames[1] > 0 || gInput.key_frames[2] > 0 || gInput.key_frames[4] > 0) && w0->options[1];
      const bool wheel = (gInput.key_frames[5] > 0 || gInput.key_frames[6] > 0) && w0->options[2];
      if (w0->outside_margin || gFrameState.menu_strip_shown || moved || button || wheel) InputRequestCursorShow();
    }
  }
  InputApplyCursorRequest();

  for (WindowContext* c : gWinRecords.windows)
    if (c && c->handle >= 0 && PlatWindowIsMinimized(c->handle)) c->active = 0;

  VmPauseOnInactive();

  if (gInputDevices.drag.request) {
    PlatPost(gInputDevices.drag.request - 1, kWmNcLButtonDown, kHtCaption, gInputDevices.drag.position);
    gInputDevices.drag.request = 0;
  }
}

void InputResetState() {
  InputStateReset();
  gInputDevices = InputDevices{};
}

void InputForgetLayer(ObjectNode* node, LayerRecord* record) {
  WindowDrag& d = gInputDevices.drag;
  if (node && d.hit_node == node) d.hit_node = nullptr;
  if (record && d.hit_layer == record) d.hit_layer = nullptr;
}
