// The random generator's seeding, and the script machine's entry points, present
// but empty until the dispatcher, the evaluator and the variable store land.
#include <cstdlib>
#include <ctime>

#include "script/script.h"

uint32_t gScriptTimers[4] = {};
MtState gMt{};

void SysSeedRandom(uint32_t seed) {
  gMt.mt[0] = seed;
  for (int i = 1; i < kMtStateWords; ++i)
    gMt.mt[i] = 1812433253u * (gMt.mt[i - 1] ^ (gMt.mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
  gMt.index = kMtStateWords;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

int VmRunTaskGroup(ObjectNode*) { return 0; }
void VmAttachRootTasks(ObjectNode*, ObjectNode*, ObjectNode*) {}
uint8_t gPauseFlag = 0;
void VmPauseOnInactive() {}
void VmPauseBegin() {}
void VmPauseEnd() {}
void ExprFillEvaluatorSlots() {}
void VarInitAssignOps() {}
void ExprInitOpTable(int) {}
