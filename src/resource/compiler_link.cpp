#include "resource/compiler_link.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/sjis.h"
#include "common/sjis_text.h"
#include "common/trace.h"
#include "core/run_state.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/platform.h"

CompilerLinkState gCompilerLink;

namespace {
constexpr auto kPollStep = std::chrono::milliseconds(10);

uint32_t LoadAcquire(uint8_t* block, uint32_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset)).load(std::memory_order_acquire);
}
void StoreRelease(uint8_t* block, uint32_t offset, uint32_t v) {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + offset)).store(v, std::memory_order_release);
}
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool QuitRequested() {
  if (PlatTakeQuitSignal()) gRun.quit_flag = 1;
  return gRun.quit_flag != 0;
}

// Copies an engine-form text into a field of n bytes, NUL-ended, cutting only
// between characters: false when it had to be cut.
bool PutText(uint8_t* field, size_t n, const std::string& text) {
  size_t len = 0;
  while (len < text.size()) {
    const size_t step = SjisIsLead(static_cast<uint8_t>(text[len])) ? 2 : 1;
    if (len + step > n - 1) break;
    len += step;
  }
  std::memcpy(field, text.data(), len);
  field[len] = 0;
  return len == text.size();
}

struct Link {
  PlatSharedBlock block, files;
  int pid = -1;
  ~Link() {
    if (pid > 0) PlatEndChild(pid);
    PlatSharedClose(&files);
    PlatSharedClose(&block);
  }
};

int Fail(int result, const std::string& why) {
  gRun.startup_error = why;
  return result;
}

// Waits until the compiler ends or, when `ready` is set, until the ready flag is
// up: 1 ready, 0 ended (exit status in gCompilerLink.last_exit), -1 quit request.
int WaitCompiler(Link* link, bool ready) {
  for (;;) {
    if (ready && LoadAcquire(link->block.data, kLinkOffReady) == 1) return 1;
    int code = 0;
    if (PlatChildExit(link->pid, &code)) {
      link->pid = -1;
      gCompilerLink.last_exit = code;
      // The flag may have gone up just before the end.
      if (ready && LoadAcquire(link->block.data, kLinkOffReady) == 1) return 1;
      return 0;
    }
    if (QuitRequested()) return -1;  // the link's end stops the compiler
    std::this_thread::sleep_for(kPollStep);
  }
}
}  // namespace

int LinkParseFiles(const uint8_t* data, uint64_t size, uint32_t count, std::vector<LinkedFileEntry>* out) {
  out->clear();
  // The smallest record is a 4-byte length, a 1-byte name field (its terminator)
  // and a 4-byte size.
  if (count > size / 9) return -1;
  out->reserve(count);
  uint64_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - pos < 4) return -1;
    const uint64_t name_len = ReadU32(data + pos);
    if (name_len == 0 || size - pos - 4 < name_len + 4) return -1;
    const uint8_t* name = data + pos + 4;
    if (!std::memchr(name, 0, name_len)) return -1;
    const uint64_t file_size = ReadU32(data + pos + 4 + name_len);
    const uint64_t body = pos + 4 + name_len + 4;
    if (size - body < file_size) return -1;
    out->push_back({reinterpret_cast<const char*>(name), static_cast<uint32_t>(file_size), data + body});
    pos = body + file_size;
  }
  return 0;
}

