// The table loaders, the game configuration, the label lookup and the start at
// "SYSTEM_START", on files built byte by byte.
#include <cstring>
#include <set>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "common/hash.h"
#include "core/settings.h"
#include "window/window.h"
#include "resource/source_locator.h"
#include "script/cmd_args.h"
#include "script/command_table.h"
#include "script/script.h"
#include "script/variables.h"
#include "script_fixture.h"

using Tables = ScriptFixture;

// Each case writes a configuration with only the stated size and loads it against a 1920x1080
// desktop. In these cases the texture size is the power of two at or above each side, never below
// 256 and capped at 4096: 800x600 gives 1024x1024, 256x257 gives 256x512, 128x16 gives 256x256 and
// 8192x8192 gives 4096x4096.
TEST_F(Tables, ConfigScreenSizes) {
  gCaps.desktop_width = 1920;
  gCaps.desktop_height = 1080;
  struct Case {
    uint32_t w, h;
    int result;
    int32_t want_w, want_h, tex_w, tex_h;
  };
  // Fields are the stated width and height, the expected return, then the window's client size and
  // the texture size. The accepted bounds are 128 to 8192 wide and at least 16 high, and 0x0 means
  // the desktop size.
  const Case cases[] = {
      {0, 0, 0, 1920, 1080, 2048, 2048},  // the desktop size
      {0, 600, 1, 0, 0, 0, 0},            // one zero alone is refused
      {127, 600, 1, 0, 0, 0, 0},         {128, 16, 0, 128, 16, 256, 256},         {128, 15, 1, 0, 0, 0, 0},
      {8193, 600, 1, 0, 0, 0, 0},        {8192, 8192, 0, 8192, 8192, 4096, 4096}, {800, 600, 0, 800, 600, 1024, 1024},
      {256, 257, 0, 256, 257, 256, 512}, {2049, 2048, 0, 2049, 2048, 4096, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    tb::ConfigDef def;
    def.width = c.w;
    def.height = c.h;
    Put("tvcfg.tbn", tb::Config(def));
    // Zeroing the window and texture sizes before each load makes an accepted case show the values
    // that load set, not the ones left by the case before.
    gWinRecords.windows[0]->client_width = gWinRecords.windows[0]->client_height = 0;
    gTables.texture_size[0] = gTables.texture_size[1] = 0;
    Reports().clear();
    // A refused size returns 1 and leaves exactly one kErrBadConfig report, checked below.
    EXPECT_EQ(ScriptLoadConfig(), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(Reports().empty());
      EXPECT_EQ(gWinRecords.windows[0]->client_width, c.want_w);
      EXPECT_EQ(gWinRecords.windows[0]->client_height, c.want_h);
      EXPECT_EQ(gTables.texture_size[0], c.tex_w);
      EXPECT_EQ(gTables.texture_size[1], c.tex_h);
    } else {
      EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadConfig});
    }
  }
}

