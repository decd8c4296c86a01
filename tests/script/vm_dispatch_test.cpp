// The argument decoder's check kinds, the operator functions and the task walk,
// on a command table and tasks made in memory.
#include <functional>

#include "app/frame_loop.h"
#include "core/object_tree.h"
#include "window/window.h"
#include "platform/platform.h"
#include "script/cmd_args.h"
#include "script/command_table.h"
#include "script/script.h"
#include "vm_fixture.h"

namespace {
using vmt::E;

// One command of slot 0 whose single argument (id 0) has a given mode and check.
struct OneCommand {
  std::string expr;
  uint8_t args[12] = {};
  uint8_t* arg_ptr = args;
  uint8_t count = 1;
  ScriptRecord record{};
  uint8_t mode = 0, check = 0;
  const uint8_t* modes[1];
  const uint8_t* checks[1];
  const char* names[1] = {"value"};
  const char** name_table[1] = {names};
  const char* cmd_names[1] = {"probe"};
  uint8_t arg_counts[1] = {1};
  TaskRecord task{};

  void Set(const E& e, uint8_t m, uint8_t c) {
    expr = e.bytes;
    mode = m;
    check = c;
    args[0] = 0;
    args[2] = kValueInt;
    uint32_t len = static_cast<uint32_t>(expr.size()), off = 0;
    std::memcpy(args + 4, &len, 4);
    std::memcpy(args + 8, &off, 4);
    record.command_count = 1;
    record.expr_block = reinterpret_cast<uint8_t*>(expr.data());
    record.expr_size = len;
    modes[0] = &mode;
    checks[0] = &check;
    gTables.arg_modes = modes;
    gTables.arg_checks = checks;
    gTables.arg_names = name_table;
    gTables.command_names = cmd_names;
    gTables.arg_counts = arg_counts;
    gTables.command_count = 1;
    task.arg_counts = &count;
    task.arg_ptrs = &arg_ptr;
    task.expr_block = record.expr_block;
    task.command_count = 1;
    task.script_record = &record;
    gVm.current_task = &task;
    gVm.instruction = 0;
  }
  ~OneCommand() {
    gTables.arg_modes = nullptr;
    gTables.arg_checks = nullptr;
    gTables.arg_names = nullptr;
    gTables.command_names = nullptr;
    gTables.arg_counts = nullptr;
    gTables.command_count = 0;
    gVm.current_task = nullptr;
  }
};

class DecodeTest : public vmt::VmTest {};

TEST_F(DecodeTest, CheckKindsAtTheirBounds) {
  WinAllocContexts();
  gWinRecords.windows[0]->client_width = 800;
  gWinRecords.windows[0]->client_height = 600;
  struct Case {
    uint8_t kind;
    int64_t value;
    uint32_t code;  // 0 = accepted
  } cases[] = {
      {1, 0, 0},          {1, -1, 101010},   {2, 1, 0},         {2, 0, 101010},
      {8, 8, 0},          {8, 9, 101000},    {8, -1, 101000},   {8, 0x100000005LL, 0},
      {6, 0, 101000},     {6, 3, 0},         {17, 127, 101000}, {17, 1024, 0},
      {23, 8193, 101000}, {24, -1, 0},       {24, 0xFFFFFF, 0}, {24, 0x1000000, 101020},
      {25, -1, 101030},   {25, 0xFFFFFF, 0}, {26, 799, 0},      {26, 800, 101000},
      {27, 599, 0},       {27, 600, 101000}, {28, -1, 101220},  {28, 4, 101210},
      {28, 3, 0},         {0, -12345, 0},
  };
  for (const Case& c : cases) {
    vmt::gCodes.clear();
    OneCommand cmd;
    cmd.Set(E().L(c.value), kArgNumber, c.kind);
    int r = VmDecodeArgs(0);
    EXPECT_EQ(r, c.code ? -1 : 0) << "kind " << int(c.kind) << " value " << c.value;
    EXPECT_EQ(LastCode(), c.code) << "kind " << int(c.kind) << " value " << c.value;
    EXPECT_EQ(gArgs.index_by_id[0], 1);
    EXPECT_EQ(gArgs.ints[1], c.value);
  }
}

TEST_F(DecodeTest, ModesAndHighIds) {
  OneCommand cmd;
  cmd.Set(E().S("abc"), kArgString, 0);
  ASSERT_EQ(VmDecodeArgs(0), 0);
  EXPECT_STREQ(gArgs.strings[1], "abc");
  cmd.Set(E().B(4), kArgRaw, 0);
  ASSERT_EQ(VmDecodeArgs(0), 0);
  EXPECT_EQ(gArgs.raw_expr[1], cmd.record.expr_block);
  // An argument id of 123 has its own presence slot.
  cmd.Set(E().B(4), kArgNumber, 0);
  cmd.args[0] = kMaxArgId;
  ASSERT_EQ(VmDecodeArgs(0), 0);
  EXPECT_EQ(VmArgPos(kMaxArgId), 1);
  EXPECT_EQ(VmArgPos(0), 0);
  // A variable reference is recorded by position.
  ASSERT_EQ(Declare(1000, {4}), 0);
  cmd.args[0] = 0;
  cmd.Set(E().V(1000).B(3).Op(')'), kArgNumber, 0);
  ASSERT_EQ(VmDecodeArgs(0), 0);
  EXPECT_EQ(gArgs.var_id[1], 1000u);
  EXPECT_EQ(gArgs.var_index[1], 3);
}

TEST(OperatorFunctions, Table) {
  struct Case {
    uint32_t op;
    int64_t cur, operand, want, clamp, floor;
  } cases[] = {
      // op, current, operand, VmApplyOp, clamp to 0..100, floor at 0
      {0, 90, 200, 200, 200, 200},
      {1, 90, 20, 110, 100, 110},
      {1, 10, -30, -20, -20, -20},
      {2, 10, 20, -10, 0, 0},
      {2, 10, -200, 210, 210, 210},
      {3, 30, 4, 120, 100, 120},
      {3, 30, -1, -30, 0, 0},
      {4, 90, 0, 90, 90, 90},
      {4, -90, 2, -45, 0, 0},
      {7, 5, 9, 5, 5, 5},
      {1, INT64_MAX, 1, INT64_MIN, INT64_MIN, INT64_MIN},
      {4, INT64_MIN, -1, INT64_MIN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VmApplyOp(c.op, c.cur, c.operand), c.want) << c.op << " " << c.cur;
    EXPECT_EQ(VmApplyOpClamp(c.op, c.cur, c.operand, 0, 100), c.clamp) << c.op << " " << c.cur;
    EXPECT_EQ(VmApplyOpFloor(c.op, c.cur, c.operand, 0), c.floor) << c.op << " " << c.cur;
  }
}

// ---- The task walk ----------------------------------------------------------------------
std::vector<std::string> gLog;
int gNextResult = 0;
int Record(const CmdArgs& /*args*/) {
  gLog.push_back(gVm.current_node->name ? gVm.current_node->name : "?");
  return gNextResult;
}

struct World {
  ObjectNode root{};
  std::vector<std::unique_ptr<ObjectNode>> nodes;
  std::vector<std::unique_ptr<TaskRecord>> tasks;
  std::vector<CmdHandler> handlers[2];
  HandlerPair pair{};
  ScriptRecord record{};

