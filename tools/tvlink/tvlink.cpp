// tvlink: the compiler side of a development run. The engine starts it as
// "system\VIDer\VIDer.exe tv" from the game folder (put this program, or a link
// to it, there); it compiles every "*.tvs" source of the project folder that the
// engine names, in byte order of their names, with tvasm's compiler, and hands
// the compiled files over through the two shared-memory blocks the engine hands
// it. Compile errors go to standard error and the engine is told the compile
// failed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../tvasm/tvasm.h"
#include "platform/atomic_write.h"
#include "platform/platform.h"

namespace {
// The exchange's layout (the engine's resource/compiler_link.h holds the same).
// The engine hands the two blocks over as descriptors, named by the environment
// entry TALVEN_COMPILER_LINK ("3,4": the first block, the files block).
constexpr size_t kBlockSize = 512;
constexpr size_t kOffReady = 0, kOffGo = 4, kOffResult = 12, kOffCount = 16, kOffSize = 20, kOffFolder = 132;
constexpr size_t kFolderField = 380;

// The two descriptors the engine named; false when it named none.
bool HandedBlocks(int* block_fd, int* files_fd) {
  const char* v = std::getenv("TALVEN_COMPILER_LINK");
  char end = 0;
  return v && std::sscanf(v, "%d,%d%c", block_fd, files_fd, &end) == 2 && *block_fd >= 0 && *files_fd >= 0 &&
         *block_fd != *files_fd;
}

// Maps size bytes of a block the engine handed over; null (errno set) when the
// descriptor is no such block or the block is smaller.
uint8_t* MapHanded(int fd, size_t size) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < size) {
    errno = EINVAL;
    return nullptr;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

std::atomic_ref<uint32_t> Flag(uint8_t* block, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Compiles the project's sources and packs the compiled files as the files block
// lays them out. false on a compile error.
bool Compile(const std::string& project_host, std::vector<uint8_t>* block, uint32_t* count) {
  std::vector<std::string> sources;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(project_host, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && name.size() > 4 && name.compare(name.size() - 4, 4, ".tvs") == 0)
      sources.push_back(it->path().string());
  }
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) {
    std::fprintf(stderr, "tvlink: no *.tvs source in %s\n", project_host.c_str());
    return false;
  }
  char tmpl[] = "/tmp/tvlink-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("tvlink: mkdtemp");
    return false;
  }
  const std::string out_dir = tmpl;
  bool ok = AsmCompile(sources, out_dir) == 0;
  if (ok) {
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(out_dir + "/tvbin", ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      std::vector<uint8_t> data;
      if (!ReadFile(out_dir + "/tvbin/" + n, &data)) {
        ok = false;
        break;
      }
      const std::string engine_name = "tvbin\\" + n;
      PutU32(block, static_cast<uint32_t>(engine_name.size() + 1));
      block->insert(block->end(), engine_name.begin(), engine_name.end());
      block->push_back(0);
      PutU32(block, static_cast<uint32_t>(data.size()));
      block->insert(block->end(), data.begin(), data.end());
      ++*count;
    }
    // The symbol file goes beside the sources, where the test runner reads it.
    std::vector<uint8_t> symbols;
    if (ok && ReadFile(out_dir + "/symbols.txt", &symbols))
      ok = PlatWriteHostFileAtomic(project_host + "/symbols.txt", symbols.data(), symbols.size()) == 0;
  }
  std::filesystem::remove_all(out_dir, ec);
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc != 2 || std::strcmp(argv[1], "tv") != 0) {
    std::fputs(
        "usage: tvlink tv\n"
        "Started by the engine as system/VIDer/VIDer.exe in a game folder; compiles\n"
        "the project folder's *.tvs sources and hands the files to the engine.\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  int block_fd = -1, files_fd = -1;
  if (!HandedBlocks(&block_fd, &files_fd)) {
    std::fprintf(stderr, "tvlink: no engine waits for the compiler (TALVEN_COMPILER_LINK names no blocks)\n");
    return 1;
  }
  uint8_t* b = MapHanded(block_fd, kBlockSize);
  if (!b) {
    std::fprintf(stderr, "tvlink: cannot map the engine's block (%s)\n", std::strerror(errno));
    return 1;
  }
  const uint8_t* folder = b + kOffFolder;
  const void* end = std::memchr(folder, 0, kFolderField);
  if (!end) return 1;
  const std::string project(reinterpret_cast<const char*>(folder), static_cast<const uint8_t*>(end) - folder);
  const std::string project_host = PlatHostPath(project);

  std::vector<uint8_t> files;
  uint32_t count = 0;
  const bool compiled = Compile(project_host, &files, &count);
  if (!compiled) {
    files.clear();
    count = 0;
  }
  b[kOffResult] = compiled ? 1 : 0;
  const uint32_t size = static_cast<uint32_t>(files.size());
  std::memcpy(b + kOffCount, &count, 4);
  std::memcpy(b + kOffSize, &size, 4);
  // The project folder stays the one the engine sent.
  Flag(b, kOffReady).store(1, std::memory_order_release);

  // The engine maps the files block, then says go; an engine that went away
  // leaves this program to its parent's successor, which ends the wait.
  const pid_t parent = getppid();
  while (Flag(b, kOffGo).load(std::memory_order_acquire) != 1) {
    if (getppid() != parent) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (size > 0) {
    uint8_t* f = MapHanded(files_fd, size);
    if (!f) {
      std::fprintf(stderr, "tvlink: cannot map the files block (%s)\n", std::strerror(errno));
      return 1;
    }
    std::memcpy(f, files.data(), size);
    munmap(f, size);
  }
  munmap(b, kBlockSize);
  return 0;
}
