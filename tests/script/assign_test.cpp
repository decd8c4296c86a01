// The assignment command: a value whose evaluation failed is stored nowhere, and
// the writable system variables (call arguments, per-key counters) take values.
#include <string>
#include <vector>

#include "game_run.h"

namespace {

bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

struct FailedCase {
  const char* statement;  // fails in its value (index 50 of a 4-element array)
  const char* var;
  const char* expected;  // the variable as printed, unchanged
};

TEST(AssignGame, AFailedValueIsStoredNowhere) {
  const std::vector<FailedCase> cases = {
      {"let A = 3 + N[I]", "A", "var A = 7"},
      {"let A += 3 + N[I]", "A", "var A = 7"},
      {"let R = 2.5 + N[I]", "R", "var R = 1.25"},
      {"let W[] = 3 + N[I]", "W", "var W = 1, 1"},
      {"let T = \"x\" + str(N[I])", "T", "var T = \"keep\""},
      {"let T += \"x\" + str(N[I])", "T", "var T = \"keep\""},
      {"let TW[] = \"x\" + str(N[I])", "TW", "var TW = \"k\", \"k\""},
  };
  for (const FailedCase& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string game = std::string(R"(
global int A = 7
global real R = 1.25
global int W[2] = 1
global text T = "keep"
global text TW[2] = "k"
global int N[4]
global int I = 50
label SYSTEM_START
)") + c.statement + "\nhalt\n";
    const std::string out = RunGame(game, 1, {c.var});
    EXPECT_NE(out.find("error 107010"), std::string::npos) << out;
    EXPECT_TRUE(Has(out, c.expected)) << out;
  }
}

TEST(AssignGame, CallArgumentsAndKeyCountersAreWritable) {
  const std::string out = RunGame(R"(
global int GOT
global int KEYS[6]
system 53 int ARG[17]
system 147 int HELD
system 281 int PRESSES
system 276 int PAD_UP[512]
system 410 int PAD_UP_PRESSES[512]
label SYSTEM_START
call SUB 5
let HELD = -4
let KEYS[0] = HELD
let HELD = 4
let KEYS[1] = HELD
let PRESSES = 3
let KEYS[2] = PRESSES
let PAD_UP[32] = -2
let KEYS[3] = PAD_UP[32]
let PAD_UP_PRESSES[32] = 9
let KEYS[4] = PAD_UP_PRESSES[32]
let KEYS[5] = PAD_UP_PRESSES[0]
halt
label SUB
let ARG[1] += 10
let ARG[2] = 99
let GOT = ARG[1] * 100 + ARG[2]
return
)",
                                  1, {"GOT", "KEYS"});
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  // The call's one integer takes the operator; an argument beyond the count is
  // not there to write.
  EXPECT_TRUE(Has(out, "var GOT = 1500")) << out;
  // A key that is up keeps only a negative frame count (frames since release);
  // press counts take any value; the grouped forms address one joystick's key.
  EXPECT_TRUE(Has(out, "var KEYS = -4, 0, 3, -2, 9, 0")) << out;
}

}  // namespace

namespace {

TEST(ValueTypes, AComparisonWithARealComparesReals) {
  const std::string out = RunGame(R"(
global real R = 1.7
global int BIG = 0x7FFFFFFFFFFFFFFF
global int GOT[5]
label SYSTEM_START
if R > 1.5
  let GOT[0] = 1
end
let GOT[1] = R > 1.5 && R < 1.8
let GOT[2] = R == 1.7
let GOT[3] = 3 > 2
let GOT[4] = BIG > BIG - 1
halt
)",
                                  1, {"GOT"});
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "var GOT = 1, 1, 1, 1, 1")) << out;
}

}  // namespace