// Covers the caption rules, then the switches copied from the configuration into the window,
// locator and game settings.
TEST_F(Tables, ConfigCaptionsAndSwitches) {
  struct Case {
    std::string caption;
    int stated;
    int result;
    std::string want;
  };
  // Fields are the caption bytes, the length written into the file (-1 lets the builder state the
  // real length), the expected return and the caption expected afterwards.
  const Case cases[] = {
      {std::string(128, 'c'), -1, 0, std::string(128, 'c')},
      {std::string(129, 'c'), -1, 1, ""},
      {"", -1, 0, " "},
      {std::string("ab\0cd", 5) + std::string(200, 'x'), -1, 0, "ab"},  // measured to its NUL
      {"short", 6, -1, ""},                                             // runs past the file
  };
  // Three outcomes are told apart by return value: 0 loads, 1 is a caption over 128 bytes, and -1
  // is a file whose stated caption length runs past its end.
  for (const Case& c : cases) {
    tb::ConfigDef def;
    def.caption = c.caption;
    def.caption_length = c.stated;
    Put("tvcfg.tbn", tb::Config(def));
    // Seeding "old" shows that an accepted load overwrites the caption; an empty caption comes
    // back as a single space, not as "old" or "".
    std::strcpy(gGameConfig.caption, "old");
    Reports().clear();
    EXPECT_EQ(ScriptLoadConfig(), c.result) << c.caption.size();
    if (c.result == 0) {
      EXPECT_EQ(std::string(gGameConfig.caption), c.want);
    }
    if (c.result == 1) {
      EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrCaptionTooLong});
    }
    if (c.result == -1) {
      EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
    }
  }

  // One configuration sets every switch, so a field read from the wrong place in the file shows up
  // in one of the checks below.
  tb::ConfigDef def;
  def.frame_thread = 1;
  def.debug = 0x101;  // low byte
  def.sound = 2;
  def.resizable = 1;
  def.frame_kind = 0;
  def.shown = 0;
  def.disk_first = 1;
  // Only the low byte is kept here too: 0x200 loads as 0, as 0x101 in debug loads as 1.
  def.disk_first_packaged = 0x200;
  def.image_order[6] = 6;
  def.sound_order[0] = 2;
  Put("tvcfg.tbn", tb::Config(def));
  ASSERT_EQ(ScriptLoadConfig(), 0);
  EXPECT_EQ(gGameConfig.script_thread, 1);
  EXPECT_EQ(gGameConfig.debug, 1);
  EXPECT_EQ(gGameConfig.sound_on, 2);
  EXPECT_EQ(gWinRecords.resizable, 1);
  EXPECT_EQ(gWinRecords.frame_kind, 0);
  EXPECT_EQ(gWinRecords.windows[0]->shown, 0);
  EXPECT_EQ(gLocatorConfig.disk_first, 1);
  EXPECT_EQ(gLocatorConfig.disk_first_packaged, 0);
  EXPECT_EQ(gLocatorConfig.image_ext_order[6], 6);
  EXPECT_EQ(gLocatorConfig.sound_ext_order[0], 2);

  // A frame_thread value of 2 is refused like a bad size, and the refusal also sets the quit flag.
  def.frame_thread = 2;
  Put("tvcfg.tbn", tb::Config(def));
  Reports().clear();
  EXPECT_EQ(ScriptLoadConfig(), 1);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadConfig});
  EXPECT_EQ(gRun.quit_flag, 1);
}

// Only version 555 is accepted; 554 and 556 each return -1 with one kErrScriptVersion.
TEST_F(Tables, InfoVersionAndVariableTable) {
  const std::pair<uint32_t, int> versions[] = {{554, -1}, {556, -1}, {555, 0}};
  for (auto [version, result] : versions) {
    Put("tvt.tbn", tb::Info(version, 1500));
    Reports().clear();
    EXPECT_EQ(ScriptLoadInfo(), result) << version;
    if (result != 0) {
      EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrScriptVersion});
    }
  }
  // The table holds one more entry than the stated 1500, so index 1500 is valid and starts with
  // type 0.
  EXPECT_EQ(gVars.count, 1501u);
  EXPECT_EQ(gVars.table[1500]->type, 0);
  EXPECT_EQ(gTables.info_value, 7u);

  // A variable count of 0xFFFFFFFF fails on allocation, reported as kErrOutOfMemory rather than as
  // a bad file.
  Put("tvt.tbn", tb::Info(555, 0xFFFFFFFFu));
  Reports().clear();
  EXPECT_NE(ScriptLoadInfo(), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrOutOfMemory});
  Put("tvt.tbn", tb::Info(555, 1).substr(0, 15));
  Reports().clear();
  EXPECT_NE(ScriptLoadInfo(), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
}

