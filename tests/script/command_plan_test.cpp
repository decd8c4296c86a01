// Command plans against the general path: each game runs twice, once with the
// plans made at load and once without, and after every command the decoded
// arguments, the evaluator's last reference and result, and at the end the
// variables, the reports and the task records must be the same.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game_run.h"
#include "script/command_plan.h"
#include "script/cmd_args.h"
#include "script/command_table.h"
#include "script/flow.h"
#include "script/variables.h"

namespace {

// Every command runs through a probe that calls the handler the script was
// given and writes down what the command left behind, the variables included.
std::map<uint32_t, std::vector<CmdHandler>> gHandlers;
std::vector<std::string> gTrace;

std::string AfterCommand(int result) {
  std::ostringstream o;
  o << "r=" << result << " expr: made=" << int(gExpr.reference_made) << " var=" << gExpr.last_var_id
    << " el=" << gExpr.last_element << " whole=" << int(gExpr.whole_variable) << " scope=" << int(gExpr.scope)
    << " result=" << int(gExpr.result) << " lists=" << gExpr.index_count;
  for (uint32_t j = 0; j < gExpr.index_count && j < 4; ++j) o << "," << gExpr.indexes[j];
  o << " args=" << int(gArgs.count);
  for (int i = 1; i <= gArgs.count; ++i) {
    o << " [" << int(gArgs.ids[i]) << " t" << gArgs.types[i] << " o" << gArgs.ops[i] << " l" << gArgs.lengths[i] << " @"
      << gArgs.offsets[i] << " i" << gArgs.ints[i] << " v" << int(gArgs.var_named[i]) << ":" << gArgs.var_id[i] << ":"
      << gArgs.var_index[i] << ":" << int(gArgs.var_ref_flag[i]) << " raw" << (gArgs.raw_expr[i] != nullptr);
    if (gArgs.strings[i]) o << " s\"" << gArgs.strings[i] << "\"";
    o << "]";
  }
  for (int id = 0; id < kArgIdSlots; ++id)
    if (gArgs.index_by_id[id]) o << " #" << id << "=" << int(gArgs.index_by_id[id]);
  return o.str();
}

std::string Variables() {
  std::ostringstream o;
  for (uint32_t id = 0; id < gVars.count; ++id) {
    const VariableRecord* rec = gVars.table[id];
    if (!rec || rec->type == 0) continue;
    o << id << ":" << int(rec->type) << ":" << int(rec->dimension_count) << ":" << rec->element_count << "=";
    for (int64_t e = 0; e < rec->element_count && e < 64; ++e) {
      if (rec->type == kVarInt && rec->ints) o << rec->ints[e] << ",";
      if (rec->type == kVarReal && rec->reals) {
        uint64_t bits;
        std::memcpy(&bits, &rec->reals[e], 8);
        o << bits << ",";
      }
      if (rec->type == kVarText && rec->texts) o << '"' << (rec->texts[e] ? rec->texts[e] : "") << "\",";
    }
    o << "\n";
  }
  return o.str();
}

int Probe(const CmdArgs& args) {
  const TaskRecord* t = gVm.current_task;
  const uint32_t script = t->script, k = gVm.instruction;
  const int r = gHandlers[script][k](args);
  gTrace.push_back(std::to_string(script) + ":" + std::to_string(k) + " " + AfterCommand(r) + "\n" + Variables());
  return r;
}

// The decoder's and evaluator's arrays outlive a game: both runs start them empty.
void ClearScratch() {
  for (int i = 0; i < kArgPositions; ++i) {
    if (!gArgs.strings[i]) gArgs.strings[i] = static_cast<char*>(std::calloc(kArgTextSize, 1));
    gArgs.strings[i][0] = 0;
  }
  char* strings[kArgPositions];
  std::memcpy(strings, gArgs.strings, sizeof strings);
  std::memset(&gArgs, 0, sizeof gArgs);
  std::memcpy(gArgs.strings, strings, sizeof strings);
  gExpr.reference_made = 0;
  gExpr.last_var_id = 0;
  gExpr.last_element = 0;
  gExpr.whole_variable = 0;
  gExpr.scope = 0;
  gExpr.result = 0;
  gExpr.index_count = 0;
  std::memset(gExpr.indexes, 0, sizeof gExpr.indexes);
}

// Everything a set of call values holds: counts, present flags, values.
std::string CallValues(const CallValueSet& v) {
  std::ostringstream o;
  o << " n=" << int(v.int_count) << "," << int(v.real_count) << "," << int(v.text_count);
  for (int k = 0; k < kCallValues; ++k) {
    uint64_t bits;
    std::memcpy(&bits, &v.reals[k], 8);
    o << " " << int(v.int_present[k]) << int(v.real_present[k]) << int(v.text_present[k]) << ":" << v.ints[k] << "/"
      << bits << "/\"" << (v.texts[k] ? v.texts[k] : "") << '"';
  }
  return o.str();
}

struct Outcome {
  std::vector<std::string> trace;
  std::string variables;
  std::vector<uint32_t> reports;
  std::string task;
  int planned_handlers = 0;  // commands given a handler made for their shape
};

class PlanGame : public GameRun {
 protected:
  Outcome Run(const Sources& sources, bool plans, int frames) {
    Outcome out;
    TearDown();
    SetUp();
    gPlanOptions.enabled = plans ? 1 : 0;
    ClearScratch();
    gRandom.seed(5489u);
    Start(sources);
    if (HasFatalFailure()) return out;
    gHandlers.clear();
    gTrace.clear();
    for (uint32_t n = 0; n < gTables.list_count; ++n) {
      if (ScriptLoad(n) != 1) continue;
      const ScriptRecord* rec = gTables.script_records[n];
      CmdHandler* entry = rec->handlers->entry[1];
      for (uint32_t k = 0; k < rec->command_count; ++k) {
        if (entry[k] == CmdAssignPlanned || entry[k] == CmdAssignLiteral || entry[k] == CmdAssignText ||
            entry[k] == CmdAssignIntPlanned || entry[k] == CmdIfBeginPlanned || entry[k] == CmdReturnPlanned)
          ++out.planned_handlers;
        gHandlers[n].push_back(entry[k]);
        entry[k] = Probe;
      }
    }
    gPlanOptions.enabled = 1;
    Frames(frames);
    out.trace = gTrace;
    out.variables = Variables();
    out.reports = reports;
    if (const TaskRecord* t = Task("SYSTEM")) {
      std::ostringstream o;
      o << VmTaskQueryHelper(t) << " next=" << t->next_command << " wait=" << t->wait_frames
        << " if=" << int(t->if_depth) << " loop=" << int(t->loop_depth) << " call=" << int(t->call_depth);
      for (int d = 0; d <= t->call_depth + 1 && d < kMaxBlockDepth; ++d) {
        const CallFrame* f = t->call_frames[d];
        if (!f) continue;
        o << " frame " << d << " if=" << int(f->caller_if_depth) << " loop=" << int(f->caller_loop_depth) << " args"
          << CallValues(f->args) << " returns" << CallValues(f->returns);
      }
      out.task = o.str();
    }
    return out;
  }

