// The evaluator and the variable store on a table of variables made in memory.
#include <cmath>
#include <cstdint>
#include <limits>

#include "script/calc.h"
#include "script/script.h"
#include "vm_fixture.h"

namespace {
using vmt::E;
using vmt::EvalF;
using vmt::EvalI;
using vmt::EvalS;

class ExprTest : public vmt::VmTest {};

// The table fixes integer semantics: division or remainder by zero gives 0 with no error, division
// truncates toward zero (-7 / 2 = -3, -7 % 2 = -1), and overflow wraps in two's complement
// (INT64_MAX + 1 gives INT64_MIN, INT64_MAX * 2 gives -2). With 6 and 3, 'A', 'O' and '^' give 2,
// 7 and 5, the bitwise and, or and xor.
TEST_F(ExprTest, IntegerArithmeticTable) {
  struct Case {
    int64_t a, b;
    char op;
    int64_t want;
  } cases[] = {
      {5, 0, '/', 0},
      {5, 0, '%', 0},
      {-7, 2, '/', -3},
      {-7, 2, '%', -1},
      {INT64_MIN, -1, '/', INT64_MIN},
      {INT64_MIN, -1, '%', 0},
      {INT64_MAX, 1, '+', INT64_MIN},
      {INT64_MIN, 1, '-', INT64_MAX},
      {INT64_MAX, 2, '*', -2},
      {6, 3, 'A', 2},
      {6, 3, 'O', 7},
      {6, 3, '^', 5},
      {2, 3, '>', 0},
      {2, 3, '<', 1},
      {3, 3, 'Z', 1},
      {4, 3, 'S', 0},
      {3, 3, '=', 1},
      {3, 3, '!', 0},
      {2, 0, '&', 0},
      {2, 0, '|', 1},
  };
  for (const Case& c : cases) {
    E e;
    // Operands are pushed left then right and the operator follows, so each case evaluates a op b
    // in postfix order.
    e.L(c.a).L(c.b).Op(c.op);
    EXPECT_EQ(EvalI(e), c.want) << c.a << " " << c.op << " " << c.b;
  }
  // Negating INT64_MIN wraps back to INT64_MIN instead of failing.
  E neg;
  neg.L(INT64_MIN).Op('R');
  EXPECT_EQ(EvalI(neg), INT64_MIN);
  E widths;
  // The values -2, -300 and -70000 need progressively wider encodings and keep their sign, and the
  // real 2.9 adds 2, giving -70300.
  widths.B(-2).W(-300).Op('+').I(-70000).Op('+').F(2.9).Op('+');
  EXPECT_EQ(EvalI(widths), -2 - 300 - 70000 + 2);  // the real is truncated when pushed
  // No case above reports a code, not even the divisions by zero or the overflows.
  EXPECT_TRUE(vmt::gCodes.empty());
}

// Under double arithmetic the remainder and bitwise operators leave the left operand as it was (7
// % 3 stays 7), division by zero still gives 0, and comparisons give 0 or 1.
TEST_F(ExprTest, DoubleArithmeticTable) {
  struct Case {
    double a, b;
    char op;
    double want;
  } cases[] = {
      {7, 3, '%', 7},    {7, 3, 'A', 7},   {7, 3, 'O', 7}, {7, 3, '^', 7}, {5, 0, '/', 0},
      {1, 4, '/', 0.25}, {2.5, 2, '*', 5}, {2, 3, '>', 0}, {2, 3, 'S', 1}, {0.5, 0, '|', 1},
  };
  for (const Case& c : cases) {
    E e;
    e.F(c.a).F(c.b).Op(c.op);
    EXPECT_DOUBLE_EQ(EvalF(e), c.want) << c.a << " " << c.op << " " << c.b;
  }
  // Integers are pushed as doubles under double arithmetic.
  E mixed;
  // Byte integers 7 and 2 divide as doubles to 3.5, and ExprEvalFloatTrunc truncates that result
  // to 3.
  mixed.B(7).B(2).Op('/');
  EXPECT_DOUBLE_EQ(EvalF(mixed), 3.5);
  EXPECT_EQ(ExprEvalFloatTrunc(mixed.data(), mixed.size()), 3);
}

TEST_F(ExprTest, TextsAndConversions) {
  E cat;
  // In the result a doubled backslash becomes one backslash and backslash-n becomes a newline.
  cat.S("ab").S("c\\\\d\\n").Op('+');
  EXPECT_EQ(EvalS(cat), "abc\\d\n");
  E eq;
  // Text comparison is case-sensitive: "Abc" = "abc" gives 0 and '!' gives 1.
  eq.S("Abc").S("abc").Op('=');
  EXPECT_EQ(EvalI(eq), 0);
  E ne;
  ne.S("Abc").S("abc").Op('!');
  EXPECT_EQ(EvalI(ne), 1);

  // Two texts of 3000 bytes: the left one stays as it was.
  std::string big(3000, 'q');
  // The 6000-byte join is not performed; the left operand comes back whole rather than cut short.
  E two;
  two.S(big).S(big).Op('+');
  EXPECT_EQ(EvalS(two), big);

  // Operator 'i' reads a text as a number: hex takes either case, "0x" with no digits and a hex
  // value too long for 64 bits give -1, "-3.5" gives -3 as an integer and -3.5 as a real, and
  // "12a" or the two-byte text report 108210.
  struct Conv {
    std::string text;
    int64_t as_int;
    double as_real;
    uint32_t code;
  } convs[] = {
      {"-3.5", -3, -3.5, 0}, {"0xFF", 255, 255, 0}, {"0xff", 255, 255, 0},
      {"", 0, 0, 0},         {"0x", -1, -1, 0},     {"0x12345678901234567", -1, -1, 0},
      {"42", 42, 42, 0},     {"12a", 0, 0, 108210}, {"\x82\xa0", 0, 0, 108210},
  };
  for (const Conv& c : convs) {
    vmt::gCodes.clear();
    E e;
    e.S(c.text).Op('i');
    int64_t i = EvalI(e);
    // When a code is expected the returned value is not checked.
    if (c.code) {
      EXPECT_EQ(LastCode(), c.code) << c.text;
      continue;
    }
    EXPECT_EQ(i, c.as_int) << c.text;
    // The same expression evaluated as a double checks the real reading of the text.
    EXPECT_DOUBLE_EQ(EvalF(e), c.as_real) << c.text;
  }
  E to_text_int;
  // Operator 's' turns a number into text; a real is written with six decimals.
  to_text_int.L(-12).Op('s');
  EXPECT_EQ(EvalS(to_text_int), "-12");
  E to_text_real;
  to_text_real.F(1.5).Op('s');
  EXPECT_EQ(EvalS(to_text_real, 4), "1.500000");
  // A number result leaves the caller's buffer as it was.
  char buf[kExprTextSize] = "keep";
  E num;
  num.B(5);
  EXPECT_EQ(ExprEvalStringInto(buf, num.data(), num.size()), 0u);
  EXPECT_STREQ(buf, "keep");
}

// Each case must return -1 and report its code: 160010 when a text meets a number on either side
// of '+' or '=', 900030 for an unknown operator, 900000 when an operand is missing or ')' has no
// open list, 108010 for id 5000.
TEST_F(ExprTest, ErrorsStopTheEvaluation) {
  struct Case {
    E e;
    uint32_t code;
  } cases[] = {
      {E().S("a").B(1).Op('+'), 160010},
      {E().B(1).S("a").Op('+'), 160010},
      {E().S("a").B(1).Op('='), 160010},
      {E().Op('?'), 900030},
      {E().Op('+'), 900000},       // nothing to add
      {E().B(1).Op(')'), 900000},  // no open list
      {E().H(5000), 108010},       // beyond the table
  };
  for (auto& c : cases) {
    vmt::gCodes.clear();
    EXPECT_EQ(ExprEvaluate(c.e.data(), c.e.size()), -1);
    EXPECT_EQ(LastCode(), c.code);
  }
  // More than 1023 texts in one evaluation are refused, not written past the slots.
  E many;
  // 1100 text pushes go past the 1023 text slots.
  for (int i = 0; i < 1100; ++i) many.S("x");
  vmt::gCodes.clear();
  EXPECT_EQ(ExprEvaluate(many.data(), many.size()), -1);
  EXPECT_EQ(LastCode(), 900000u);
  // So is a stack deeper than its entries.
  E deep;
  // Five byte pushes more than kExprStackSize overflow the stack.
  for (int i = 0; i < kExprStackSize + 5; ++i) deep.B(1);
  EXPECT_EQ(ExprEvaluate(deep.data(), deep.size()), -1);
  // An item whose operand runs past the expression.
  E cut;
  cut.I(7);
  // Passing one byte less cuts I's operand short, so the item runs past the given size.
  EXPECT_EQ(ExprEvaluate(cut.data(), cut.size() - 1), -1);
}

TEST_F(ExprTest, ArrayElementsAndReferences) {
  // Indexes (2, 1) of a 3 by 4 variable select element 2 * 4 + 1 = 9, the last index varying
  // fastest.
  ASSERT_EQ(Declare(1000, {3, 4}), 0);
  gVars.table[1000]->ints[9] = 77;
  E at;
  at.V(1000).B(2).Op(',').B(1).Op(')');
  EXPECT_EQ(EvalI(at), 77);
  EXPECT_EQ(gExpr.last_var_id, 1000u);
  EXPECT_EQ(gExpr.last_element, 9);
  // The element's value takes the list's place in a larger expression.
  E sum;
  sum.B(1).V(1000).B(2).Op(',').B(1).Op(')').Op('+');
  EXPECT_EQ(EvalI(sum), 78);
  // Index 3 is one past the first dimension and -1 is below it; both report 107010.
  for (int bad : {3, -1}) {
    vmt::gCodes.clear();
    E e;
    e.V(1000).B(static_cast<int8_t>(bad)).Op(',').B(0).Op(')');
    EXPECT_EQ(ExprEvaluate(e.data(), e.size()), -1);
    EXPECT_EQ(LastCode(), 107010u) << bad;
  }
  // A text as an index.
  E text_index;
  text_index.V(1000).S("1").Op(',').B(0).Op(')');
  EXPECT_EQ(ExprEvaluate(text_index.data(), text_index.size()), -1);
  EXPECT_EQ(LastCode(), 160010u);
  // Whole-variable reference.
  E whole;
  whole.Whole(1000);
  EvalI(whole);
  EXPECT_EQ(gExpr.whole_variable, 1);
  // Reference-only: the index list is recorded, nothing is read.
  gExpr.reference_only = 1;
  E decl;
  decl.V(1001).I(2001).Op(',').I(2000).Op(')');
  EXPECT_EQ(ExprEvaluate(decl.data(), decl.size()), 0);
  gExpr.reference_only = 0;
  EXPECT_EQ(gExpr.last_var_id, 1001u);
  ASSERT_EQ(gExpr.index_count, 2u);
  EXPECT_EQ(gExpr.indexes[0], 2001);
  // Another variable through system variable 50: its id, then its indexes.
  E indirect;
  // Variable 50 takes the target id as its first index and the target's indexes after it: 1000, 2,
  // 1 reads element 9, which is 77. Giving one index for the two-dimension variable reports
  // 107020.
  indirect.V(50).I(1000).Op(',').B(2).Op(',').B(1).Op(')');
  EXPECT_EQ(EvalI(indirect), 77);
  E indirect_bad;
  indirect_bad.V(50).I(1000).Op(',').B(2).Op(')');
  EXPECT_EQ(ExprEvaluate(indirect_bad.data(), indirect_bad.size()), -1);
  EXPECT_EQ(LastCode(), 107020u);
  // The type (70) and the text (52) of a variable without a record are answers
  // (0, the empty text), not errors; the value (50) still is one.
  vmt::gCodes.clear();
  EXPECT_EQ(EvalI(E().V(70).I(5000).Op(',').B(0).Op(')')), 0);
  EXPECT_EQ(EvalS(E().V(52).I(5000).Op(',').B(0).Op(')')), "");
  EXPECT_TRUE(vmt::gCodes.empty());
  // Variable 1000 holds integers and reports type 1.
  EXPECT_EQ(EvalI(E().V(70).I(1000).Op(',').B(2).Op(',').B(1).Op(')')), 1);
  E value_of_none;
  value_of_none.V(50).I(5000).Op(',').B(0).Op(')');
  EXPECT_EQ(ExprEvaluate(value_of_none.data(), value_of_none.size()), -1);
  EXPECT_EQ(LastCode(), 108010u);
  // Real and text variables under both arithmetics.
  ASSERT_EQ(Declare(1002, {1}, 2), 0);
  gVars.table[1002]->reals[0] = 2.75;
  // H reads a variable without an index list; integer evaluation truncates the real 2.75 to 2.
  EXPECT_EQ(EvalI(E().H(1002)), 2);
  EXPECT_DOUBLE_EQ(EvalF(E().H(1002)), 2.75);
  ASSERT_EQ(Declare(1003, {2}, 3), 0);
  ASSERT_EQ(VarSetStringElement(1003, 1, "hey"), 0);
  EXPECT_EQ(EvalS(E().V(1003).B(1).Op(')').S("!").Op('+')), "hey!");
}

TEST_F(ExprTest, VariablesSwitchedOffWhileLoading) {
  // With the table built by ExprInitOpTable(0) a variable read stops the evaluation, sets
  // vars_disabled and reports no code; ExprInitOpTable(1) at the end restores variables for later
  // tests.
  ExprInitOpTable(0);
  gExpr.vars_disabled = 0;
  E e;
  e.S("x").H(1000).Op('+');
  EXPECT_EQ(ExprEvaluate(e.data(), e.size()), -1);
  EXPECT_EQ(gExpr.vars_disabled, 1);
  EXPECT_TRUE(vmt::gCodes.empty());
  ExprInitOpTable(1);
}

class VarTest : public vmt::VmTest {};

TEST_F(VarTest, ElementCountLimits) {
  // 2000 × 2000 = 4,000,000 elements is accepted, while 2001 × 2000 reports 101100; a zero
  // dimension and ten dimensions report 101110.
  EXPECT_EQ(Declare(1000, {2000, 2000}), 0);
  EXPECT_EQ(gVars.table[1000]->element_count, 4000000);
  struct Case {
    std::vector<uint32_t> dims;
    uint32_t code;
  } cases[] = {
      {{2001, 2000}, 101100},
      {{0}, 101110},
      {{5, 0, 7}, 101110},
      {{65536, 65536, 65536}, 101100},  // the product is checked, never wrapped
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 101110},
  };
  for (const Case& c : cases) {
    vmt::gCodes.clear();
    EXPECT_EQ(Declare(1001, c.dims), -1);
    EXPECT_EQ(LastCode(), c.code);
    // A refused creation leaves the variable uncreated.
    EXPECT_EQ(gVars.table[1001]->type, 0);
  }
}

