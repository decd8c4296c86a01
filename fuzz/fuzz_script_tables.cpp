// The script table loaders, the game configuration and the loading of compiled
// scripts, over a sound game whose files the input replaces. The files are
// served from the engine's memory cache, the first source the locator asks: no
// file is written and the current folder (libFuzzer's corpus paths are relative
// to it) is never changed.
//
// Input: records of u8 file kind, u16 length, that many bytes. Kinds 0..6 are
// tve, tvc, tvt, tvt_list, tvv, tvl and tvcfg; 7 and 8 are scripts 0 and 1 as
// stored; 9 and 10 are scripts 0 and 1 unscrambled (the harness scrambles their
// blocks by their header sizes, so that mutations reach the records).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "../tests/support/script_builder.h"
#include "window/window.h"
#include "platform/platform.h"
#include "resource/resource.h"
#include "resource/source_locator.h"
#include "script/script.h"
#include "script/script_tables.h"

namespace {
const char* const kNames[] = {"tvbin\\tve.tbn",      "tvbin\\tvc.tbn",      "tvbin\\tvt.tbn",
                              "tvbin\\tvt_list.tbn", "tvbin\\tvv.tbn",      "tvbin\\tvl.tbn",
                              "tvbin\\tvcfg.tbn",    "tvbin\\tvt00000.tbn", "tvbin\\tvt00001.tbn"};
std::string gBase[9];

// Makes the nine files the memory cache's first group, replacing what it held.
void PutInCache(const std::string (&files)[9]) {
  std::lock_guard<std::mutex> lock(gCacheLock);
  for (uint32_t i = 0; i < gMemCache.count[0]; ++i) std::free(gMemCache.data[0][i]);
  gMemCache.bytes[0] = 0;
  for (uint32_t i = 0; i < 9; ++i) {
    const std::string& f = files[i];
    auto* block = static_cast<uint8_t*>(std::malloc(f.size() ? f.size() : 1));
    if (!f.empty()) std::memcpy(block, f.data(), f.size());
    gMemCache.names[0][i] = kNames[i];
    gMemCache.sizes[0][i] = static_cast<uint32_t>(f.size());
    gMemCache.types[0][i] = 0;
    gMemCache.data[0][i] = block;
    gMemCache.bytes[0] += static_cast<uint32_t>(f.size());
  }
  gMemCache.count[0] = 9;
}

void WriteBase() {
  using namespace tb;
  gBase[0] = ErrorTexts({{104060, "[%s] missing"}, {108180, "%s"}});
  gBase[1] = CommandTable(DefaultCommands());
  gBase[2] = Info(555, 1001);
  gBase[3] = List({{0, "main.txt", 1}, {1, "sub.txt", 2}});
  gBase[4] = VarDefs({IntVar(1000, {2, 2}, 5), TextVar(1001, Text("abc"), 10)});
  gBase[5] = Labels({{"SYSTEM_START", 0, 0}, {"SUB", 1, 1, 1, 0}, {"LOOP", 0, 2}});
  gBase[6] = Config(ConfigDef{});
  gBase[7] = Script({
      {44, {{0, Int(1)}, {1, "", 0}, {2, "", 4}}},
      {42, {{0, Text("SUB")}}},
      {43, {{0, Text("LO") + Text("OP") + Item('+', "")}, {1, Var(1000)}}},
      {55, {{0, Int(3)}, {1, "", 4}}},
      {48},
  });
  gBase[8] = Script({{0}, {42, {{0, Var(1001)}}}, {79}});
}

void ScrambleBlocks(std::string& file) {
  if (file.size() < 32) return;
  size_t at = 32;
  for (int b = 0; b < 4; ++b) {
    uint32_t size;
    std::memcpy(&size, &file[12 + 4 * b], 4);
    if (static_cast<int32_t>(size) <= 0 || size > file.size() - at) return;
    std::string block = file.substr(at, size);
    tb::ScrambleBlock(block);
    file.replace(at, size, block);
    at += size;
  }
}

bool Setup() {
  AppInitScrambleTables();
  WinAllocContexts();
  WriteBase();
  std::atexit([] { SrcCacheClear(); });
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready) return 0;
  std::string files[9];
  for (int i = 0; i < 9; ++i) files[i] = gBase[i];
  for (size_t at = 0; at + 3 <= size;) {
    uint8_t kind = data[at];
    size_t length = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    if (length > size - at) length = size - at;
    std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if (kind >= 9 && kind <= 10) {
      ScrambleBlocks(bytes);
      kind = static_cast<uint8_t>(kind - 2);
    }
    if (kind < 9) files[kind] = bytes;
  }
  PutInCache(files);

  ScriptFreeAll();
  ScriptLoadConfig();
  ScriptStart();
  for (uint32_t n = 0; n < gTables.list_count && n < 4; ++n) ScriptLoad(n);
  for (uint32_t i = 0; i < gTables.label_count && i < 8; ++i) LabelFind(gTables.labels[i].name, 3);
  ScriptFreeAll();
  return 0;
}