  void Compare(const Sources& sources, int frames, Outcome* out = nullptr) {
    const Outcome general = Run(sources, false, frames);
    ASSERT_FALSE(HasFatalFailure());
    const Outcome planned = Run(sources, true, frames);
    ASSERT_FALSE(HasFatalFailure());
    if (out) *out = general;
    EXPECT_EQ(general.planned_handlers, 0);
    EXPECT_GT(planned.planned_handlers, 0);
    ASSERT_EQ(planned.trace.size(), general.trace.size());
    for (size_t i = 0; i < general.trace.size(); ++i) ASSERT_EQ(planned.trace[i], general.trace[i]) << "command " << i;
    EXPECT_EQ(planned.variables, general.variables);
    EXPECT_EQ(planned.reports, general.reports);
    EXPECT_EQ(planned.task, general.task);
    EXPECT_GT(general.trace.size(), 10u);
  }
};

// The operand shapes the plans answer, the ones they leave to the evaluator,
// and the run-time cases where a plan gives up: a variable recreated with
// other dimensions or as a text, an index out of range, a failed value.
const char kShapes[] = R"(
global int A = 7
global int B = -3
global real R = 1.75
global text T = "x"
global int V[5]
global int G[3, 4]
global real RV[4]
global int K
global int BIG = 0x7FFFFFFFFFFFFFFF
global int Z
global text TV[2]
system 53 int ARG[4]
label SYSTEM_START
let K = 5
let K += 1000000
let K -= 70000
let K *= 3
let K /= 0
let K %= 4
let K &= 3
let K |= 8
let K ^= 1
let K = BIG
let K += 1
let K = A
let K = R
let K = -A
let R = A
let R += 2.5
let R -= 1
let R = 1.5
let RV[2] = A
let RV[A - 6] = R
let RV[1] += 0.25
let V[0] = A + 1
let V[1] = A - B
let V[2] = A * B
let V[3] = A / 0
let V[4] = A % B
let V[A - 3] = A > 6
let V[A % 5] = A < 6
let V[B + 5] = A >= 7
let V[1] = A <= 7
let V[2] = A == 7
let V[3] = A != 7
let V[0] = A & 3
let V[0] = A | 8
let V[0] = A ^ 2
let V[0] = A && 0
let V[0] = A || 0
let V[0] = 3 - A
let V[0] = A < 7
let V[1] = A > 7
let V[2] = A <= 6
let V[3] = A >= 8
let V[4] = A == 6
let V[0] += A != 6
let V[1] = R < 1.5
let V[2] = R >= 1.5
if A < 7
  let K += 7
end
if A <= 7
  let K += 8
end
let V[0] = B + A
let V[0] = R > 1.5
let V[1] = R + 1
let V[2] = R / 0
let V[3] = R == 1.5
let V[4] = R % 2
let V[1] = G[1, 2]
let V[2] = V[A - 6]
let V[3] = V[B + 4]
let V[] = 4
let T = "abc"
let T += "d"
let TV[1] = "e"
let RV[] = 2.5
wait frames=1
if A > 6
  let K = 1
elseif A == 7
  let K = 2
else
  let K = 3
end
if A < 6
  let K = 4
elseif R >= 1.5
  let K = 5
end
if R
  let K += 1
end
if V[1]
  let K += 1
end
if 0
  let K = 99
end
loop 3
  if K > 4
    let K -= 1
  end
  call ADD 2, 1.5, "t"
end
call ADD A + 1
call ADD int1=4 int3=6
call ("AD" + "D") 1
labelexists label="SYSTEM_START" result=V[0] query=1
labelexists label="NOPE" result=0 query=K
labelexists label="ADD" result=V[K % 5] query=1
wait frames=1
dimint var=A[3] default=2
let A = 1
let A += 2
let V[A] = A
dimreal var=A[2] default=0.5
let A += 1
let A = 2
let V[1] = A
dimtext var=A[2] default="s"
let A = 3
let V[2] = A
let Z = 1
dimint var=V[2, 2] default=1
let V[1] = 8
let K = V[1]
halt
label ADD
let K += ARG[1]
let K += ARG[0]
let K = K + ARG[3]
return K + 1, "done"
)";