  explicit World(uint32_t commands) {
    handlers[0].assign(commands, VmCommandStep);
    handlers[1].assign(commands, Record);
    pair.entry[0] = handlers[0].data();
    pair.entry[1] = handlers[1].data();
    record.command_count = commands;
    root.kind = kObjGroup;
  }
  TaskRecord* Add(const char* name, int64_t order) {
    auto node = std::make_unique<ObjectNode>();
    node->name = const_cast<char*>(name);
    node->order = order;
    auto t = std::make_unique<TaskRecord>();
    t->enable_a = t->enable_b = 1;
    t->handlers = &pair;
    t->command_count = record.command_count;
    t->script_record = &record;
    node->payload = t.get();
    LayerInsertByPriority(&root, node.get(), order);
    node->parent = &root;
    nodes.push_back(std::move(node));
    tasks.push_back(std::move(t));
    return tasks.back().get();
  }
};

class TaskWalkTest : public vmt::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    gLog.clear();
    gNextResult = 1;
    PlatClockUseVirtual(true);
    PlatClockSet(5000);
    gVm.keep_running = 1;
  }
  void TearDown() override {
    PlatClockUseVirtual(false);
    VmTest::TearDown();
  }
};

TEST_F(TaskWalkTest, OrderWaitsAndEnableBytes) {
  World w(100);
  w.Add("low", 1);
  TaskRecord* mid = w.Add("mid", 5);
  TaskRecord* high = w.Add("high", 9);
  TaskRecord* off = w.Add("off", 7);
  off->enable_a = 1;
  off->enable_b = 2;       // both non-zero, AND zero
  mid->wait_frames = 2;    // one pass waits; a wait of 1 runs in the pass that counts it down
  high->wake_time = 5000;  // equal to now: reached
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog, (std::vector<std::string>{"high", "low"}));
  EXPECT_EQ(mid->wait_frames, 1u);
  gLog.clear();
  // A wake time just past the wrap of the clock is still ahead.
  PlatClockSet(0xFFFFFFF0u);
  high->wake_time = 0x10;
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog, (std::vector<std::string>{"mid", "low"}));
  PlatClockSet(0x20);
  gLog.clear();
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog, (std::vector<std::string>{"high", "mid", "low"}));
}

