// System variables that read the engine's state: bounds, constants, time,
// timers, keys that follow injected input, cursors and texts.
#include <set>
#include <string>

#include "../window/window_fixture.h"
#include "common/chosen_values.h"
#include "script/script.h"
#include "script/system_vars.h"

namespace {

// Seeds v with -12345 so that a call which returns true without writing its output shows up as
// that number; a false return fails the test and names the id.
int64_t Value(uint32_t id, int64_t e = 0) {
  int64_t v = -12345;
  EXPECT_TRUE(SysVarEngineValue(id, e, &v)) << id;
  return v;
}

// Seeds the text with "stale" so that an output the call never writes is caught, in the same way
// Value catches one.
std::string Text(uint32_t id, int64_t e = 0) {
  std::string t = "stale";
  EXPECT_TRUE(SysVarEngineText(id, e, &t)) << id;
  return t;
}

// The offset of a key in the project's key table.
uint32_t TableOffset(int key) {
  // Linear search over the key table; a key that is not found records a failure and returns 0, the
  // slot whose code is 0.
  for (uint32_t i = 0; i < kSysVarKeyTableSize; ++i)
    if (kSysVarKeyCodes[i] == key) return i;
  ADD_FAILURE() << key;
  return 0;
}

// Opens windows 0 (800x600) and 1 (320x240), then activates window 0.
class SystemVarsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Open(0, 800, 600);
    Open(1, 320, 240);
    Send(0, kWmActivate, 1);
  }
  // Drains pending messages, then samples and polls input, so an injected event reaches the key
  // states that the ids read.
  void Frame() {
    Drain();
    InputSample();
    InputPoll();
  }
};

// Ids 108 and 49 read 555 and 999 at any element; an unknown id, or an element outside its range
// such as -1 or kKeyCount for 144, reads 0.
TEST_F(SystemVarsTest, ConstantsUnknownIdsAndIndexesOutsideReadZero) {
  struct Case {
    uint32_t id;
    int64_t e, value;
  } cases[] = {
      {108, 0, 555}, {108, 7, 555},       {49, 0, 999},      {49, -3, 999}, {0, 16, 0},  {0, -1, 0},
      {1, 5, 0},     {1, -1, 0},          {10, 0, 0},        {8, 0, 0},     {999, 0, 0}, {300, 0, 0},
      {144, -1, 0},  {144, kKeyCount, 0}, {276, 16 * 32, 0}, {547, -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.id, c.e), c.value) << c.id << "[" << c.e << "]";
  // Ids of the running task are not engine state.
  int64_t v;
  for (uint32_t id : {48u, 50u, 53u, 67u, 70u}) EXPECT_FALSE(SysVarEngineValue(id, 0, &v)) << id;
}

TEST_F(SystemVarsTest, DateTimeTimersAndEnvironment) {
  // Elements 8 to 15 read the start time with the day and the day of week swapped: stored as 5 and
  // 3, they read back as 3 and 5.
  gRun.start_time = {2001, 2, 5, 3, 4, 5, 6, 7};  // year, month, day of week, day, ...
  const int64_t start_fields[8] = {2001, 2, 3, 5, 4, 5, 6, 7};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(Value(0, 8 + e), start_fields[e]) << e;
  PlatLocalTime now = PlatGetLocalTime();
  EXPECT_EQ(Value(0, 0), now.year);
  EXPECT_GE(Value(0, 1), 1);
  EXPECT_LE(Value(0, 1), 12);

  // With the clock at 5000, timer k starts at 1000+1000k. Element 0 of id 1 is the clock, and
  // element e reads timer e-1: for example 5000-1000=4000, and the stopped timer 1700-1000=700.
  PlatClockSet(5000);
  for (int k = 0; k < 4; ++k) gPause.timers[k] = {static_cast<uint32_t>(1000 + 1000 * k), 1, 0};
  gPause.timers[2] = {1000, 0, 1700};  // stopped
  EXPECT_EQ(Value(1, 0), 5000);
  EXPECT_EQ(Value(1, 1), 4000);
  EXPECT_EQ(Value(1, 3), 700);
  EXPECT_EQ(Value(1, 4), 1000);
  EXPECT_EQ(Value(111), 4000);
  // An inactive pause of 600 ms is left out of the running timers only.
  VmPauseBegin();
  PlatClockAdvance(600);
  VmPauseEnd();
  PlatClockAdvance(50);
  // 5650 on the clock, less the 1000 start and the 600 ms pause, gives 4050; the stopped timer
  // still reads 700.
  EXPECT_EQ(Value(1, 1), 4050);
  EXPECT_EQ(Value(1, 3), 700);
  // 0x100-0xFFFFFF00 taken modulo 2^32 is 0x200; a stopped timer gives 600-100 and ignores the
  // current time.
  EXPECT_EQ(SysTimerElapsed(0xFFFFFF00u, 1, 0, 0x100), 0x200);  // across the clock's wrap
  EXPECT_EQ(SysTimerElapsed(100, 0, 600, 9999), 500);           // stopped

  EXPECT_EQ(Value(2), gCaps.os_version);
  EXPECT_EQ(Value(115), 1920);
  EXPECT_EQ(Value(116), 1080);
  int64_t total = Value(5), load = Value(6), available = Value(7);
  EXPECT_GT(total, 0);
  EXPECT_LE(available, total);
  EXPECT_GE(load, 0);
  EXPECT_LE(load, 100);
}