TEST_F(PlanGame, OperandShapesMatchTheGeneralPath) { Compare({{"main.tvs", kShapes}}, 6); }

// A report stops the game: each failing statement ends a game of its own.
TEST_F(PlanGame, FailuresMatchTheGeneralPath) {
  for (const char* failing :
       {"let V[9] = 1", "let V[A] = 1", "let V[0] = V[9]", "let V[0] = 5 + V[A]", "let K = V[B]", "if V[9] > 1\nend",
        "if N > 1\nend", "let N[1] = 2", "let N = 2", "let V[A] = N", "call ADD V[9]", "call ADD N", "let K = T"}) {
    SCOPED_TRACE(failing);
    Compare({{"main.tvs", std::string(R"(
global int A = 7
global int B = -3
global int K
global int V[5]
global text T = "t"
system 53 int ARG[4]
label SYSTEM_START
let K = 1
loop 3
  let V[K] += K
  let K += 1
  if K > 1
    let K += 0
  end
end
)") + failing + "\nlet K = 99\nhalt\nlabel ADD\nreturn\n"},
             {"sub.tvs", "global int N[2]\n"}},
            2);
  }
}

// Calls with literal and computed arguments, returns with and without values,
// call arguments read by index, texts stored and appended (up to the length a
// text may reach), and conditions of the form (a op b) op c in both
// arithmetics, with zero divisors; a variable recreated as a number under a
// text assignment, and a text whose element storage went.
const char kCallsAndTexts[] = R"(
global int X = 3
global int Y
global int Z
global real R = 2.5
global text T
global text U = "u"
global text W
global int V[6]
global int A[3]
system 53 int ARG[3]
system 54 real RARG[3]
system 55 text TARG[3]
system 56 int HAS[3]
system 60 int RET[3]
system 61 real RRET[3]
system 62 text TRET[3]
label SYSTEM_START
loop 30
  let T += "ab"
  let U = "xy"
  let U += ""
  let U += "z"
  if X % 10 == 0
    let T = ""
  end
  if X * 2 > 17
    let Z += 1
  end
  let X += 1
  call SUB 1, 2
  call SUB X
  call SUB 5, 1.5, "lit"
  call SUB int2=7
  call SUB2
  let Y += RET[1] + ARG[1]
  let Y += RET[0]
  let A[X % 3] += ARG[1]
  call ("SU" + "B") X % 4, 9
end
let W = ""
loop 45
  let W += "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
end
let W += "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345"
let W += "01234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234"
let V[0] = X % 7 == 3
let V[1] = R * 2 > 4
let V[2] = X / 0 + 1
let V[3] = 5 - X < R
let V[4] = X % 0 != 0
let V[5] = Y & 255 ^ X
if R + X >= 10
  let Y += 1
end
if 7 / 0 == 0
  let Y += 2
end
if R % 2 == R
  let Y += 4
end
jump NEXT
let Y = -1
label NEXT
dimint var=T[2] default=4
let T += "ab"
let T = "cd"
dimtext var=X[1] default="s"
let X += "t"
let X = "u"
halt
label SUB
let Y += ARG[1]
let Y += ARG[2]
let Y -= ARG[0]
let Z += HAS[1] + HAS[2]
let W = TARG[1]
let R += RARG[1]
return
label SUB2
return 4, 2.5, "r"
)";

