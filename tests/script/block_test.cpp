// IF blocks, LOOP blocks, waits, halt and the input flags, as compiled games.
#include <string>

#include "common/error_codes.h"
#include "window/input.h"
#include "game_run.h"
#include "script/flow.h"

namespace {

// Appending the newline makes the match end where the printed line ends, so "var X = 1" does not
// also match "var X = 10".
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

// "loop 0" never runs its body and "loop -1" runs until a break. In the nested case, "break
// levels=2" leaves both loops when TWO_LEVELS reaches 4, so the outer loop's +100 never runs.
TEST(BlockGame, LoopCountsBreakAndContinue) {
  std::string out = RunGame(R"(
global int THREE
global int ZERO
global int ENDLESS
global int TWO_LEVELS
global int ODD
global int DEPTHS = 7
label SYSTEM_START
loop 3
  let THREE += 1
end
loop 0
  let ZERO += 1
end
loop -1
  let ENDLESS += 1
  if ENDLESS == 5
    break
  end
end
loop 3
  loop
    let TWO_LEVELS += 1
    if TWO_LEVELS == 4
      break levels=2
    end
  end
  let TWO_LEVELS += 100
end
loop 4
  let ODD += 1
  if ODD % 2 == 0
    continue
  end
  let ODD += 10
end
taskquery result=DEPTHS loopdepth=1
let DEPTHS *= 10
taskquery result=DEPTHS ifdepth=1
halt
)",
                            5, {"THREE", "ZERO", "ENDLESS", "TWO_LEVELS", "ODD", "DEPTHS"});
  // A single search for "error" anywhere in the output checks that no report came from any of the
  // statements.
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "var THREE = 3")) << out;
  EXPECT_TRUE(Has(out, "var ZERO = 0")) << out;
  EXPECT_TRUE(Has(out, "var ENDLESS = 5")) << out;
  EXPECT_TRUE(Has(out, "var TWO_LEVELS = 4")) << out;
  EXPECT_TRUE(Has(out, "var ODD = 24")) << out;  // 1+10, 12, 13+10, 24
  // Both queries run with no block open, so each writes 0 over the 7, and 0 * 10 is still 0.
  EXPECT_TRUE(Has(out, "var DEPTHS = 0")) << out;
  // The game needs only the first of the five frames it is given, and its halt quits.
  EXPECT_TRUE(Has(out, "frames 1")) << out;
  EXPECT_TRUE(Has(out, "quit yes")) << out;
}

// The IF chain takes one branch per pass of the loop. "ifleave levels=2" leaves both ifs, skipping
// 99 and 98, so LEAVE is 1 + 10. "levels=0" is not refused here, and the statement after it still
// runs. "ifrepeat" re-enters the if until REPEAT reaches 3.
TEST(BlockGame, IfBranchesLeaveAndRepeat) {
  std::string out = RunGame(R"(
global int NO_BRANCH
global int CHAIN[4]
global int N
global int LEAVE
global int ZERO_LEAVE
global int REPEAT
global int DEPTHS = 7
label SYSTEM_START
if 0
  let NO_BRANCH = 1
end
let NO_BRANCH += 10
loop 4
  if N == 0
    let CHAIN[N] = 10
  elseif N == 1
    let CHAIN[N] = 11
  elseif N == 2
    let CHAIN[N] = 12
  else
    let CHAIN[N] = 13
  end
  let N += 1
end
if 1
  if 1
    let LEAVE = 1
    ifleave levels=2
    let LEAVE = 99
  end
  let LEAVE = 98
end
let LEAVE += 10
if 1
  ifleave levels=0
  let ZERO_LEAVE = 1
end
if REPEAT < 3
  let REPEAT += 1
  ifrepeat
end
taskquery result=DEPTHS loopdepth=1
let DEPTHS *= 10
taskquery result=DEPTHS ifdepth=1
halt
)",
                            5, {"NO_BRANCH", "CHAIN", "LEAVE", "ZERO_LEAVE", "REPEAT", "DEPTHS"});
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "var NO_BRANCH = 10")) << out;
  EXPECT_TRUE(Has(out, "var CHAIN = 10, 11, 12, 13")) << out;
  EXPECT_TRUE(Has(out, "var LEAVE = 11")) << out;
  EXPECT_TRUE(Has(out, "var ZERO_LEAVE = 1")) << out;
  EXPECT_TRUE(Has(out, "var REPEAT = 3")) << out;
  EXPECT_TRUE(Has(out, "var DEPTHS = 0")) << out;
}

// depth nested blocks of one kind around "let X = 1".
std::string Nested(const std::string& open, int depth) {
  std::string s = "global int X\nlabel SYSTEM_START\n";
  // Each opening line gets a matching "end" below, so every block closes.
  for (int i = 0; i < depth; ++i) s += open + "\n";
  s += "let X = 1\n";
  for (int i = 0; i < depth; ++i) s += "end\n";
  return s + "halt\n";
}

// Depth 63 is accepted for both if and loop. Depth 64 gives error 101600 with stop=1 and ends the
// game, so "let X = 1" never runs and X stays 0.
TEST(BlockGame, SixtyFourthNestedBlockIsRefused) {
  for (const char* open : {"if 1", "loop 1"}) {
    SCOPED_TRACE(open);
    std::string ok = RunGame(Nested(open, 63), 2, {"X"});
    EXPECT_EQ(ok.find("error"), std::string::npos) << ok;
    EXPECT_TRUE(Has(ok, "var X = 1")) << ok;
    std::string refused = RunGame(Nested(open, 64), 2, {"X"});
    EXPECT_NE(refused.find("error 101600 stop=1"), std::string::npos) << refused;
    EXPECT_TRUE(Has(refused, "var X = 0")) << refused;
    EXPECT_TRUE(Has(refused, "quit yes")) << refused;
  }
}

