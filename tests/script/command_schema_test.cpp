#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/command_schema.h"
#include "script/command_table.h"
#include "script/script_format.h"
#include "test_support.h"

TEST(CommandSchema, CoversEverySlotWithUniqueNames) {
  std::set<std::string> names;
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CommandSchema& c = SchemaCommand(slot);
    EXPECT_FALSE(c.name.empty()) << slot;
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_LE(c.args.size(), static_cast<size_t>(kMaxArgId + 1)) << c.name;
    std::set<std::string> args;
    for (const ArgSchema& a : c.args) {
      EXPECT_TRUE(args.insert(a.name).second) << c.name << " " << a.name;
      EXPECT_LE(a.mode, kArgNotEvaluated);
      EXPECT_LT(a.check, kCheckKindCount);
    }
    EXPECT_EQ(SchemaFindCommand(c.name), slot);
  }
  EXPECT_EQ(SchemaFindCommand("nosuchcommand"), -1);
}

// Ids the handlers read by number, by command and argument name.
TEST(CommandSchema, ArgumentIdsAndModes) {
  struct Case {
    const char* command;
    const char* arg;
    int slot, id, mode;
  } cases[] = {
      {"cg", "file", 1, 46, kArgString},
      {"cg", "share", 1, 47, kArgString},
      {"cg", "masklevel", 1, 50, kArgNumber},
      {"cg", "blend", 1, 54, kArgNumber},
      {"cg", "dispb", 1, 57, kArgNumber},
      {"cg", "finex", 1, 28, kArgNumber},
      {"cgedit", "value", 2, 9, kArgRaw},
      {"cgedit", "resample", 2, 24, kArgNumber},
      {"cgedit", "bright", 2, 42, kArgNumber},
      {"cgedit", "fill", 2, 58, kArgNumber},
      {"cgedit", "swap", 2, 67, kArgNumber},
      {"cgedit", "capture", 2, 70, kArgNumber},
      {"cgquery", "result", 4, 33, kArgNumber},
      {"cgquery", "py", 4, 35, kArgNumber},
      {"options", "opt1", 14, 3, kArgNumber},
      {"options", "opt121", 14, 123, kArgNumber},
      {"call", "real1", 43, 17, kArgRaw},
      {"call", "text16", 43, 48, kArgString},
      {"return", "real1", 79, 16, kArgRaw},
      {"return", "text1", 79, 32, kArgString},
      {"if", "end", 44, 2, kArgNotEvaluated},
      {"loop", "end", 55, 1, kArgNotEvaluated},
      {"dimint", "var", 50, 1, kArgRaw},
      {"math", "parse", 60, 22, kArgNumber},
      {"task", "label", 95, 34, kArgString},
      {"task", "now", 95, 37, kArgNumber},
      {"save", "class12", 86, 17, kArgNumber},
      {"soundquery", "result", 91, 23, kArgNumber},
      {"window", "resizable", 105, 25, kArgNumber},
      {"system", "t3", 116, 24, kArgString},
      {"arrayedit", "text4", 102, 28, kArgNumber},
      {"windowquery", "minimised", 107, 17, kArgNumber},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SchemaFindCommand(c.command), c.slot) << c.command;
    int id = SchemaFindArg(c.slot, c.arg);
    EXPECT_EQ(id, c.id) << c.command << " " << c.arg;
    if (id >= 0) {
      EXPECT_EQ(SchemaCommand(c.slot).args[static_cast<size_t>(id)].mode, c.mode) << c.arg;
    }
  }
  EXPECT_EQ(SchemaCommand(105).args[0].check, 5);  // window number 0..3
  EXPECT_EQ(SchemaCommand(28).args[0].check, 2);   // frame rate of at least 1
}

// The slot and argument ids the handlers use are the schema's: the checked-in
// header is exactly what the generator writes from it.
TEST(CommandIds, AreWhatTheSchemaGives) {
  std::string out;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvcmdgen"}, &out), 0);
  EXPECT_EQ(out, ReadFile(std::string(TV_SOURCE_DIR) + "/src/script/command_ids.h"))
      << "run: build/tools/tvcmdgen > src/script/command_ids.h";
  for (int slot = 0; slot < kCommandSlotCount; ++slot)
    EXPECT_EQ(kSlotHasCommand[slot] != 0, !SchemaCommand(slot).ident.empty()) << slot;
  // A few spot checks through the name lookup, across the kinds of tokens.
  EXPECT_EQ(arg::task_create::kLabel, SchemaFindArg(kSlotTaskCreate, "label"));
  EXPECT_EQ(arg::call::kText1, SchemaFindArg(kSlotCall, "text1"));
  EXPECT_EQ(arg::return_::kReal1, SchemaFindArg(kSlotReturn, "real1"));
  EXPECT_EQ(arg::frame_rate::kFps, SchemaFindArg(kSlotFrameRate, "fps"));
  EXPECT_EQ(SchemaFindCommand("strinfo"), kSlotStringInfo);
}

// Every slot has a handler: the script machine's own commands theirs, every
// other command the not-available handler of its slot, a slot without a command
// CmdUnknown. The list of commands not built yet is spelled out, so that a
// command that loses its handler (or gains one) shows here.
TEST(CommandTable, EverySlotHasAHandler) {
  ScriptRegisterCommands();
  const std::set<int> not_built = {1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  15,  20,  21,  22,  23,  24,  26,
                                   27, 54, 62, 63, 64, 65, 66, 67, 68,  69,  70,  71,  72,  73,  74,  75,  76,  78,
                                   86, 87, 88, 89, 90, 91, 93, 98, 100, 101, 105, 106, 107, 108, 109, 110, 111, 116};
  int built = 0;
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CmdHandler h = gCommandHandlers[static_cast<size_t>(slot)];
    ASSERT_NE(h, nullptr) << slot;
    EXPECT_NE(h, CmdNotAvailableHandler(slot == 0 ? 1 : slot - 1)) << slot;  // never another slot's
    if (!kSlotHasCommand[slot]) {
      EXPECT_EQ(h, CmdUnknown) << slot;
    } else if (not_built.count(slot)) {
      EXPECT_EQ(h, CmdNotAvailableHandler(slot)) << slot;
    } else {
      EXPECT_NE(h, CmdNotAvailableHandler(slot)) << SchemaCommand(slot).name;
      EXPECT_NE(h, CmdUnknown) << SchemaCommand(slot).name;
      ++built;
    }
  }
  EXPECT_EQ(built, 41);
  EXPECT_EQ(gCommandHandlers[kSlotNop84], CmdNop);
  EXPECT_EQ(gCommandHandlers[kSlotArgs99], CmdArgsOnly99);
  EXPECT_EQ(gCommandHandlers[kSlotFrameRate], CmdSetFrameRate);
  EXPECT_EQ(CmdNotAvailableHandler(-1), nullptr);
  EXPECT_EQ(CmdNotAvailableHandler(kCommandSlotCount), nullptr);
}

TEST(ScriptFormat, CallShapeRoundTrips) {
  for (unsigned i : {0u, 1u, 16u})
    for (unsigned r : {0u, 3u, 5u, 16u})
      for (unsigned t : {0u, 2u, 16u}) {
        uint16_t v = CallShapePack(i, r, t);
        EXPECT_EQ(CallShapeInts(v), i);
        EXPECT_EQ(CallShapeReals(v), r);
        EXPECT_EQ(CallShapeTexts(v), t);
      }
  EXPECT_EQ(CallShapePack(0, 1, 0), 0x4000);  // reals 1..3 live in bits 14..15
  EXPECT_EQ(CallShapePack(0, 4, 0), 0x0001);
}
