// 10,000,000 additions into an integer script variable, against the same loop in
// Lua 5.4 in the same run. The script is compiled by tvasm: a LOOP of 10,000,000
// rounds around "let X += 1", which the task runs in one turn (a loop's end goes
// on within the turn). Heap allocations during the timed part are counted (they
// must stay 0).
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "window/window.h"
#include "platform/platform.h"
#include "resource/resource.h"
#include "script/expr.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"

// Heap allocations are counted by wrapping malloc (not under the sanitizers,
// which wrap it themselves).
std::atomic<uint64_t> gAllocations{0};
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
#endif

namespace {
namespace fs = std::filesystem;

constexpr int kIterations = 10000000;

struct Game {
  bool ready = false;
  fs::path dir;
  uint32_t x_id = 0;
  TaskRecord task{};
  ObjectNode root{}, node{};
  uint32_t start = 0;
};
Game gGame;

std::string ToolPath(const char* name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  self[n] = '\0';
  return (fs::path(self).parent_path().parent_path() / "tools" / name).string();
}

bool Prepare() {
  if (gGame.ready) return true;
  gGame.dir = fs::temp_directory_path() / ("tv_bench_vm_" + std::to_string(getpid()));
  fs::create_directories(gGame.dir);
  {
    std::ofstream src(gGame.dir / "loop.tvs");
    src << "global int X\nlabel SYSTEM_START\nloop " << kIterations << "\n  let X += 1\nend\nwait frames=1\n";
  }
  std::string cmd = ToolPath("tvasm") + " -o " + (gGame.dir / "game").string() + " " + (gGame.dir / "loop.tvs").string();
  if (std::system(cmd.c_str()) != 0) return false;
  PlatInit();
  PlatSetCurrentDirHost((gGame.dir / "game").string());
  AppInitScrambleTables();
  WinAllocContexts();
  ExprFillEvaluatorSlots();
  VarInitAssignOps();
  ExprInitOpTable(1);
  if (ScriptStart() != 0 || !gTables.system_start.valid) return false;
  gGame.x_id = kFirstUserVariable;
  gGame.task.enable_a = gGame.task.enable_b = 1;
  gGame.start = gTables.system_start.position;
  if (VmTaskEnterScript(&gGame.task, gTables.system_start.script, gGame.start) != 0) return false;
  gGame.root.kind = kObjGroup;
  gGame.node.payload = &gGame.task;
  LayerInsertByPriority(&gGame.root, &gGame.node, 1);
  gVm.keep_running = 1;
  gGame.ready = true;
  return true;
}

// One turn of the task from the label: the whole loop, then the wait ends the turn.
void RunLoop() {
  gGame.task.next_command = gGame.start;
  gGame.task.loop_depth = 0;
  gGame.task.if_depth = 0;
  gGame.task.wait_frames = 0;
  VmRunTaskGroup(&gGame.root);
}

void BM_ScriptLoop(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("the script could not be compiled or loaded");
    return;
  }
  RunLoop();  // first use of the evaluator's buffers
  for (auto _ : state) {
    VarSetNumberElement(gGame.x_id, 0, 0);
    const uint64_t before = gAllocations.load();
    RunLoop();
    state.counters["heap_allocations"] = static_cast<double>(gAllocations.load() - before);
    if (VarGetIntElement(gGame.x_id, 0) != kIterations) state.SkipWithError("wrong sum");
  }
  state.counters["ns_per_iteration"] =
      benchmark::Counter(static_cast<double>(kIterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

// The same loop in Lua 5.4: a global variable (looked up by name, as the
// engine's store is addressed by number) and a local one (a register).
void LuaLoop(benchmark::State& state, const char* code) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (auto _ : state) {
    if (luaL_dostring(L, code) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tointeger(L, -1) != kIterations) state.SkipWithError("wrong sum");
    lua_pop(L, 1);
  }
  state.counters["ns_per_iteration"] =
      benchmark::Counter(static_cast<double>(kIterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_close(L);
}
void BM_LuaGlobal(benchmark::State& state) {
  LuaLoop(state, "X = 0 for i = 1, 10000000 do X = X + 1 end return X");
}
void BM_LuaLocal(benchmark::State& state) {
  LuaLoop(state, "local x = 0 for i = 1, 10000000 do x = x + 1 end return x");
}
BENCHMARK(BM_LuaGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLocal)->Unit(benchmark::kMillisecond);

}  // namespace