TEST_F(VarTest, TextsGrowPastSixteenBits) {
  ASSERT_EQ(Declare(1000, {2}, 3), 0);
  gVars.table[1000]->dimension_count = 1;
  // Capacity is the given length plus one (9 + 1 = 10); the writes below give 8001 and 70001, past
  // 65535.
  ASSERT_EQ(VarAllocString(1000, "0123456789", 9), 0);
  EXPECT_EQ(gVars.table[1000]->text_capacities[0], 10u);
  std::string t8000(8000, 'a');
  ASSERT_EQ(VarSetStringElement(1000, 0, t8000.c_str()), 0);
  EXPECT_EQ(gVars.table[1000]->text_capacities[0], 8001u);
  EXPECT_EQ(VarStringElementPtr(1000, 0), t8000);
  std::string t70k(70000, 'b');
  ASSERT_EQ(VarSetStringElement(1000, 1, t70k.c_str()), 0);
  EXPECT_EQ(gVars.table[1000]->text_capacities[1], 70001u);
  EXPECT_EQ(std::strlen(VarStringElementPtr(1000, 1)), 70000u);
  // Out of range: silent; wrong type: 101140.
  EXPECT_EQ(VarSetStringElement(1000, 2, "x"), -1);
  EXPECT_TRUE(vmt::gCodes.empty());
  EXPECT_EQ(VarStringElementPtr(1000, 5), nullptr);
  ASSERT_EQ(Declare(1001, {1}, 2), 0);
  EXPECT_EQ(VarSetStringElement(1001, 0, "x"), -1);
  EXPECT_EQ(LastCode(), 101140u);
}

