// Loading compiled scripts: unscrambling, the record, handler binding, label
// resolution at load, and the refusal of damaged files.
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "script/command_table.h"
#include "script_fixture.h"

namespace {
using tb::ArgRec;
using tb::CmdRec;

uint32_t ArgLength(const ScriptRecord* r, uint32_t k, uint32_t j = 0) {
  return LoadU32(r->arg_ptrs[k] + j * kArgRecordSize + kArgOffLength);
}
uint16_t ArgTypeOp(const ScriptRecord* r, uint32_t k, uint32_t j) {
  return LoadU16(r->arg_ptrs[k] + j * kArgRecordSize + kArgOffType);
}
}  // namespace

using Load = ScriptFixture;

TEST_F(Load, RecordAndBinding) {
  LoadTablesFor(2);
  std::vector<CmdRec> cmds = {
      {0, {}, 0x1234, 11},
      {7, {{0, tb::Int(5)}, {2, tb::Text("ab")}}, 0, 12},
      {116, {{1, tb::Int(1)}}, 0, 13},
      {16, {}, 0, 14},
  };
  Put("tvt00001.tbn", tb::Script(cmds));
  ASSERT_EQ(ScriptLoad(0x10001), 1);  // only the low 16 bits count
  const ScriptRecord* r = gTables.script_records[1];
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->command_count, 4u);
  EXPECT_EQ(r->values[0], 0x1234);
  EXPECT_EQ(r->arg_counts[1], 2);
  EXPECT_EQ(r->arg_ptrs[2] - r->arg_ptrs[1], 24);  // after command 1's two records
  EXPECT_EQ(r->arg_ptrs[1][kArgOffId], 0);
  EXPECT_EQ(r->arg_ptrs[1][kArgRecordSize + kArgOffId], 2);
  uint32_t offset = LoadU32(r->arg_ptrs[1] + kArgRecordSize + kArgOffOffset);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->expr_block + offset), 7), tb::Text("ab"));
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r->handlers->entry[0][k], VmCommandStep);
    EXPECT_EQ(ScriptLineOf(r, k), 11 + k);
  }
  EXPECT_EQ(r->handlers->entry[1][0], CmdNop);
  EXPECT_EQ(r->handlers->entry[1][1], CmdNotAvailableHandler(kSlotCsvStrings));  // not built yet
  EXPECT_EQ(r->handlers->entry[1][2], CmdNotAvailableHandler(kSlotSystem));
  EXPECT_EQ(r->handlers->entry[1][3], CmdUnknown);
  EXPECT_EQ(ScriptLineOf(r, 4), 0u);
  EXPECT_TRUE(Reports().empty());

  // A second load does not open the file again.
  std::filesystem::remove(dir.path / "tvbin" / "tvt00001.tbn");
  PlatHostPathForget();
  EXPECT_EQ(ScriptLoad(1), 1);
  EXPECT_EQ(gTables.script_records[1], r);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Load, EmptyBlocksAndKeyRestart) {
  LoadTablesFor(3);
  // No commands at all.
  Put("tvt00000.tbn", tb::Script({}));
  ASSERT_EQ(ScriptLoad(0), 1);
  EXPECT_EQ(gTables.script_records[0]->command_count, 0u);

  // Argument and expression blocks of size 0 are left alone: the line block
  // follows the command block directly.
  Put("tvt00001.tbn", tb::Script({{0, {}, 0, 0x01020304}, {0, {}, 0, 77}}));
  ASSERT_EQ(ScriptLoad(1), 1);
  EXPECT_EQ(ScriptLineOf(gTables.script_records[1], 0), 0x01020304u);
  EXPECT_EQ(ScriptLineOf(gTables.script_records[1], 1), 77u);

  // An expression block of 5 bytes: the line block's key restarts at key byte 0.
  std::string word = tb::Item('W', std::string("\x01\x02", 2));
  ASSERT_EQ(word.size(), 5u);
  Put("tvt00002.tbn", tb::Script({{7, {{0, word}}, 0, 0xA1B2C3D4}}));
  ASSERT_EQ(ScriptLoad(2), 1);
  const ScriptRecord* r = gTables.script_records[2];
  EXPECT_EQ(ScriptLineOf(r, 0), 0xA1B2C3D4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->expr_block), 5), word);
  EXPECT_EQ(ArgLength(r, 0), 5u);
}