// Entries are written out of order: each name goes to the slot of its script number, while list
// values stay in file order, so slot 0 holds "a.txt" but value 30.
TEST_F(Tables, ScriptList) {
  Put("tvt_list.tbn", tb::List({{2, "c.txt", 30}, {0, "a.txt", 10}, {1, "b.txt", 20}}));
  ASSERT_EQ(ScriptLoadList(), 0);
  ASSERT_EQ(gTables.list_count, 3u);
  EXPECT_STREQ(gTables.script_names[0], "a.txt");
  EXPECT_STREQ(gTables.script_names[2], "c.txt");
  EXPECT_EQ(gTables.list_values[0], 30u);  // values by position in the file
  // Loading the list leaves every script record empty; scripts are loaded one by one later.
  EXPECT_EQ(gTables.script_records[2], nullptr);

  Put("tvt_list.tbn", tb::List({{0, "a.txt"}, {1, "b.txt"}}));
  ASSERT_EQ(ScriptLoadList(), 0);
  // Script numbers must stay below the entry count; number 2 in a list of two is refused with
  // kErrScriptNumber.
  Put("tvt_list.tbn", tb::List({{0, "a.txt"}, {2, "b.txt"}}));  // number == count
  Reports().clear();
  EXPECT_NE(ScriptLoadList(), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrScriptNumber});

  std::string list = tb::List({{0, "a.txt"}});
  // Overwriting bytes 16 and 17 with 0xFF makes the first name's length run past the file.
  std::memset(&list[16], 0xFF, 2);  // name length beyond the file
  Put("tvt_list.tbn", list);
  Reports().clear();
  EXPECT_NE(ScriptLoadList(), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
}

// Texts from the table replace the numbered messages, but a built-in text such as 104060 stays as
// it was.
TEST_F(Tables, ErrorTexts) {
  Put("tve.tbn", tb::ErrorTexts({{101000, "range %s"}, {900050, ""}, {101010, "min"}}));
  ASSERT_EQ(ScriptLoadErrorTexts(), 0);
  EXPECT_STREQ(ErrLookupText(101000), "range %s");
  EXPECT_STREQ(ErrLookupText(900050), "");
  EXPECT_STREQ(ErrLookupText(101010), "min");
  EXPECT_STREQ(ErrLookupText(104060), "[%s]ファイルが\n存在しません。"_sj);  // built in: the table cannot change it

  // More than the table holds: the first 256 are kept.
  std::vector<std::pair<uint32_t, std::string>> many;
  // With 300 entries, only indexes 0 to 255 are kept; 256 onward are dropped.
  for (uint32_t i = 0; i < 300; ++i) many.push_back({i, "t" + std::to_string(i)});
  Put("tve.tbn", tb::ErrorTexts(many));
  ASSERT_EQ(ScriptLoadErrorTexts(), 0);
  EXPECT_STREQ(ErrLookupText(255), "t255");
  EXPECT_STRNE(ErrLookupText(256), "t256");

  // Removing the final byte leaves the last text without its NUL, and the load is refused as a
  // whole: the earlier "t1" text is not replaced by "abc".
  std::string bad = tb::ErrorTexts({{1, "abc"}});
  bad.pop_back();  // no NUL after the last text
  Put("tve.tbn", bad);
  Reports().clear();
  EXPECT_NE(ScriptLoadErrorTexts(), 0);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
  EXPECT_STRNE(ErrLookupText(1), "abc");
}

// After loading, every one of the 121 slots has a handler and none is null: the listed slots get
// CmdUnknown, and some slots get a stand-by handler that still carries its slot number.
TEST_F(Tables, CommandTableAndHandlerBinding) {
  auto cmds = tb::DefaultCommands();
  cmds[7].args = {{"file", 1, 0}, {"result", 0, 28}};
  Put("tvc.tbn", tb::CommandTable(cmds));
  ASSERT_EQ(ScriptLoadCommandTable(), 0);
  EXPECT_EQ(gTables.command_count, 121u);
  EXPECT_STREQ(gTables.command_names[42], "cmd42");
  EXPECT_EQ(gTables.arg_counts[7], 2);
  EXPECT_STREQ(gTables.arg_names[7][1], "result");
  EXPECT_EQ(gTables.arg_modes[7][0], 1);
  EXPECT_EQ(gTables.arg_checks[7][1], 28);
  EXPECT_STREQ(gTables.runtime_error_texts[36], "rt36");
  EXPECT_EQ(gTables.command_table_block[255], 255 ^ 0x5A);

  const std::set<int> unbound = {16, 17, 18, 19, 29, 30, 31,  32,  33,  34,  35,  36,  37,
                                 38, 39, 40, 41, 59, 85, 113, 114, 115, 117, 118, 119, 120};
  for (int s = 0; s < kCommandSlotCount; ++s) {
    EXPECT_EQ(gCommandHandlers[s] == CmdUnknown, unbound.count(s) == 1) << s;
    EXPECT_NE(gCommandHandlers[s], nullptr);
  }
  EXPECT_EQ(gCommandHandlers[42], CmdJump);
  EXPECT_EQ(gCommandHandlers[43], CmdCall);
  EXPECT_EQ(gCommandHandlers[84], CmdNop);
  EXPECT_EQ(gCommandHandlers[116], CmdNotAvailableHandler(116));  // not built yet
  Reports().clear();
  // Calling the unknown-command handler directly shows that it fails with -1 and reports
  // kErrNoHandler, so reaching an unbound slot ends in a report.
  const CmdArgs args(&gArgs);
  EXPECT_EQ(CmdUnknown(args), -1);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrNoHandler});

  // A check kind beyond the table, and a file cut in its tail block.
  cmds[7].args[1].check = 29;
  Put("tvc.tbn", tb::CommandTable(cmds));
  Reports().clear();
  EXPECT_NE(ScriptLoadCommandTable(), 0);
  std::string cut = tb::CommandTable(tb::DefaultCommands());
  Put("tvc.tbn", cut.substr(0, cut.size() - 1));
  EXPECT_NE(ScriptLoadCommandTable(), 0);
  EXPECT_EQ(Reports(), (std::vector<uint32_t>{kErrBadFile, kErrBadFile}));
  // Neither failed load replaces the table loaded before them.
  EXPECT_EQ(gTables.command_count, 121u);  // the loaded table stands
}