TEST_F(VarTest, NumberWritersAndReaders) {
  ASSERT_EQ(Declare(1000, {2}, 2), 0);
  // A number written into a real variable is stored as 3.0; an index past the end returns -1, and
  // out-of-range reads give 0.
  EXPECT_EQ(VarSetNumberElement(1000, 1, 3), 0);
  EXPECT_DOUBLE_EQ(gVars.table[1000]->reals[1], 3.0);
  EXPECT_EQ(VarSetNumberElement(1000, 2, 3), -1);
  EXPECT_EQ(VarGetIntElement(1000, 2), 0);
  EXPECT_EQ(VarGetFloatElement(1000, -1), 0.0);
  ASSERT_EQ(Declare(1001, {1}, 1), 0);
  struct Case {
    double in;
    int64_t out;
  } conv[] = {{2.9, 2}, {-2.9, -2}, {std::nan(""), 0}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
  for (const Case& c : conv) {
    EXPECT_EQ(VarStoreX87(1001, 0, c.in), 0);
    EXPECT_EQ(gVars.table[1001]->ints[0], c.out) << c.in;
  }
  ASSERT_EQ(Declare(1002, {1}, 3), 0);
  // A text variable refuses number writes through both writers with 101140.
  EXPECT_EQ(VarSetNumberElement(1002, 0, 3), -1);
  EXPECT_EQ(LastCode(), 101140u);
  vmt::gCodes.clear();
  EXPECT_EQ(VarStoreX87(1002, 0, 3), -1);
  EXPECT_EQ(LastCode(), 101140u);
  EXPECT_DOUBLE_EQ(VmFetchOperand(10, 0), 3.141592653589793);
  char up[] = "ab\x82\x61z";
  // Only single-byte letters are uppercased: the 0x61 that follows the lead byte 0x82 stays
  // lowercase.
  VarUpperSjis(up);
  EXPECT_STREQ(up, "AB\x82\x61Z");
}

// Integer operators 0 to 8 take the operand from the third argument and real operators 9 to 17
// from the fourth. With 6 and 3, ops 6 to 8 give 2, 7 and 5; division and remainder by zero leave
// the element as it was; ops 14 to 17 truncate to integers first (7.9 and 3.2 become 7 % 3 = 1).
TEST_F(VarTest, ElementOperatorTable) {
  ASSERT_EQ(Declare(1000, {1}, 1), 0);
  ASSERT_EQ(Declare(1001, {1}, 2), 0);
  struct IntCase {
    int op;
    int64_t start, operand, want;
  } ints[] = {
      {0, 5, 9, 9},
      {1, 5, 9, 14},
      {2, 5, 9, -4},
      {3, 5, 9, 45},
      {4, 9, 2, 4},
      {4, 9, 0, 9},
      {5, 9, 4, 1},
      {5, 9, 0, 9},
      {6, 6, 3, 2},
      {7, 6, 3, 7},
      {8, 6, 3, 5},
      {1, INT64_MAX, 1, INT64_MIN},
      {4, INT64_MIN, -1, INT64_MIN},
      {5, INT64_MIN, -1, 0},
  };
  for (const IntCase& c : ints) {
    gVars.table[1000]->ints[0] = c.start;
    gVarOpTable[c.op](1000, 0, c.operand, 0);
    EXPECT_EQ(gVars.table[1000]->ints[0], c.want) << "op " << c.op;
  }
  struct RealCase {
    int op;
    double start, operand, want;
  } reals[] = {
      {9, 5, 1.5, 1.5},  {10, 5, 1.5, 6.5},   {11, 5, 1.5, 3.5}, {12, 5, 1.5, 7.5}, {13, 5, 2, 2.5},   {13, 5, 0, 5},
      {14, 7.9, 3.2, 1}, {14, 7.9, 0.5, 7.9}, {15, 6.5, 3.9, 2}, {16, 6.5, 3.9, 7}, {17, 6.5, 3.9, 5},
  };
  for (const RealCase& c : reals) {
    gVars.table[1001]->reals[0] = c.start;
    gVarOpTable[c.op](1001, 0, 0, c.operand);
    EXPECT_DOUBLE_EQ(gVars.table[1001]->reals[0], c.want) << "op " << c.op;
  }
  // Outside the array nothing changes.
  gVars.table[1000]->ints[0] = 1;
  // Index 1 is past the one-element array and -1 is below it; neither write changes element 0.
  gVarOpTable[1](1000, 1, 5, 0);
  gVarOpTable[1](1000, -1, 5, 0);
  EXPECT_EQ(gVars.table[1000]->ints[0], 1);
}

// A definition entry with its flags byte.
std::string Def(uint8_t kind, uint8_t flags, uint16_t id, uint8_t type, int64_t def) {
  ByteWriter w;
  w.U8(kind);
  w.U8(flags);
  w.U16(0);
  w.U16(id);
  w.U8(type);
  w.U8(1);
  w.U32(1);
  w.I64(def);
  return std::string(w.out.begin(), w.out.end());
}

TEST_F(VarTest, DefinitionsAndReinitialisation) {
  ByteWriter w;
  // The image is an eight-byte tag text, a 16-bit entry count and the entries.
  w.Text("TVTBTVTB");
  std::vector<std::string> defs = {
      Def(1, 2, 1000, 1, 11), Def(1, 9, 1001, 1, 12), Def(1, 1, 1002, 1, 13),
      Def(1, 2, 1003, 2, 0),  Def(3, 2, 1004, 1, 15), Def(2, 2, 1005, 1, 16),
  };
  w.U16(static_cast<uint16_t>(defs.size()));
  for (auto& d : defs) w.Text(d);
  std::string image(w.out.begin(), w.out.end());
  gTables.var_defs = reinterpret_cast<const uint8_t*>(image.data());
  gTables.var_defs_size = image.size();
  ASSERT_EQ(VarAllocScope(-1), 0);
  EXPECT_EQ(gVars.table[1005]->type, 0);  // belongs to script 0
  ASSERT_EQ(VarAllocScope(0), 0);
  EXPECT_EQ(gVars.table[1005]->ints[0], 16);
  // The values are cleared so that a reinitialised default shows as nonzero.
  for (uint32_t id : {1000u, 1001u, 1002u, 1004u}) gVars.table[id]->ints[0] = 0;
  gVars.table[1003]->reals[0] = 5;
  ASSERT_EQ(VarReinitScope(-1, 2, 0, 0), 0);
  EXPECT_EQ(gVars.table[1000]->ints[0], 11);         // flags 2 selected
  EXPECT_EQ(gVars.table[1001]->ints[0], 12);         // flags outside 1..4: always
  EXPECT_EQ(gVars.table[1002]->ints[0], 0);          // flags 1 not selected
  EXPECT_DOUBLE_EQ(gVars.table[1003]->reals[0], 5);  // double mask 0
  EXPECT_EQ(gVars.table[1004]->ints[0], 0);          // scope kind 3 is kept
  // An entry beyond the table: 900070.
  defs.push_back(Def(2, 0, 1200, 1, 0));
  ByteWriter w2;
  w2.Text("TVTBTVTB");
  w2.U16(static_cast<uint16_t>(defs.size()));
  for (auto& d : defs) w2.Text(d);
  std::string image2(w2.out.begin(), w2.out.end());
  gTables.var_defs = reinterpret_cast<const uint8_t*>(image2.data());
  gTables.var_defs_size = image2.size();
  EXPECT_EQ(VarAllocScope(7), -1);
  EXPECT_EQ(LastCode(), 900070u);
  // The pointer must be cleared: image2 is destroyed when the test ends, and later tests would
  // otherwise read freed bytes.
  gTables.var_defs = nullptr;
  gTables.var_defs_size = 0;
}

// ExprIntParse honours precedence and parentheses, keeps the left operand on division or remainder
// by zero, accepts an unclosed parenthesis, stops at a newline ("2\n+5" gives 2), gives 0 for text
// it cannot read and wraps on overflow.
TEST(CalcHelpers, IntegerTextParser) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"-2*(3+4)", -14},
      {"7/0", 7},
      {"5 % 0", 5},
      {"", 0},
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"+4-1", 3},
      {"10/3", 3},
      {"-7%3", -1},
      {"(2+3", 5},
      {"2\n+5", 2},
      {"x+1", 0},
      {"9223372036854775807+1", INT64_MIN},
      {"((((1))))", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ExprIntParse(c.text), c.want) << c.text;
}