TEST_F(PlanGame, CallsTextsAndChainsMatchTheGeneralPath) {
  Outcome general;
  Compare({{"main.tvs", kCallsAndTexts}}, 3, &general);
  // The game ran to its end without a report; the long text stopped at 40
  // pieces, as a 41st would have made it 4100 bytes, took no 96 bytes more
  // (4096) but took 95 (4095).
  EXPECT_TRUE(general.reports.empty());
  const std::string piece =
      "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";
  std::string w;
  for (int i = 0; i < 40; ++i) w += piece;
  w += piece.substr(0, 95);
  EXPECT_NE(general.variables.find("=\"" + w + "\","), std::string::npos);
}

// Failures of the call, return and text shapes: a text operator other than set
// and add, calls nested beyond the call stack, a return outside any call in
// the system task, an argument index beyond its variable.
TEST_F(PlanGame, CallAndTextFailuresMatchTheGeneralPath) {
  for (const char* failing : {"let T -= \"a\"", "let T *= \"a\"", "call DEEP", "return", "let K = ARG[3]",
                              "call SUB ARG[5]", "if K % 2 == ARG[4]\nend"}) {
    SCOPED_TRACE(failing);
    Compare({{"main.tvs", std::string(R"(
global int K
global text T = "t"
system 53 int ARG[3]
label SYSTEM_START
loop 3
  let T += "ab"
  call SUB 1
  if K % 2 == 0
    let K += 1
  end
end
)") + failing + "\nlet K = 99\nhalt\nlabel SUB\nlet K += ARG[1]\nreturn\nlabel DEEP\nlet K += 1\ncall DEEP\nreturn\n"}},
            2);
  }
}

// The end-to-end games, and calls between two scripts.
TEST_F(PlanGame, EndToEndGamesMatchTheGeneralPath) {
  for (const char* name : {"compute.tvs", "arrayedit.tvs"}) {
    SCOPED_TRACE(name);
    Compare({{"main.tvs", ReadFile(std::string(TV_SOURCE_DIR) + "/tests/script/e2e/" + name)}}, 4);
  }
}

TEST_F(PlanGame, CallsAcrossScriptsMatchTheGeneralPath) {
  Compare({{"main.tvs", R"(
global int X
global int N[4]
system 53 int ARG[2]
label SYSTEM_START
loop 20
  call TWICE X
  let N[X % 4] += 1
  if X >= 10
    let X -= 3
  elseif X == 4
    let X = X * 2
  end
end
halt
)"},
           {"sub.tvs", R"(
label TWICE
let X += ARG[0] + 1
return X
)"}},
          2);
}

}  // namespace

namespace {

// Calls of the label alone (by name and computed) after calls with values,
// and returns from inside the routine's blocks, with and without values,
// within the script and from another one.
TEST_F(PlanGame, KeptCallValuesAndEarlyReturnsMatchTheGeneralPath) {
  Outcome general;
  Compare({{"main.tvs", R"(
global int K
global int N
global real R = 0.5
global text T = "t"
system 56 int HAS[3]
system 54 real RARG[3]
system 62 text TRET[3]
label SYSTEM_START
loop 6
  if N % 2 == 0
    call NEAR K, R, T
    call NEAR
  else
    call FAR 3, 1.25, "lit"
    call ("FA" + "R")
  end
  let K += HAS[1]
  let R += RARG[1]
  let T = TRET[1]
  let N += 1
end
halt
label NEAR
loop
  if K >= 0
    let K += 1
    return K, R, T + "n"
  end
end
return
)"},
           {"sub.tvs", R"(
label FAR
if 1
  loop 2
    let K += 2
    return
  end
end
return 1
)"}},
          2, &general);
  EXPECT_TRUE(general.reports.empty());
  EXPECT_NE(general.task.find(" call=0"), std::string::npos) << general.task;
}

}  // namespace

namespace {

// A call or return with values fills all sixteen of each kind: those beyond
// its counts are absent (0, 0.0, "", flag clear), whatever the call or return
// before it at that depth gave. S1 is called and returns with two reals, a
// text and two integers; S2 is called, and returns, with one integer and one
// real. The game reads, inside S2 and after its return, integer 2, real 2 and
// text 1 with their present flags. Literal values (placed by name and by
// position) and values from variables with a computed label go through
// different decodings; both paths must give the same, and the right, values.
struct FewerValuesCase {
  const char* name;
  const char* first;    // S1's call values and return values
  const char* call2;    // the call of S2 with one integer and one real
  const char* return2;  // S2's return values
  bool routine_elsewhere;
};

std::string FewerValuesCaller(const FewerValuesCase& c) {
  return std::string(R"(
system 53 int ARG[3]
system 54 real ARGR[3]
system 55 text ARGT[3]
system 56 int ARGANY[3]
system 57 int ARGIP[3]
system 58 int ARGRP[3]
system 59 int ARGTP[3]
system 60 int RET[3]
system 61 real RETR[3]
system 62 text RETT[3]
system 63 int RETANY[3]
system 64 int RETIP[3]
system 65 int RETRP[3]
system 66 int RETTP[3]
global int GI[2, 6]
global real GR[2]
global text GT[2]
global int I = 4
global int J = 6
global real R1 = 1.5
global real R2 = 2.5
global real R3 = 7.5
global text T = "t"
label SYSTEM_START
call S1 )") +
         c.first + "\n" + c.call2 + R"(
let GI[1, 0] = RET[2]
let GI[1, 1] = RETIP[2]
let GI[1, 2] = RETRP[2]
let GI[1, 3] = RETTP[1]
let GI[1, 4] = RETANY[2]
let GI[1, 5] = RETIP[1] + RETRP[1]
let GR[1] = RETR[2]
let GT[1] = RETT[1]
halt
)";
}

std::string FewerValuesRoutines(const FewerValuesCase& c) {
  return std::string("label S1\nreturn ") + c.first + R"(
label S2
let GI[0, 0] = ARG[2]
let GI[0, 1] = ARGIP[2]
let GI[0, 2] = ARGRP[2]
let GI[0, 3] = ARGTP[1]
let GI[0, 4] = ARGANY[2]
let GI[0, 5] = ARGIP[1] + ARGRP[1]
let GR[0] = ARGR[2]
let GT[0] = ARGT[1]
)" + c.return2 +
         "\n";
}

}  // namespace

TEST_F(PlanGame, CallsAndReturnsWithFewerValuesClearTheRest) {
  const FewerValuesCase cases[] = {
      {"literals", "int1=4 int2=6 real1=1.5 real2=2.5 text1=\"t\"", "call S2 9, real1=7.5", "return 9, 7.5", false},
      {"literals by position, routines in another script", "4, 6, 1.5, 2.5, \"t\"", "call S2 9, 7.5",
       "return int1=9 real1=7.5", true},
      {"expressions", "I, J, R1, R2, T", "call (\"S\" + \"2\") I + J, R3", "return J + 3, R3", false},
      {"expressions, routines in another script", "I, J, R1, R2, T", "call (\"S\" + \"2\") I + J, R3",
       "return J + 3, R3", true},
  };
  for (const FewerValuesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caller = FewerValuesCaller(c), routines = FewerValuesRoutines(c);
    Outcome general;
    Compare(c.routine_elsewhere ? Sources{{"main.tvs", caller}, {"sub.tvs", routines}}
                                : Sources{{"main.tvs", caller + routines}},
            2, &general);
    EXPECT_TRUE(general.reports.empty());
    // The planned run, which matched the general one command by command.
    for (int row = 0; row < 2; ++row) {
      SCOPED_TRACE(row == 0 ? "arguments" : "returns");
      for (int k = 0; k < 5; ++k) EXPECT_EQ(Int("GI", row * 6 + k), 0) << k;
      EXPECT_EQ(Int("GI", row * 6 + 5), 2);  // the values given are there
      EXPECT_EQ(VarGetFloatElement(Id("GR"), row), 0.0);
      EXPECT_EQ(Text("GT", row), "");
    }
  }
}

namespace {

// What one set of call values reads, slot by slot, as the routine (or the
// caller) sees it: the integers within the count, the reals and texts, and
// the present flags (1 integer, 2 real, 4 text).
struct SlotsSeen {
  int64_t ints[kCallValues] = {};
  double reals[kCallValues] = {};
  std::string texts[kCallValues];
  int flags[kCallValues] = {};
  int int_count = 0;
};

// Steps of one call and its return at the same depth, each written with the
// values placed by name ("int3=5 real2=0.5 text1=\"a\""; empty = the label
// alone or a return without values).
struct SeenStep {
  const char* call;
  const char* ret;
};

// The reading a call or return with these values leaves after `before`: a
// bare one changes only the integer count (0); one with values sets each
// kind's count to its highest slot given and gives every slot it does not
// name 0, 0.0, "" with no flag.
SlotsSeen AfterValues(const SlotsSeen& before, const std::string& values) {
  if (values.empty()) {
    SlotsSeen s = before;
    s.int_count = 0;
    return s;
  }
  SlotsSeen s;
  std::istringstream in(values);
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    const std::string kind = word.substr(0, word.find_first_of("0123456789"));
    const int slot = std::stoi(word.substr(kind.size(), eq - kind.size())) - 1;
    const std::string value = word.substr(eq + 1);
    if (kind == "int") {
      s.ints[slot] = std::stoll(value);
      s.flags[slot] |= 1;
      s.int_count = std::max(s.int_count, slot + 1);
    } else if (kind == "real") {
      s.reals[slot] = std::stod(value);
      s.flags[slot] |= 2;
    } else {
      s.texts[slot] = value.substr(1, value.size() - 2);
      s.flags[slot] |= 4;
    }
  }
  return s;
}

// Lets that copy every slot of one set (ARG or RET) into row `row`.
std::string NoteSlots(int row, const char* set) {
  const std::string r = std::to_string(row), s = set;
  return "loop 16\nlet GI[" + r + ", LC - 1] = " + s + "[LC]\nlet GR[" + r + ", LC - 1] = " + s + "R[LC]\nlet GT[" + r +
         ", LC - 1] = " + s + "T[LC]\nlet GF[" + r + ", LC - 1] = " + s + "I[LC] + 2 * " + s + "RP[LC] + 4 * " + s +
         "TP[LC]\nend\n";
}

}  // namespace

