/*
 * Drives the save engine within one process. Variables, classes of variables and layers are staged
 * under DNOs, written to a save file or a memory block, and loaded back one DNO at a time into a
 * variable or layer target. SaveTest gives each test a new variable table, layer roots, save
 * folder and collected error codes. The fill helpers give each element a known value, so a round
 * trip can be checked element by element. Later tests edit written files byte by byte to check
 * that damaged files load nothing and leave their targets as they were, and a forked writer is
 * killed in mid-save to check that the file stays whole.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <zlib.h>

#include "common/bytes.h"
#include "common/compress.h"
#include "common/error_codes.h"
#include "save_fixture.h"
#include "wait_limits.h"

using savet::gCodes;
using savet::SaveTest;

namespace {
// Element i gets base + 3i, so base 10 gives 10, 13, 16 and so on; the checks on the last element
// below rely on this form.
void FillInts(uint32_t id, int64_t base) {
  VariableRecord* v = gVars.table[id];
  for (int64_t i = 0; i < v->element_count; ++i) v->ints[i] = base + i * 3;
}
// Elements 0, 3, 6 and so on are empty and the rest are base followed by the index, so empty and
// non-empty texts both pass through a save.
void FillTexts(uint32_t id, const std::string& base) {
  VariableRecord* v = gVars.table[id];
  for (int64_t i = 0; i < v->element_count; ++i) {
    std::string t = i % 3 == 0 ? "" : base + std::to_string(i);
    VarSetStringElement(id, i, t.c_str());
  }
}
std::vector<int64_t> Ints(uint32_t id) {
  VariableRecord* v = gVars.table[id];
  return std::vector<int64_t>(v->ints, v->ints + v->element_count);
}
std::vector<std::string> Texts(uint32_t id) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < gVars.table[id]->element_count; ++i) out.push_back(VarStringElementPtr(id, i));
  return out;
}
// With whole false, only the element at index element is the target.
SaveLoadTarget VarTarget(uint32_t id, bool whole = true, int64_t element = 0) {
  SaveLoadTarget t;
  t.has_var = true;
  t.var_id = id;
  t.whole = whole;
  t.element = element;
  return t;
}
SaveLoadTarget LayerTarget(ObjectNode* n) {
  SaveLoadTarget t;
  t.layer = n;
  return t;
}
}  // namespace

// Every entry kind goes out and comes back through a file and a memory block.
TEST_F(SaveTest, EveryKindRoundTripsThroughFileAndMemoryBlock) {
  // Runs once through a file and once through memory block 7. The pass ends with TearDown and
  // SetUp, so the second pass starts from a fresh table and tree.
  for (bool to_file : {true, false}) {
    SCOPED_TRACE(to_file ? "file" : "memory block");
    ASSERT_EQ(Declare(1000, {3, 4}), 0);
    ASSERT_EQ(Declare(1001, {5}, 2), 0);
    ASSERT_EQ(Declare(1002, {7}, 3), 0);
    ASSERT_EQ(Declare(1003, {2}, 1, 2), 0);  // a class: flags 2, integers
    ASSERT_EQ(Declare(1004, {4}, 1, 2), 0);
    ASSERT_EQ(Declare(1005, {2}, 2, 2), 0);  // same flags, other type: not in the class
    FillInts(1000, 10);
    gVars.table[1001]->reals[2] = 2.5;
    FillTexts(1002, "\x82\xa0x\\");
    FillInts(1003, 100);
    FillInts(1004, 200);
    gVars.table[1005]->reals[1] = 9.0;
    ObjectNode* layer = NewLayer("W0/pic", 37, 11, 5);
    ObjectNode* other = NewLayer("W0/other", 2, 2, 9);
    ASSERT_TRUE(layer && other);
    const auto pixels = Pixels(layer);
    ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
    // Only element 2 (2.5) is staged under DNO 2, and the load at the line below puts it into
    // element 4, so a single element can land at another index.
    ASSERT_EQ(SaveStageVariable(2, 1001, false, 2), 0);
    ASSERT_EQ(SaveStageVariable(3, 1002, true, 0), 0);
    ASSERT_EQ(SaveStageClass(4, 2, 1), 0);
    ASSERT_EQ(SaveStageLayer(1023, layer), 0);
    ASSERT_EQ(to_file ? SaveWriteFile("slot") : SaveWriteMemBlock(7), 0);
    // A successful write leaves no entry staged.
    for (auto& e : gSave.staged) EXPECT_TRUE(e.empty());
    const auto ints = Ints(1000), cls_a = Ints(1003), cls_b = Ints(1004);
    const auto texts = Texts(1002);
    // Clear everything the load should bring back.
    Declare(1000, {3, 4});
    Declare(1001, {5}, 2);
    Declare(1002, {7}, 3);
    Declare(1003, {2}, 1, 2);
    Declare(1004, {4}, 1, 2);
    // The load finds the file written as "slot" under "SLOT.sd". With nullptr instead of a name,
    // block 7 is read.
    const char* name = to_file ? "SLOT.sd" : nullptr;
    EXPECT_EQ(SaveLoad(name, 7, 1, VarTarget(1000)), 0);
    EXPECT_EQ(SaveLoad(name, 7, 2, VarTarget(1001, false, 4)), 0);
    EXPECT_EQ(SaveLoad(name, 7, 3, VarTarget(1002)), 0);
    // The class entry returns -1, yet the checks on 1003 and 1004 below show that its values came
    // back.
    EXPECT_EQ(SaveLoad(name, 7, 4, SaveLoadTarget{}), -1);  // a list ends the task's turn
    EXPECT_EQ(SaveLoad(name, 7, 1023, LayerTarget(other)), 0);
    // gCodes[0] is only streamed when the check fails, and then the vector is not empty.
    EXPECT_TRUE(gCodes.empty()) << gCodes[0];
    EXPECT_EQ(Ints(1000), ints);
    EXPECT_EQ(gVars.table[1001]->reals[4], 2.5);
    EXPECT_EQ(Texts(1002), texts);
    EXPECT_EQ(Ints(1003), cls_a);
    EXPECT_EQ(Ints(1004), cls_b);
    // The 2 x 2 target takes the saved size, 37 x 11, along with the pixels.
    EXPECT_EQ(static_cast<LayerRecord*>(other->payload)->width, 37);
    EXPECT_EQ(static_cast<LayerRecord*>(other->payload)->height, 11);
    EXPECT_EQ(Pixels(other), pixels);
    TearDown();
    SetUp();
  }
}

// Blocks 0 and 499 are filled, then packed into one entry and saved as "quick". Loading DNO 1024
// from it replaces the whole store: block 3, written after the save, comes back empty. DNO 5 of
// block 499 then restores 300 integers, the last being 1 + 299*3 = 898.
TEST_F(SaveTest, MemoryStoreRoundTripsThroughAFileAndALoadReplacesEveryBlock) {
  ASSERT_EQ(Declare(1000, {300}), 0);
  FillInts(1000, 1);
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteMemBlock(0), 0);
  ASSERT_EQ(SaveStageVariable(5, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteMemBlock(499), 0);
  // Even a block holding one small entry reserves at least the minimum size.
  EXPECT_GE(gSave.mem_blocks[0].data.capacity(), kSaveMemBlockMinBytes);
  const auto b0 = gSave.mem_blocks[0].data, b499 = gSave.mem_blocks[499].data;
  ASSERT_EQ(SavePackMemStore(), 0);
  ASSERT_EQ(SaveWriteFile("quick"), 0);
  SaveClearMemBlocks();
  ASSERT_EQ(SaveStageVariable(2, 1000, true, 0), 0);  // something else in block 3
  ASSERT_EQ(SaveWriteMemBlock(3), 0);
  EXPECT_EQ(SaveLoad("quick", 0, 1024, SaveLoadTarget{}), 0);
  EXPECT_EQ(gSave.mem_blocks[0].data, b0);
  EXPECT_EQ(gSave.mem_blocks[499].data, b499);
  EXPECT_TRUE(gSave.mem_blocks[3].data.empty());
  Declare(1000, {300});
  EXPECT_EQ(SaveLoad(nullptr, 499, 5, VarTarget(1000)), 0);
  EXPECT_EQ(Ints(1000)[299], 1 + 299 * 3);
}

// Rewriting a file whose entries change size keeps every other entry readable
// and each directory offset on its own record.
TEST_F(SaveTest, RewriteWithEntriesOfNewSizesKeepsTheOthers) {
  // Five writes append DNOs 1 to 5, each holding 50 integers starting at dno*1000. Rewriting DNO 3
  // with 5000 integers and adding DNO 9 must leave six directory entries, each pointing at a
  // record that starts with its own DNO.
  ASSERT_EQ(Declare(1000, {50}), 0);
  for (uint32_t dno = 1; dno <= 5; ++dno) {
    FillInts(1000, dno * 1000);
    ASSERT_EQ(SaveStageVariable(dno, 1000, true, 0), 0);
    ASSERT_EQ(SaveWriteFile("r"), 0);  // one append each
  }
  ASSERT_EQ(Declare(1001, {5000}), 0);
  FillInts(1001, 77);
  ASSERT_EQ(SaveStageVariable(3, 1001, true, 0), 0);
  ASSERT_EQ(SaveStageVariable(9, 1001, true, 0), 0);
  ASSERT_EQ(SaveWriteFile("r"), 0);
  const std::string bytes = ReadFile(SavePath("r.sd"));
  SaveDirectory d;
  ASSERT_EQ(SaveParseHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size(), &d), kSaveOk);
  EXPECT_EQ(d.count, 6u);
  for (uint32_t dno : {1u, 2u, 3u, 4u, 5u, 9u})
    EXPECT_EQ(LoadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + d.offset[dno]), dno);
  for (uint32_t dno : {1u, 2u, 4u, 5u}) {
    ASSERT_EQ(SaveLoad("r", 0, dno, VarTarget(1000)), 0);
    // For DNO 4 the last element is 4000 + 49*3 = 4147.
    EXPECT_EQ(Ints(1000)[49], int64_t(dno) * 1000 + 49 * 3);
  }
  Declare(1001, {5000});
  ASSERT_EQ(SaveLoad("r", 0, 3, VarTarget(1001)), 0);
  // The larger record reads back whole: 77 + 4999*3 = 15074.
  EXPECT_EQ(Ints(1001)[4999], 77 + 4999 * 3);
  // The rewritten record keeps its place before its neighbours.
  EXPECT_LT(d.offset[2], d.offset[3]);
  EXPECT_LT(d.offset[3], d.offset[4]);
}

TEST_F(SaveTest, CommandRulesAndRefusals) {
  ASSERT_EQ(Declare(1000, {2}), 0);
  // Declare accepts nine dimensions; staging is where the count is refused.
  ASSERT_EQ(Declare(1001, {1, 1, 1, 1, 1, 1, 1, 1, 2}), 0);  // nine dimensions
  ASSERT_EQ(Declare(1002, {2}, 3), 0);
  // 4097 bytes is one past the 4096-byte limit the row names.
  const std::string long_text(4097, 'x');
  VarSetStringElement(1002, 1, long_text.c_str());
  struct Row {
    const char* what;
    std::function<int()> run;
    uint32_t code;
  };
  // Each row must return -1 with its code as the newest reported. SaveFreeBuffers(-1) runs after
  // every row, and the rows stage distinct DNOs.
  const Row rows[] = {
      {"a DNO staged twice",
       [] {
         // The first staging succeeds; only the repeat of DNO 5 is refused.
         SaveStageVariable(5, 1000, true, 0);
         return SaveStageVariable(5, 1000, true, 0);
       },
       kErrSaveDnoStaged},
      {"DNO 0", [] { return SaveStageVariable(0, 1000, true, 0); }, kErrArgOutOfRange},
      {"DNO 1025", [] { return SaveStageVariable(1025, 1000, true, 0); }, kErrArgOutOfRange},
      {"nine dimensions", [] { return SaveStageVariable(6, 1001, true, 0); }, kErrSaveDimCount},
      {"a text above 4096 bytes", [] { return SaveStageVariable(7, 1002, true, 0); }, kErrSaveDataSize},
      {"a 33-byte name", [] { return SaveWriteFile(std::string(33, 'a').c_str()); }, kErrSaveNameLong},
      {"a name with a slash", [] { return SaveWriteFile("x/y"); }, kErrSaveNameFolder},
      {"memory block 500", [] { return SaveWriteMemBlock(500); }, kErrArgOutOfRange},
      {"an empty DNO",
       [] {
         SaveStageVariable(8, 1000, true, 0);
         SaveWriteFile("e");
         // Loading an empty DNO returns 0 while it reports kErrSaveEmptySlot, as the killed-save
         // test also shows, so 1 is subtracted to meet the row's -1.
         return SaveLoad("e", 0, 9, VarTarget(1000)) - 1;
       },
       kErrSaveEmptySlot},
      {"a missing file", [] { return SaveLoad("none", 0, 1, VarTarget(1000)); }, kErrSaveOpenRead},
      {"a layer entry into a variable",
       [] {
         SaveStageLayer(10, NewLayer("W0/l", 1, 1, 1));
         SaveWriteFile("l");
         return SaveLoad("l", 0, 10, VarTarget(1000));
       },
       kErrSaveLayerEntry},
      {"a variable entry into a layer",
       [] {
         SaveStageVariable(11, 1000, true, 0);
         SaveWriteFile("v");
         return SaveLoad("v", 0, 11, LayerTarget(NewLayer("W0/m", 1, 1, 1)));
       },
       kErrSaveVarEntry},
      {"a whole variable into one of another shape",
       [] {
         SaveStageVariable(12, 1000, true, 0);
         SaveWriteFile("s");
         // 1003 has 3 elements against the 2 that were saved.
         Declare(1003, {3});
         return SaveLoad("s", 0, 12, VarTarget(1003));
       },
       kErrSaveDimSize},
      {"a type mismatch",
       [] {
         SaveStageVariable(13, 1000, true, 0);
         SaveWriteFile("t");
         // An integer entry is loaded into the text variable 1002.
         return SaveLoad("t", 0, 13, VarTarget(1002));
       },
       kErrSaveTypeMismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    gCodes.clear();
    EXPECT_EQ(row.run(), -1);
    EXPECT_EQ(LastCode(), row.code);
    SaveFreeBuffers(-1);
  }
}

TEST_F(SaveTest, AnEmptyFileIsAnEmptySaveFileAndAFailedWriteKeepsTheStagedEntries) {
  ASSERT_EQ(Declare(1000, {2}), 0);
  // A zero-byte z.sd is taken as a save file with no entries: the write adds DNO 1 to it and the
  // load finds it.
  std::filesystem::create_directories(SavePath(""));
  WriteFile(SavePath("z.sd"), "");
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteFile("z"), 0);
  EXPECT_EQ(SaveLoad("z", 0, 1, VarTarget(1000)), 0);
  // A folder where the file should be: the write fails and nothing is lost.
  std::filesystem::create_directories(SavePath("d.sd/x"));
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  // With a folder standing where d.sd should be, the write cannot open the file.
  EXPECT_EQ(SaveWriteFile("d"), -1);
  EXPECT_EQ(LastCode(), kErrSaveOpenWrite);
  // The staged DNO 1 survives the failed write, so the same entry can still be written.
  EXPECT_FALSE(gSave.staged[1].empty());
}

// No home folder leaves the save folder empty: no save is written or read,
// least of all one beside the game in the current folder.
TEST_F(SaveTest, AnEmptySaveFolderNeitherWritesNorReads) {
  ASSERT_EQ(Declare(1000, {2}), 0);
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteFile("z"), 0);
  // A real save file is written first, and its bytes are copied into the current folder below, so
  // a load that fell back to the current folder would succeed.
  const std::string saved = ReadFile(SavePath("z.sd"));
  const std::string here = PlatCurrentDirHost();
  ASSERT_TRUE(PlatSetCurrentDirHost(dir.str()));
  WriteFile(dir.path / "z.sd", saved);  // a save file in the current folder
  gSettings.save_folder.clear();
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  EXPECT_EQ(SaveWriteFile("y"), -1);
  EXPECT_EQ(LastCode(), kErrSaveOpenWrite);
  EXPECT_FALSE(gSave.staged[1].empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path / "y.sd"));
  EXPECT_EQ(SaveLoad("z", 0, 1, VarTarget(1000)), -1);
  EXPECT_EQ(LastCode(), kErrSaveOpenRead);
  // Restores the current folder the test changed, for the tests that follow.
  PlatSetCurrentDirHost(here);
}

// ---- Damaged save files ------------------------------------------------------------------
namespace {
using Bytes = std::string;
// Reads the 32-bit value at a byte offset through LoadU32; SetU32 overwrites the 4 bytes at an
// offset with v's bytes.
uint32_t U32At(const Bytes& b, size_t at) { return LoadU32(reinterpret_cast<const uint8_t*>(b.data()) + at); }
void SetU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
}  // namespace

// Directory slot dno sits at 12 + 4*dno, so DNO 1 is at 16 and DNO 1024 at 4108. A record holds
// its DNO, a header whose fields the rows touch at +4 (kind), +8 (packed size) and +12 (raw size),
// and its packed bytes from +16. Every row must fail without touching any target or memory block
// 0.
TEST_F(SaveTest, DamagedFilesLoadNothing) {
  ASSERT_EQ(Declare(1000, {4}), 0);
  ASSERT_EQ(Declare(1001, {3}, 3), 0);
  FillInts(1000, 5);
  FillTexts(1001, "abc");
  ObjectNode* layer = NewLayer("W0/p", 3, 2, 1);
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveStageVariable(2, 1001, true, 0), 0);
  ASSERT_EQ(SaveStageLayer(3, layer), 0);
  ASSERT_EQ(SaveStageClass(4, 1, 1), 0);
  ASSERT_EQ(SaveWriteFile("good"), 0);
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteMemBlock(0), 0);
  ASSERT_EQ(SavePackMemStore(), 0);
  ASSERT_EQ(SaveWriteFile("good"), 0);
  const Bytes good = ReadFile(SavePath("good.sd"));
  const size_t r1 = U32At(good, 16), r2 = U32At(good, 20), r3 = U32At(good, 24), r4 = U32At(good, 28),
               r1024 = U32At(good, 12 + 4 * 1024);
  // A string record whose element claims 5000 bytes, properly compressed.
  auto recompress = [](Bytes b, size_t rec, const std::function<void(std::vector<uint8_t>&)>& edit) {
    SaveEntryHeader h = SaveGetEntryHeader(reinterpret_cast<const uint8_t*>(b.data()) + rec + 4);
    std::vector<uint8_t> raw(h.raw);
    size_t n = raw.size();
    BlockUncompressEntry(reinterpret_cast<const uint8_t*>(b.data()) + rec + 16, h.packed, raw.data(), &n);
    edit(raw);
    std::vector<uint8_t> packed(BlockCompressedLengthEntry(raw.size()));
    size_t p = packed.size();
    BlockCompressEntry(raw.data(), raw.size(), packed.data(), &p);
    packed.resize(p);
    // The edited record goes to the end of the file, the directory pointing there.
    const uint32_t dno = U32At(b, rec);
    const size_t at = b.size();
    b.resize(at + 16 + p);
    SetU32(b, at, dno);
    h.raw = static_cast<uint32_t>(raw.size());
    h.packed = static_cast<uint32_t>(p);
    SavePutEntryHeader(reinterpret_cast<uint8_t*>(b.data()) + at + 4, h);
    std::memcpy(b.data() + at + 16, packed.data(), p);
    SetU32(b, 12 + 4 * dno, static_cast<uint32_t>(at));
    return b;
  };
  struct Row {
    const char* what;
    uint32_t dno;
    std::function<Bytes()> make;
  };
  const std::vector<Row> rows = {
      {"empty", 1, [] { return Bytes(); }},
      {"magic", 1,
       [&] {
         Bytes b = good;
         b[0] = 'X';
         return b;
       }},
      {"version", 1,
       [&] {
         Bytes b = good;
         SetU32(b, 4, 479);
         return b;
       }},
      {"cut inside the directory", 1, [&] { return good.substr(0, 2000); }},
      {"cut inside a record", 2, [&] { return good.substr(0, r2 + 20); }},
      {"directory beyond the file", 1,
       [&] {
         Bytes b = good;
         SetU32(b, 16, 0xFFFFFF00u);
         return b;
       }},
      {"directory into the header", 1,
       [&] {
         Bytes b = good;
         // Offset 8 lies inside the file header.
         SetU32(b, 16, 8);
         return b;
       }},
      {"record of another DNO", 1,
       [&] {
         Bytes b = good;
         SetU32(b, 16, static_cast<uint32_t>(r2));
         return b;
       }},
      {"packed size beyond the file", 1,
       [&] {
         Bytes b = good;
         // The packed size at +8 claims far more bytes than the file holds.
         SetU32(b, r1 + 8, 0x7FFFFFFF);
         return b;
       }},
      {"raw size above the limit", 1,
       [&] {
         Bytes b = good;
         SetU32(b, r1 + 12, 0x7FFFFFFF);
         return b;
       }},
      {"raw size one short", 1,
       [&] {
         Bytes b = good;
         // A raw size one below the true one must be refused, not cut short.
         SetU32(b, r1 + 12, U32At(good, r1 + 12) - 1);
         return b;
       }},
      {"unknown kind", 1,
       [&] {
         Bytes b = good;
         b[r1 + 4] = 7;
         return b;
       }},
      {"garbled packed bytes", 2,
       [&] {
         Bytes b = good;
         for (size_t i = r2 + 16; i < r2 + 24; ++i) b[i] = char(0xFF);
         return b;
       }},
      {"dimension count 9", 1, [&] { return recompress(good, r1, [](std::vector<uint8_t>& raw) { raw[4] = 9; }); }},
      {"a text longer than 4096", 2,
       [&] {
         return recompress(good, r2, [](std::vector<uint8_t>& raw) {
           uint32_t v = 5000;
           std::memcpy(raw.data() + 16, &v, 4);
         });
       }},
      {"a text running past its data", 2,
       [&] {
         return recompress(good, r2, [](std::vector<uint8_t>& raw) {
           uint32_t v = 300;
           std::memcpy(raw.data() + 16, &v, 4);
         });
       }},
      {"a data count above 40,000,000", 1,
       [&] {
         return recompress(good, r1, [](std::vector<uint8_t>& raw) {
           uint32_t v = 40000001;
           std::memcpy(raw.data() + 12, &v, 4);
         });
       }},
      {"list sub-entry beyond the list", 4,
       [&] {
         Bytes b = good;
         // The row edits the bytes at +16 and +20 directly, without recompressing.
         SetU32(b, r4 + 16 + 4, 0x10000);
         return b;
       }},
      {"list sub-entry of variable 0", 4,
       [&] {
         Bytes b = good;
         b[r4 + 16 + 2] = 0;
         b[r4 + 16 + 3] = 0;
         return b;
       }},
      {"memory store block beyond its entry", 1024,
       [&] {
         Bytes b = good;
         // The packed memory store's block fields at +16 and +20 are edited in place; the next
         // test shows +16 as a block's claimed size.
         SetU32(b, r1024 + 16 + 4, 0x100000);
         return b;
       }},
      {"memory store block inflating short", 1024,
       [&] {
         Bytes b = good;
         SetU32(b, r1024 + 16, U32At(good, r1024 + 16) + 1);
         return b;
       }},
  };
  (void)r3;
  const auto ints = Ints(1000);
  const auto texts = Texts(1001);
  const auto pixels = Pixels(layer);
  const auto block0 = gSave.mem_blocks[0].data;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes bytes = row.make();
    // Makes sure every row's edit changed the file.
    ASSERT_TRUE(bytes != good) << "the damage did not apply";
    WriteFile(SavePath("bad.sd"), bytes);
    gCodes.clear();
    // DNO 2 goes to the text variable and DNO 3 to the layer; DNOs 1, 4 and 1024 go to variable
    // 1000.
    SaveLoadTarget target = row.dno == 2 ? VarTarget(1001) : row.dno == 3 ? LayerTarget(layer) : VarTarget(1000);
    const int r = SaveLoad("bad", 0, row.dno, target);
    EXPECT_EQ(r, -1);
    // A damaged file must not be mistaken for an empty slot, which loads as success.
    EXPECT_NE(LastCode(), kErrSaveEmptySlot);
    EXPECT_EQ(Ints(1000), ints);
    EXPECT_EQ(Texts(1001), texts);
    EXPECT_EQ(Pixels(layer), pixels);
    EXPECT_EQ(gSave.mem_blocks[0].data, block0);
  }
}

// A memory-store block that claims more bytes than deflate can make of its
// stored bytes (1032 per byte) is damage: refused with "Load Error." before
// its claimed size (here 1 GiB) is taken from the heap.
TEST_F(SaveTest, MemoryStoreBlockClaimingMoreThanDeflateGivesIsRefusedUnallocated) {
  // Block 0 holds 100 bytes of 7 and is packed into the file. Its claimed size is then set to
  // 0x40000000 (1 GiB), far above what deflate could give from the stored bytes.
  Declare(1000, {4});
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  gSave.mem_blocks[0].data.assign(100, 7);
  ASSERT_EQ(SaveWriteMemBlock(0), 0);
  ASSERT_EQ(SavePackMemStore(), 0);
  ASSERT_EQ(SaveWriteFile("good"), 0);
  Bytes b = ReadFile(SavePath("good.sd"));
  const size_t r1024 = U32At(b, 12 + 4 * 1024);
  // The field held a real, nonzero size before it is replaced.
  ASSERT_GT(U32At(b, r1024 + 16), 0u);
  SetU32(b, r1024 + 16, 0x40000000);
  WriteFile(SavePath("claim.sd"), b);
  const auto block0 = gSave.mem_blocks[0].data;
  (void)PlatMessageBoxTakeLog();
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(SaveLoad("claim", 0, 1024, VarTarget(1000)), -1);
  getrusage(RUSAGE_SELF, &after);
  // On Linux ru_maxrss is in kilobytes, so peak growth below 256 MiB shows that the claimed 1 GiB
  // was never allocated.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes taken for a claimed block";
  const auto boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Load Error.");
  EXPECT_EQ(gSave.mem_blocks[0].data, block0);
}

// A save file written here from its layout ("TVSD", version 480, the slot
// directory, one record at 4112) holding one picture entry: zlib level 9 over
// the record size 1680, the pixel byte count, the 1680-byte layer record (width
// at 136, height at 140) and the pixels. A picture of 0 or fewer pixels a side
// is damage, with or without pixel bytes: refused, the layer kept.
namespace {
// Builds a file with one record for dno whose layer record carries the given width and height
// followed by the given pixel bytes.
std::string PictureSave(uint32_t dno, int32_t width, int32_t height, const std::string& pixels) {
  auto put = [](std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  std::string raw;
  put(raw, 1680);
  put(raw, static_cast<uint32_t>(pixels.size()));
  std::string record(1680, '\0');
  std::memcpy(record.data() + 136, &width, 4);
  std::memcpy(record.data() + 140, &height, 4);
  raw += record + pixels;
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(n, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(n);
  std::string file = "TVSD";
  put(file, 480);
  put(file, 1);
  put(file, 1024);
  // Pads the header and directory to 4112 = 12 + 4*1025 bytes, which holds the slots for DNOs 0 to
  // 1024; the record starts there.
  file.resize(4112, '\0');
  const uint32_t at = 4112;
  std::memcpy(file.data() + 12 + 4 * dno, &at, 4);
  put(file, dno);
  file += std::string("\x01\x01\x00\x00", 4);
  // The packed size and then the raw size, at the header offsets +8 and +12 that the damage rows
  // above edit.
  put(file, static_cast<uint32_t>(packed.size()));
  put(file, static_cast<uint32_t>(raw.size()));
  return file + packed;
}
}  // namespace

TEST_F(SaveTest, APictureOfNoSizeIsDamage) {
  ObjectNode* layer = NewLayer("W0/p", 3, 2, 1);
  const auto pixels = Pixels(layer);
  std::filesystem::create_directories(SavePath(""));
  // The writer is sound: a 2 x 1 picture loads.
  WriteFile(SavePath("ok.sd"), PictureSave(3, 2, 1, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
  ObjectNode* other = NewLayer("W0/q", 1, 1, 2);
  ASSERT_EQ(SaveLoad("ok", 0, 3, LayerTarget(other)), 0);
  EXPECT_EQ(Pixels(other), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const std::pair<int32_t, int32_t> sizes[] = {{0, 5}, {-3, 2}, {4, 0}, {0, 0}, {5, -1}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    WriteFile(SavePath("bad.sd"), PictureSave(3, w, h, ""));
    gCodes.clear();
    EXPECT_EQ(SaveLoad("bad", 0, 3, LayerTarget(layer)), -1);
    // Exactly one code is reported, and it is kErrSaveMagic.
    EXPECT_EQ(gCodes, std::vector<uint32_t>{kErrSaveMagic});
    EXPECT_EQ(static_cast<LayerRecord*>(layer->payload)->width, 3);
    EXPECT_EQ(static_cast<LayerRecord*>(layer->payload)->height, 2);
    EXPECT_EQ(Pixels(layer), pixels);
  }
}

// Random damage never crashes a load nor reads outside the file (ASan).
TEST_F(SaveTest, RandomDamageNeverCrashes) {
  ASSERT_EQ(Declare(1000, {4}), 0);
  ASSERT_EQ(Declare(1001, {3}, 3), 0);
  FillTexts(1001, "t");
  ObjectNode* layer = NewLayer("W0/p", 3, 2, 1);
  SaveStageVariable(1, 1000, true, 0);
  SaveStageVariable(2, 1001, true, 0);
  SaveStageLayer(3, layer);
  SaveStageClass(4, 1, 1);
  ASSERT_EQ(SaveWriteFile("good"), 0);
  SaveStageVariable(1, 1000, true, 0);
  SaveWriteMemBlock(0);
  SavePackMemStore();
  ASSERT_EQ(SaveWriteFile("good"), 0);
  const Bytes good = ReadFile(SavePath("good.sd"));
  // A fixed seed makes all 600 rounds repeat the same damage.
  std::mt19937 rng(20);
  ErrQuietScope quiet;
  for (int i = 0; i < 600; ++i) {
    Bytes b = good;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Odd rounds edit anywhere in the file; even rounds edit only the records past offset 4112.
      // Every seventh round, starting with round 0, also truncates the file.
      const size_t at = i % 2 ? rng() % b.size() : 4112 + rng() % (b.size() - 4112);
      b[at] = static_cast<char>(rng());
    }
    if (i % 7 == 0) b.resize(rng() % b.size());
    // The damaged bytes go into memory block 0 and are loaded with no file name, so no file is
    // written per round.
    gSave.mem_blocks[0].data = std::vector<uint8_t>(b.begin(), b.end());
    for (uint32_t dno : {1u, 2u, 3u, 4u, 1024u}) {
      SaveLoadTarget target = dno == 2 ? VarTarget(1001) : dno == 3 ? LayerTarget(layer) : VarTarget(1000);
      SaveLoad(nullptr, 0, dno, target);
    }
  }
}

// A save killed at any moment leaves the old or the new file, never a broken one.
TEST_F(SaveTest, KilledSavesLeaveAWholeFile) {
  ASSERT_EQ(Declare(1000, {20000}), 0);
  FillInts(1000, 0);
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteFile("k"), 0);
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child writes DNOs 1 to 3 in turn with ever larger bases until it is killed. _exit ends
    // it at once if a write fails.
    if (pid == 0) {
      for (int64_t n = 1;; ++n) {
        FillInts(1000, n * 100000);
        SaveStageVariable(1 + static_cast<uint32_t>(n % 3), 1000, true, 0);
        if (SaveWriteFile("k") != 0) _exit(3);
      }
    }
    // Sleeping 2 to 42 ms lets each kill land at a different point of a write.
    usleep(2000 + rng() % 40000);
    kill(pid, SIGKILL);
    // A result above 128 is taken as the child killed by the signal; a child that stopped by
    // itself fails here.
    ASSERT_GT(WaitExit(pid, "the writing child to end after SIGKILL", 10000), 128) << "the child ended by itself";
    for (uint32_t dno = 1; dno <= 3; ++dno) {
      SCOPED_TRACE(dno);
      const auto before = gCodes.size();
      const int r = SaveLoad("k", 0, dno, VarTarget(1000));
      // Right after the first kill, DNO 2 or 3 may not exist yet, since the first save held only
      // DNO 1.
      if (r == 0 && gCodes.size() > before) {
        EXPECT_EQ(gCodes.back(), kErrSaveEmptySlot);  // not yet written in this round
        continue;
      }
      ASSERT_EQ(r, 0);
      const int64_t base = gVars.table[1000]->ints[0];
      // A whole record keeps the fill pattern to its end: the last element is base + 19999*3 =
      // base + 59997.
      EXPECT_EQ(gVars.table[1000]->ints[19999], base + 19999 * 3);
    }
  }
  // The next save clears what the killed ones left behind.
  ASSERT_EQ(SaveStageVariable(1, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteFile("k"), 0);
  // After one good save only k.sd remains in the save folder, so nothing left by the killed writes
  // stays beside it.
  for (const auto& e : std::filesystem::directory_iterator(SavePath("")))
    EXPECT_EQ(e.path().filename().string(), "k.sd");
}