TEST(BlockGame, LevelsBeyondTheOpenBlocksAreRefused) {
  // Each case asks for more levels than are open: three from two loops, two from one loop, two
  // from one if, and three from two ifs.
  const char* kCases[] = {
      "loop 2\nloop 2\nbreak levels=3\nend\nend\n",
      "loop 2\ncontinue levels=2\nend\n",
      "if 1\nifleave levels=2\nend\n",
      "if 1\nif 1\nifrepeat levels=3\nend\nend\n",
  };
  for (const char* body : kCases) {
    SCOPED_TRACE(body);
    std::string out = RunGame(std::string("global int X\nlabel SYSTEM_START\n") + body + "let X = 1\nhalt\n", 2, {"X"});
    EXPECT_NE(out.find("error 101300 stop=1"), std::string::npos) << out;
    EXPECT_TRUE(Has(out, "var X = 0")) << out;
  }
}

// After the refused 64th if, the depth stays at 63. Slot 62 holds the position 62, and slot 63 is
// left all zero.
TEST_F(GameRun, RefusedNestingWritesNoFrame) {
  Start({{"main.tvs", Nested("if 1", 64)}});
  Frames(1);
  ASSERT_EQ(reports, std::vector<uint32_t>{kErrNestTooDeep});
  const TaskRecord* t = Task("SYSTEM");
  EXPECT_EQ(t->if_depth, 63);
  EXPECT_EQ(t->if_frames[62].if_position, 62u);
  EXPECT_EQ(t->if_frames[63].if_position, 0u);
  EXPECT_EQ(t->if_frames[63].end_target, 0u);
}

TEST_F(GameRun, WaitsByFramesAndMilliseconds) {
  Start({{"main.tvs", R"(
global int A
label SYSTEM_START
let A = 1
wait frames=0 ms=0
let A = 2
wait frames=2
let A = 3
wait ms=100
let A = 4
halt
)"}});
  // The first frame sets A to 1, passes the zero wait, sets A to 2 and stops at "wait frames=2".
  Frames(1);
  EXPECT_EQ(Int("A"), 2);  // the empty wait went straight on
  Frames(1);
  EXPECT_EQ(Int("A"), 2);
  Frames(1);
  EXPECT_EQ(Int("A"), 3);  // two passes later
  // Each frame counts as 16 ms, so after six frames 96 ms is still short of 100, and the seventh
  // frame's 112 ms passes it.
  Frames(6);               // 96 ms
  EXPECT_EQ(Int("A"), 3);
  Frames(1);  // 112 ms
  EXPECT_EQ(Int("A"), 4);
  EXPECT_TRUE(reports.empty());
}

TEST_F(GameRun, HaltAsksForARestartByItsMode) {
  struct Case {
    const char* halt;
    uint8_t restart;
  };
  // Any nonzero mode, the negative one included, asks for a restart (1). No mode, or mode 0, asks
  // for none.
  for (const Case& c : {Case{"halt", 0}, Case{"halt mode=0", 0}, Case{"halt mode=1", 1}, Case{"halt mode=-3", 1}}) {
    SCOPED_TRACE(c.halt);
    // A fresh fixture for each case clears the quit flag and the restart request that the previous
    // case left.
    TearDown();
    SetUp();
    Start({{"main.tvs", std::string("global int A\nlabel SYSTEM_START\n") + c.halt + "\nlet A = 1\n"}});
    Frames(2);
    EXPECT_TRUE(gRun.quit_flag);
    EXPECT_EQ(gRun.restart_request, c.restart);
    EXPECT_EQ(Int("A"), 0);  // the turn ended with the halt
  }
}

TEST_F(GameRun, InputFlagsSetTheSwitchesAndTheCursor) {
  Start({{"main.tvs", R"(
label SYSTEM_START
inputflags keys=0 joystick=1 cursor=0
wait frames=1
inputflags cursor=1
wait frames=1
)"}});
  gInput.switches.mouse = 1;
  gInput.switches.keyboard = 1;
  gInput.switches.joysticks = 0;
  gInput.cursor.shown = 1;
  gInput.cursor.request = 0;
  Frames(1);
  // "keys=0" has turned off both the mouse and the keyboard switch. "cursor=0" hides the cursor
  // and asks for it to be hidden (request 2).
  EXPECT_EQ(gInput.switches.mouse, 0);
  EXPECT_EQ(gInput.switches.keyboard, 0);
  EXPECT_EQ(gInput.switches.joysticks, 1);
  EXPECT_EQ(gInput.cursor.shown, 0);
  EXPECT_EQ(gInput.cursor.request, 2);  // hide
  // Clearing the request shows that the next frame's "cursor=1" sets it anew.
  gInput.cursor.request = 0;
  Frames(1);
  EXPECT_EQ(gInput.cursor.shown, 1);
  EXPECT_EQ(gInput.cursor.request, 1);  // show
  EXPECT_EQ(gInput.switches.keyboard, 0);
  // gInput is shared by later tests, so the switches go back to mouse and keyboard on, joysticks
  // off, with the detected joystick_present kept.
  gInput.switches = InputSwitches{1, 1, 0, gInput.switches.joystick_present};
  gInput.cursor.request = 0;
}

}  // namespace
