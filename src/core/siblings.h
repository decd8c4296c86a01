// The engine's sibling libraries. The compression and picture libraries are
// linked in, so "loading" one takes its entries from the table below. The two
// movie libraries are shared objects of their own, loaded the first time a
// movie needs them, so that a game that plays none never maps FFmpeg or
// libtheora; their entries are bound by name. A switch per library lets tests
// take the missing-library paths.
#pragma once
#include <cstddef>
#include <cstdint>

// kLibTheora is the movie library that is loaded on demand while a Theora movie
// plays (not at start-up); kLibMovie is the window-movie player, loaded when
// the first window movie opens and kept until shutdown.
enum SiblingId { kLibDeflate, kLibPng, kLibBlockCompressor, kLibTouch, kLibWebp, kLibTheora, kLibMovie, kLibCount };

struct SiblingEntry {
  const char* name;  // entry name (shown in messages for ordinal entries)
  int ordinal;       // 0 = taken by name
  void* impl;        // what the library provides; null = the entry is missing
  void** slot;       // where the engine keeps it
};

struct SiblingLibrary {
  const char* file;  // "ZIDUZ.DLL" ...
  bool available;    // the library can be loaded
  bool loaded;       // it was loaded at start-up
  SiblingEntry* entries;
  size_t entry_count;
  // The shared object (host file name) that provides the entries by name when
  // the library loads; null when it is linked in.
  const char* module;
};

extern SiblingLibrary gSiblings[kLibCount];

// Entries the engine calls.
using ZlibUncompressFn = int (*)(uint8_t*, uint32_t*, const uint8_t*, uint32_t);
using ZlibCompressFn = int (*)(uint8_t*, uint32_t*, const uint8_t*, uint32_t, int);
using BlockCodecFn = int (*)(const uint8_t*, size_t, uint8_t*, size_t*);
using BlockLengthFn = int (*)(const uint8_t*, size_t, size_t*);
using BlockBoundFn = size_t (*)(size_t);
extern ZlibUncompressFn gZlibUncompress;
extern ZlibCompressFn gZlibCompress;
extern BlockCodecFn gBlockCompress, gBlockUncompress;
extern BlockLengthFn gBlockUncompressedLength;
extern BlockBoundFn gBlockCompressedLength;
// The PNG entries (header, decode, release) and the WebP entries (version,
// information, decode, encode); see common/picture_codecs.h for their contracts.
using PngHeaderFn = int (*)(const char*, const uint8_t*, size_t, int*, int*, uint8_t*);
using PngDecodeFn = int (*)(uint8_t*, int, int);
using PngEndFn = void (*)();
using WebpInfoFn = int (*)(const uint8_t*, size_t, int*, int*);
using WebpDecodeFn = int (*)(const uint8_t*, uint8_t*, size_t, int, int);
using WebpEncodeFn = size_t (*)(const uint8_t*, uint8_t**, int, int, int, int);
extern void* gPngEntries[3];
extern void* gWebpEntries[4];
extern void* gTouchEntries[5];
// The movie library's 24 entries in their fixed order (common/theora_codec.h).
inline constexpr size_t kTheoraEntryCount = 24;
extern void* gTheoraEntries[kTheoraEntryCount];
// The window-movie library's entries (common/movie_library.h).
inline constexpr size_t kMovieEntryCount = 9;
extern void* gMovieEntries[kMovieEntryCount];

// Loads a library: false when it is missing (then an errno-style number and a
// text describe why). Fills the slots of the entries that exist.
bool SysLoadSibling(SiblingId id, int* error_number, const char** error_text);
void SysFreeSibling(SiblingId id);
// Unloads the on-demand movie library and clears its slots.
void SysFreeOptionalModule();
// For tests: make a library, or one entry of it, missing (or stand in for it).
void SysSetSiblingAvailable(SiblingId id, bool available);
void SysSetSiblingEntry(SiblingId id, size_t entry, void* impl);
void SysResetSiblings();
