// Jumps, calls and returns, the end of a text block, the label and script-list
// queries, and the commands that create, delete and query tasks, with the task
// snapshot; as compiled games.
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "game_run.h"
#include "script/flow.h"

namespace {

bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

TEST(TaskGame, JumpsByConstantAndComputedNames) {
  TempDir dir, run;
  std::string err, out;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs", R"(
global int A
global int DEPTHS = 7
global text WHERE = "TARGET"
label SYSTEM_START
jump OTHER
label BACK
let A += 1
jump (WHERE)
let A = 99
label TARGET
let A += 10
jump DEEP
if 0
  loop 2
    let A = 98
    label DEEP
    let A += 100
  end
end
taskquery result=DEPTHS loopdepth=1
let DEPTHS *= 10
taskquery result=DEPTHS ifdepth=1
jump ("NO" + "WHERE")
let A = 97
)"},
                         {"other.tvs", R"(
label OTHER
let A += 1000
jump BACK
)"}},
                        &err),
            0)
      << err;
  ASSERT_EQ(
      RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (dir.path / "game").string(), "--var", "A", "DEPTHS"},
                 &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}),
      0)
      << err;
  // The jump into the loop inside the IF takes the label's depths; the two end
  // commands close them although their frames were never filled.
  EXPECT_TRUE(Has(out, "var A = 1111")) << out;
  EXPECT_TRUE(Has(out, "var DEPTHS = 0")) << out;
  EXPECT_NE(out.find("error 108180 stop=1"), std::string::npos) << out;
  EXPECT_NE(out.find("NOWHERE"), std::string::npos) << out;
}

TEST(TaskGame, CallDepthAndReturnAtDepthZero) {
  std::string deep = RunGame(R"(
global int DEPTH
label SYSTEM_START
call DEEP
label DEEP
let DEPTH += 1
call DEEP
)",
                             2, {"DEPTH"});
  // Calls made at depths 0 to 62 work; the one at depth 63 is refused.
  EXPECT_TRUE(Has(deep, "var DEPTH = 63")) << deep;
  EXPECT_NE(deep.find("error 101600 stop=1"), std::string::npos) << deep;

  std::string zero = RunGame(R"(
global int RAN
global int EXISTS = 5
label SYSTEM_START
task path="t" label="T"
wait frames=2
taskquery path="t" result=EXISTS exists=1
return
label T
let RAN += 1
return
)",
                             5, {"RAN", "EXISTS"});
  // The task ends silently; the system task may not.
  EXPECT_TRUE(Has(zero, "var RAN = 1")) << zero;
  EXPECT_TRUE(Has(zero, "var EXISTS = 0")) << zero;
  EXPECT_EQ(zero.find("error"), zero.find("error 101300 stop=1")) << zero;
  EXPECT_NE(zero.find("error 101300 stop=1"), std::string::npos) << zero;
}

// A label inside inner blocks of a routine, reached from a call made inside outer blocks.
std::string CallIntoDeepLabel(int outer, int inner) {
  std::string s = "global int X\nlabel SYSTEM_START\n";
  for (int i = 0; i < outer; ++i) s += "if 1\n";
  s += "call SUB\n";
  for (int i = 0; i < outer; ++i) s += "end\n";
  s += "halt\nlabel SUB\njump INNER\n";
  for (int i = 0; i < inner; ++i) s += "if 0\n";
  s += "label INNER\nlet X = 1\n";
  for (int i = 0; i < inner; ++i) s += "end\n";
  return s + "return\n";
}

TEST(TaskGame, LabelDepthsCountFromTheCallSite) {
  std::string ok = RunGame(CallIntoDeepLabel(10, 40), 2, {"X"});
  EXPECT_EQ(ok.find("error"), std::string::npos) << ok;
  EXPECT_TRUE(Has(ok, "var X = 1")) << ok;
  EXPECT_TRUE(Has(ok, "quit yes")) << ok;
  std::string deep = RunGame(CallIntoDeepLabel(30, 40), 2, {"X"});
  EXPECT_NE(deep.find("error 101600 stop=1"), std::string::npos) << deep;
  EXPECT_TRUE(Has(deep, "var X = 0")) << deep;
}

