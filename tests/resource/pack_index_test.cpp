// The archive registry and index: the folder scan, the limits, update archives,
// packaged mode, hash collisions and lookups.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "archive_fixture.h"
#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/hash.h"
#include "app/app.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"
#include "wait_limits.h"

namespace {
// An empty subclass that groups these tests under their own name with GameFolder's setup.
class PackIndex : public GameFolder {};

// A bare 32-byte header with no directory or data behind it, so tests can claim counts and sizes
// that the file does not hold.
std::string HeaderOnly(int32_t version, uint32_t count, uint32_t dir_size) {
  ByteWriter w;
  w.Bytes("TPF\0", 4);
  w.I32(version);
  w.U32(count);
  w.U32(dir_size);
  w.Zeros(16);
  return std::string(w.out.begin(), w.out.end());
}

// One archive written out byte for byte: header, one entry, its bytes and an
// empty repair block.
TEST_F(PackIndex, ReadsAnArchiveWrittenByteByByte) {
  const std::string name = "a\\b.png";  // 7 bytes
  uint8_t stored_length = 0;
  // Searches with the reader's own decoding, not the fixture's, so this archive does not depend on
  // BuildTestArchive; the last matching s is kept.
  for (int s = 0; s < 256; ++s)
    if (PackStoredLengthToTrue(static_cast<uint8_t>(s)) == 7) stored_length = static_cast<uint8_t>(s);
  std::string f;
  auto u32 = [&f](uint32_t v) {
    for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  f += std::string("TPF\0", 4);
  u32(234);     // version
  u32(1);       // entry count
  // One record of 27 fixed bytes plus the 7-byte name.
  u32(27 + 7);  // directory size
  f += std::string(16, '\0');
  u32(MurmurHash2(name));  // name hash
  f += static_cast<char>(stored_length);
  for (char c : name) f += static_cast<char>(~static_cast<uint8_t>(c) ^ 0x5A);
  f += '\x02';                   // type code
  f += '\x00';                   // stored
  u32(5);                        // unpacked size
  u32(5);                        // stored size
  // The data follows the 32-byte header and 34-byte directory, at 66.
  u32(32 + 34);                  // data position, low word
  u32(0);                        //   high word
  u32(MurmurHash2("hello", 5));  // data hash
  f += "hello";
  u32(0);  // no repair data
  u32(0);
  Put("data.tpf", f);

  ASSERT_EQ(PackBuildIndex(), 0);
  SourceItem item;
  ASSERT_EQ(SrcLocate(&item, "a\\b.png", 1), 2);
  EXPECT_EQ(item.type_code, 2);
  // The position points just past the type byte: 32 + 4 + 1 + 7 + 1 = 45, which is where the
  // method byte is.
  EXPECT_EQ(item.item_header_pos, 32 + 4 + 1 + 7 + 1);
  EXPECT_EQ(Load("a\\b.png"), "hello");
  // The lookup is by exact bytes, so a name with "/" and a different case is not found at this
  // level.
  EXPECT_EQ(Load("A/B.PNG", nullptr), "");  // the locator's callers normalise first
  EXPECT_TRUE(TakeReports().empty());
}

struct RegistrationCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  int result;
  std::vector<uint32_t> reports;
  bool stop;
};

TEST_F(PackIndex, RegistrationLimitsAndErrors) {
  std::string ok = BuildTestArchive({{"x.txt", "x"}}).bytes;
  std::string other = BuildTestArchive({{"y.txt", "y"}}).bytes;
  std::string dup = BuildTestArchive({{"x.txt", "again"}}).bytes;
  std::string old = BuildTestArchive({{"x.txt", "x"}}, 233).bytes;
  // The header declares one entry in a 10-byte directory, but a record needs at least 27 bytes.
  std::string bad_entry = HeaderOnly(234, 1, 10) + std::string(10, '\0');  // entry longer than the directory
  std::vector<RegistrationCase> cases = {
      {"wrong magic is skipped silently", {{"a.tpf", "TPX" + ok.substr(3)}, {"b.tpf", other}}, 0, {}, false},
      {"short file is skipped silently", {{"a.tpf", "TP"}}, 0, {}, false},
      {"version 234 loads", {{"a.tpf", ok}}, 0, {}, false},
      {"version 233 stops", {{"a.tpf", old}}, -1, {104120}, true},
      {"two ordinary archives with one path", {{"a.tpf", ok}, {"pac/b.tpf", dup}}, -1, {104150}, false},
      {"one path twice in one archive",
       {{"a.tpf", BuildTestArchive({{"x.txt", "1"}, {"x.txt", "2"}}).bytes}},
       -1,
       {104150},
       false},
      {"entry total of 200000",
       {{"a.tpf", HeaderOnly(234, 150000, 0)}, {"b.tpf", HeaderOnly(234, 50000, 0)}},
       -1,
       {104140},
       true},
      {"directory beyond the file", {{"a.tpf", HeaderOnly(234, 199999, 4000)}}, -1, {901040}, true},
      {"entry beyond the directory", {{"a.tpf", bad_entry}}, -1, {901040}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder as the current directory, so files from earlier cases are not
    // scanned. The fixture's folder is restored at the end of the iteration.
    TempDir game;
    ASSERT_TRUE(PlatSetCurrentDirHost(game.str()));
    for (const auto& [path, bytes] : c.files) WriteFile(game.path / path, bytes);
    PlatHostPathForget();
    // Reset for every case, because some cases are expected to raise it.
    gRun.quit_flag = 0;
    EXPECT_EQ(PackBuildIndex(), c.result);
    EXPECT_EQ(TakeReports(), c.reports);
    EXPECT_EQ(gRun.quit_flag.load(), c.stop ? 1 : 0);
    PackReset();
    ASSERT_TRUE(PlatSetCurrentDirHost(dir_.str()));
  }
}

// Each archive is a bare header (BuildTestArchive({})). 99 register, and one more in pac/ makes a
// hundredth, which fails with -1 and a single report.
TEST_F(PackIndex, TheHundredthArchiveStops) {
  std::string one = BuildTestArchive({}).bytes;
  for (int i = 0; i < 99; ++i) Put("a" + std::to_string(i) + ".tpf", one);
  ASSERT_EQ(PackBuildIndex(), 0);
  EXPECT_EQ(gPack.count, 99u);
  PackReset();
  Put("pac/last.tpf", one);
  EXPECT_EQ(PackBuildIndex(), -1);
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{104130});
}

TEST_F(PackIndex, UpdateArchivesReplaceOlderEntries) {
  Put("data.tpf", BuildTestArchive({{"a.txt", "base a"}, {"keep.txt", "base keep"}}).bytes);
  Put("update1.tpf", BuildTestArchive({{"a.txt", "update1 a"}, {"b.txt", "update1 b"}}).bytes);
  // An upper-case folder and extension are still scanned. The archive one level further down, in
  // PAC/pac, is not, which is why the count is 3 and deep.txt is not found.
  Put("PAC/Update2.TPF", BuildTestArchive({{"a.txt", "update2 a"}, {"b.txt", "update2 b"}}).bytes);
  Put("PAC/pac/deeper.tpf", BuildTestArchive({{"deep.txt", "too deep"}}).bytes);
  ASSERT_EQ(PackBuildIndex(), 0) << ::testing::PrintToString(TakeReports());
  EXPECT_EQ(gPack.count, 3u);
  EXPECT_EQ(Load("a.txt"), "update2 a");
  EXPECT_EQ(Load("b.txt"), "update2 b");
  EXPECT_EQ(Load("keep.txt"), "base keep");
  EXPECT_EQ(Load("deep.txt"), "");
  // The replaced entries are gone from the index: one entry per path is left.
  for (const char* n : {"a.txt", "b.txt"}) {
    uint32_t h = MurmurHash2(n, std::strlen(n));
    EXPECT_EQ(std::count(gPack.hashes.begin(), gPack.hashes.end(), h), 1) << n;
  }
  EXPECT_TRUE(std::is_sorted(gPack.hashes.begin(), gPack.hashes.end()));
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(PackIndex, NamesWithTheSameHashAreBothFound) {
  // Asserted first, so the test stops plainly if the hash ever stops colliding for these names.
  ASSERT_EQ(MurmurHash2("c0109303.png"), MurmurHash2("c0226083.png"));
  // The two colliding names also differ in method (stored and deflate) and both have type 2, so
  // each lookup must compare the name and not just the hash.
  Put("data.tpf", BuildTestArchive({{"c0109303.png", "first", 0, 2}, {"c0226083.png", "second", 1, 2}}).bytes);
  ASSERT_EQ(PackBuildIndex(), 0);
  EXPECT_EQ(Load("c0109303.png"), "first");
  EXPECT_EQ(Load("c0226083.png"), "second");
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(PackIndex, ConfigurationInAnArchiveSwitchesToPackagedMode) {
  Put("data.tpf", BuildTestArchive({{"tvbin\\tvcfg.tbn", "cfg"}}).bytes);
  ASSERT_EQ(PackBuildIndex(), 0);
  EXPECT_EQ(gPackage.packaged_mode, 1);
  // The path is reported in engine form, with ".\" and a backslash.
  EXPECT_EQ(PackArchivePath(0), ".\\data.tpf");
  EXPECT_EQ(Load("tvbin\\tvcfg.tbn"), "cfg");
}

TEST_F(PackIndex, PackageAppendedToTheExecutable) {
  TempDir src;
  WriteFile(src.path / "tvbin" / "tvcfg.tbn", "configuration");
  WriteFile(src.path / "img" / "Title.PNG", std::string(3000, 'p'));
  WriteFile(dir_.path / "fake-exe", std::string(777, 'E'));
  std::string packed = (dir_.path / "game").string();
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvpack", "--exe", (dir_.path / "fake-exe").string(), "-o", packed,
                        src.str()}),
            0);
  // A loose file of the same name never wins over the package.
  Put("img/title.png", "loose");
  std::string saved_exe = gPaths.exe_path_host;
  gPaths.exe_path_host = packed;
  ASSERT_EQ(AppCheckAppendedPackage(), 1);
  EXPECT_EQ(gPackage.offset, 777u);
  // Disk-first is switched on here, and the package still wins over the loose img/title.png.
  gLocatorConfig.disk_first = gLocatorConfig.disk_first_packaged = 1;
  EXPECT_EQ(PackBuildIndex(), 0);
  EXPECT_EQ(Load("img\\title.png"), std::string(3000, 'p'));
  EXPECT_EQ(Load("tvbin\\tvcfg.tbn"), "configuration");
  gPaths.exe_path_host = saved_exe;
  // TearDown does not reset these, so the test restores them itself.
  gPackage.offset = gPackage.base = 0;
}

