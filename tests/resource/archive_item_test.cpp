// Archive items: stored and deflate items, the data check and the one-block repair.
#include <cstdlib>

#include "archive_fixture.h"
#include "common/error_codes.h"
#include "resource/pack_archive.h"
#include "resource/source_locator.h"

namespace {
// An empty subclass, so these tests are grouped under their own name with GameFolder's setup and
// teardown.
class ArchiveItem : public GameFolder {};

// Gives deterministic bytes for a seed: each step advances a linear congruential state and keeps
// its top byte. Different seeds give different streams, and the bytes barely compress.
std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

struct DamageCase {
  const char* what;
  TestEntry entry;
  std::vector<size_t> damaged;  // offsets into the stored bytes
  bool loads;
};

TEST_F(ArchiveItem, DamageIsRepairedOnlyWhenOneBlockIsHit) {
  // 2500 bytes: blocks of 1024, 1024 and a short last one of 452.
  const std::string data = Pattern(2500, 1);
  // The 20000 'z' bytes shrink to almost nothing, while the 3000 patterned bytes keep the deflated
  // item longer than one 1024-byte block, so offsets 40 and 1100 land in different blocks.
  const std::string text = std::string(20000, 'z') + Pattern(3000, 2);  // deflates well
  // Builds a stored item over data, with a chosen parity size and block count override (-1 keeps
  // the real count of 3).
  auto stored = [&](uint32_t parity = 1024, int64_t blocks = -1) {
    TestEntry e{"item.bin", data};
    e.parity_size = parity;
    e.block_count_override = blocks;
    return e;
  };
  TestEntry no_repair{"item.bin", data};
  no_repair.repair = false;
  TestEntry packed{"item.bin", text, 1};
  std::vector<DamageCase> cases = {
      {"intact", stored(), {}, true},
      {"first block", stored(), {0, 1023}, true},
      {"middle block", stored(), {1500}, true},
      {"short last block", stored(), {2048, 2499}, true},
      {"two blocks", stored(), {10, 2100}, false},
      {"no repair data", no_repair, {10}, false},
      {"parity of another size", stored(512), {10}, false},
      {"block count that does not fit", stored(1024, 2), {10}, false},
      {"deflate item, one block", packed, {40}, true},
      {"deflate item, two blocks", packed, {40, 1100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltArchive a = BuildTestArchive({c.entry});
    // Damage is measured from the start of the stored bytes. For example, 0 and 1023 both lie in
    // block 0, and 2048 and 2499 in the short block 2, while 10 and 2100 hit blocks 0 and 2, which
    // the single parity cannot both repair.
    for (size_t off : c.damaged) a.bytes[a.data_pos[0] + off] ^= 0x5C;
    Put("data.tpf", a.bytes);
    // The same file name is rewritten for every case, so the index is rebuilt here and cleared
    // with PackReset at the end of each iteration.
    ASSERT_EQ(PackBuildIndex(), 0);
    int r = 0;
    std::string got = Load("item.bin", &r);
    if (c.loads) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(got, c.entry.content);
      EXPECT_TRUE(TakeReports().empty());
    } else {
      // Every unrepairable case fails the same way: -2 and exactly one kErrArchiveDamaged report.
      EXPECT_EQ(r, -2);
      EXPECT_EQ(TakeReports(), std::vector<uint32_t>{kErrArchiveDamaged});
    }
    PackReset();
  }
}

struct BadItemCase {
  const char* what;
  TestEntry entry;
  int64_t cut;  // bytes to cut from the end of the file (0 = none)
  int method;   // method byte to write over the entry's (-1 = keep)
  int result;
  uint32_t report;
};

// Each case runs on a fresh one-entry archive and expects "" together with its own result code and
// exactly one report.
TEST_F(ArchiveItem, BadItemsFailWithTheirErrors) {
  const std::string text = std::string(5000, 'q');
  TestEntry claims_more{"x", text, 1};
  claims_more.unpacked_override = 6000;  // deflate gives only 5000
  TestEntry claims_less{"x", text, 1};
  claims_less.unpacked_override = 4000;
  TestEntry claims_4g{"x", text, 1};
  claims_4g.unpacked_override = 0xFFFFFFFF;  // refused before any buffer is asked for
  std::vector<BadItemCase> cases = {
      {"deflate yields fewer bytes than the unpacked size", claims_more, 0, -1, -2, kErrArchiveDamaged},
      {"deflate needs more room than the unpacked size", claims_less, 0, -1, -2, kErrExpandBuffer},
      {"unpacked size beyond what deflate can expand to", claims_4g, 0, -1, -2, kErrArchiveDamaged},
      {"stored bytes beyond the end of the file", {"x", std::string(3000, 'r')}, 2000, -1, -2, kErrArchiveDamaged},
      {"unknown method", {"x", "abc"}, 0, 2, -3, kErrBadFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltArchive a = BuildTestArchive({c.entry});
    // For the 3000-byte stored item, the file ends with a 1038-byte repair block (4 + 4 + 3*2 +
    // 1024), so cutting 2000 bytes also removes the last 962 stored bytes.
    if (c.cut) a.bytes.resize(a.bytes.size() - static_cast<size_t>(c.cut));
    // The method byte of the first record sits at 32 (header) + 4 (hash) + 1 (length) + 1 (name
    // "x") + 1 (type) = 39.
    if (c.method >= 0) a.bytes[32 + 4 + 1 + 1 + 1] = static_cast<char>(c.method);  // name "x"
    Put("data.tpf", a.bytes);
    ASSERT_EQ(PackBuildIndex(), 0);
    int r = 0;
    EXPECT_EQ(Load("x", &r), "");
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(TakeReports(), std::vector<uint32_t>{c.report});
    PackReset();
  }
}

TEST_F(ArchiveItem, ItemsNearTheLargestExpansionLoad) {
  // Four MiB of one byte deflate to about 4 KiB: close to the largest expansion
  // there is, and still a sound item.
  const std::string zeros(4u << 20, '\0');
  // A single deflate entry with no unpacked-size override, so the header announces the full 4 MiB.
  Put("data.tpf", BuildTestArchive({{"zeros.bin", zeros, 1}}).bytes);
  ASSERT_EQ(PackBuildIndex(), 0);
  int r = -1;
  EXPECT_EQ(Load("zeros.bin", &r), zeros);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ArchiveItem, EmptyItemsLoad) {
  // Empty items have no repair blocks (0 blocks), just the two words and 1024 parity bytes, and
  // the stored item has a zero stored size.
  Put("data.tpf", BuildTestArchive({{"empty.txt", ""}, {"empty2.txt", "", 1}}).bytes);
  ASSERT_EQ(PackBuildIndex(), 0);
  int r = -1;
  EXPECT_EQ(Load("empty.txt", &r), "");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Load("empty2.txt", &r), "");
  EXPECT_EQ(r, 0);
}
}  // namespace