TEST_F(GameRun, CallArgumentsAndReturnValues) {
  Start({{"main.tvs", R"(
global int DONE
label SYSTEM_START
call SUB 2, 3, 1.5, "sum", int5=9
let DONE = 1
halt
label SUB
wait frames=1
return 7, 2.5, "back", "two"
)"}});
  Frames(1);
  TaskRecord* t = Task("SYSTEM");
  ASSERT_EQ(t->call_depth, 1);
  const CallFrame* callee = t->call_frames[1];
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->args.int_count, 5);
  const int64_t ints[5] = {2, 3, 0, 0, 9};
  const uint8_t present[5] = {1, 1, 0, 0, 1};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(callee->args.ints[k], ints[k]) << k;
    EXPECT_EQ(callee->args.int_present[k], present[k]) << k;
  }
  EXPECT_EQ(callee->args.real_count, 1);
  EXPECT_EQ(callee->args.reals[0], 1.5);
  ASSERT_EQ(callee->args.text_count, 1);
  EXPECT_STREQ(callee->args.texts[0], "sum");
  const CallFrame* caller = t->call_frames[0];
  EXPECT_EQ(caller->return_position, 1u);
  EXPECT_EQ(caller->caller_script, 0);
  EXPECT_EQ(caller->caller_line, 4u);

  Frames(1);
  EXPECT_EQ(t->call_depth, 0);
  EXPECT_EQ(Int("DONE"), 1);
  EXPECT_EQ(caller->returns.int_count, 1);
  EXPECT_EQ(caller->returns.ints[0], 7);
  EXPECT_EQ(caller->returns.reals[0], 2.5);
  ASSERT_EQ(caller->returns.text_count, 2);
  EXPECT_STREQ(caller->returns.texts[0], "back");
  EXPECT_STREQ(caller->returns.texts[1], "two");
  EXPECT_EQ(caller->returns.text_present[1], 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(GameRun, CallCountsAboveSixteenAreClamped) {
  Compile({{"main.tvs", "label SYSTEM_START\ncall SUB 1, \"a\"\nhalt\nlabel SUB\nwait frames=1\n"}});
  // The writer never packs more than 16 of a kind; a damaged value word may.
  AppInitScrambleTables();
  const auto path = dir.path / "game" / "tvbin" / "tvt00000.tbn";
  std::string file = ReadFile(path);
  const uint16_t shape = CallShapePack(31, 31, 31);
  for (int i = 0; i < 2; ++i)
    file[kScriptHeaderSize + kCommandOffValue + i] =
        static_cast<char>(((shape >> (8 * i)) & 0xFF) ^ gScriptKey[(kCommandOffValue + i) % kScriptKeySize]);
  WriteFile(path, file);
  Load();
  Frames(1);
  const CallFrame* callee = Task("SYSTEM")->call_frames[1];
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->args.int_count, 16);
  EXPECT_EQ(callee->args.real_count, 16);
  EXPECT_EQ(callee->args.text_count, 16);
  EXPECT_EQ(callee->args.int_present[0], 1);
  EXPECT_EQ(callee->args.int_present[15], 0);
  EXPECT_STREQ(callee->args.texts[0], "a");
  EXPECT_TRUE(reports.empty());
}

TEST(TaskGame, DeleteAndRecreateATask) {
  std::string out = RunGame(R"(
global int OLD
global int NEW
global int GONE = 5
label SYSTEM_START
task path="w" label="OLDLOOP"
wait frames=3
taskdelete path="w"
taskquery path="w" result=GONE exists=1
task path="w" label="NEWLOOP"
wait frames=3
halt
label OLDLOOP
let OLD += 1
wait frames=1
jump OLDLOOP
label NEWLOOP
let NEW += 1
wait frames=1
jump NEWLOOP
)",
                            20, {"OLD", "NEW", "GONE"});
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "var OLD = 3")) << out;
  EXPECT_TRUE(Has(out, "var GONE = 0")) << out;
  EXPECT_TRUE(Has(out, "var NEW = 3")) << out;
  EXPECT_TRUE(Has(out, "frames 7")) << out;

  for (const char* bad : {"taskdelete path=\"SYSTEM\"\n", "taskdelete path=\":SYSTEM\"\n", "taskdelete\n",
                          "taskdelete path=\"none\"\n"}) {
    SCOPED_TRACE(bad);
    std::string refused = RunGame(std::string("label SYSTEM_START\n") + bad, 2, {});
    const char* code = std::strstr(bad, "none") ? "error 101400 stop=1" : "error 101420 stop=1";
    EXPECT_NE(refused.find(code), std::string::npos) << refused;
  }
}

