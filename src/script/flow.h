// Control flow inside and between tasks: the IF, LOOP and call frames a task
// keeps, the task snapshot text, and deferred freeing of deleted tasks.
#pragma once
#include <cstdint>
#include <string>

#include "script/script_format.h"

struct ObjectNode;
struct TaskRecord;

// One open IF block. The frames live inside the task record, so a jump to a
// label deep inside blocks always finds a frame, filled or not.
struct IfFrame {
  uint8_t loop_depth;    // the task's LOOP depth when the block opened
  uint32_t if_position;  // the IF command (repeat goes back to it)
  uint32_t end_target;   // the block's end command
};

// One open LOOP block.
struct LoopFrame {
  uint8_t if_depth;     // the task's IF depth when the loop opened
  uint32_t body_start;  // command after the LOOP command
  uint32_t end_target;  // the loop's end command
  int64_t counter;      // iteration, from 1
  int64_t count;        // -1 = endless
};

inline constexpr int kCallValues = kCallMaxEach;  // values of one kind per call or return

// Counts and present flags of one set of call values (arguments or returns).
// Each kind also keeps the number of its leading values that may hold
// something: every value from there on is 0, 0.0 or an empty text (or no
// buffer yet) with its present flag clear, so a fill clears only the values
// the fills before it wrote, not all sixteen.
struct CallValueSet {
  uint8_t int_count;
  uint8_t int_present[kCallValues];
  uint8_t real_count;
  uint8_t real_present[kCallValues];
  uint8_t text_count;
  uint8_t text_present[kCallValues];
  uint8_t int_held, real_held, text_held;
  int64_t ints[kCallValues];
  double reals[kCallValues];
  char* texts[kCallValues];  // heap texts, grown on demand; null until first used
  uint32_t text_capacity[kCallValues];
};

// Frame d + 1 is the callee's side of a call made at call depth d (its
// arguments), frame d the caller's side (where to return, and the values the
// callee returned).
struct CallFrame {
  uint8_t caller_if_depth;
  uint8_t caller_loop_depth;
  uint32_t return_position;
  uint16_t caller_script;
  uint32_t caller_line;
  CallValueSet args;
  CallValueSet returns;
};

// The call frame d of a task, allocated on first use: null after 100010.
CallFrame* VmCallFrame(TaskRecord* task, int d);
// Frees what a task record owns (call frames with their texts, parameter texts)
// and clears those pointers; VmFreeTaskRecord also frees the record.
void VmFreeTaskFrames(TaskRecord* task);
void VmFreeTaskRecord(TaskRecord* task);
// Stores text into a call value's buffer (allocated on first use, grown when the
// text is longer); null text empties it. 0, or -1 after 100010.
int VmCopyCallArgs(char** slot, uint32_t* capacity, const char* text);

// The call command's arguments: as the argument decoder, except that every text
// argument is evaluated with integer arithmetic (the label argument's value-type
// byte holds part of a label index). 0, or -1 after a report.
int VmDecodeCallArgs();

// ---- Task snapshot ------------------------------------------------------------------
// The snapshot text of a task: bytes 01..08, then the IF, call and LOOP stacks,
// the end-of-text word, the next command index and the script's file name, every
// value as hexadecimal nibbles written as the letters 'a'..'p'.
std::string VmTaskQueryHelper(const TaskRecord* task);
// Restores a task from a snapshot. The text is checked whole before anything is
// written: the bytes used, or -1 after 900000 (not a snapshot, or a damaged one)
// or 102130 (its script is not in the script list).
int VmParseTaskParams(const char* text, TaskRecord* task);

// ---- Task deletion --------------------------------------------------------------------
// Takes a task out of the tree (index and sibling list) and keeps it from running
// again; the node and its record are freed after the frame's passes.
void VmTaskDelete(ObjectNode* node);
// Frees the tasks deleted since the last call.
void VmFreeDeletedTasks();