TEST_F(Load, LabelsResolvedAtLoad) {
  // Label 0x10000 and above must not be cut to 16 bits: fill the table past it.
  std::vector<tb::LabelDef> labels = {{"FAR", 1, 3}, {"NEAR", 0, 0}, {"AB", 0, 1}};
  for (int i = 0; i < 65540; ++i) labels.push_back({"n" + std::to_string(i), 0, 0});
  LoadTablesFor(2, labels);
  int32_t far = LabelFind("FAR", 3), near_ = LabelFind("NEAR", 4), ab = LabelFind("AB", 2);
  ASSERT_GE(far, 0);
  ASSERT_GE(near_, 0);
  // A label whose index needs more than 16 bits, and one that fits (not 0,
  // which a call reads as "look it up when the call runs").
  int32_t high = -1, low = -1;
  for (uint32_t i = 0; i < gTables.label_count && (high < 0 || low < 0); ++i) {
    if (i >= 0x10000 && high < 0) high = static_cast<int32_t>(i);
    if (i > 0 && i < 0x10000 && low < 0 && gTables.labels[i].name[0] == 'n') low = static_cast<int32_t>(i);
  }
  std::string high_name = gTables.labels[high].name, low_name = gTables.labels[low].name;

  std::vector<CmdRec> cmds = {
      {42, {{0, tb::Text("FAR")}}},                                                // 0: in another script
      {42, {{0, tb::Var(1000)}}},                                                  // 1: built from a variable
      {42, {{0, tb::Text("A") + tb::Text("B") + tb::Item('+', "")}}},              // 2: constant concatenation
      {42, {{0, tb::Text("NONE")}}},                                               // 3: no such label
      {42, {{0, tb::Text(high_name)}}},                                            // 4: index above 16 bits
      {43, {{0, tb::Text("NEAR")}, {1, tb::Int(4)}, {0, tb::Text(low_name)}}, 0},  // 5: two id-0 names
      {43, {{0, tb::Text(high_name), -1, 3, 1}, {0, tb::Var(1000), -1, 3, 1}, {0, tb::Text("NONE"), -1, 3, 1}}},
      {42, {{0, tb::Text("F") + tb::Int(1) + tb::Item('+', "")}}},  // 7: not constant text
  };
  Put("tvt00000.tbn", tb::Script(cmds));
  ASSERT_EQ(ScriptLoad(0), 1);
  const ScriptRecord* r = gTables.script_records[0];
  EXPECT_EQ(ArgLength(r, 0), kResolvedLabelBase + static_cast<uint32_t>(far));
  EXPECT_EQ(ArgLength(r, 1), tb::Var(1000).size());
  EXPECT_EQ(ArgLength(r, 2), kResolvedLabelBase + static_cast<uint32_t>(ab));
  EXPECT_EQ(ArgLength(r, 3), tb::Text("NONE").size());
  EXPECT_EQ(ArgLength(r, 4), kResolvedLabelBase + static_cast<uint32_t>(high));
  EXPECT_EQ(ArgTypeOp(r, 5, 0), static_cast<uint16_t>(near_));
  EXPECT_EQ(ArgTypeOp(r, 5, 1), 3);  // not a label argument: untouched
  EXPECT_EQ(ArgTypeOp(r, 5, 2), static_cast<uint16_t>(low));
  for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(ArgTypeOp(r, 6, j), 0) << j;  // looked up when the call runs
  EXPECT_EQ(ArgLength(r, 7), tb::Text("F").size() + tb::Int(1).size() + 3);
  EXPECT_EQ(gTables.script_records[1], nullptr);  // resolving does not load the label's script
}