// A valid definition file is kept byte for byte; each damaged form below is refused with one
// kErrBadFile.
TEST_F(Tables, VariableDefinitions) {
  std::string good = tb::VarDefs({tb::IntVar(1000, {2, 3}, 9), tb::TextVar(1001, tb::Text("x"), 6)});
  Put("tvv.tbn", good);
  ASSERT_EQ(ScriptLoadVarDefs(), 0);
  EXPECT_EQ(gTables.var_defs_size, good.size());
  EXPECT_EQ(std::memcmp(gTables.var_defs, good.data(), good.size()), 0);

  const std::string bad[] = {
      tb::VarDefs({tb::IntVar(1000, std::vector<uint32_t>(10, 1), 0)}),  // ten dimensions
      tb::VarDefs({tb::TextVar(1001, tb::Text("x"), 7)}),                // default past the file
      tb::VarDefs({tb::TextVar(1001, tb::Text("x").substr(0, 5), 5)}),   // item past its default
      good.substr(0, good.size() - 1),
  };
  for (const std::string& file : bad) {
    Put("tvv.tbn", file);
    Reports().clear();
    EXPECT_NE(ScriptLoadVarDefs(), 0);
    EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
  }
}

// Label names are hashed with MurmurHash2, and a name's bucket is the top byte of its hash.
TEST_F(Tables, LabelLookup) {
  EXPECT_EQ(tb::Hash("SYSTEM_START"), MurmurHash2("SYSTEM_START"));
  // A name whose hash has top byte 0, to see that bucket 0 always starts at 0.
  std::string zero;
  // Tries Z0, Z1 and so on until one hashes into bucket 0, since the test needs a label there.
  for (int i = 0; zero.empty(); ++i)
    if ((tb::Hash("Z" + std::to_string(i)) >> 24) == 0) zero = "Z" + std::to_string(i);
  std::vector<tb::LabelDef> defs = {{"A", 1, 10, 2, 3}, {"B", 0, 20}, {"CCCCC", 2, 30}, {zero, 0, 40}};
  for (int i = 0; i < 40; ++i) defs.push_back({"L" + std::to_string(i), 0, static_cast<uint32_t>(i)});
  std::vector<std::string> order;
  // The third argument asks for bucket 0 to start at 7, yet the loaded table keeps bucket 0 at 0.
  Put("tvl.tbn", tb::Labels(defs, &order, {{0, 7}}));
  ASSERT_EQ(ScriptLoadLabels(), 0);
  ASSERT_EQ(gTables.label_count, defs.size());
  EXPECT_EQ(gTables.label_buckets[0], 0u);
  // Every name, taken in the order the builder wrote the table, is found at its own index.
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(LabelFind(order[i].c_str(), static_cast<uint32_t>(order[i].size())), static_cast<int32_t>(i)) << order[i];
  int32_t a = LabelFind("A", 1);
  ASSERT_GE(a, 0);
  EXPECT_EQ(gTables.labels[a].script, 1);
  EXPECT_EQ(gTables.labels[a].position, 10u);
  EXPECT_EQ(gTables.labels[a].if_depth, 2);
  EXPECT_EQ(gTables.labels[a].loop_depth, 3);
  // Lookup compares the exact bytes and length, so a different case or a shorter prefix of a name
  // is not found.
  EXPECT_EQ(LabelFind("a", 1), -1);
  EXPECT_EQ(LabelFind("CCCC", 4), -1);

  // Found past its bucket: the bucket of the name's top byte starts at an
  // earlier label, and the scan goes on to the end of the table. A start
  // beyond the label, or beyond the table, finds nothing.
  uint32_t top = tb::Hash("CCCCC") >> 24;
  order.clear();
  Put("tvl.tbn", tb::Labels(defs, &order, {{static_cast<int>(top), 1}}));
  ASSERT_EQ(ScriptLoadLabels(), 0);
  uint32_t at = static_cast<uint32_t>(std::find(order.begin(), order.end(), "CCCCC") - order.begin());
  ASSERT_GT(at, 1u);
  EXPECT_EQ(LabelFind("CCCCC", 5), static_cast<int32_t>(at));
  // The two failing starts only make sense outside bucket 0, because bucket 0 is always reset to
  // start at 0.
  if (top != 0) {
    Put("tvl.tbn", tb::Labels(defs, nullptr, {{static_cast<int>(top), at + 1}}));
    ASSERT_EQ(ScriptLoadLabels(), 0);
    EXPECT_EQ(LabelFind("CCCCC", 5), -1);
    Put("tvl.tbn", tb::Labels(defs, nullptr, {{static_cast<int>(top), 0xFFFFFFFFu}}));
    ASSERT_EQ(ScriptLoadLabels(), 0);
    EXPECT_EQ(LabelFind("CCCCC", 5), -1);
  }

  std::string file = tb::Labels(defs);
  // The three damaged forms are cut to 1035 bytes, cut by one byte, and 0x0FFFFFFF written at byte
  // 8; each is refused once with kErrBadFile.
  const std::string bad[] = {file.substr(0, 1035), file.substr(0, file.size() - 1),
                             file.substr(0, 8) + std::string("\xFF\xFF\xFF\x0F", 4) + file.substr(12)};
  for (const std::string& b : bad) {
    Put("tvl.tbn", b);
    Reports().clear();
    EXPECT_NE(ScriptLoadLabels(), 0);
    EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
  }
}