int DbgLinkCompiler() {
  // A game folder without the compiler runs from its compiled files.
  const std::string compiler = gPaths.exe_dir + kLinkCompilerPath;
  if (PlatPathKind(compiler) != 1) return 0;
  const std::string program = PlatHostPath(compiler);

  Link link;
  // The files block is made now, to be handed over with the first, and sized
  // once the compiler says how large it is.
  if (!PlatSharedCreate(&link.block, kLinkBlockName, kLinkBlockSize) ||
      !PlatSharedCreate(&link.files, kLinkFilesName, 0)) {
    ShowMessageBox(nullptr, "%s", "TALVENコンパイラとデータ通信が出来ませんでした。"_sj);
    return Fail(-1, "cannot make the shared memory of the compiler link");
  }
  uint8_t* b = link.block.data;
  std::memset(b, 0, kLinkBlockSize);
  const uint32_t version = kLinkVersion;
  std::memcpy(b + kLinkOffVersion, &version, 4);
  // A cut folder would name another folder: the compiler is not started.
  if (!PutText(b + kLinkOffFolder, kLinkFolderField, PlatEnginePath(gPaths.exe_dir_host)))
    return Fail(1, "the game folder's path is too long for the compiler link");

  link.pid = gCompilerLink.start_compiler
                 ? gCompilerLink.start_compiler(program, link.block.fd, link.files.fd)
                 : PlatSpawnHanded({program, "tv"}, {link.block.fd, link.files.fd},
                                   {std::string(kLinkEnvironment) + "=" + std::to_string(kLinkBlockDescriptor) + "," +
                                    std::to_string(kLinkFilesDescriptor)});
  if (link.pid <= 0) {
    link.pid = -1;
    ShowMessageBox(nullptr, "%s", "TALVENコンパイラを起動できませんでした。"_sj);
    return Fail(1, "cannot start the script compiler");
  }

  int w = WaitCompiler(&link, true);
  if (w < 0) return Fail(1, "quit while the script compiler ran");
  if (w == 0) return Fail(1, "the script compiler ended before it was ready");

  const uint32_t count = ReadU32(b + kLinkOffCount);
  uint32_t size = ReadU32(b + kLinkOffSize);
  if (size == 0) size = 16;
  if (size > kLinkMaxFilesSize || !PlatSharedSetSize(&link.files, size)) {
    ShowMessageBox(nullptr, "%s", "TALVENコンパイラとデータ通信が出来ませんでした。"_sj);
    return Fail(-1, "cannot make the shared memory of the compiled files");
  }
  std::memset(link.files.data, 0, size);
  StoreRelease(b, kLinkOffGo, 1);

  w = WaitCompiler(&link, false);
  if (w < 0) return Fail(1, "quit while the script compiler ran");
  // Only a compiler that ended by itself with status 0 has finished its files.
  if (gCompilerLink.last_exit != 0) return Fail(1, "the script compiler failed");

  std::vector<uint8_t> copy;
  std::vector<LinkedFileEntry> entries;
  if (count >= 1) {
    int parsed = -1;
    try {
      copy.assign(link.files.data, link.files.data + size);
      parsed = LinkParseFiles(copy.data(), copy.size(), count, &entries);
    } catch (const std::bad_alloc&) {
      return Fail(1, "no memory for the compiled files");
    }
    if (parsed != 0) {
      ShowMessageBox(nullptr, "%s", "TALVENコンパイラとデータ通信が出来ませんでした。"_sj);
      return Fail(1, "the script compiler handed over damaged files");
    }
  }
  const uint8_t result = b[kLinkOffResult];
  const uint8_t* folder = b + kLinkOffFolder;
  const void* end = std::memchr(folder, 0, kLinkFolderField);
  if (!end) return Fail(1, "the script compiler's project folder has no end");
  std::string project(reinterpret_cast<const char*>(folder), static_cast<const uint8_t*>(end) - folder);
  PlatSharedClose(&link.files);
  PlatSharedClose(&link.block);

  if (result != 1) return Fail(1, "the script compiler reported errors");
  if (project.empty() || !PlatSetCurrentDirHost(PlatHostPath(project)))
    return Fail(1, "cannot change to the project folder " + project);
  gPaths.project_dir = project;
  gCompilerLink.files = std::move(copy);
  // The entries point into the copy, which moved without reallocating.
  gCompilerLink.entries = std::move(entries);
  gLinked.entries = gCompilerLink.entries.empty() ? nullptr : gCompilerLink.entries.data();
  gLinked.count = static_cast<uint32_t>(gCompilerLink.entries.size());
  LogTrace(0, "compiler link: %u files", gLinked.count);
  return 0;
}

void CompilerLinkResetState() {
  gLinked = LinkedFiles{};
  gCompilerLink.entries.clear();
  gCompilerLink.files.clear();
  gCompilerLink.files.shrink_to_fit();
  gCompilerLink.last_exit = 0;
}
