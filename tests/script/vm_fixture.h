// A small world for the script machine's unit tests: a variable table, the
// one-time tables, collected error codes and a builder of expression items.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "app/app.h"
#include "core/error_report.h"
#include "script/expr.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace vmt {

inline std::vector<uint32_t> gCodes;
inline void CollectCode(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

// Expression items.
struct E {
  std::string bytes;
  // Each item is the op byte, then the operand's length in two bytes with the low byte first, then
  // the operand itself; for example, B(5) gives 'B', 1, 0, 5.
  E& Item(char op, const std::string& operand = "") {
    bytes += op;
    bytes += static_cast<char>(operand.size() & 0xFF);
    bytes += static_cast<char>(operand.size() >> 8);
    bytes += operand;
    return *this;
  }
  template <typename T>
  static std::string Raw(T v) {
    // Copies the value's bytes in the host's byte order, so W(1) carries two bytes and F carries
    // eight.
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
  }
  E& B(int8_t v) { return Item('B', Raw(v)); }
  E& W(int16_t v) { return Item('W', Raw(v)); }
  E& I(int32_t v) { return Item('I', Raw(v)); }
  E& L(int64_t v) { return Item('L', Raw(v)); }
  E& F(double v) { return Item('F', Raw(v)); }
  // Text goes out as an 'M' item whose operand is the text wrapped in double quotes.
  E& S(const std::string& t) { return Item('M', "\"" + t + "\""); }
  // A variable operand is one scope byte, '`' by default, followed by the four bytes of the id.
  E& Var(char op, int32_t id, char scope = '`') { return Item(op, std::string(1, scope) + Raw(id)); }
  E& H(int32_t id) { return Var('H', id); }
  E& V(int32_t id) { return Var('V', id); }
  E& Whole(int32_t id) { return Var('v', id); }
  E& Op(char op) { return Item(op); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

inline int64_t EvalI(const E& e) { return ExprEvalInt(e.data(), e.size()); }
inline double EvalF(const E& e) { return ExprEvalFloat(e.data(), e.size()); }
inline std::string EvalS(const E& e, int kind = 3) {
  // The buffer is static and shared by every call; the returned std::string copies it, and
  // clearing the first byte gives "" when nothing is written. Kind 3 goes through
  // ExprEvalStringInto and any other kind through ExprEvalStringRef.
  static char buf[kExprTextSize];
  buf[0] = '\0';
  if (kind == 3) ExprEvalStringInto(buf, e.data(), e.size());
  else ExprEvalStringRef(buf, e.data(), e.size());
  return buf;
}

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrResetState();
    ErrSetReportHook(CollectCode);
    gCodes.clear();
    gRun.quit_flag = 0;
    // If this fails, SetUp stops before the op tables and assignment ops are set up.
    ASSERT_EQ(VarAllocTable(1100), 0);
    ExprInitOpTable(1);
    ExprFillEvaluatorSlots();
    VarInitAssignOps();
    VmResetState();
  }
  void TearDown() override {
    VarFreeTable();
    ErrResetState();
    gRun.quit_flag = 0;
    gCodes.clear();
  }
  // Declares variable id with dims and type (1 int, 2 real, 3 text).
  static int Declare(uint32_t id, std::vector<uint32_t> dims, int type = 1) {
    // At most nine dimensions are kept and the unused ones are zeroed, but dimension_count still
    // takes the full size of dims.
    VariableRecord* r = gVars.table[id];
    r->dimension_count = static_cast<int8_t>(dims.size());
    std::memset(r->dimensions, 0, sizeof r->dimensions);
    for (size_t i = 0; i < dims.size() && i < 9; ++i) r->dimensions[i] = dims[i];
    if (type == 1) return VarAllocInt(id, 0);
    if (type == 2) return VarAllocFloat(id, 0);
    return VarAllocString(id, "", 0);
  }
  // Returns 0 when no code has been reported since SetUp.
  static uint32_t LastCode() { return gCodes.empty() ? 0 : gCodes.back(); }
};

}  // namespace vmt