TEST_F(Tables, LabelDepthsBeyondTheBlockFramesAreRefused) {
  // IF or LOOP depths from 64 up would index past the task's 64 block frames (and
  // 128 and up turn negative in a signed byte).
  struct DepthCase {
    int if_depth, loop_depth;
    bool loads;
  };
  // 63 is the deepest accepted depth for both IF and LOOP; one too deep alone is enough to refuse
  // the table.
  const DepthCase cases[] = {{63, 63, true},  {64, 0, false},  {0, 64, false}, {127, 0, false},
                             {0, 128, false}, {255, 0, false}, {0, 255, false}};
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.if_depth) + "/" + std::to_string(c.loop_depth));
    Put("tvl.tbn",
        tb::Labels({{"X", 0, 1},
                    {"SYSTEM_START", 0, 1, static_cast<uint8_t>(c.if_depth), static_cast<uint8_t>(c.loop_depth)}}));
    Reports().clear();
    if (c.loads) {
      EXPECT_EQ(ScriptLoadLabels(), 0);
      EXPECT_TRUE(Reports().empty());
    } else {
      EXPECT_NE(ScriptLoadLabels(), 0);
      EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
    }
  }
}

// Start-up loads every table, finds SYSTEM_START and copies its script, position and depths into
// the system task's start point.
TEST_F(Tables, StartPointsTheSystemTaskAtItsLabel) {
  tb::WriteMinimalGame(dir.path, 3);
  Put("tvl.tbn", tb::Labels({{"X", 0, 1}, {"SYSTEM_START", 2, 1, 4, 5}}));
  PlatHostPathForget();
  ASSERT_EQ(ScriptStart(), 0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(gTables.system_start.valid, 1);
  EXPECT_EQ(gTables.system_start.script, 2);
  EXPECT_EQ(gTables.system_start.position, 1u);
  EXPECT_EQ(gTables.system_start.if_depth, 4);
  EXPECT_EQ(gTables.system_start.loop_depth, 5);
  EXPECT_EQ(gVars.count, 1001u);
  ASSERT_NE(gTables.script_records[2], nullptr);
  EXPECT_EQ(gTables.script_records[2]->command_count, 2u);
  // Only the script named by the start label is loaded; script 0 stays unloaded.
  EXPECT_EQ(gTables.script_records[0], nullptr);  // only the start script is loaded
  EXPECT_STREQ(gTables.script_names[1], "s1.txt");

  // No "SYSTEM_START": reported, never entered.
  Put("tvl.tbn", tb::Labels({{"X", 0, 1}}));
  // Freeing all loaded state before each restart makes the next start read the files again instead
  // of keeping the first start's tables.
  ScriptFreeAll();
  Reports().clear();
  EXPECT_EQ(ScriptStart(), 1);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrLabelNotFound});
  EXPECT_EQ(gTables.system_start.valid, 0);

  // A label beyond its script's commands.
  Put("tvl.tbn", tb::Labels({{"SYSTEM_START", 0, 2}}));
  ScriptFreeAll();
  Reports().clear();
  EXPECT_EQ(ScriptStart(), 1);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrBadFile});
}

