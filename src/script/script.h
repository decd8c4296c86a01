// The script machine's entry points and the game configuration values that the
// frame reads.
#pragma once
#include <cstdint>
#include <random>

#include "core/run_state.h"

struct ObjectNode;

// ---- Game configuration (from tvbin\tvcfg.tbn) ------------------------------------

// Reads the game configuration: 0, or -1 after a report.
int ScriptLoadConfig();
// Takes only the resource store's settings (the extension orders and the
// disk-first flags) from the game configuration, for tools that look files up
// as the engine does: 0, or -1 with the settings unchanged when the file is
// not found (not reported), cannot be read (its reader reports why) or is too
// short.
int ScriptLoadLocatorConfig();
// Loads the tables and points the "SYSTEM" task at "SYSTEM_START": 0, or non-zero.
int ScriptStart();
// Runs every task of a group once; non-zero (low byte) asks to quit.
int VmRunTaskGroup(ObjectNode* group);
// The task records of the task tree's root, its unnamed group and "SYSTEM" (a
// system task), made when the trees are created.
void VmAttachRootTasks(ObjectNode* root, ObjectNode* main_group, ObjectNode* system);
void VmPauseOnInactive();
void VmPauseBegin();
void VmPauseEnd();

// One-time tables.
void ExprFillEvaluatorSlots();
void VarInitAssignOps();
void ExprInitOpTable(int mode);

// ---- Random numbers -------------------------------------------------------------------
// The scripts' generator: MT19937 with its standard seeding. Until start-up
// seeds it, it runs from the standard default seed 5489.
extern std::mt19937 gRandom;
void SysSeedRandom(uint32_t seed);

// ---- Script timers ----------------------------------------------------------------------
// The screen command's four stopwatches: while running, now minus start; when
// stopped, stop minus start. The inactive pause moves running ones forward.
struct ScriptTimer {
  uint32_t start;
  uint8_t running;
  uint32_t stop;
};

// The pause of the scripts while a window is inactive or dragged, and the timers
// it moves (changed under gGlobalLock).
struct ScriptPause {
  uint8_t flag = 0;
  ScriptTimer timers[4] = {};
};
extern ScriptPause gPause;