TEST(TaskGame, RunNowTaskThatDeletesItselfLeavesTheOthersRunning) {
  std::string out = RunGame(R"(
global int BG
global int NOW
global int SYS
label SYSTEM_START
task path="bg" label="BGLOOP" order=10
task path="now" label="NOWTASK" order=5 now=1
label SYSLOOP
let SYS += 1
wait frames=1
jump SYSLOOP
label BGLOOP
let BG += 1
wait frames=1
jump BGLOOP
label NOWTASK
let NOW += 1
return
)",
                            5, {"BG", "NOW", "SYS"});
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "var NOW = 1")) << out;
  EXPECT_TRUE(Has(out, "var SYS = 5")) << out;
  EXPECT_TRUE(Has(out, "var BG = 5")) << out;
}

TEST(TaskGame, TaskQueriesAndTheOtherQueries) {
  TempDir dir, run;
  std::string err, out;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs", R"(
global int Q[16]
global text FILE
global text CALLERFILE
global text MISSINGTEXT = "x"
global int MISSING = 5
global int LABELS[2]
global text SCRIPTS[3]
global int COUNT
label SYSTEM_START
task path="w" label="W" order=3 enablea=1 enableb=3 int1=4
wait frames=2
taskquery path="w" result=Q[0] exists=1
taskquery path="w" result=Q[1] enablea=1
taskquery path="w" result=Q[2] enableb=1
taskquery path="w" result=Q[3] order=1
taskquery path="w" result=Q[4] script=1
taskquery path="w" result=Q[5] callerscript=1
taskquery path="w" result=Q[6] line=1
taskquery path="w" result=Q[7] callerline=1
taskquery path="w" result=Q[8] ifdepth=1
taskquery path="w" result=Q[9] calldepth=1
taskquery path="w" result=Q[10] loopdepth=1
taskquery path="w" result=Q[11] endword=1
taskquery path="w" result=Q[12] endlength=1
taskquery path="w" result=Q[13] exists=1 order=1
taskquery path="w" result=FILE file=1
taskquery path="w" result=CALLERFILE callerfile=1
taskquery path="nothing" result=MISSING exists=1
taskquery path="nothing" result=MISSINGTEXT file=1
labelexists label="SUB" result=LABELS[0] query=1
labelexists label="NOPE" result=LABELS[1] query=1
scriptlist name=SCRIPTS[0] index=2
scriptlist name=SCRIPTS[1] index=1
scriptlist name=SCRIPTS[2] index=3
scriptlist count=COUNT
halt
label W
endtext mark=5
if 1
  loop 2
    call SUB
  end
end
)"},
                         {"sub.tvs", R"(
label SUB
wait frames=10
return
)"}},
                        &err),
            0)
      << err;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (dir.path / "game").string(), "--frames", "5",
                        "--var", "Q", "FILE", "CALLERFILE", "MISSING", "MISSINGTEXT", "LABELS", "SCRIPTS", "COUNT"},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}),
            0)
      << err;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  // exists, enable a and b, order, script, caller's script, line (the wait in
  // sub.tvs), caller's line (the call), IF, call and LOOP depths, the end-of-text
  // word (id 0, type 1) and length (one byte item), and exists before order.
  EXPECT_TRUE(Has(out, "var Q = 1, 1, 3, 3, 1, 0, 3, 42, 1, 1, 1, 65536, 4, 1, 0, 0")) << out;
  EXPECT_TRUE(Has(out, "var FILE = \"sub.tvs\"")) << out;
  EXPECT_TRUE(Has(out, "var CALLERFILE = \"main.tvs\"")) << out;
  EXPECT_TRUE(Has(out, "var MISSING = 0")) << out;
  EXPECT_TRUE(Has(out, "var MISSINGTEXT = \"\"")) << out;
  EXPECT_TRUE(Has(out, "var LABELS = 1, 0")) << out;
  EXPECT_TRUE(Has(out, "var SCRIPTS = \"sub.tvs\", \"main.tvs\", \"\"")) << out;
  EXPECT_TRUE(Has(out, "var COUNT = 2")) << out;
}