TEST_F(Load, MissingOrUnreadableScriptIsReportedAndNeverEntered) {
  LoadTablesFor(3);
  EXPECT_EQ(ScriptLoad(1), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrFileMissing});
  EXPECT_EQ(gRun.quit_flag, 1);
  // Not read again, and still refused, once the file appears.
  Put("tvt00001.tbn", tb::Script({{0}}));
  EXPECT_EQ(ScriptLoad(1), 0);
  EXPECT_EQ(Reports().size(), 1u);

  // A folder of the file's name is no file: found nowhere.
  std::filesystem::create_directories(dir.path / "tvbin" / "tvt00002.tbn");
  PlatHostPathForget();
  EXPECT_EQ(ScriptLoad(2), 0);
  EXPECT_EQ(Reports().back(), kErrFileMissing);

  EXPECT_EQ(ScriptLoad(3), 0);  // beyond the script list
  EXPECT_EQ(Reports().back(), kErrFileMissing);
}

TEST_F(Load, DamagedScriptsAreRefused) {
  LoadTablesFor(1);
  const std::string good_expr = tb::Int(1);
  auto with = [](std::vector<CmdRec> cmds) { return tb::Script(cmds); };
  auto header = [&](size_t at, uint32_t v) {
    std::string f = with({{7, {{0, good_expr}}}});
    std::memcpy(&f[at], &v, 4);
    return f;
  };
  auto raw = [](std::vector<CmdRec> cmds, uint32_t count) { return tb::ScriptFile(tb::ScriptBlocks(cmds), count); };
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"short header", with({}).substr(0, 31)},
      {"blocks past the file", with({{7, {{0, good_expr}}}}).substr(0, 32 + 4 + 12 + 6 + 3)},
      {"command count above its block", header(8, 2)},
      {"line block too small", header(24, 0)},
      {"argument block size beyond the file", header(16, 0xFFFFFFF0u)},
      {"slot 121", with({{121}})},
      {"argument records past their block", raw({{7, {{0, good_expr}}, 0, 1, 2}}, 1)},
      {"argument id beyond the slot's list", with({{7, {{4, good_expr}}}})},
      {"argument id above 99", with({{7, {{100, good_expr}}}})},
      {"expression past its block", with({{7, {{0, good_expr, -1, 3, 0, -1, 1}}}})},
      {"expression length past its block", with({{7, {{0, good_expr, -1, 3, 0, 8}}}})},
      {"items overrun the expression", with({{7, {{0, good_expr, -1, 3, 0, 4}}}})},
      {"raw argument past its block", with({{7, {{3, good_expr, -1, 3, 0, 9}}}})},
      {"jump without arguments", with({{42}})},
      {"IF with two records", with({{44, {{0, good_expr}, {1, "", 0}}}, {48}})},
      {"IF end target beyond the script", with({{44, {{0, good_expr}, {1, "", 0}, {2, "", 2}}}, {48}})},
      {"ELSEIF with one record", with({{11, {{0, good_expr}}}})},
      {"LOOP end beyond the script", with({{55, {{0, good_expr}, {1, "", 5}}}, {58}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFreeAll();
    LoadTablesFor(1);
    Put("tvt00000.tbn", c.file);
    Reports().clear();
    EXPECT_EQ(ScriptLoad(0), 0);
    EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
    EXPECT_EQ(ScriptLoad(0), 0);  // never entered afterwards
  }
  // The same shapes, well formed, load.
  ScriptFreeAll();
  LoadTablesFor(1);
  Reports().clear();
  Put("tvt00000.tbn",
      with({{44, {{0, good_expr}, {1, "", 0}, {2, "", 3}}}, {55, {{0, good_expr}, {1, "", 3}}}, {11}, {48}}));
  EXPECT_EQ(ScriptLoad(0), 1);
  EXPECT_TRUE(Reports().empty());

  // A command table shorter than the slots a script uses.
  ScriptFreeAll();
  auto few = tb::DefaultCommands();
  few.resize(10);
  Put("tvc.tbn", tb::CommandTable(few));
  Put("tvt_list.tbn", tb::List({{0, "a"}}));
  ASSERT_EQ(ScriptLoadCommandTable(), 0);
  ASSERT_EQ(ScriptLoadList(), 0);
  Put("tvt00000.tbn", with({{42, {{0, tb::Text("X")}}}}));
  Reports().clear();
  EXPECT_EQ(ScriptLoad(0), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
}
