/*
 * Fills the engine's entry slots for each sibling library. A linked-in library copies each entry's
 * impl into its slot. A library with a module file loads that shared object and looks each entry
 * up by name, unless a test replaced that entry. The first load or test switch snapshots every
 * library's availability and impls, and SysResetSiblings restores from that snapshot. Freeing a
 * library clears its slots and its loaded flag.
 */
#include "core/siblings.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/compress.h"
#include "common/movie_library.h"
#include "common/picture_codecs.h"
#include "common/theora_codec.h"
#include "platform/platform.h"

ZlibUncompressFn gZlibUncompress = nullptr;
ZlibCompressFn gZlibCompress = nullptr;
BlockCodecFn gBlockCompress = nullptr, gBlockUncompress = nullptr;
BlockLengthFn gBlockUncompressedLength = nullptr;
BlockBoundFn gBlockCompressedLength = nullptr;
void* gPngEntries[3] = {};
void* gWebpEntries[4] = {};
void* gTouchEntries[5] = {};
void* gTheoraEntries[kTheoraEntryCount] = {};
void* gMovieEntries[kMovieEntryCount] = {};
// Keeps the table sizes here equal to the entry counts the codec headers define, so each name has
// a slot.
static_assert(kTheoraEntryCount == kThEntryCount && kMovieEntryCount == kMvEntryCount);

namespace {
// Each entry pairs a name and ordinal with the linked-in function and the global slot that
// SysLoadSibling fills.
SiblingEntry kDeflateEntries[] = {
    {"ZIDUZ_PRELOAD", 1, reinterpret_cast<void*>(&ZlibUncompressEntry), reinterpret_cast<void**>(&gZlibUncompress)},
    {"ZIDUZ_PRELOAD", 2, reinterpret_cast<void*>(&ZlibCompressEntry), reinterpret_cast<void**>(&gZlibCompress)},
};
SiblingEntry kPngEntries[] = {
    {"VEZEZ_PRELOAD", 1, reinterpret_cast<void*>(&PngHeaderEntry), &gPngEntries[0]},
    {"VEZEZ_LOAD", 2, reinterpret_cast<void*>(&PngDecodeEntry), &gPngEntries[1]},
    {"VEZEZ_END", 3, reinterpret_cast<void*>(&PngEndEntry), &gPngEntries[2]},
};
// In the order start-up looks them up (its messages come in this order).
SiblingEntry kBlockCompressorEntries[] = {
    {"VODor_Uncompress", 0, reinterpret_cast<void*>(&BlockUncompressEntry),
     reinterpret_cast<void**>(&gBlockUncompress)},
    {"VODor_Compress", 0, reinterpret_cast<void*>(&BlockCompressEntry), reinterpret_cast<void**>(&gBlockCompress)},
    {"VODor_UncompressedLength", 0, reinterpret_cast<void*>(&BlockUncompressedLengthEntry),
     reinterpret_cast<void**>(&gBlockUncompressedLength)},
    {"VODor_CompressedLength", 0, reinterpret_cast<void*>(&BlockCompressedLengthEntry),
     reinterpret_cast<void**>(&gBlockCompressedLength)},
};
// These impls are null, so a load would leave every touch slot null; the library is also marked
// unavailable below.
SiblingEntry kTouch[] = {
    {"TVTCH_DLLVersion", 0, nullptr, &gTouchEntries[0]},
    {"TVTCH_DecodeGesture", 0, nullptr, &gTouchEntries[1]},
    {"TVTCH_RegisterTouchWindow", 0, nullptr, &gTouchEntries[2]},
    {"TVTCH_UnregisterTouchWindow", 0, nullptr, &gTouchEntries[3]},
    {"TVTCH_TouchInfo", 0, nullptr, &gTouchEntries[4]},
};
SiblingEntry kWebpEntries[] = {
    {"DIZID_1", 1, reinterpret_cast<void*>(&WebpVersionEntry), &gWebpEntries[0]},
    {"DIZID_2", 2, reinterpret_cast<void*>(&WebpInfoEntry), &gWebpEntries[1]},
    {"DIZID_3", 3, reinterpret_cast<void*>(&WebpDecodeEntry), &gWebpEntries[2]},
    {"DIZID_4", 4, reinterpret_cast<void*>(&WebpEncodeEntry), &gWebpEntries[3]},
};

// The two movie libraries: names in their fixed order, bound when the module
// loads (no implementation here unless a test stands one in).
SiblingEntry kTheora[kTheoraEntryCount] = {};
// Left empty here; FillModuleTables gives each entry its name from the codec header and its slot
// in the matching global array.
SiblingEntry kMovie[kMovieEntryCount] = {};
void FillModuleTables() {
  for (size_t i = 0; i < kTheoraEntryCount; ++i) kTheora[i] = {kTheoraEntryNames[i], 0, nullptr, &gTheoraEntries[i]};
  for (size_t i = 0; i < kMovieEntryCount; ++i) kMovie[i] = {kMovieEntryNames[i], 0, nullptr, &gMovieEntries[i]};
}
// Runs FillModuleTables during this file's static initialization.
const bool kModuleTablesFilled = (FillModuleTables(), true);

struct Defaults {
  bool available;
  std::vector<void*> impls;
  std::vector<bool> replaced;  // a test set this entry (module libraries then skip the lookup)
};
// One snapshot per library, indexed by SiblingId.
Defaults gDefaults[kLibCount];
bool gDefaultsSaved = false;

// Runs once: later calls return at once, so the snapshot always holds the values from before the
// first load or test change. Every replaced flag starts false.
void SaveDefaults() {
  if (gDefaultsSaved) return;
  (void)kModuleTablesFilled;
  for (int i = 0; i < kLibCount; ++i) {
    gDefaults[i].available = gSiblings[i].available;
    gDefaults[i].replaced.assign(gSiblings[i].entry_count, false);
    gDefaults[i].impls.resize(gSiblings[i].entry_count);
    for (size_t e = 0; e < gSiblings[i].entry_count; ++e) gDefaults[i].impls[e] = gSiblings[i].entries[e].impl;
  }
  gDefaultsSaved = true;
}
}  // namespace

