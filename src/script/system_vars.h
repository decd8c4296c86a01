// System variables (ids below 1000): values computed from the engine's state
// each time a script reads them. The element index selects a field, a key, a
// window or a position; an index outside what the variable offers reads 0 or "".
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "script/flow.h"
#include "script/vm.h"

inline constexpr uint32_t kSysVarCount = 1000;
inline constexpr size_t kSysTextSize = 4096;  // the text buffers, NUL included

// The key number (0..1023) that a key-state system variable reads for element e,
// or -1 for other ids and for elements that name no key. Ids: 144 (key number e),
// 147..275, 281..409 and 415..542 (one key each, from the project's key table),
// and the grouped forms 276..280, 410..414 and 543..547, whose element index is
// 32 x joystick + button: the first four read the joystick's up, down, left and
// right entries, the fifth its button (e mod 32) + 1.
int SysVarKeyNumber(uint32_t id, int64_t element);
// The per-key families: 0 frame counters (144..280), 1 press counts (281..414),
// 2 key numbers (415..547); -1 for other ids.
int SysVarKeyFamily(uint32_t id);

// Field e of a local time: 0 year, 1 month, 2 day, 3 day of week, 4 hour,
// 5 minute, 6 second, 7 milliseconds; other e 0.
int64_t SysLocalTimeField(const PlatLocalTime& t, int64_t field);
// A stopwatch's elapsed milliseconds: now - start while running, else stop - start
// (32-bit clock arithmetic).
int64_t SysTimerElapsed(uint32_t start, uint8_t running, uint32_t stop, uint32_t now);

// The numeric system variables that read the engine's state (time, timers,
// environment, memory, counters, windows, keys, constants). False for the ids
// that belong to the running task and its variables (call arguments and
// returns, task parameters, loop counter, other variables' elements).
bool SysVarEngineValue(uint32_t id, int64_t element, int64_t* value);
// The text system variables of the engine's state (command words, dropped
// files, paths, message texts, object-tree base paths, one-byte texts); false
// for the others. The text is cut to fit kSysTextSize with its NUL.
bool SysVarEngineText(uint32_t id, int64_t element, std::string* text);

// The running task's call values, element e counted from 1: ids 53..59 read the
// arguments of the call it is in, 60..66 the values its last call returned
// (53/60 integer, 54/61 real, 55/62 text, 56/63 present in any kind, 57..59 and
// 64..66 present as integer, real, text); 48 reads the innermost loop's round.
// Only the integers are bounded by the count the call or return gave; the
// flags, reals and texts read what the last call or return that filled them
// left.
int64_t SysVarTaskValue(uint32_t id, int64_t element);
double SysVarTaskReal(uint32_t id, int64_t element);
// What id 53 reads, the running call's integer argument e, without the
// dispatch over the ids (routines read their arguments all the time).
inline constexpr uint32_t kSysVarCallInt = 53;
inline int64_t SysVarCallInt(int64_t e) {
  const TaskRecord* t = gVm.current_task;
  if (!t || t->call_depth < 1 || t->call_depth >= kMaxBlockDepth || e < 1 || e > kCallValues) return 0;
  const CallFrame* f = t->call_frames[t->call_depth];
  return f && e <= f->args.int_count ? f->args.ints[e - 1] : 0;
}
const char* SysVarTaskText(uint32_t id, int64_t element);

// Writes into the running call's integer argument e (counted from 1) with an
// element operator (0 set, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder,
// 6 and, 7 or, 8 xor; a zero divisor keeps the value). Nothing happens when e is
// beyond the call's integer count or the task is not in a call.
void SysVarSetCallInt(int64_t element, uint32_t op, int64_t value);