// Each table is removed in turn from an otherwise complete game; exactly one kErrFileMissing shows
// that start-up stops at that table and goes no further.
TEST_F(Tables, StartStopsAtTheFirstMissingTable) {
  const char* files[] = {"tve.tbn", "tvc.tbn", "tvt.tbn", "tvt_list.tbn", "tvv.tbn", "tvl.tbn", "tvt00000.tbn"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    tb::WriteMinimalGame(dir.path);
    std::filesystem::remove(dir.path / "tvbin" / name);
    PlatHostPathForget();
    ScriptFreeAll();
    Reports().clear();
    // Clearing the quit flag before each case shows that this case's failure set it again.
    gRun.quit_flag = 0;
    EXPECT_EQ(ScriptStart(), 1);
    EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrFileMissing});
    EXPECT_EQ(gRun.quit_flag, 1);
  }
  // A folder of the table's name is no file: found nowhere.
  tb::WriteMinimalGame(dir.path);
  std::filesystem::remove(dir.path / "tvbin" / "tvc.tbn");
  std::filesystem::create_directory(dir.path / "tvbin" / "tvc.tbn");
  PlatHostPathForget();
  ScriptFreeAll();
  Reports().clear();
  EXPECT_EQ(ScriptStart(), 1);
  EXPECT_EQ(Reports(), std::vector<uint32_t>{kErrFileMissing});
}

// End to end: a damaged table ends start-up with the system's message.
TEST(ScriptStartProcess, DamagedTableEndsStartup) {
  TempDir game;
  tb::WriteMinimalGame(game.path);
  std::string labels = tb::Labels({{"SYSTEM_START", 0, 0}});
  // Cutting 3 bytes off the label table leaves the other tables whole, so only the label load
  // fails.
  tb::Put(game.path, "tvl.tbn", labels.substr(0, labels.size() - 3));
  std::string log = (game.path / "stderr").string();
  // The engine runs as a separate process on the headless platform, with its error output sent to
  // the log file checked below.
  int pid =
      StartProgram({std::string(TV_BINARY_DIR) + "/talven", "--game", game.str()}, {"TALVEN_PLATFORM=headless"}, log);
  ASSERT_GT(pid, 0);
  // A failed start-up makes the engine exit with status 1, and its message, printed to the error
  // output, contains "TALVEN Debug Info.".
  EXPECT_EQ(WaitExit(pid, "the engine to end its failed start-up", 20000), 1);
  EXPECT_NE(ReadFile(log).find("TALVEN Debug Info."), std::string::npos) << ReadFile(log);
}
