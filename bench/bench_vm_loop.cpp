// Five script loops of 10,000,000 rounds, each against the same loop in Lua 5.4
// in the same run: additions into an integer variable ("let X += 1"), an IF with
// a comparison around it, a call of a routine with one argument, writes into
// array elements, and a text grown by two bytes a round ("let T += \"ab\"") and
// emptied every 100 rounds. The script is compiled by tvasm; each LOOP runs in one
// turn of the task (a loop's end goes on within the turn). Heap allocations
// during the timed part are counted (they must stay 0).
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  // The compiled game is scratch: gone when the benchmark program ends.
  ~Game() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};
Game gGame;

// The script: one label per loop, each loop ending the turn with a wait.
const char kSource[] = R"(
global int X
global int A[100]
global text T
system 53 int ARG[2]
label SYSTEM_START
wait frames=1
label LOOP_ASSIGN
loop 10000000
  let X += 1
end
wait frames=1
label LOOP_IF
loop 10000000
  if X < 20000000
    let X += 1
  end
end
wait frames=1
label LOOP_CALL
loop 10000000
  call ADD 1
end
wait frames=1
label LOOP_ARRAY
loop 10000000
  let X += 1
  let A[X % 100] = X
end
wait frames=1
label LOOP_TEXT
loop 10000000
  let T += "ab"
  let X += 1
  if X % 100 == 0
    let T = ""
  end
end
wait frames=1
label ADD
let X += ARG[1]
return
)";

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
    src << kSource;
  }
  std::string cmd =
      ToolPath("tvasm") + " -o " + (gGame.dir / "game").string() + " " + (gGame.dir / "loop.tvs").string();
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
  if (VmTaskEnterScript(&gGame.task, gTables.system_start.script, gTables.system_start.position) != 0) return false;
  gGame.root.kind = kObjGroup;
  gGame.node.payload = &gGame.task;
  LayerInsertByPriority(&gGame.root, &gGame.node, 1);
  gVm.keep_running = 1;
  gGame.ready = true;
  return true;
}

// One turn of the task from the label: the whole loop, then the wait ends the turn.
void RunLoop(uint32_t start) {
  gGame.task.next_command = start;
  gGame.task.loop_depth = 0;
  gGame.task.if_depth = 0;
  gGame.task.call_depth = 0;
  gGame.task.wait_frames = 0;
  VmRunTaskGroup(&gGame.root);
}

void ScriptLoop(benchmark::State& state, const char* label) {
  if (!Prepare()) {
    state.SkipWithError("the script could not be compiled or loaded");
    return;
  }
  const int32_t l = LabelFind(label, static_cast<uint32_t>(std::strlen(label)));
  if (l < 0) {
    state.SkipWithError("no such label");
    return;
  }
  const uint32_t start = gTables.labels[l].position;
  RunLoop(start);  // first use of the evaluator's buffers and the call frames
  for (auto _ : state) {
    VarSetNumberElement(gGame.x_id, 0, 0);
    const uint64_t before = gAllocations.load();
    RunLoop(start);
    state.counters["heap_allocations"] = static_cast<double>(gAllocations.load() - before);
    if (VarGetIntElement(gGame.x_id, 0) != kIterations) state.SkipWithError("wrong sum");
  }
  state.counters["ns_per_iteration"] =
      benchmark::Counter(static_cast<double>(kIterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_ScriptLoop(benchmark::State& state) { ScriptLoop(state, "LOOP_ASSIGN"); }
void BM_ScriptIfLoop(benchmark::State& state) { ScriptLoop(state, "LOOP_IF"); }
void BM_ScriptCallLoop(benchmark::State& state) { ScriptLoop(state, "LOOP_CALL"); }
void BM_ScriptArrayLoop(benchmark::State& state) { ScriptLoop(state, "LOOP_ARRAY"); }
void BM_ScriptTextLoop(benchmark::State& state) { ScriptLoop(state, "LOOP_TEXT"); }
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptIfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptArrayLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptTextLoop)->Unit(benchmark::kMillisecond);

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
void BM_LuaGlobal(benchmark::State& state) { LuaLoop(state, "X = 0 for i = 1, 10000000 do X = X + 1 end return X"); }
void BM_LuaLocal(benchmark::State& state) {
  LuaLoop(state, "local x = 0 for i = 1, 10000000 do x = x + 1 end return x");
}
// The twins of the IF, call and array loops, with globals as the script's are.
void BM_LuaIfGlobal(benchmark::State& state) {
  LuaLoop(state, "X = 0 for i = 1, 10000000 do if X < 20000000 then X = X + 1 end end return X");
}
void BM_LuaCallGlobal(benchmark::State& state) {
  LuaLoop(state, "X = 0 function add(n) X = X + n end for i = 1, 10000000 do add(1) end return X");
}
void BM_LuaArrayGlobal(benchmark::State& state) {
  LuaLoop(state,
          "X = 0 A = {} for i = 0, 99 do A[i] = 0 end "
          "for i = 1, 10000000 do X = X + 1 A[X % 100] = X end return X");
}
void BM_LuaTextGlobal(benchmark::State& state) {
  LuaLoop(state,
          "X = 0 T = \"\" for i = 1, 10000000 do T = T .. \"ab\" X = X + 1 "
          "if X % 100 == 0 then T = \"\" end end return X");
}
BENCHMARK(BM_LuaGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIfGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaCallGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaArrayGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaTextGlobal)->Unit(benchmark::kMillisecond);

}  // namespace