TEST(CalcHelpers, Mt19937MatchesTheReferenceSequence) {
  // Seed 5489 gives the same outputs as std::mt19937 with that seed.
  SysSeedRandom(5489u);
  EXPECT_EQ(VmRandNext(), 3499211612u);
  EXPECT_EQ(VmRandNext(), 581869302u);
  // Two calls above plus 9997 in the loop make 9999, so the next call is the 10,000th.
  for (int i = 2; i < 9999; ++i) VmRandNext();
  EXPECT_EQ(VmRandNext(), 4123659995u);  // the 10,000th output

  // The first outputs and the 625th (the first after a state refill) for other
  // seeds, as the hand-written generator gave them: a replay of a seeded run
  // keeps its numbers.
  struct Case {
    uint32_t seed;
    uint32_t first[5];
    uint32_t at625;
  } cases[] = {
      {0u, {2357136044u, 2546248239u, 3071714933u, 3626093760u, 2588848963u}, 341544762u},
      {1u, {1791095845u, 4282876139u, 3093770124u, 4005303368u, 491263u}, 1104314680u},
      {19650218u, {2325592414u, 482149846u, 4177211283u, 3872387439u, 1663027210u}, 481983660u},
      {4294967295u, {419326371u, 479346978u, 3918654476u, 2416749639u, 3388880820u}, 3860652269u},
  };
  for (const Case& c : cases) {
    SysSeedRandom(c.seed);
    for (uint32_t want : c.first) EXPECT_EQ(VmRandNext(), want) << c.seed;
    // Five calls plus 619 make 624, so the next call is the 625th, the first after the 624-word
    // state is regenerated.
    for (int i = 5; i < 624; ++i) VmRandNext();
    EXPECT_EQ(VmRandNext(), c.at625) << c.seed;
  }
}

}  // namespace
