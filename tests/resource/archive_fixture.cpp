/*
 * Builds archive images field by field for the tests, and a fixture that makes a temporary folder
 * the engine's game folder. BuildTestArchive works in two passes: first it turns each entry into
 * its stored bytes (raw, or zlib output for method 1) and a repair block, then it writes the
 * 32-byte header, one directory record per entry, and each entry's stored bytes followed by its
 * repair block. GameFolder::SetUp points the engine's current and executable folders at the
 * temporary folder, clears package and locator settings, and routes error reports into a list that
 * TakeReports drains. TearDown resets the archive index and source cache and restores the working
 * folder.
 */
#include "archive_fixture.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "common/crc32.h"
#include "common/hash.h"
#include "app/app.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "platform/platform.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"

namespace {
// Report codes collected by Hook; cleared in SetUp and emptied by each TakeReports.
std::vector<uint32_t> gReports;
void Hook(uint32_t code, uint8_t, const char*) { gReports.push_back(code); }

// Inverts the name permutation: it returns the first s whose complement the permutation maps to
// the true length, or 0 when no byte does.
uint8_t StoredLengthByte(uint8_t length) {
  uint8_t perm[256];
  BuildPackNamePermutation(perm);
  for (int s = 0; s < 256; ++s)
    if (perm[static_cast<uint8_t>(~s)] == length) return static_cast<uint8_t>(s);
  return 0;
}
}  // namespace

// Entries are written in the order given, with no sorting and no duplicate check, so tests can
// also build archives with a repeated path.
BuiltArchive BuildTestArchive(const std::vector<TestEntry>& entries, int32_t version) {
  std::vector<std::string> stored;
  std::vector<std::string> repair;
  for (const TestEntry& e : entries) {
    std::string s = e.content;
    // Method 1 replaces the content with zlib level-9 output, sized to compressBound and then cut
    // to the written length; any other method keeps the content as it is.
    if (e.method == 1) {
      uLongf n = compressBound(static_cast<uLong>(e.content.size()));
      s.assign(n, '\0');
      compress2(reinterpret_cast<Bytef*>(s.data()), &n, reinterpret_cast<const Bytef*>(e.content.data()),
                e.content.size(), 9);
      s.resize(n);
    }
    ByteWriter r;
    // Without repair data, the block is just two zero words: a zero parity size and a zero block
    // count.
    if (!e.repair) {
      r.U32(0);
      r.U32(0);
    } else {
      // Rounds up, so 2500 bytes give 3 blocks and an empty item gives 0 blocks.
      uint32_t blocks = static_cast<uint32_t>((s.size() + 1023) / 1024);
      r.U32(e.parity_size);
      r.U32(e.block_count_override >= 0 ? static_cast<uint32_t>(e.block_count_override) : blocks);
      std::string parity(1024, '\0');
      for (uint32_t j = 0; j < blocks; ++j) {
        // Only the last block can be short: for 2500 bytes, block 2 holds 2500 - 2048 = 452 bytes.
        size_t len = std::min<size_t>(1024, s.size() - j * 1024);
        // Each block is checked by the low 16 bits of its CRC-32.
        r.U16(static_cast<uint16_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data() + j * 1024), len)));
        // The parity is the XOR of all blocks, with a short block counting as zero-padded.
        for (size_t i = 0; i < len; ++i) parity[i] ^= s[j * 1024 + i];
      }
      // The parity size field keeps the declared value, but at most 1024 parity bytes follow it,
      // so stored(512) writes a field of 512 and 512 bytes.
      r.Bytes(parity.data(), e.parity_size <= 1024 ? e.parity_size : 1024);
    }
    stored.push_back(s);
    repair.emplace_back(r.out.begin(), r.out.end());
  }
  uint32_t dir_size = 0;
  // Each record holds a 4-byte hash, a length byte, the name, a type byte, a method byte, two
  // 4-byte sizes, an 8-byte position and a 4-byte data hash: 27 bytes plus the name.
  for (const TestEntry& e : entries) dir_size += 27 + static_cast<uint32_t>(e.name.size());
  ByteWriter w;
  w.Bytes("TPF\0", 4);
  w.I32(version);
  w.U32(static_cast<uint32_t>(entries.size()));
  w.U32(dir_size);
  w.Zeros(16);
  BuiltArchive out;
  // The data starts right after the header and the directory; for one entry named "x", that is 32
  // + 28 = 60.
  uint64_t pos = 32 + dir_size;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TestEntry& e = entries[i];
    w.U32(MurmurHash2(e.name));
    w.U8(StoredLengthByte(static_cast<uint8_t>(e.name.size())));
    // Each name byte is complemented and then XORed with kPackNameConstant.
    for (char c : e.name) w.U8(static_cast<uint8_t>(~static_cast<uint8_t>(c) ^ kPackNameConstant));
    w.U8(e.type);
    w.U8(e.method);
    w.U32(e.unpacked_override >= 0 ? static_cast<uint32_t>(e.unpacked_override)
                                   : static_cast<uint32_t>(e.content.size()));
    w.U32(static_cast<uint32_t>(stored[i].size()));
    w.U64(pos);
    // The data hash covers the stored bytes, which are the compressed ones for method 1.
    w.U32(MurmurHash2(stored[i]));
    out.data_pos.push_back(pos);
    // The next item starts after this item's stored bytes and its repair block.
    pos += stored[i].size() + repair[i].size();
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    w.Text(stored[i]);
    w.Text(repair[i]);
  }
  out.bytes.assign(w.out.begin(), w.out.end());
  return out;
}