// A call or return with values clears what the calls and returns before it at
// that depth left beyond its counts, however many values those gave and with
// calls of the label alone and returns without values between them, which
// clear nothing; texts grown long are emptied. Row 2n holds what step n's
// routine read, row 2n + 1 what the caller read after its return.
TEST_F(PlanGame, EverySlotReadsWhatTheLastCallOrReturnWithValuesLeft) {
  const SeenStep steps[] = {
      {"int1=1 int2=2 int3=3 real1=1.5 real2=2.5 text1=\"a\" text2=\"bb\" text3=\"ccc\"",
       "int2=20 real3=0.25 text2=\"r\""},
      {"", ""},
      {"int1=7 text1=\"z\"", "int1=8"},
      {"int3=5 real2=0.5 text4=\"q\"", "real1=0.75 text16=\"end\""},
      {"int16=16 real16=16.5 text16=\"a_longer_text_than_before\"", "int16=1 real16=0.5 text16=\"x\""},
      {"int1=1", ""},
      {"", "text1=\"t\""},
      {"real1=2.5", "int1=3"},
  };
  std::string caller = R"(
system 48 int LC
system 53 int ARG[17]
system 54 real ARGR[17]
system 55 text ARGT[17]
system 57 int ARGI[17]
system 58 int ARGRP[17]
system 59 int ARGTP[17]
system 60 int RET[17]
system 61 real RETR[17]
system 62 text RETT[17]
system 64 int RETI[17]
system 65 int RETRP[17]
system 66 int RETTP[17]
global int GI[16, 16]
global real GR[16, 16]
global text GT[16, 16]
global int GF[16, 16]
label SYSTEM_START
)";
  std::string routines;
  const int n = static_cast<int>(std::size(steps));
  for (int i = 0; i < n; ++i) {
    const std::string label = "S" + std::to_string(i);
    caller += "call " + label + " " + steps[i].call + "\n" + NoteSlots(2 * i + 1, "RET");
    routines += "label " + label + "\n" + NoteSlots(2 * i, "ARG") + "return " + steps[i].ret + "\n";
  }
  Outcome general;
  Compare({{"main.tvs", caller + "halt\n" + routines}}, 2, &general);
  EXPECT_TRUE(general.reports.empty());
  SlotsSeen args, rets;
  for (int i = 0; i < n; ++i) {
    args = AfterValues(args, steps[i].call);
    rets = AfterValues(rets, steps[i].ret);
    for (int side = 0; side < 2; ++side) {
      const SlotsSeen& seen = side == 0 ? args : rets;
      const int row = 2 * i + side;
      SCOPED_TRACE("step " + std::to_string(i) + (side == 0 ? ", arguments" : ", returns"));
      for (int k = 0; k < kCallValues; ++k) {
        const int64_t e = row * 16 + k;
        EXPECT_EQ(Int("GI", e), k < seen.int_count ? seen.ints[k] : 0) << k;
        EXPECT_EQ(VarGetFloatElement(Id("GR"), e), seen.reals[k]) << k;
        EXPECT_EQ(Text("GT", e), seen.texts[k]) << k;
        EXPECT_EQ(Int("GF", e), seen.flags[k]) << k;
      }
    }
  }
}
