#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "common/chosen_values.h"
#include "core/object_tree.h"
#include "script/system_vars.h"
#include "test_support.h"
#include "window/menu.h"
#include "window/menu_popup.h"
#include "window_fixture.h"

namespace {

class InputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Open(0, 800, 600);
    Send(0, kWmActivate, 1);
  }
  // One pass of the main loop: messages, sampling, then the frame's poll.
  void Frame() {
    Drain();
    InputSample();
    InputPoll();
  }
  static void Key(int vk, bool down) { PlatInjectInput({PlatInputEvent::kKey, 0, vk, down}); }
  static void Button(int key, bool down, int x, int y, int window = 0) {
    PlatInputEvent e;
    e.kind = PlatInputEvent::kButton;
    e.window = window;
    e.key = key;
    e.down = down;
    e.x = x;
    e.y = y;
    PlatInjectInput(e);
  }
  static void Move(int x, int y) {
    PlatInputEvent e;
    e.kind = PlatInputEvent::kMotion;
    e.x = x;
    e.y = y;
    PlatInjectInput(e);
  }
};

TEST_F(InputTest, KeyHeldThreeFramesThenReleased) {
  Key(0x41, true);
  std::vector<int64_t> frames, any;
  for (int i = 0; i < 5; ++i) {
    if (i == 3) Key(0x41, false);
    Frame();
    frames.push_back(gInput.key_frames[0x41]);
    any.push_back(gInput.key_frames[0]);
  }
  EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 3, -1, -2}));
  EXPECT_EQ(any, frames);  // entry 0 is any keyboard key
  EXPECT_EQ(gInput.key_presses[0x41], 1);
  EXPECT_EQ(gInput.key_presses[0], 1);
  // A left or right key also holds the generic one.
  Key(0xA1, true);
  Frame();
  EXPECT_EQ(gInput.key_frames[0x10], 1);
  EXPECT_EQ(gInput.key_frames[0xA1], 1);
}

