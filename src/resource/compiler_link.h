// The engine side of a development run's exchange with the script compiler: the
// compiler is started from the game folder, compiles the project's sources and
// hands every compiled file over through two shared-memory blocks; the files
// then serve as the linked-file source.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resource/source_locator.h"

// Layout of the exchange, shared with the compiler side (tools/tvlink). The two
// blocks have no name another process could open: the compiler is handed them
// as its descriptors 3 (the first block) and 4 (the files block), which the
// environment entry kLinkEnvironment names ("3,4"). The labels are the blocks'
// names in the engine's own listings.
inline constexpr char kLinkBlockName[] = "TALVENCompilerFileMapObject";
inline constexpr char kLinkFilesName[] = "TALVENCompilerFileMapObject2";
inline constexpr char kLinkEnvironment[] = "TALVEN_COMPILER_LINK";
inline constexpr int kLinkBlockDescriptor = 3;
inline constexpr int kLinkFilesDescriptor = 4;
inline constexpr char kLinkCompilerPath[] = "system\\VIDer\\VIDer.exe";
inline constexpr uint32_t kLinkBlockSize = 512;
inline constexpr uint32_t kLinkOffReady = 0;      // u32, compiler: 1 when the block is filled
inline constexpr uint32_t kLinkOffGo = 4;         // u32, engine: 1 when the files block is mapped
inline constexpr uint32_t kLinkOffResult = 12;    // u8, compiler: 1 = compiled
inline constexpr uint32_t kLinkOffCount = 16;     // u32, compiler: files in the second block
inline constexpr uint32_t kLinkOffSize = 20;      // u32, compiler: size of the second block (0 = 16)
inline constexpr uint32_t kLinkOffVersion = 128;  // u32, engine: 555
inline constexpr uint32_t kLinkOffFolder = 132;   // 380 bytes: NUL-ended folder text
inline constexpr uint32_t kLinkFolderField = 380;
inline constexpr uint32_t kLinkVersion = 555;
// The largest files block the engine maps: a compiler's answer above this is damaged.
inline constexpr uint32_t kLinkMaxFilesSize = 1u << 30;

struct CompilerLinkState {
  // Starts the compiler (host path of the program, argument "tv") and hands it
  // the two blocks' descriptors: its process id, or -1. Tests put a fake
  // compiler here; empty = PlatSpawnHanded.
  std::function<int(const std::string& program, int block_fd, int files_fd)> start_compiler;
  // Where the files block's copy and the entries live for the rest of the run.
  std::vector<uint8_t> files;
  std::vector<LinkedFileEntry> entries;
  int last_exit = 0;  // the compiler's exit status, -1 when a signal ended it
};
extern CompilerLinkState gCompilerLink;

// 0 success, or no compiler program in the game folder (the run then reads its
// compiled files from the archives and the disk); 1 the compiler failed, ended
// early, was stopped by a quit request, or handed over damaged data; -1 the
// shared memory could not be made. Sets gRun.startup_error on failure.
int DbgLinkCompiler();

// Walks a copy of the files block: 0 with the entries filled, -1 when a record
// runs past the end, a name has no terminator in its field, or the count cannot
// fit in the block.
int LinkParseFiles(const uint8_t* data, uint64_t size, uint32_t count, std::vector<LinkedFileEntry>* out);

// Frees the received files (start-up and tests).
void CompilerLinkResetState();
