// The expression evaluator: runs a compiled postfix expression on a value stack
// and delivers an integer, a double or a text.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kExprTextSize = 4096;      // one text slot, NUL included
inline constexpr int kExprMaxTextSlots = 1023;  // per evaluation
inline constexpr int kExprStackSize = 4096;     // entries (1-based)
inline constexpr int kExprMaxIndexes = 64;      // one index list
inline constexpr int kExprMaxDepth = 64;        // open index lists

struct ExprOpenList {
  uint32_t mark;  // T when the list opened
  uint32_t var_id;
  uint8_t scope;
};

struct ExprState {
  uint8_t kind;  // 1 integer, 2 double, 3 text, 4 text with double arithmetic
  uint32_t top;  // T: 0 = empty
  int64_t ints[kExprStackSize + 1];
  double reals[kExprStackSize + 1];
  uint16_t slot_of[kExprStackSize + 1];  // string slot per entry, 0 = a number
  char* slots[kExprMaxTextSlots + 1];    // 4096-byte buffers, kept for the run
  uint32_t slot_length[kExprMaxTextSlots + 1];
  uint32_t next_slot;
  uint8_t depth;
  ExprOpenList lists[kExprMaxDepth];
  int64_t indexes[kExprMaxIndexes];  // the last closed list
  uint32_t index_count;
  uint32_t last_var_id;
  int64_t last_element;
  uint8_t whole_variable;
  uint8_t scope;
  // Set by every variable reference; the argument decoder clears it before each
  // argument, so that a result slot holding a literal names no variable.
  uint8_t reference_made;
  char* output;
  uint32_t output_length;
  uint8_t reference_only;
  uint8_t vars_disabled;
  uint32_t indirect_var;  // the other variable of system variables 50, 51, 52, 70
  int8_t result;          // the last evaluation's: 0, or -1 when an item failed
  uint8_t variables_on;   // the opcode table reads variables (not while a script loads)
};
extern ExprState gExpr;

using ExprOpHandler = int (*)(const uint8_t* operand, uint16_t length);
extern ExprOpHandler gExprOpTable[256];

// Fills the opcode table; with 0 the variable opcodes only set the
// variables-disabled flag and fail (a script is loading).
void ExprInitOpTable(int variables_on);
// The evaluator table of the argument decoder (19 entries, some empty).
void ExprFillEvaluatorSlots();
using ExprNumberEval = int64_t (*)(const uint8_t* expr, uint32_t length);
using ExprRealEval = double (*)(const uint8_t* expr, uint32_t length);
using ExprTextEval = uint32_t (*)(char* buffer, const uint8_t* expr, uint32_t length);
struct ExprEvaluatorSlots {
  ExprNumberEval number[4];  // by value type - 1 (entries 0..3)
  ExprRealEval real[9];      // entries 5..13
  ExprTextEval text[4];      // entries 15..18
};
extern ExprEvaluatorSlots gExprEvaluators;
// Evaluators by value type (1..4; anything else counts as 1).
ExprNumberEval ExprNumberEvaluator(uint32_t type);
ExprRealEval ExprRealEvaluator(uint32_t type);
ExprTextEval ExprTextEvaluator(uint32_t type);

// The core: 0, or -1 when an item failed (after its report).
int ExprEvaluate(const uint8_t* expr, uint32_t length);
int64_t ExprEvalInt(const uint8_t* expr, uint32_t length);
double ExprEvalFloat(const uint8_t* expr, uint32_t length);
int64_t ExprEvalFloatTrunc(const uint8_t* expr, uint32_t length);
double ExprEvalIntAsFloat(const uint8_t* expr, uint32_t length);
// Text results into a buffer of kExprTextSize bytes; the text's length. A number
// result leaves the buffer as it was and gives 0.
uint32_t ExprEvalStringInto(char* buffer, const uint8_t* expr, uint32_t length);
uint32_t ExprEvalStringRef(char* buffer, const uint8_t* expr, uint32_t length);

// The text of a text item's operand (delimiter, text, delimiter, backslash
// escapes) into buf (kExprTextSize bytes, NUL-terminated): its length.
size_t ExprStringLiteral(const uint8_t* operand, uint16_t length, char* buf);

// Puts a copy of text into the next string slot and makes entry `entry` that
// text: 0, or -1 when no slot is left.
int ExprPushString(uint32_t entry, const char* text, size_t length);

// Hexadecimal texts: the decimal text of the value; the value of upper-case or
// any-case digits (-1 for none, more than 16 or a bad digit).
void ExprHexToDecimalText(const char* hex, char* out, size_t out_size);
int64_t ExprParseHexUpper(const char* text);
int64_t ExprParseHexDigits(const char* text, size_t length);