void GameFolder::SetUp() {
  PlatSetBackend(PlatBackend::kHeadless);
  saved_cwd_ = PlatCurrentDirHost();
  ASSERT_TRUE(PlatSetCurrentDirHost(dir_.str()));
  gPaths.exe_dir_host = dir_.str();
  gPaths.exe_dir = PlatEnginePath(dir_.str()) + "\\";
  AppInitScrambleTables();
  SysLoadSibling(kLibDeflate, nullptr, nullptr);
  gPackage.packaged_mode = 0;
  gPackage.appended_archive = 0;
  // Zeroed so that settings for disk-first order and extension order do not carry over from an
  // earlier test.
  gLocatorConfig.disk_first = gLocatorConfig.disk_first_packaged = 0;
  std::memset(gLocatorConfig.image_ext_order, 0, sizeof gLocatorConfig.image_ext_order);
  std::memset(gLocatorConfig.sound_ext_order, 0, sizeof gLocatorConfig.sound_ext_order);
  gRun.quit_flag = 0;
  gReports.clear();
  // The hook is installed only after the list is cleared, so every report seen belongs to this
  // test.
  ErrSetReportHook(&Hook);
}

void GameFolder::TearDown() {
  PackReset();
  SrcCacheClear();
  ErrSetReportHook(nullptr);
  gPackage.packaged_mode = 0;
  gPackage.appended_archive = 0;
  gRun.quit_flag = 0;
  PlatSetCurrentDirHost(saved_cwd_);
}

void GameFolder::Put(const std::string& relative, const std::string& bytes) {
  WriteFile(dir_.path / relative, bytes);
  // Called after every write, as the registration test also does after placing its files.
  PlatHostPathForget();
}

// Maps the outcomes to one code: a positive SrcLocate result goes to SrcLoadItem, "not found" (0)
// becomes 1, and a negative result is kept. Any nonzero code gives "". On success, the item's
// buffer is copied and released with std::free.
std::string GameFolder::Load(const char* name, int* result) {
  SourceItem item;
  int r = SrcLocate(&item, name, 1);
  if (r > 0) r = SrcLoadItem(&item, name);
  else if (r == 0) r = 1;
  if (result) *result = r;
  if (r != 0) return "";
  std::string s(reinterpret_cast<const char*>(item.data), item.size);
  std::free(item.data);
  return s;
}

std::vector<uint32_t> GameFolder::TakeReports() {
  std::vector<uint32_t> r;
  // The swap leaves gReports empty, so each call returns only the reports made since the last
  // call.
  r.swap(gReports);
  return r;
}