// Touch input has no linked library yet: it loads as missing, which turns its
// features off silently.
SiblingLibrary gSiblings[kLibCount] = {
    {"ZIDUZ.DLL", true, false, kDeflateEntries, std::size(kDeflateEntries), nullptr},
    {"VEZEZ.DLL", true, false, kPngEntries, std::size(kPngEntries), nullptr},
    {"VODOR.DLL", true, false, kBlockCompressorEntries, std::size(kBlockCompressorEntries), nullptr},
    {"tvtch.dll", false, false, kTouch, std::size(kTouch), nullptr},
    {"DIZID.DLL", true, false, kWebpEntries, std::size(kWebpEntries), nullptr},
    {"TheoraLib.dll", true, false, kTheora, std::size(kTheora), kTheoraModuleFile},
    {"talven-movie", true, false, kMovie, std::size(kMovie), kMovieModuleFile},
};

// An unavailable library fails with ENOENT and the C library's text. When a module fails to load,
// a reason containing "No such file" gives ENOENT and any other reason gives ENOEXEC. The reason
// is kept in a static string so the text pointer stays usable.
bool SysLoadSibling(SiblingId id, int* error_number, const char** error_text) {
  SiblingLibrary& lib = gSiblings[id];
  if (!lib.available) {
    if (error_number) *error_number = ENOENT;
    if (error_text) *error_text = std::strerror(ENOENT);
    return false;
  }
  void* module = nullptr;
  if (lib.module) {
    static std::string why;  // the text handed out stays valid until the next failed load
    std::string reason;
    module = PlatModuleLoad(lib.module, &reason);
    if (!module) {
      why = reason;
      if (error_number) *error_number = reason.find("No such file") != std::string::npos ? ENOENT : ENOEXEC;
      if (error_text) *error_text = why.c_str();
      return false;
    }
  }
  // Must run before the slots change, so that the defaults come from the untouched tables.
  SaveDefaults();
  lib.loaded = true;
  for (size_t e = 0; e < lib.entry_count; ++e) {
    const SiblingEntry& entry = lib.entries[e];
    // Only a loaded module is searched, and a test's replacement takes precedence over the lookup.
    // Linked-in libraries always use impl, which may be null.
    const bool by_name = module && !gDefaults[id].replaced[e];
    *entry.slot = by_name ? PlatModuleSymbol(module, entry.name) : entry.impl;
  }
  return true;
}

// Does nothing for a library that was never loaded. Otherwise every slot goes null, so callers see
// the entries as missing.
void SysFreeSibling(SiblingId id) {
  SiblingLibrary& lib = gSiblings[id];
  if (!lib.loaded) return;
  lib.loaded = false;
  for (size_t e = 0; e < lib.entry_count; ++e) *lib.entries[e].slot = nullptr;
}

// Only the Theora library is freed here; the window-movie library stays loaded.
void SysFreeOptionalModule() { SysFreeSibling(kLibTheora); }

// The snapshot is taken before the change, so a reset restores the start-up availability.
void SysSetSiblingAvailable(SiblingId id, bool available) {
  SaveDefaults();
  gSiblings[id].available = available;
}

void SysSetSiblingEntry(SiblingId id, size_t entry, void* impl) {
  SaveDefaults();
  // An entry index past the table is ignored, but the snapshot has already been taken.
  if (entry >= gSiblings[id].entry_count) return;
  gSiblings[id].entries[entry].impl = impl;
  // Marks the entry as replaced, so a module library's next load uses this impl instead of the
  // lookup.
  gDefaults[id].replaced[entry] = true;
}

// Frees each library, then restores its availability and impls and clears its replaced flags.
// gDefaultsSaved stays set, so later calls keep the first snapshot.
void SysResetSiblings() {
  SaveDefaults();
  for (int i = 0; i < kLibCount; ++i) {
    SysFreeSibling(static_cast<SiblingId>(i));
    gSiblings[i].available = gDefaults[i].available;
    gDefaults[i].replaced.assign(gSiblings[i].entry_count, false);
    for (size_t e = 0; e < gSiblings[i].entry_count; ++e) gSiblings[i].entries[e].impl = gDefaults[i].impls[e];
  }
}