TEST(TaskGame, EndOfTextEndsTheTurnAndResetsTheTextLater) {
  const char* game = "label SYSTEM_START\nendtext\nwait frames=1\n";
  EXPECT_TRUE(Has(RunGame(game, 1, {}), "text \"E\""));
  EXPECT_TRUE(Has(RunGame(game, 2, {}), "text \"\""));
}

// A snapshot written letter by letter.
struct Snap {
  std::string s = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  Snap& Value(uint32_t v, int letters) {
    for (int i = letters - 1; i >= 0; --i) s += static_cast<char>('a' + ((v >> (4 * i)) & 15));
    return *this;
  }
  Snap& B(uint32_t v) { return Value(v, 2); }
  Snap& W(uint32_t v) { return Value(v, 8); }
  Snap& Name(const std::string& n) {
    W(static_cast<uint32_t>(n.size()));
    for (char c : n) B(static_cast<uint8_t>(c));
    return *this;
  }
};

TEST_F(GameRun, SnapshotRoundTripThroughATextVariable) {
  Start({{"main.tvs", R"(
global text SNAP
global int A
global int FINISHED
global int DEPTHS[3]
label SYSTEM_START
task path="w" label="WORKER"
wait frames=2
taskquery path="w" result=SNAP snapshot=1
taskdelete path="w"
task path="w2" label="IDLE" snapshot=SNAP
wait frames=1
taskquery path="w2" result=DEPTHS[0] ifdepth=1
taskquery path="w2" result=DEPTHS[1] calldepth=1
taskquery path="w2" result=DEPTHS[2] loopdepth=1
wait frames=10
label WORKER
if 1
  loop 3
    call STEP
  end
end
let FINISHED = 1
return
label STEP
let A += 1
wait frames=1
return
label IDLE
wait frames=1000
)"}});
  Frames(3);
  // The letters: IF, call and LOOP stacks of one frame each, the end-of-text
  // word, the next command index and the script's name.
  const std::string snap = Text("SNAP");
  ASSERT_EQ(snap.size(), 8u + 20 + 22 + 36 + 24 + 16) << snap;
  EXPECT_EQ(snap.compare(0, 8, Snap().s), 0);
  EXPECT_EQ(snap.find_first_not_of("abcdefghijklmnop", 8), std::string::npos) << snap;
  EXPECT_EQ(snap.substr(snap.size() - 24), "aaaaaaaigngbgjgocohehghd");
  Frames(5);
  EXPECT_EQ(Int("A"), 3);
  EXPECT_EQ(Int("FINISHED"), 1);
  EXPECT_EQ(Int("DEPTHS", 0), 1);
  EXPECT_EQ(Int("DEPTHS", 1), 1);
  EXPECT_EQ(Int("DEPTHS", 2), 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(GameRun, SnapshotsAreCheckedWhole) {
  Start({{"main.tvs", "label SYSTEM_START\nwait frames=1\nlet X = 1\nlet X = 2\nglobal int X\n"},
         {"sub.tvs", "label SUB\nreturn\n"}});
  TaskRecord* t = Task("SYSTEM");
  gVm.current_task = t;
  const std::string good = Snap()
                               .B(1)
                               .B(0)
                               .W(1)
                               .W(2)  // one IF frame
                               .B(1)
                               .B(1)
                               .B(0)
                               .W(1)
                               .W(1)  // one call frame, back into sub.tvs
                               .B(1)
                               .B(1)
                               .W(1)
                               .W(2)
                               .W(2)
                               .W(0xFFFFFFFF)  // one endless LOOP frame
                               .W(9)
                               .W(1)
                               .Name("main.tvs")
                               .s;
  struct Case {
    const char* what;
    std::string text;
    uint32_t code;
  };
  const Case kCases[] = {
      {"no magic", "abcdefgh" + good.substr(8), kErrBadSnapshot},
      {"upper-case letter", good.substr(0, 20) + "Q" + good.substr(21), kErrBadSnapshot},
      {"letter beyond p", good.substr(0, 30) + "q" + good.substr(31), kErrBadSnapshot},
      {"cut short", good.substr(0, good.size() - 3), kErrBadSnapshot},
      {"IF depth 65", Snap().B(65).s + good.substr(10), kErrBadSnapshot},
      {"call depth 64", Snap().B(0).B(64).B(0).W(0).W(1).Name("main.tvs").s, kErrBadSnapshot},
      {"LOOP depth 200", Snap().B(0).B(0).B(200).W(0).W(1).Name("main.tvs").s, kErrBadSnapshot},
      {"next command beyond the script", Snap().B(0).B(0).B(0).W(0).W(99).Name("main.tvs").s, kErrBadSnapshot},
      {"IF position beyond the script", Snap().B(1).B(0).W(50).W(2).B(0).B(0).W(0).W(1).Name("main.tvs").s,
       kErrBadSnapshot},
      {"caller script beyond the list", Snap().B(0).B(1).B(0).B(0).W(1).W(7).B(0).W(0).W(1).Name("main.tvs").s,
       kErrBadSnapshot},
      {"return beyond the caller's script", Snap().B(0).B(1).B(0).B(0).W(40).W(1).B(0).W(0).W(1).Name("main.tvs").s,
       kErrBadSnapshot},
      {"depth inside a frame", Snap().B(1).B(90).W(1).W(2).B(0).B(0).W(0).W(1).Name("main.tvs").s, kErrBadSnapshot},
      {"name of 263 bytes", Snap().B(0).B(0).B(0).W(0).W(1).Name(std::string(263, 'a')).s, kErrBadSnapshot},
      {"name of no script", Snap().B(0).B(0).B(0).W(0).W(1).Name("gone.tvs").s, kErrSnapshotScript},
  };
  const uint32_t next = t->next_command;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    EXPECT_EQ(VmParseTaskParams(c.text.c_str(), t), -1);
    EXPECT_EQ(reports, std::vector<uint32_t>{c.code});
    EXPECT_EQ(t->next_command, next);
    EXPECT_EQ(t->if_depth, 0);
    EXPECT_EQ(t->call_depth, 0);
  }

  reports.clear();
  EXPECT_EQ(VmParseTaskParams((good + "trailing").c_str(), t), static_cast<int>(good.size()));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(t->next_command, 1u);
  EXPECT_EQ(t->end_word, 9u);
  ASSERT_EQ(t->if_depth, 1);
  EXPECT_EQ(t->if_frames[0].end_target, 2u);
  ASSERT_EQ(t->call_depth, 1);
  EXPECT_EQ(t->call_frames[0]->caller_script, 1);
  EXPECT_EQ(t->call_frames[0]->caller_if_depth, 1);
  EXPECT_EQ(t->call_frames[0]->return_position, 1u);
  ASSERT_NE(t->call_frames[1], nullptr);  // the callee's side
  ASSERT_EQ(t->loop_depth, 1);
  EXPECT_EQ(t->loop_frames[0].counter, 2);
  EXPECT_EQ(t->loop_frames[0].count, -1);  // widened with its sign
  EXPECT_EQ(VmTaskQueryHelper(t), good);
  gVm.current_task = nullptr;
}

}  // namespace

TEST(TaskGame, ScriptsReadCallValuesAndTheLoopRound) {
  std::string out = RunGame(R"(
system 48 int ROUND
system 53 int ARG[17]
system 54 real ARGR[17]
system 55 text ARGT[17]
system 56 int ARGANY[17]
system 57 int ARGINT[17]
system 60 int RET[17]
system 61 real RETR[17]
system 62 text RETT[17]
system 63 int RETANY[17]
global int GOT[8]
global real GR[2]
global text GT[2]
label SYSTEM_START
loop 3
  let GOT[0] = ROUND
end
call SUB 2, 3, 1.5, "sum", int5=9
let GOT[5] = RET[1]
let GR[1] = RETR[1]
let GT[1] = RETT[1]
let GOT[6] = RETANY[1]
let GOT[7] = RETANY[2] + RET[0] + RET[16]
halt
label SUB
let GOT[1] = ARG[2]
let GOT[2] = ARG[3] + ARGANY[3] + ARGINT[5] * 10
let GOT[3] = ARGANY[1]
let GOT[4] = ARG[6]
let GR[0] = ARGR[1]
let GT[0] = ARGT[1]
return 7, 2.5, "back"
)",
                            2, {"GOT", "GR", "GT"});
  EXPECT_NE(out.find("var GOT = 3, 3, 10, 1, 0, 7, 1, 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var GR = 1.5, 2.5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("var GT = \"sum\", \"back\"\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

namespace {

// A call of the label alone and a return without values set the counts of the
// frame they use to 0 and fill nothing: the present flags, reals and texts of
// the call before (at the same depth) stay readable, the integers read 0 past
// the count. A call or return with values fills every value: those it does not
// give are absent (0, 0.0, "" with the flag clear).
// Each spelling goes through other decoding: literal values and label names
// (the calls of the label alone and with one integer take the all-literal
// decode), variables and computed label names (the decoder and the
// evaluator); the routines sit in the calling script (returns that only move
// the position) or in another one.
struct KeptValuesCase {
  const char* name;
  const char* call_values;   // the first call's and return's values
  const char* call_bare;     // the call of the label alone
  const char* call_fewer;    // a call with one integer
  const char* return_fewer;  // and its return with one integer
  bool routines_elsewhere;
};

// Lets that copy value 1 of one set of call values (ARG: the arguments, RET:
// the returns) into row `row`: the integer and its four present flags into GI,
// the real into GR, the text into GT.
std::string NoteCallValues(int row, const std::string& set) {
  const std::string r = std::to_string(row);
  std::string s;
  const char* ints[] = {"", "ANY", "I", "RP", "TP"};
  for (int k = 0; k < 5; ++k) s += "let GI[" + r + ", " + std::to_string(k) + "] = " + set + ints[k] + "[1]\n";
  return s + "let GR[" + r + "] = " + set + "R[1]\nlet GT[" + r + "] = " + set + "T[1]\n";
}

// Rows 0 and 2 hold the arguments inside S2 and S3, rows 1 and 3 the returns
// after them.
std::string KeptValuesCaller(const KeptValuesCase& c) {
  return std::string(R"(
system 53 int ARG[17]
system 54 real ARGR[17]
system 55 text ARGT[17]
system 56 int ARGANY[17]
system 57 int ARGI[17]
system 58 int ARGRP[17]
system 59 int ARGTP[17]
system 60 int RET[17]
system 61 real RETR[17]
system 62 text RETT[17]
system 63 int RETANY[17]
system 64 int RETI[17]
system 65 int RETRP[17]
system 66 int RETTP[17]
global int GI[4, 5]
global real GR[4]
global text GT[4]
global int I = 5
global int J = 7
global real R = 2.5
global text T = "x"
label SYSTEM_START
call S1 )") +
         c.call_values + "\n" + c.call_bare + "\n" + NoteCallValues(1, "RET") + c.call_fewer + "\n" +
         NoteCallValues(3, "RET") + "halt\n";
}

std::string KeptValuesRoutines(const KeptValuesCase& c) {
  return std::string("label S1\nreturn ") + c.call_values + "\nlabel S2\n" + NoteCallValues(0, "ARG") +
         "return\nlabel S3\n" + NoteCallValues(2, "ARG") + c.return_fewer + "\n";
}

}  // namespace

TEST(TaskGame, CallsOfTheLabelAloneAndReturnsWithoutValuesKeepTheValues) {
  const KeptValuesCase cases[] = {
      {"literals", "5, 2.5, \"x\"", "call S2", "call S3 7", "return 8", false},
      {"literals, routines in another script", "5, 2.5, \"x\"", "call S2", "call S3 7", "return 8", true},
      {"expressions", "I, R, T", "call (\"S\" + \"2\")", "call (\"S\" + \"3\") J", "return J + 1", false},
      {"expressions, routines in another script", "I, R, T", "call (\"S\" + \"2\")", "call (\"S\" + \"3\") J",
       "return J + 1", true},
  };
  for (const KeptValuesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caller = KeptValuesCaller(c), routines = KeptValuesRoutines(c);
    const Sources sources = c.routines_elsewhere ? Sources{{"main.tvs", caller}, {"sub.tvs", routines}}
                                                 : Sources{{"main.tvs", caller + routines}};
    const std::string out = RunGame(sources, 2, {"GI", "GR", "GT"});
    // Inside S2 and after its bare return: no integer within the count of 0,
    // every flag, the real and the text of the call (and return) before. S3's
    // call and return, with one integer, leave no real or text.
    EXPECT_TRUE(Has(out, "var GI = 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 7, 1, 1, 0, 0, 8, 1, 1, 0, 0")) << out;
    EXPECT_TRUE(Has(out, "var GR = 2.5, 2.5, 0, 0")) << out;
    EXPECT_TRUE(Has(out, "var GT = \"x\", \"x\", \"\", \"\"")) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

// A routine that returns from inside its own IF and LOOP blocks: the caller
// goes on with the IF and LOOP depths it had when it called. Left open, the
// routine's blocks take the caller's next block ends to the routine's targets
// (the caller's loop end repeats the routine's loop), and an endless loop
// calling the routine leaves one more level open each round until 101600.
// Returns with and without values (the general handler, the one made for a
// bare return), inside one script and into another. Every loop waits a frame
// a round, so that a fault ends with the frames.
TEST(TaskGame, ReturnsFromInsideBlocksGiveTheCallerItsDepthsBack) {
  const char* caller = R"(
global int K
global int N
global int D[4]
label SYSTEM_START
loop
  wait frames=1
  if 1
    call EARLY
    taskquery result=D[0] ifdepth=1
    taskquery result=D[1] loopdepth=1
  end
  let N += 1
  if N >= 70
    taskquery result=D[2] ifdepth=1
    taskquery result=D[3] loopdepth=1
    halt
  end
end
)";
  for (const char* ret : {"return", "return K"}) {
    for (bool elsewhere : {false, true}) {
      SCOPED_TRACE(std::string(ret) + (elsewhere ? ", in another script" : ""));
      const std::string routine = std::string("label EARLY\nloop\n  wait frames=1\n  if 1\n    let K += 1\n    ") +
                                  ret + "\n  end\nend\nreturn\n";
      const Sources sources = elsewhere ? Sources{{"main.tvs", caller}, {"sub.tvs", routine}}
                                        : Sources{{"main.tvs", std::string(caller) + routine}};
      const std::string out = RunGame(sources, 200, {"K", "N", "D"});
      EXPECT_TRUE(Has(out, "var K = 70")) << out;
      EXPECT_TRUE(Has(out, "var N = 70")) << out;
      EXPECT_TRUE(Has(out, "var D = 1, 1, 1, 1")) << out;
      EXPECT_EQ(out.find("error"), std::string::npos) << out;
    }
  }
}