TEST_F(PackIndex, LookupsAndReadsFromTwoThreads) {
  std::vector<TestEntry> entries;
  for (int i = 0; i < 50; ++i)
    entries.push_back(
        {"f" + std::to_string(i) + ".txt", std::string(1500 + i, 'a' + i % 26), static_cast<uint8_t>(i % 2)});
  Put("data.tpf", BuildTestArchive(entries).bytes);
  ASSERT_EQ(PackBuildIndex(), 0);
  // Mismatches are counted inside the threads and checked only after both have joined.
  auto work = [&](int* bad) {
    for (int round = 0; round < 20; ++round)
      for (const auto& e : entries)
        if (Load(e.name.c_str()) != e.content) ++*bad;
  };
  int bad1 = 0, bad2 = 0;
  std::thread t1(work, &bad1), t2(work, &bad2);
  JoinWithin(&t1, "the first reader thread to end");
  JoinWithin(&t2, "the second reader thread to end");
  EXPECT_EQ(bad1 + bad2, 0);
}
}  // namespace

namespace {
// Small indexes are sorted directly, large ones by radix passes: both give the
// hash order with equal hashes kept in directory order.
TEST_F(PackIndex, IndexSortIsStableForSmallAndLargeIndexes) {
  // The sizes straddle the 16383/16384 boundary between the two sorting paths.
  for (const size_t n : {size_t{2}, size_t{100}, size_t{16383}, size_t{16384}, size_t{40000}}) {
    gPack.hashes.resize(n);
    gPack.archive_of.resize(n);
    gPack.entry_offsets.resize(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      // There are only 997 distinct values, so equal hashes are common, and the multiplication
      // spreads each value into every byte the radix passes look at.
      gPack.hashes[i] = (seed >> 8) % 997 * 0x01010101u;  // many equal hashes
      gPack.archive_of[i] = static_cast<uint32_t>(i % 7);
      // Each row's entry offset starts as its original index, so after sorting each row shows
      // where it came from.
      gPack.entry_offsets[i] = static_cast<uint32_t>(i);
    }
    std::vector<uint32_t> before = gPack.hashes;
    // Both bounds are inclusive: 0 to n - 1.
    PackIndexSort(0, static_cast<int64_t>(n) - 1);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t from = gPack.entry_offsets[i];
      ASSERT_EQ(gPack.hashes[i], before[from]) << n;
      ASSERT_EQ(gPack.archive_of[i], from % 7) << n;
      if (i > 0) {
        ASSERT_LE(gPack.hashes[i - 1], gPack.hashes[i]) << n;
        if (gPack.hashes[i - 1] == gPack.hashes[i]) {
          // Stability check: rows with equal hashes must keep their original order.
          ASSERT_LT(gPack.entry_offsets[i - 1], from) << n;
        }
      }
    }
  }
  // Clears the index that was filled in by hand.
  PackReset();
}
}  // namespace