TEST_F(TaskWalkTest, TurnResultsAndTheEndOfTheScript) {
  World w(3);
  TaskRecord* t = w.Add("t", 1);
  gNextResult = 256;  // low byte 0: the task goes on
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog.size(), 3u);  // then the script ends
  EXPECT_EQ(t->next_command, 3u);
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog.size(), 3u);
  t->next_command = 0;
  gNextResult = -1;
  gLog.clear();
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog.size(), 1u);
  EXPECT_EQ(t->next_command, 1u);
  EXPECT_EQ(gVm.current_task, nullptr);
}

TEST_F(TaskWalkTest, RerunMarkIsUsedOnceAndThenDropped) {
  World w(100);
  w.Add("a", 10);
  w.Add("b", 20);
  w.Add("c", 30);
  // A mark of 20 left by a pass that set it: the next pass starts at "b".
  gVm.rerun_mark = 20;
  gFrameState.task_rerun = 0;
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(gVm.rerun_mark, 0);
  // A mark below every task (its task is gone) skips them once, not for good.
  gLog.clear();
  gVm.rerun_mark = 5;
  VmRunTaskGroup(&w.root);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(gVm.rerun_mark, 0);
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog, (std::vector<std::string>{"c", "b", "a"}));
  // During the pass that set the mark nothing is skipped.
  gLog.clear();
  gVm.rerun_mark = 20;
  gFrameState.task_rerun = 1;
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog.size(), 3u);
  gFrameState.task_rerun = 0;
}

TEST_F(TaskWalkTest, PauseChoosesTheWrapperUnlessKeptRunning) {
  World w(100);
  w.Add("t", 1);
  // With the keep-running switch the real handler is called even when paused.
  gPause.flag = 1;
  VmRunTaskGroup(&w.root);
  EXPECT_EQ(gLog.size(), 1u);
  gPause.flag = 0;
  // The pause moves running timers forward by its length.
  gVm.keep_running = 0;
  gPause.timers[0] = {1000, 1, 0};
  gPause.timers[1] = {1000, 0, 0};
  VmPauseBegin();
  PlatClockAdvance(250);
  VmPauseEnd();
  EXPECT_EQ(gPause.timers[0].start, 1250u);
  EXPECT_EQ(gPause.timers[1].start, 1000u);
  EXPECT_EQ(gPause.flag, 0);
}

}  // namespace