// Two frames after a press, the state reads 2; after the release it reads -1. Id 144 indexes by
// key code and ids 147, 281 and 415 by table offset, and offset 0 is any key.
TEST_F(SystemVarsTest, KeyStatesFollowInjectedInput) {
  const uint32_t a = TableOffset(0x41), left = TableOffset(1);
  PlatInjectInput({PlatInputEvent::kKey, 0, 0x41, true});
  Frame();
  Frame();
  EXPECT_EQ(Value(147 + a), 2);
  EXPECT_EQ(Value(144, 0x41), 2);
  EXPECT_EQ(Value(147), 2);  // any key
  EXPECT_EQ(Value(281 + a), 1);
  EXPECT_EQ(Value(415 + a), 0x41);
  PlatInjectInput({PlatInputEvent::kKey, 0, 0x41, false});
  PlatInputEvent click{PlatInputEvent::kButton, 0, 1, true};
  click.x = 10;
  click.y = 20;
  PlatInjectInput(click);
  Frame();
  EXPECT_EQ(Value(147 + a), -1);
  EXPECT_EQ(Value(147 + left), 1);
  EXPECT_EQ(Value(281 + left), 1);
  EXPECT_EQ(Value(146), 1);

  // Joystick 1's down direction and button 3 through the grouped forms.
  PlatSetHeadlessJoysticks(2);
  ASSERT_EQ(JoystickTable(), 1);
  gInput.switches.joysticks = 1;
  PlatSetHeadlessJoystick(1, true, 32767, 40000, 1u << 2);
  InputPoll();
  EXPECT_EQ(Value(277, 32), 1);
  EXPECT_LT(Value(276, 32), 0);  // up was never pressed: frames since release
  EXPECT_EQ(Value(280, 32 + 2), 1);
  EXPECT_EQ(Value(414, 32 + 2), 1);
  EXPECT_EQ(Value(547, 32 + 2), 384 + 36 + 4 + 2);
  EXPECT_EQ(Value(543, 32 * 15), 384 + 36 * 15);
}

TEST_F(SystemVarsTest, KeyTableIsTheAnyKeyMouseAndPolledKeys) {
  EXPECT_EQ(kSysVarKeyCodes[0], 0);
  for (int i = 0; i < kPolledKeyCount; ++i) EXPECT_EQ(kSysVarKeyCodes[7 + i], kPolledKeys[i]) << i;
  std::set<int> seen;
  for (int i = 0; i < kSysVarKeyTableSize; ++i) {
    EXPECT_LT(kSysVarKeyCodes[i], kKeyCount);
    EXPECT_TRUE(seen.insert(kSysVarKeyCodes[i]).second) << i;
  }
  // Each id group spans 128 offsets, so 147+128=275 and 281+128=409 are both slot 128, while
  // 415+127=542 is slot 127. Ids outside the groups give -1.
  EXPECT_EQ(SysVarKeyNumber(275, 0), kSysVarKeyCodes[128]);
  EXPECT_EQ(SysVarKeyNumber(409, 0), kSysVarKeyCodes[128]);
  EXPECT_EQ(SysVarKeyNumber(542, 0), kSysVarKeyCodes[127]);
  EXPECT_EQ(SysVarKeyNumber(145, 0), -1);
  EXPECT_EQ(SysVarKeyNumber(548, 0), -1);
}

// A motion of (123, 45) shows in ids 133/134 and 138/139; ids 135 and 140 follow window 1's stored
// cursor.
TEST_F(SystemVarsTest, CursorsOfEachWindow) {
  PlatInputEvent move{PlatInputEvent::kMotion, 0};
  move.x = 123;
  move.y = 45;
  PlatInjectInput(move);
  Frame();
  EXPECT_EQ(Value(133), 123);
  EXPECT_EQ(Value(134), 123);
  EXPECT_EQ(Value(138), 45);
  EXPECT_EQ(Value(139), 45);
  EXPECT_EQ(Value(135), gWinRecords.windows[1]->cursor_x);
  EXPECT_EQ(Value(140), gWinRecords.windows[1]->cursor_y);
  EXPECT_EQ(Value(137), 0);  // window 3 has no handle
}

// Id 12 reads command word e, empty from 8 up and below 0; id 127 gives the character of code 65,
// and empty for 0, 256 and -191.
TEST_F(SystemVarsTest, Texts) {
  gRun.command_word_count = 2;
  gRun.command_words[1] = "/x";
  gPaths.exe_dir = "c:\\game\\";
  struct Case {
    uint32_t id;
    int64_t e;
    std::string text;
  } cases[] = {
      {12, 1, "/x"}, {12, 8, ""},    {12, 9, ""},     {12, -1, ""},           {14, 0, ""}, {127, 65, "A"},
      {127, 0, ""},  {127, 256, ""}, {127, -191, ""}, {103, 0, "c:\\game\\"}, {10, 0, ""}, {999, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.id, c.e), c.text) << c.id << "[" << c.e << "]";
  EXPECT_EQ(Value(13), 2);
  std::string t;
  // These text ids belong to the running task, so the engine does not answer them.
  for (uint32_t id : {52u, 55u, 62u, 69u, 125u}) EXPECT_FALSE(SysVarEngineText(id, 0, &t)) << id;
}

}  // namespace
