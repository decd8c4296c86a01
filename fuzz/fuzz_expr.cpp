// Expression items from outside: the evaluator runs any byte string through each
// of its entry points against a small set of variables (integers, reals, texts
// and a 3 x 4 array), and must end every evaluation with a value or a report.
// The first byte chooses the reference-only switch and whether variables are on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/app.h"
#include "core/error_report.h"
#include "script/expr.h"
#include "script/script.h"
#include "script/var_store.h"

namespace {
void Quiet(uint32_t, uint8_t, const char*) {}

void Setup() {
  ErrSetReportHook(Quiet);
  VarAllocTable(1010);
  ExprFillEvaluatorSlots();
  VarInitAssignOps();
  auto declare = [](uint32_t id, int type, std::initializer_list<uint32_t> dims) {
    VariableRecord* r = gVars.table[id];
    r->dimension_count = static_cast<int8_t>(dims.size());
    int i = 0;
    for (uint32_t d : dims) r->dimensions[i++] = d;
    if (type == 1) VarAllocInt(id, 3);
    else if (type == 2) VarAllocFloat(id, 2.5);
    else VarAllocString(id, "text", 4);
  };
  declare(1000, 1, {1});
  declare(1001, 2, {4});
  declare(1002, 3, {2});
  declare(1003, 1, {3, 4});
  declare(1004, 3, {2, 2});
  declare(1005, 2, {2, 3, 2});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const uint8_t* expr = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  ExprInitOpTable((mode & 2) ? 0 : 1);
  gExpr.reference_only = mode & 1;
  static char text[kExprTextSize];
  text[0] = '\0';
  ExprEvalInt(expr, length);
  ExprEvalFloat(expr, length);
  ExprEvalFloatTrunc(expr, length);
  ExprEvalIntAsFloat(expr, length);
  ExprEvalStringInto(text, expr, length);
  ExprEvalStringRef(text, expr, length);
  gExpr.reference_only = 0;
  gRun.quit_flag = 0;
  return 0;
}
