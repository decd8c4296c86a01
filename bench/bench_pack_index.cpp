// Start-up with many archives and lookups at that size. The game folder holds 10
// archives of 18,999 entries each and "update1.tpf", which replaces 10,000 of
// them: 199,990 entries, just below the engine's limit of 200,000.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "common/hash.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"

namespace {
// Ten archives of 18,999 entries give 189,990; the 10,000 names of update1.tpf all repeat names
// already in them, and 189,990 + 10,000 = 199,990.
constexpr int kArchives = 10;
constexpr int kPerArchive = 18999;
constexpr int kUpdated = 10000;

// Each archive and index gives a distinct name: archive 3, index 42 gives
// data03\pictures\file000042.png. An index of 18,999 or more names no entry in any archive.
std::string EntryName(int archive, int i) {
  char b[64];
  std::snprintf(b, sizeof b, "data%02d\\pictures\\file%06d.png", archive, i);
  return b;
}

// Writes a 32-byte header, then one directory entry per name, then the entries' data. The header
// is a 4-byte tag, 234, the entry count, the directory size and 16 zero bytes. Each directory
// entry is 27 bytes plus the name: hash 4, length 1, name, two single bytes, two 32-bit values,
// offset 8 and hash 4.
void WriteArchive(const std::string& path, const std::vector<std::string>& names) {
  uint8_t perm[256], inverse[256];
  BuildPackNamePermutation(perm);
  // The inverse lets the length byte be stored as the complement of inverse[length]; complementing
  // it again and mapping it through perm gives the length back.
  for (int i = 0; i < 256; ++i) inverse[perm[i]] = static_cast<uint8_t>(i);
  uint64_t dir = 0;
  for (const auto& n : names) dir += 27 + n.size();
  ByteWriter w;
  w.Bytes("TPF\0", 4);
  w.I32(234);
  w.U32(static_cast<uint32_t>(names.size()));
  w.U32(static_cast<uint32_t>(dir));
  w.Zeros(16);
  // Data starts right after the directory. Each entry's data is the byte 'x' and two zero 32-bit
  // values, 9 bytes, so entry k sits at 32 + dir + 9k.
  uint64_t pos = 32 + dir;
  const uint8_t byte = 'x';
  for (const auto& n : names) {
    w.U32(MurmurHash2(n));
    w.U8(static_cast<uint8_t>(~inverse[n.size()]));
    // Each name byte is stored complemented and XORed with kPackNameConstant.
    for (char c : n) w.U8(static_cast<uint8_t>(~static_cast<uint8_t>(c) ^ kPackNameConstant));
    w.U8(2);
    w.U8(0);
    w.U32(1);
    w.U32(1);
    w.U64(pos);
    // The recorded hash is of the single byte 'x', the one data byte written below for every
    // entry.
    w.U32(MurmurHash2(&byte, 1));
    pos += 1 + 8;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    w.U8(byte);
    w.U32(0);
    w.U32(0);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(w.out.data()), static_cast<std::streamsize>(w.out.size()));
}

// Report hook that drops every error report, so nothing is printed while timing.
void Quiet(uint32_t, uint8_t, const char*) {}

struct Game {
  std::filesystem::path dir;
  std::vector<std::string> hits, misses;
  Game() {
    PlatSetBackend(PlatBackend::kHeadless);
    ErrSetReportHook(&Quiet);
    AppInitScrambleTables();
    SysLoadSibling(kLibDeflate, nullptr, nullptr);
    // The folder is named by process id so that runs at the same time each keep their own
    // fixtures; the destructor removes it.
    dir = std::filesystem::temp_directory_path() / ("talven-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (int a = 0; a < kArchives; ++a) {
      std::vector<std::string> names;
      for (int i = 0; i < kPerArchive; ++i) names.push_back(EntryName(a, i));
      WriteArchive((dir / ("data" + std::to_string(a) + ".tpf")).string(), names);
    }
    std::vector<std::string> updated;
    for (int a = 0; a < kArchives; ++a)
      for (int i = 0; i < kUpdated / kArchives; ++i) updated.push_back(EntryName(a, i * 17));
    WriteArchive((dir / "update1.tpf").string(), updated);
    // From here on, relative paths such as "." resolve against the game folder.
    PlatSetCurrentDirHost(dir.string());
    for (int i = 0; i < 4096; ++i) {
      // The index is taken modulo 18,999, so every hit names an existing entry. For example, i = 3
      // gives data03 and 23,757 − 18,999 = 4,758.
      hits.push_back(EntryName(i % kArchives, (i * 7919) % kPerArchive));
      // Misses start one past the last entry: i = 0 gives data00 and file018999.
      misses.push_back(EntryName(i % kArchives, kPerArchive + i));
    }
  }
  ~Game() {
    PackReset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on first use by whichever benchmark runs first and destroyed at exit, so every benchmark
// shares one folder and one pair of name lists.
Game& TheGame() {
  static Game game;
  return game;
}

// What index building is measured against: opening each archive and reading its
// header and directory.
void BM_ReadDirectoriesOnly(benchmark::State& state) {
  TheGame();
  std::vector<uint8_t> buf;
  for (auto _ : state) {
    for (const auto& e : PlatListFolderEntries(".")) {
      if (e.is_folder) continue;
      int fd = PlatFileOpenRead(".\\" + e.name);
      uint8_t head[32];
      PlatFileReadAt(fd, 0, head, 32);
      // The directory size sits at header offset 12, after the tag, the 234 and the count. The
      // buffer is one byte longer than the directory, and only the directory bytes are read into
      // it. The same buffer is reused for every archive and iteration.
      buf.resize(LoadU32(head + 12) + 1);
      PlatFileReadAt(fd, 32, buf.data(), buf.size() - 1);
      PlatFileClose(fd);
      benchmark::DoNotOptimize(buf.data());
    }
  }
}
BENCHMARK(BM_ReadDirectoriesOnly)->Unit(benchmark::kMillisecond);

// The same into fresh memory kept until all are read, as a start-up does: the
// pages of every directory are new to the process.
void BM_ReadDirectoriesFresh(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    std::vector<std::vector<uint8_t>> dirs;
    for (const auto& e : PlatListFolderEntries(".")) {
      if (e.is_folder) continue;
      int fd = PlatFileOpenRead(".\\" + e.name);
      uint8_t head[32];
      PlatFileReadAt(fd, 0, head, 32);
      // Each directory gets its own vector, and all of them stay alive until the iteration ends.
      dirs.emplace_back(LoadU32(head + 12) + 1);
      PlatFileReadAt(fd, 32, dirs.back().data(), dirs.back().size() - 1);
      PlatFileClose(fd);
      benchmark::DoNotOptimize(dirs.back().data());
    }
  }
}
BENCHMARK(BM_ReadDirectoriesFresh)->Unit(benchmark::kMillisecond);

void BM_PackBuildIndex(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    // Builds the index in every iteration; a nonzero return marks the run as failed.
    if (PackBuildIndex() != 0) state.SkipWithError("index failed");
  }
  // Read after the loop, so it is the count left by the last build.
  state.counters["entries"] = gPack.entry_total;
}
BENCHMARK(BM_PackBuildIndex)->Unit(benchmark::kMillisecond);

void Lookups(benchmark::State& state, const std::vector<std::string>& names, int expect) {
  // Builds the index only when no earlier benchmark left one, so a lookup benchmark run alone
  // still has entries.
  if (gPack.entry_total == 0 && PackBuildIndex() != 0) state.SkipWithError("index failed");
  size_t i = 0;
  for (auto _ : state) {
    SourceItem item;
    // The mask 4095 wraps over exactly the 4,096 names each list holds. A present name must return
    // 2 and a missing one 0.
    if (PackLookup(&item, names[i++ & 4095].c_str()) != expect) state.SkipWithError("wrong answer");
  }
}
void BM_PackLookupHit(benchmark::State& state) { Lookups(state, TheGame().hits, 2); }
void BM_PackLookupMiss(benchmark::State& state) { Lookups(state, TheGame().misses, 0); }
BENCHMARK(BM_PackLookupHit);
BENCHMARK(BM_PackLookupMiss);
}  // namespace
