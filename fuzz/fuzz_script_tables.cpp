// The script table loaders, the game configuration and the loading of compiled
// scripts, over a sound game in a scratch folder whose files the input replaces.
//
// Input: records of u8 file kind, u16 length, that many bytes. Kinds 0..6 are
// tve, tvc, tvt, tvt_list, tvv, tvl and tvcfg; 7 and 8 are scripts 0 and 1 as
// stored; 9 and 10 are scripts 0 and 1 unscrambled (the harness scrambles their
// blocks by their header sizes, so that mutations reach the records).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/support/script_builder.h"
#include "window/window.h"
#include "platform/platform.h"
#include "resource/resource.h"
#include "script/script.h"
#include "script/script_tables.h"

namespace {
const char* const kNames[] = {"tve.tbn", "tvc.tbn", "tvt.tbn", "tvt_list.tbn", "tvv.tbn", "tvl.tbn",
                              "tvcfg.tbn", "tvt00000.tbn", "tvt00001.tbn"};
std::filesystem::path gGame;
std::string gBase[9];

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
  char pattern[] = "/tmp/tvfuzz_scriptXXXXXX";
  if (!mkdtemp(pattern)) return false;
  gGame = pattern;
  std::filesystem::create_directories(gGame / "tvbin");
  PlatSetCurrentDirHost(gGame.string());
  AppInitScrambleTables();
  WinAllocContexts();
  WriteBase();
  std::atexit([] { std::filesystem::remove_all(gGame); });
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
  for (int i = 0; i < 9; ++i) tb::Put(gGame, kNames[i], files[i]);
  PlatHostPathForget();

  ScriptFreeAll();
  ScriptLoadConfig();
  ScriptStart();
  for (uint32_t n = 0; n < gTables.list_count && n < 4; ++n) ScriptLoad(n);
  for (uint32_t i = 0; i < gTables.label_count && i < 8; ++i) LabelFind(gTables.labels[i].name, 3);
  ScriptFreeAll();
  return 0;
}