// A press and its release that both come between two frames are a press of
// one frame: counter 1, then -1, and the press count goes up by one. A key
// held with the system's repeat is not pressed again by each repeat.
TEST_F(InputTest, TapsBetweenTwoFramesAreOneFramePresses) {
  struct Case {
    const char* name;
    bool button;
    int key;                  // the button or key tapped
    std::vector<int> counts;  // the entries it is counted in
  };
  const Case cases[] = {
      {"left", true, 1, {1}},
      {"right", true, 2, {2}},
      {"middle", true, 4, {4}},
      {"back side", true, 5, {5}},
      {"forward side", true, 6, {6}},
      {"A", false, 0x41, {0x41, 0}},
      {"right shift", false, 0xA1, {0xA1, 0x10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame();
    std::vector<int64_t> before;
    for (int k : c.counts) before.push_back(gInput.key_presses[k]);
    for (int tap = 0; tap < 2; ++tap) {
      if (c.button) {
        Button(c.key, true, 100, 100);
        Button(c.key, false, 100, 100);
      } else {
        Key(c.key, true);
        Key(c.key, false);
      }
      Frame();
      for (int k : c.counts) EXPECT_EQ(gInput.key_frames[k], 1) << k;
      Frame();
      for (int k : c.counts) EXPECT_EQ(gInput.key_frames[k], -1) << k;
    }
    for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(gInput.key_presses[c.counts[i]], before[i] + 2);
  }
  // A repeat while the key is held, then its release, before one frame: held
  // until then, released at that frame.
  Key(0x42, true);
  Frame();
  Key(0x42, true);
  Key(0x42, false);
  Frame();
  EXPECT_EQ(gInput.key_frames[0x42], -1);
  EXPECT_EQ(gInput.key_presses[0x42], 1);
  // A tap while no engine window is active is not kept for later.
  Send(0, kWmActivate, 0);
  Key(0x43, true);
  Key(0x43, false);
  Frame();
  Send(0, kWmActivate, 1);
  Frame();
  EXPECT_EQ(gInput.key_presses[0x43], 0);
}

TEST_F(InputTest, NoActiveWindowReadsEveryKeyUp) {
  Key(0x20, true);
  Send(0, kWmActivate, 0);
  Frame();
  EXPECT_EQ(gInput.active_window, -1);
  EXPECT_LE(gInput.key_frames[0x20], 0);
  EXPECT_EQ(gInput.key_presses[0x20], 0);
  // A minimised window stops being the active one.
  Send(0, kWmActivate, 1);
  PlatWindowShow(gWinRecords.windows[0]->handle, kPlatMinimize);
  Frame();
  EXPECT_EQ(gWinRecords.windows[0]->active, 0);
}

TEST_F(InputTest, CursorInLogicalCoordinates) {
  // The picture is shown at twice its size, 100 x 50 pixels into the client area.
  gRender.display_width = 1600;
  gRender.display_height = 1200;
  gScreen.picture_offset_x = 100;
  gScreen.picture_offset_y = 50;
  struct Case {
    int x, y, lx, ly;
    uint8_t outside_client, outside_margin;
  };
  const Case cases[] = {
      {100, 50, 0, 0, 0, 0},  {1699, 1249, 799, 599, 0, 0}, {80, 60, -10, 5, 1, 0},
      {0, 0, -50, -25, 1, 0}, {1800, 700, 850, 325, 1, 1},  {100, 0, 0, -25, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    Move(k.x, k.y);
    Frame();
    const WindowContext& w0 = *gWinRecords.windows[0];
    EXPECT_EQ(w0.cursor_x, k.lx);
    EXPECT_EQ(w0.cursor_y, k.ly);
    EXPECT_EQ(w0.outside_client, k.outside_client);
    EXPECT_EQ(w0.outside_margin, k.outside_margin);
  }
  // Windows without a handle are outside.
  EXPECT_EQ(gWinRecords.windows[1]->outside_margin, 1);
}

TEST_F(InputTest, ClicksOutsideThePictureAndHeldButtons) {
  // A click outside the picture and its margin is ignored.
  Move(900, 300);
  Button(1, true, 900, 300);
  Frame();
  EXPECT_EQ(gInput.key_frames[1], -1);
  EXPECT_EQ(gInput.key_presses[1], 0);
  EXPECT_EQ(gWinRecords.events.mouse_button, 1u);  // the window event is still recorded
  Button(1, false, 900, 300);
  Frame();

  // Pressed inside and held while the cursor leaves: it stays down.
  Move(400, 300);
  Button(1, true, 400, 300);
  Frame();
  EXPECT_EQ(gInput.key_frames[1], 1);
  Move(900, 300);
  Frame();
  EXPECT_EQ(gInput.key_frames[1], 2);
  Button(1, false, 900, 300);
  Frame();
  EXPECT_EQ(gInput.key_frames[1], -1);
  EXPECT_EQ(gInput.key_presses[1], 1);
}

// A press that begins on a window's menu bar (here beside its titles) is the
// bar's for as long as it is held: however many frames pass, the scripts see
// the button neither pressed nor held. The next press elsewhere is theirs,
// also when it comes before the next frame; a press held before the bar's
// stays theirs.
TEST_F(InputTest, PressesOnAMenuBarAreTheBarsWhileHeld) {
  AppCreateObjectTrees();
  ObjectNode* bar = ObjCreateChild(gObjTrees.menu_root, "M0/bar", kObjGroup, 1);
  ASSERT_NE(bar, nullptr);
  ObjAttachMenuPayload(bar, "bar");
  ObjAttachMenuPayload(ObjCreateChild(gObjTrees.menu_root, "M0/bar/go", kObjLeaf, 1), "Go")->command_id = 5;
  Open(1, 320, 240);
  Send(0, kWmActivate, 1);
  ASSERT_EQ(MenuSetBarFromObject("M0/bar", 0), 0);
  ASSERT_EQ(MenuSetBarFromObject("M0/bar", 1), 0);
  struct Case {
    const char* name;
    int window, key;
  };
  const Case cases[] = {{"left, window 0", 0, 1},
                        {"right, window 0", 0, 2},
                        {"middle, window 0", 0, 4},
                        {"left, window 1", 1, 1},
                        {"right, window 1", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(1 - c.window, kWmActivate, 0);  // the pointer is in the active window
    Send(c.window, kWmActivate, 1);
    Frame();
    const int64_t presses = gInput.key_presses[c.key];
    gWinRecords.events.mouse_button = 0;
    Button(c.key, true, 300, 10, c.window);
    for (int i = 0; i < 4; ++i) {
      Frame();
      EXPECT_LE(gInput.key_frames[c.key], 0) << i;
    }
    Button(c.key, false, 300, 10, c.window);
    Frame();
    EXPECT_EQ(gInput.key_presses[c.key], presses);
    EXPECT_EQ(gWinRecords.events.mouse_button, 0u);
    // A quick click on the bar, then a press below it before the frame.
    Button(c.key, true, 300, 10, c.window);
    Button(c.key, false, 300, 10, c.window);
    Button(c.key, true, 300, 100, c.window);
    Frame();
    EXPECT_EQ(gInput.key_frames[c.key], 1);
    Frame();
    EXPECT_EQ(gInput.key_frames[c.key], 2);
    Button(c.key, false, 300, 100, c.window);
    Frame();
    EXPECT_EQ(gInput.key_presses[c.key], presses + 1);
  }
  // Held from below the bar, the left button stays the scripts' while the
  // right one is pressed on the bar.
  Send(1, kWmActivate, 0);
  Send(0, kWmActivate, 1);
  Button(1, true, 300, 100);
  Frame();
  Button(2, true, 300, 10);
  Frame();
  EXPECT_EQ(gInput.key_frames[1], 2);
  EXPECT_LE(gInput.key_frames[2], 0);
  Button(1, false, 300, 100);
  Button(2, false, 300, 10);
  Frame();
}

// A press that closes an open menu (here outside it) is the menu's, left or
// right: held on after the menu has gone, the scripts do not see it.
TEST_F(InputTest, APressThatClosesADrawnMenuIsTheMenus) {
  AppCreateObjectTrees();
  ObjectNode* pop = ObjCreateChild(gObjTrees.menu_root, "M0/pop", kObjGroup, 1);
  ASSERT_NE(pop, nullptr);
  ObjAttachMenuPayload(pop, "pop");
  ObjAttachMenuPayload(ObjCreateChild(gObjTrees.menu_root, "M0/pop/take", kObjLeaf, 1), "Take")->command_id = 3;
  ASSERT_EQ(MenuBuildPopupSet(1, pop), 0);
  int ox = 0, oy = 0;
  ASSERT_TRUE(PlatWindowGetClientRect(gWinRecords.windows[0]->handle, &ox, &oy, nullptr, nullptr));
  for (int key : {1, 2}) {
    SCOPED_TRACE(key);
    Frame();
    const int64_t presses = gInput.key_presses[key];
    Button(key, true, 600, 500);
    EXPECT_EQ(MenuPopupTrack(1, 1, ox + 5, oy + 5), 0u);  // drawn: the queue of headless popups is not asked
    for (int i = 0; i < 3; ++i) {
      Frame();
      EXPECT_LE(gInput.key_frames[key], 0) << i;
    }
    Button(key, false, 600, 500);
    Frame();
    EXPECT_EQ(gInput.key_presses[key], presses);
  }
}

TEST_F(InputTest, WheelAndMovementEntries) {
  Move(10, 10);
  PlatInputEvent wheel;
  wheel.kind = PlatInputEvent::kWheel;
  wheel.wheel = -1;
  wheel.x = wheel.y = 10;
  PlatInjectInput(wheel);
  Frame();
  EXPECT_EQ(gInput.key_frames[6], 1);
  EXPECT_EQ(gInput.key_frames[5], -1);
  EXPECT_EQ(gInput.key_frames[7], 1);
  Frame();
  EXPECT_EQ(gInput.key_frames[6], -1);
  EXPECT_EQ(gInput.key_frames[7], -1);
  EXPECT_EQ(gInput.mouse_moved, 0);
  EXPECT_EQ(gInput.wheel_delta, 0);
}

// Start-up lists no joystick: the first poll with joysticks switched on does,
// and reads them in the same frame.
TEST_F(InputTest, JoysticksListedByTheFirstPollThatReadsThem) {
  PlatSetHeadlessJoysticks(1);
  PlatSetHeadlessJoystick(0, true, 32767, 40000, 1u);
  Frame();
  EXPECT_FALSE(gInputDevices.joysticks.listed);  // switched off: not looked at
  EXPECT_EQ(gInput.key_down[384 + 1], 0);
  gInput.switches.joysticks = 1;
  Frame();
  EXPECT_TRUE(gInputDevices.joysticks.listed);
  EXPECT_EQ(gInput.switches.joystick_present, 1);
  EXPECT_EQ(gInput.key_down[384 + 1], 128);  // down
  EXPECT_EQ(gInput.key_down[384 + 4], 128);  // button 1
  // Listed once: a device that comes later is not counted.
  PlatSetHeadlessJoysticks(2);
  PlatSetHeadlessJoystick(1, true, 32767, 40000, 1u);
  Frame();
  EXPECT_EQ(gInputDevices.joysticks.count, 1);
  EXPECT_EQ(gInput.key_down[384 + 36 + 1], 0);
}

TEST_F(InputTest, JoystickAxesAndButtons) {
  EXPECT_EQ(PlatJoystickAxis(-1), 32766u);
  EXPECT_EQ(PlatJoystickAxis(0), 32767u);
  EXPECT_EQ(PlatJoystickAxis(1), 32768u);
  EXPECT_EQ(PlatJoystickAxis(-32768), 0u);
  EXPECT_EQ(PlatJoystickAxis(32767), 65534u);

  PlatSetHeadlessJoysticks(2);
  ASSERT_EQ(JoystickTable(), 1);
  gInput.switches.joysticks = 1;
  struct Case {
    uint32_t axis;
    uint8_t low, high;  // up/left, down/right
  };
  const Case cases[] = {{32766, 128, 0}, {32767, 0, 0}, {32768, 0, 128}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.axis);
    PlatSetHeadlessJoystick(0, true, k.axis, k.axis, 0x80000001u);
    InputPoll();
    EXPECT_EQ(gInput.key_down[384 + 0], k.low);
    EXPECT_EQ(gInput.key_down[384 + 1], k.high);
    EXPECT_EQ(gInput.key_down[384 + 2], k.low);
    EXPECT_EQ(gInput.key_down[384 + 3], k.high);
    EXPECT_EQ(gInput.key_down[384 + 4], 128);   // button 1
    EXPECT_EQ(gInput.key_down[384 + 35], 128);  // button 32
    EXPECT_EQ(gInput.key_down[384 + 5], 0);
  }
  // A joystick that was never read rests instead of reading up and left.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(gInput.key_down[384 + 36 + n], 0);
  EXPECT_EQ(gInput.key_presses[384 + 4], 1);
}

TEST_F(InputTest, EveryPolledKeyHasAnSdlKey) {
  std::set<int> reached;
  for (int sc = 0; sc < 512; ++sc) reached.insert(PlatVkFromScancode(sc));
  for (uint8_t vk : kPolledKeys) {
    // The generic shift, control and alt keys follow their left and right keys.
    if (vk == 0x10 || vk == 0x11 || vk == 0x12) continue;
    EXPECT_TRUE(reached.count(vk)) << std::hex << int(vk);
  }
  EXPECT_EQ(PlatVkFromScancode(4), 0x41);    // A
  EXPECT_EQ(PlatVkFromScancode(39), 0x30);   // 0
  EXPECT_EQ(PlatVkFromScancode(40), 0x0D);   // Return
  EXPECT_EQ(PlatVkFromScancode(58), 0x70);   // F1
  EXPECT_EQ(PlatVkFromScancode(115), 0x87);  // F24
  EXPECT_EQ(PlatVkFromScancode(135), 0xE2);  // the Japanese backslash key
  EXPECT_EQ(PlatVkFromScancode(137), 0xDC);  // yen
  EXPECT_EQ(PlatVkFromScancode(0), 0);
}

// One key of the authors' key table in docs/system-variables.md: its name as
// the table writes it, its number and the ids of its frame counter and press count.
struct DocKey {
  std::string name;
  long number, frames_id, presses_id;
};

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// "0x41..0x5A" -> the numbers of the span; "7" -> one.
std::vector<long> NumberSpan(const std::string& cell) {
  const size_t dots = cell.find("..");
  const long first = std::strtol(cell.substr(0, dots).c_str(), nullptr, 0);
  const long last = dots == std::string::npos ? first : std::strtol(cell.substr(dots + 2).c_str(), nullptr, 0);
  std::vector<long> out;
  for (long n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// The key's own name: a name in backticks is what they hold, and words in
// brackets after the name only explain it. "A..Z", "F1..F12" and "Keypad
// 0..Keypad 9" stand for one name per key.
std::vector<std::string> NameSpan(std::string cell, size_t count) {
  if (cell.rfind("`` ", 0) == 0) cell = cell.substr(3, cell.find(" ``", 3) - 3);
  else if (cell.rfind('`', 0) == 0) cell = cell.substr(1, cell.find('`', 1) - 1);
  else cell = cell.substr(0, cell.find(" ("));
  const size_t dots = cell.find("..");
  if (dots == std::string::npos || count == 1) return {cell};
  const std::string a = cell.substr(0, dots), b = cell.substr(dots + 2);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  while (common > 0 && std::isdigit(static_cast<unsigned char>(a[common - 1]))) --common;
  const std::string prefix = a.substr(0, common), from = a.substr(common);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i)
    out.push_back(prefix + (std::isdigit(static_cast<unsigned char>(from[0])) ? std::to_string(std::stol(from) + i)
                                                                              : std::string(1, char(from[0] + i))));
  return out;
}

std::vector<DocKey> DocKeyTable() {
  std::istringstream doc(ReadFile(std::string(TV_SOURCE_DIR) + "/docs/system-variables.md"));
  std::vector<DocKey> keys;
  bool in_table = false;
  for (std::string line; std::getline(doc, line);) {
    if (line == "| key | number | frame counter | press count |") {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    if (line.rfind('|', 0) != 0) break;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
    EXPECT_EQ(cells.size(), 4u) << line;
    if (cells.size() != 4) continue;
    const std::vector<long> numbers = NumberSpan(cells[1]), frames = NumberSpan(cells[2]),
                            presses = NumberSpan(cells[3]);
    const std::vector<std::string> names = NameSpan(cells[0], numbers.size());
    EXPECT_TRUE(frames.size() == numbers.size() && presses.size() == numbers.size()) << line;
    for (size_t i = 0; i < numbers.size() && i < frames.size() && i < presses.size(); ++i)
      keys.push_back({names.size() == 1 ? names[0] : names[i], numbers[i], frames[i], presses[i]});
  }
  return keys;
}

// The SDL key that a name of the table stands for, found by SDL's own key
// names (case and spaces aside); SDL_SCANCODE_UNKNOWN for names it lacks.
SDL_Scancode ScancodeNamed(const std::string& name) {
  auto plain = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // The table's words where SDL names the key otherwise.
  static const std::map<std::string, SDL_Scancode> kOwnWords = {{"enter", SDL_SCANCODE_RETURN},
                                                                {"thekeyleftofz", SDL_SCANCODE_NONUSBACKSLASH}};
  const std::string wanted = plain(name);
  if (auto it = kOwnWords.find(wanted); it != kOwnWords.end()) return it->second;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    if (plain(SDL_GetScancodeName(static_cast<SDL_Scancode>(sc))) == wanted) return static_cast<SDL_Scancode>(sc);
  return SDL_SCANCODE_UNKNOWN;
}

// The key table authors read holds every key of the engine's table once, each
// named key is the one the keyboard map gives that number, each id reads that
// key, and a press reads 1 then -1 through the ids the table gives.
TEST_F(InputTest, TheAuthorsKeyTableIsTheEngines) {
  const std::vector<DocKey> keys = DocKeyTable();
  std::multiset<long> listed;
  for (const DocKey& k : keys) listed.insert(k.number);
  std::multiset<long> engine(kSysVarKeyCodes, kSysVarKeyCodes + kSysVarKeyTableSize);
  EXPECT_EQ(listed, engine);
  for (const DocKey& k : keys) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(SysVarKeyNumber(static_cast<uint32_t>(k.frames_id), 0), k.number);
    EXPECT_EQ(SysVarKeyFamily(static_cast<uint32_t>(k.frames_id)), 0);
    EXPECT_EQ(SysVarKeyNumber(static_cast<uint32_t>(k.presses_id), 0), k.number);
    EXPECT_EQ(SysVarKeyFamily(static_cast<uint32_t>(k.presses_id)), 1);
    const bool generic = k.number >= 0x10 && k.number <= 0x12;
    const bool keyboard = k.number >= 8 && k.number < 256;
    if (keyboard && !generic) {
      const SDL_Scancode sc = ScancodeNamed(k.name);
      ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << "no SDL key of that name";
      EXPECT_EQ(PlatVkFromScancode(sc), k.number);
    }
    // Shift, Ctrl and Alt are pressed on their left side; the mouse buttons over the picture.
    const bool button = k.number == 1 || k.number == 2 || k.number == 4;
    if (!keyboard && !button) continue;
    const int pressed = generic ? static_cast<int>(0xA0 + 2 * (k.number - 0x10)) : static_cast<int>(k.number);
    int64_t before = 0, value = 0;
    ASSERT_TRUE(SysVarEngineValue(static_cast<uint32_t>(k.presses_id), 0, &before));
    button ? Button(pressed, true, 10, 10) : Key(pressed, true);
    Frame();
    ASSERT_TRUE(SysVarEngineValue(static_cast<uint32_t>(k.frames_id), 0, &value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(SysVarEngineValue(static_cast<uint32_t>(k.presses_id), 0, &value));
    EXPECT_EQ(value, before + 1);
    button ? Button(pressed, false, 10, 10) : Key(pressed, false);
    Frame();
    ASSERT_TRUE(SysVarEngineValue(static_cast<uint32_t>(k.frames_id), 0, &value));
    EXPECT_EQ(value, -1);
  }
}

TEST_F(InputTest, CursorHidesAfterTheDelayAndMovementShowsIt) {
  Move(10, 10);
  PlatClockSet(1000);
  gFrameClock.current_time = 1000;
  Frame();  // arms the hide
  gFrameClock.current_time = 3500;
  Frame();
  EXPECT_TRUE(PlatCursorShown());
  gFrameClock.current_time = 3501;
  Frame();
  EXPECT_FALSE(PlatCursorShown());
  EXPECT_EQ(gInput.cursor.shown, 0);
  Move(20, 20);
  Frame();
  EXPECT_TRUE(PlatCursorShown());
  EXPECT_EQ(gWinRecords.windows[0]->hide_armed, 0);  // showing disarms; the next frame arms again
  Frame();
  EXPECT_EQ(gWinRecords.windows[0]->hide_armed, 1);
}

TEST_F(InputTest, DragRequestMovesTheWindowByItsCaption) {
  gInputDevices.drag.request = 1;
  gInputDevices.drag.position = 0x00050006;
  InputPoll();
  EXPECT_EQ(gInputDevices.drag.request, 0);
  Drain();
  EXPECT_EQ(State(0).drag_count, 1);
}

}  // namespace
