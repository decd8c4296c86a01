// The script source compiler: a line-based source language (see
// docs/script-source.md) turned into the compiled script files and tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "common/hash.h"
#include "common/sjis.h"
#include "platform/atomic_write.h"
#include "platform/plain_read.h"
#include "platform/platform.h"
#include "script/command_schema.h"
#include "script/script_format.h"
#include "tvasm.h"

namespace {

// ---- Errors ------------------------------------------------------------------------
struct SourceError : std::runtime_error {
  std::string file;
  int line;
  SourceError(std::string f, int l, const std::string& m) : std::runtime_error(m), file(std::move(f)), line(l) {}
};

std::string gFile;  // the file being read, for messages
int gLine = 0;

// Every parse error leaves through here and unwinds to the catch in AsmCompile, which returns
// before anything is written, so one bad line leaves the output folder as it was.
[[noreturn]] void Fail(const std::string& message) { throw SourceError(gFile, gLine, message); }

// A character with no Shift-JIS form is a source error at the current gFile and gLine. During pass
// 1 that applies to script file names too, where gLine is still 0 and the message carries no line.
std::string ToSjis(const std::string& utf8) {
  std::string out;
  if (!PlatUtf8ToSjis(utf8, &out)) Fail("text has a character without a Shift-JIS form: " + utf8);
  return out;
}

// ---- Tokens ------------------------------------------------------------------------
enum TokKind { kTokEnd, kTokIdent, kTokInt, kTokReal, kTokText, kTokPunct };
// For a decimal integer, text keeps its digits so an overflow message can quote them. A
// hexadecimal integer leaves text empty, and a real keeps only rval.
struct Token {
  TokKind kind = kTokEnd;
  std::string text;  // identifier, punctuation, or the raw text between quotes
  int64_t ival = 0;
  double rval = 0;
};

// Any byte of 0x80 or above may start or continue a name, so UTF-8 words form identifiers without
// decoding.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
// A '.' may appear inside a name but not first, so bg.png is one identifier while a leading '.'
// falls through to the punctuation check and fails.
bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80 || c == '.'; }

// Splits one source line into tokens and always appends a single kTokEnd, which Cursor relies on.
// Spaces, tabs and carriage returns separate tokens. Any malformed token fails at the current
// line.
std::vector<Token> Tokenize(const std::string& line) {
  std::vector<Token> out;
  size_t i = 0, n = line.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // This test runs only between tokens; a text consumes its own bytes in the quote branch, so
    // "a//b" inside quotes stays part of the text.
    if (c == '/' && i + 1 < n && line[i + 1] == '/') break;  // comment
    Token t;
    if (IsIdentStart(c)) {
      size_t s = i;
      while (i < n && IsIdentChar(static_cast<unsigned char>(line[i]))) ++i;
      t.kind = kTokIdent;
      t.text = line.substr(s, i - s);
    } else if (std::isdigit(c)) {
      size_t s = i;
      bool real = false;
      if (c == '0' && i + 1 < n && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
        // Input like "0x" followed by no hexadecimal digit fails here instead of reading as 0.
        if (i == s + 2) Fail("hexadecimal number without digits");
        t.kind = kTokInt;
        // Only the digits after the prefix are parsed, in base 16. The value is reinterpreted as
        // signed, so 0xFFFFFFFFFFFFFFFF becomes -1.
        t.ival = static_cast<int64_t>(std::stoull(line.substr(s + 2, i - s - 2), nullptr, 16));
      } else {
        while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        // A '.' makes a real only when it follows the leading digits, so "1." is the real 1.0 and
        // "1.5" is 1.5.
        if (i < n && line[i] == '.') {
          real = true;
          ++i;
          while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        }
        // An exponent also makes a real, so 2e3 reads as the real 2000 although it has no '.'.
        if (i < n && (line[i] == 'e' || line[i] == 'E')) {
          real = true;
          ++i;
          if (i < n && (line[i] == '+' || line[i] == '-')) ++i;
          while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        }
        std::string digits = line.substr(s, i - s);
        if (real) {
          t.kind = kTokReal;
          t.rval = std::strtod(digits.c_str(), nullptr);
        } else {
          t.kind = kTokInt;
          errno = 0;
          unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
          // One more than INT64_MAX is let through so that -9223372036854775808 can be written.
          // ParsePrimary and ConstInt refuse the bare value when no minus precedes it.
          if (errno || v > 9223372036854775808ull) Fail("integer too large: " + digits);
          t.ival = static_cast<int64_t>(v);  // 2^63 only as the operand of a minus
          t.text = digits;
        }
      }
      // A number glued to letters, such as 12ab or 1.5x, fails instead of splitting into a number
      // and a name.
      if (i < n && IsIdentStart(static_cast<unsigned char>(line[i]))) Fail("bad number");
    } else if (c == '"') {
      // s marks the first byte after the opening quote. The token keeps the raw UTF-8 between the
      // quotes with its escapes as written; PutText and TextValue read them later.
      size_t s = ++i;
      while (i < n && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < n) {
          // The engine drops a backslash before any other character and keeps
          // the character ("img\bg" would name "imgbg"), so only the escapes
          // it gives a meaning stand in a text. UTF-8 has no backslash byte
          // inside a multi-byte character, so the check needs no decoding.
          if (!std::strchr("\\nt\"", line[i + 1]))
            Fail(std::string("unknown escape '\\") + line[i + 1] +
                 "' in a text: write '\\\\' for a backslash (or '/' in a path); the escapes are \\\\ \\n \\t \\\"");
          // Stepping over the escaped character keeps \" from ending the text.
          ++i;
        }
        ++i;
      }
      // The scan ran off the end of the line without meeting an unescaped quote.
      if (i >= n) Fail("text without its closing quote");
      t.kind = kTokText;
      t.text = line.substr(s, i - s);
      ++i;
    } else {
      // Two-character operators are tried before single characters, so "<=" is one token and not
      // "<" followed by "=".
      static const char* const kTwo[] = {
          "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
      t.kind = kTokPunct;
      for (const char* two : kTwo)
        if (line.compare(i, 2, two) == 0) t.text = two;
      if (t.text.empty()) {
        // Anything outside this set, and outside names, numbers and texts, is refused with the
        // character quoted.
        if (!std::strchr("()[],=<>+-*/%&|^:", static_cast<char>(c)))
          Fail(std::string("unexpected character '") + static_cast<char>(c) + "'");
        t.text = std::string(1, static_cast<char>(c));
      }
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  out.push_back(Token{});
  return out;
}

// A read position over a token vector that must end with kTokEnd. Peek clamps any lookahead to
// that last token and Next never moves past it, so parsers may look ahead freely and always meet
// kTokEnd at the end of the line.
struct Cursor {
  const std::vector<Token>* toks;
  size_t pos = 0;
  const Token& Peek(size_t ahead = 0) const {
    size_t p = std::min(pos + ahead, toks->size() - 1);
    return (*toks)[p];
  }
  const Token& Next() {
    const Token& t = Peek();
    if (pos < toks->size() - 1) ++pos;
    return t;
  }
  bool IsPunct(const char* p, size_t ahead = 0) const { return Peek(ahead).kind == kTokPunct && Peek(ahead).text == p; }
  bool IsIdent(const char* w, size_t ahead = 0) const { return Peek(ahead).kind == kTokIdent && Peek(ahead).text == w; }
  bool AtEnd() const { return Peek().kind == kTokEnd; }
  // Consumes the punctuation only when it matches; otherwise the line fails, naming what was
  // expected.
  void Expect(const char* p) {
    if (!IsPunct(p)) Fail(std::string("expected '") + p + "'");
    Next();
  }
  std::string Ident(const char* what) {
    if (Peek().kind != kTokIdent) Fail(std::string("expected ") + what);
    return Next().text;
  }
  // Called after a statement's last part, so trailing words fail instead of being ignored.
  void ExpectEnd() {
    if (!AtEnd()) Fail("unexpected '" + Peek().text + "' at the end of the line");
  }
};

// ---- Program model -----------------------------------------------------------------
struct Variable {
  std::string name;
  int id = 0;
  uint8_t type = kVarInt;
  // A scalar is kept as a single dimension of 1. A bracketed declaration replaces this with its
  // own list.
  std::vector<uint32_t> dims{1};
  uint8_t scope_kind = kScopeGlobal;
  uint8_t flags = 0;
  // The number of the declaring script for local variables, and 0 for every other scope.
  int script = 0;
  bool system = false;
  // The tokens after '=' with an end token appended, kept raw because the default may name
  // variables declared later in any source.
  std::vector<Token> default_tokens;  // compiled in the second pass
  std::string file;
  int line = 0;
  // def_int and def_real are filled by CompileDefaults for number variables. def_text_expr holds
  // the compiled items of a text default.
  int64_t def_int = 0;
  double def_real = 0;
  std::string def_text_expr;
};

// Either an expression argument (value type, assignment op, compiled items) or a target. A target
// carries a command index in length, which the script file stores where an expression argument
// stores its item length.
struct ArgRecord {
  uint8_t id = 0, type = 0, op = 0;
  bool target = false;
  uint32_t length = 0;  // target value for target records
  std::string expr;     // compiled items
};
struct Command {
  uint8_t slot = 0;
  // Used by call and return, where ValueArgs packs the counts of integer, real and text values
  // into it.
  uint16_t value = 0;
  uint32_t line = 0;
  std::vector<ArgRecord> args;
};
struct Label {
  std::string name;  // Shift-JIS
  int script = 0;
  // The index of the command that follows the label in its script; Here() gives the count of
  // commands emitted so far.
  uint32_t position = 0;
  uint8_t if_depth = 0, loop_depth = 0;
  uint32_t hash = 0;
  std::string file;
  int line = 0;
};
// The label the engine starts the game at.
constexpr char kStartLabel[] = "SYSTEM_START";

// A jump or call to a constant label name, checked once every source is read.
struct LabelUse {
  std::string name;  // Shift-JIS
  std::string file;
  int line = 0;
};
struct Script {
  std::string path;
  std::string name;  // Shift-JIS file name
  uint32_t list_value = 0;
  std::vector<Command> commands;
};

// These defaults apply when no config line sets a key. Several config lines may each set some
// keys.
struct Config {
  uint32_t width = 800, height = 600, shown = 1;
  uint8_t image_order[kCfgImageOrderSize] = {kExtPng, kExtBmp, kExtJpg, kExtGif, kExtPsb, kExtWebp, 0, 0};
  uint8_t sound_order[kCfgSoundOrderSize] = {kExtOgg, kExtWav, 0, 0};
  uint32_t frame_thread = 0, debug = 0, sound = 1, resizable = 0, frame_kind = 1, kept = 0;
  uint32_t disk_first = 0, disk_first_packaged = 0;
  std::string caption;  // Shift-JIS
  uint32_t info_value = 0;
};

struct Program {
  std::vector<Script> scripts;
  // vars owns every Variable. globals, locals and the ScriptCompiler contexts hold pointers into
  // it, which the unique_ptr keeps stable while the vector grows.
  std::vector<std::unique_ptr<Variable>> vars;
  std::map<std::string, Variable*> globals;
  // Indexed by script number, which is the position of the source in the compile's list.
  std::vector<std::map<std::string, Variable*>> locals;  // per script
  std::vector<Label> labels;
  // Maps a Shift-JIS label name to its index in labels, across every script, so a name can be
  // defined once per compile.
  std::map<std::string, size_t> label_index;
  std::vector<LabelUse> label_uses;
  Config config;
  bool config_seen = false;
  int next_id = kFirstUserVariable;
  // Warnings met while reading the statements ("FILE:LINE: warning: ..."),
  // printed once every source has compiled.
  std::vector<std::string> warnings;
};

// ---- Expressions -------------------------------------------------------------------
enum ExprType { kTInt, kTReal, kTText };

// items are postfix: both operands, then the operator. type is the static type of the result.
// text_slots counts the texts the expression makes, and CompileExpr caps it.
struct ExprOut {
  std::string items;
  ExprType type = kTInt;
  bool real_inside = false;  // a real took part (selects double arithmetic for texts)
  int text_slots = 0;
};

// Each item is one opcode byte, the operand length as a low byte then a high byte, and the operand
// bytes. ConstLabelName and LiteralOf read this same layout back.
void PutItem(std::string& out, uint8_t opcode, const void* operand, size_t n) {
  if (n > 0xFFFF) Fail("expression item too long");
  out += static_cast<char>(opcode);
  out += static_cast<char>(n & 0xFF);
  out += static_cast<char>(n >> 8);
  out.append(static_cast<const char*>(operand), n);
}
void PutOp(std::string& out, uint8_t opcode) { PutItem(out, opcode, nullptr, 0); }

// Picks the narrowest signed width that holds the value. For example, -128 gives a 1-byte item,
// 200 a 2-byte item, 70000 a 4-byte item, and 2^40 an 8-byte item.
void PutInt(std::string& out, int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) {
    int8_t b = static_cast<int8_t>(v);
    PutItem(out, kExprByte, &b, 1);
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    int16_t w = static_cast<int16_t>(v);
    PutItem(out, kExprWord, &w, 2);
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    int32_t d = static_cast<int32_t>(v);
    PutItem(out, kExprInt, &d, 4);
  } else {
    PutItem(out, kExprLong, &v, 8);
  }
}

// Converts the raw text to Shift-JIS and stores it between two kStringDelimiter bytes, with its
// escapes still written out. The length check counts characters after decoding, not bytes.
void PutText(ExprOut& e, const std::string& raw_utf8) {
  std::string body = ToSjis(raw_utf8);
  // Texts longer than the evaluator's 4095-byte buffers are refused here.
  size_t decoded = 0;
  for (size_t i = 0; i < body.size(); ++i, ++decoded) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    // A backslash or a Shift-JIS lead byte takes the next byte with it, so both bytes count as
    // one. For example, the body a\nb counts 3.
    if (c == '\\' || (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ++i;
  }
  if (decoded > 4095) Fail("text longer than 4095 bytes");
  std::string operand;
  operand += static_cast<char>(kStringDelimiter);
  operand += body;
  operand += static_cast<char>(kStringDelimiter);
  PutItem(e.items, kExprString, operand.data(), operand.size());
  e.type = kTText;
  ++e.text_slots;
}

// The value of a text's Shift-JIS body as the engine reads a text item: a
// double-byte character is copied whole, a backslash gives the next character
// its escaped meaning (the tokenizer lets only \\ \n \t \" through).
std::string TextValue(const std::string& body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    // A lead byte is copied with its trail byte first, so a trail byte equal to the backslash byte
    // is never taken as the start of an escape.
    if (SjisIsLead(c) && i + 1 < body.size()) {
      out += body.substr(i++, 2);
    } else if (c == '\\' && i + 1 < body.size()) {
      const char e = body[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The label name of a label-name expression that the engine resolves when the
// script loads: texts and their concatenation, nothing else. False for a name
// that is computed when the jump or call runs.
bool ConstLabelName(const std::string& items, std::string* name) {
  std::vector<std::string> stack;
  for (size_t i = 0; i + kExprItemHeader <= items.size();) {
    const uint8_t op = static_cast<uint8_t>(items[i]);
    const size_t n = LoadU16(reinterpret_cast<const uint8_t*>(items.data()) + i + 1);
    const std::string operand = items.substr(i + kExprItemHeader, n);
    i += kExprItemHeader + n;
    if (op == kExprString && operand.size() >= 2) {
      stack.push_back(TextValue(operand.substr(1, operand.size() - 2)));
    } else if (op == kExprAdd && stack.size() >= 2) {
      std::string right = std::move(stack.back());
      stack.pop_back();
      // When the joined length would pass 4095 bytes, the left text is kept unchanged and the
      // right one is dropped.
      if (stack.back().size() + right.size() <= 4095) stack.back() += right;
    } else if (op != kExprComma) {
      return false;
    }
  }
  if (stack.empty()) return false;
  *name = stack.front();
  return true;
}

// What a compiled expression is when it is one literal and nothing else: a
// number, a text, or neither (anything computed, a variable among them).
enum LiteralKind { kNotLiteral, kNumberLiteral, kTextLiteral };
// The expression is a literal only when its first item spans all of items. For example, -5
// compiles to one byte item and counts as a number, while -x is a variable item plus a negate and
// is not a literal.
LiteralKind LiteralOf(const std::string& items) {
  if (items.size() < kExprItemHeader) return kNotLiteral;
  const size_t n = LoadU16(reinterpret_cast<const uint8_t*>(items.data()) + 1);
  if (items.size() != kExprItemHeader + n) return kNotLiteral;
  switch (static_cast<uint8_t>(items[0])) {
    case kExprByte:
    case kExprWord:
    case kExprInt:
    case kExprLong:
    case kExprFloat: return kNumberLiteral;
    case kExprString: return kTextLiteral;
    default: return kNotLiteral;
  }
}

struct ExprContext {
  Program* prog;
  int script;
  // Set only for the dimension argument of the variable-declaring commands, where any number of
  // bracket entries is allowed.
  bool declaring = false;  // index lists give new dimensions, not indexes
};

// The current script's locals are searched first, so a local hides a global of the same name. A
// script of -1, used for global defaults, sees only globals.
Variable* FindVar(const ExprContext& cx, const std::string& name) {
  if (cx.script >= 0 && cx.script < static_cast<int>(cx.prog->locals.size())) {
    auto& loc = cx.prog->locals[static_cast<size_t>(cx.script)];
    auto it = loc.find(name);
    if (it != loc.end()) return it->second;
  }
  auto it = cx.prog->globals.find(name);
  return it == cx.prog->globals.end() ? nullptr : it->second;
}

// The operand is 5 bytes: one byte choosing script or global scope, then the 32-bit id copied in
// host byte order.
void PutVarOperand(std::string& out, uint8_t opcode, const Variable& v) {
  uint8_t operand[5];
  operand[0] = v.scope_kind == kScopeScript ? kScopeByteScript : kScopeByteGlobal;
  int32_t id = v.id;
  std::memcpy(operand + 1, &id, 4);
  PutItem(out, opcode, operand, 5);
}

ExprType VarExprType(const Variable& v) { return v.type == kVarText ? kTText : v.type == kVarReal ? kTReal : kTInt; }

ExprOut ParseExpr(Cursor& c, const ExprContext& cx, int min_prec = 1);

struct BinOp {
  const char* text;
  int prec;
  uint8_t opcode;
};
// A higher prec binds tighter. Because ParseExpr parses the right side at prec + 1, equal levels
// group to the left, so 1 - 2 - 3 gives items 1 2 SUB 3 SUB.
const BinOp kBinOps[] = {
    {"||", 1, kExprLogicalOr}, {"&&", 2, kExprLogicalAnd}, {"|", 3, kExprBitOr},         {"^", 4, kExprBitXor},
    {"&", 5, kExprBitAnd},     {"==", 6, kExprEqual},      {"!=", 6, kExprNotEqual},     {"<", 7, kExprLess},
    {">", 7, kExprGreater},    {"<=", 7, kExprLessEqual},  {">=", 7, kExprGreaterEqual}, {"+", 8, kExprAdd},
    {"-", 8, kExprSub},        {"*", 9, kExprMul},         {"/", 9, kExprDiv},           {"%", 9, kExprMod},
};

// Appending the right side's items after the left's is what makes the output postfix once the
// operator follows.
void Merge(ExprOut& into, const ExprOut& from) {
  into.items += from.items;
  into.real_inside = into.real_inside || from.real_inside;
  into.text_slots += from.text_slots;
}

// Parses one operand: a literal, a parenthesised expression, a unary minus, str/num/id, or a
// variable with an optional index list. It appends postfix items and sets the result type and the
// text and real flags.
ExprOut ParsePrimary(Cursor& c, const ExprContext& cx) {
  ExprOut e;
  const Token& t = c.Peek();
  if (t.kind == kTokInt) {
    c.Next();
    // The bare 2^63 that Tokenize allowed is refused here; only the minus path below may use it.
    if (static_cast<uint64_t>(t.ival) == 9223372036854775808ull) Fail("integer too large: " + t.text);
    PutInt(e.items, t.ival);
    e.type = kTInt;
    return e;
  }
  if (t.kind == kTokReal) {
    c.Next();
    PutItem(e.items, kExprFloat, &t.rval, 8);
    e.type = kTReal;
    e.real_inside = true;
    return e;
  }
  if (t.kind == kTokText) {
    std::string raw = c.Next().text;
    PutText(e, raw);
    return e;
  }
  if (c.IsPunct("(")) {
    c.Next();
    e = ParseExpr(c, cx);
    c.Expect(")");
    return e;
  }
  if (c.IsPunct("-")) {
    c.Next();
    // A minus before a number literal is part of the literal.
    if (c.Peek().kind == kTokInt) {
      uint64_t v = static_cast<uint64_t>(c.Next().ival);
      PutInt(e.items, static_cast<int64_t>(0 - v));
      return e;
    }
    if (c.Peek().kind == kTokReal) {
      double v = -c.Next().rval;
      PutItem(e.items, kExprFloat, &v, 8);
      e.type = kTReal;
      e.real_inside = true;
      return e;
    }
    // A minus before anything other than a number negates just the next operand, so -a * b is (-a)
    // * b.
    e = ParsePrimary(c, cx);
    PutOp(e.items, kExprNegate);
    return e;
  }
  if (t.kind == kTokIdent) {
    std::string name = c.Next().text;
    // These words are built-ins only when "(" follows. Declare reserves them, so no variable can
    // be shadowed here.
    if ((name == "str" || name == "num" || name == "id") && c.IsPunct("(")) {
      c.Next();
      if (name == "id") {
        std::string vname = c.Ident("a variable name");
        Variable* v = FindVar(cx, vname);
        if (!v) Fail("unknown variable '" + vname + "'");
        c.Expect(")");
        // id(v) compiles the variable's numeric id as an integer constant; the variable's value is
        // not read.
        PutInt(e.items, v->id);
        return e;
      }
      e = ParseExpr(c, cx);
      c.Expect(")");
      if (name == "str") {
        PutOp(e.items, kExprToString);
        e.type = kTText;
        ++e.text_slots;
      } else {
        PutOp(e.items, kExprToNumber);
        e.type = kTInt;
      }
      return e;
    }
    Variable* v = FindVar(cx, name);
    if (!v) Fail("unknown variable '" + name + "'");
    e.type = VarExprType(*v);
    if (v->type == kVarReal) e.real_inside = true;
    if (v->type == kVarText) ++e.text_slots;
    if (!c.IsPunct("[")) {
      PutVarOperand(e.items, kExprVarValue, *v);
      return e;
    }
    c.Next();
    // NAME[] refers to the whole variable rather than one element, as in let NAME[] = ....
    if (c.IsPunct("]")) {
      c.Next();
      PutVarOperand(e.items, kExprVarRef, *v);
      return e;
    }
    // The layout is the indexed-variable item, then each index's items separated by comma items,
    // then a close item. For example, m[i, 2] gives VAR m, i, COMMA, 2, CLOSE.
    PutVarOperand(e.items, kExprVarIndexed, *v);
    int count = 0;
    for (;;) {
      ExprOut index = ParseExpr(c, cx);
      if (index.type == kTText) Fail("a text cannot be an index");
      e.items += index.items;
      e.text_slots += index.text_slots;
      ++count;
      if (c.IsPunct(",")) {
        c.Next();
        PutOp(e.items, kExprComma);
        continue;
      }
      break;
    }
    c.Expect("]");
    if (count > 64) Fail("more than 64 indexes");
    // The index count must match the declared dimensions, except while declaring and for system
    // variables that IsIndirectSystemVar accepts. For example, with int m[3,4], m[1] fails with 2
    // dimension(s), 1 index(es).
    if (!cx.declaring && (!v->system || !IsIndirectSystemVar(v->id))) {
      if (count != static_cast<int>(v->dims.size()))
        Fail("'" + name + "' has " + std::to_string(v->dims.size()) + " dimension(s), " + std::to_string(count) +
             " index(es) given");
    }
    PutOp(e.items, kExprCloseIndex);
    return e;
  }
  if (t.kind == kTokEnd) Fail("expression expected");
  Fail("unexpected '" + t.text + "' in an expression");
}

// Precedence climbing: an operator binds only if its level is at least min_prec, and its right
// side is parsed one level higher. The loop ends at the first token that is not a binary operator,
// leaving it for the caller.
ExprOut ParseExpr(Cursor& c, const ExprContext& cx, int min_prec) {
  ExprOut left = ParsePrimary(c, cx);
  for (;;) {
    const Token& t = c.Peek();
    if (t.kind != kTokPunct) break;
    const BinOp* op = nullptr;
    for (const BinOp& b : kBinOps)
      if (t.text == b.text) op = &b;
    if (!op || op->prec < min_prec) break;
    c.Next();
    ExprOut right = ParseExpr(c, cx, op->prec + 1);
    ExprType lt = left.type, rt = right.type;
    Merge(left, right);
    PutOp(left.items, op->opcode);
    // Adding to a text gives a text. Arithmetic (levels 8 and 9) and the bit operators (levels 3
    // to 5) give a real if either side is real. Comparisons and logical operators always give an
    // integer.
    if (op->opcode == kExprAdd && (lt == kTText || rt == kTText)) {
      left.type = kTText;
    } else if (op->prec >= 8 || op->prec == 3 || op->prec == 4 || op->prec == 5) {
      left.type = (lt == kTReal || rt == kTReal) ? kTReal : kTInt;
    } else {
      left.type = kTInt;
    }
  }
  return left;
}

uint8_t ValueTypeOf(const ExprOut& e) {
  switch (e.type) {
    // A comparison or a logical operator gives an integer, but a real among its
    // operands needs double arithmetic for the whole expression: with the
    // integer type, R > 1.5 would compare 1 with 1.
    case kTInt: return e.real_inside ? kValueReal : kValueInt;
    case kTReal: return kValueReal;
    default: return e.real_inside ? kValueTextReal : kValueText;
  }
}

// The one entry point for full expressions, adding the 1023-text limit to ParseExpr. For example,
// "a" + "b" + t, with t a text variable, uses 3 slots.
ExprOut CompileExpr(Cursor& c, const ExprContext& cx) {
  ExprOut e = ParseExpr(c, cx);
  if (e.text_slots > 1023) Fail("expression needs more than 1023 texts");
  return e;
}

// ---- Statements --------------------------------------------------------------------
struct Block {
  // open_cmd is the IF or LOOP command whose target arguments are patched when the block closes.
  // line is where the block opened, for the unclosed-block message.
  enum Kind { kIf, kLoop } kind;
  size_t open_cmd;         // the IF or LOOP command
  size_t last_branch_cmd;  // IF: the command of the branch whose 'next' is still open
  bool has_else = false;
  int line;
};

// Compiles the statements of one script in pass 2, appending commands to that script. The blocks
// stack pairs if, elseif, else and loop with their end and fills in the jump targets. if_depth and
// loop_depth are recorded in each label defined inside a block.
struct ScriptCompiler {
  Program* prog;
  int script;
  std::vector<Block> blocks;
  int if_depth = 0, loop_depth = 0;

  Script& S() { return prog->scripts[static_cast<size_t>(script)]; }
  ExprContext Cx() { return ExprContext{prog, script, false}; }

  // Stamps the command with the current source line, which BuildScriptFile writes to the line
  // table.
  size_t Emit(uint8_t slot) {
    Command cmd;
    cmd.slot = slot;
    cmd.line = static_cast<uint32_t>(gLine);
    S().commands.push_back(cmd);
    return S().commands.size() - 1;
  }
  static ArgRecord ExprArg(uint8_t id, const ExprOut& e, uint8_t op = kOpSet) {
    ArgRecord a;
    a.id = id;
    a.type = ValueTypeOf(e);
    a.op = op;
    a.expr = e.items;
    return a;
  }
  static ArgRecord TargetArg(uint8_t id, uint32_t target) {
    ArgRecord a;
    a.id = id;
    a.target = true;
    a.length = target;
    return a;
  }
  // The index the next emitted command will get. Labels use it as their position, and targets use
  // it as the command they point at.
  uint32_t Here() { return static_cast<uint32_t>(S().commands.size()); }

  // A label name: a bare word or a text literal is constant; "(expr)" is
  // computed, unless it only joins texts. A constant name is noted for the
  // check against the labels of the whole compile.
  ExprOut LabelExpr(Cursor& c) {
    ExprOut e;
    if (c.Peek().kind == kTokIdent || c.Peek().kind == kTokText) {
      // A bare word is used as a text of its own spelling, so jump intro and jump "intro" name the
      // same label.
      PutText(e, c.Next().text);
    } else if (c.IsPunct("(")) {
      c.Next();
      e = CompileExpr(c, Cx());
      c.Expect(")");
    } else {
      Fail("label name expected");
    }
    LabelUse use{"", gFile, gLine};
    // Only names that ConstLabelName can resolve are noted; PrintWarnings checks them against
    // every label of the compile.
    if (ConstLabelName(e.items, &use.name)) prog->label_uses.push_back(std::move(use));
    return e;
  }

  // A literal text where the command takes a number counts as 0 when it runs
  // (wait frames="abc" waits no frame), and a literal number where it takes a
  // text gives no text: both compile as written, with a warning at the line.
  void WarnLiteralOfOtherKind(const CommandSchema& schema, int id, const ExprOut& e) {
    const uint8_t mode = schema.args[static_cast<size_t>(id)].mode;
    const LiteralKind kind = LiteralOf(e.items);
    const char* what = nullptr;
    if (mode == kArgNumber && kind == kTextLiteral) what = "takes a number, but a text stands there (it counts as 0)";
    else if (mode == kArgString && kind == kNumberLiteral) what = "takes a text, but a number stands there";
    if (!what) return;
    prog->warnings.push_back(gFile + ":" + std::to_string(gLine) + ": warning: argument '" +
                             schema.args[static_cast<size_t>(id)].name + "' of '" + schema.name + "' " + what);
  }

  // Named arguments: name=expr, with += -= *= /= for the assignment operator.
  void NamedArgs(Cursor& c, int slot, Command& cmd, int max_id = kMaxArgId) {
    // Reads name=expr pairs until the line ends. Each name is looked up in the command's schema,
    // and arguments are stored in the order written.
    const CommandSchema& schema = SchemaCommand(slot);
    while (!c.AtEnd()) {
      std::string name = c.Ident("an argument name");
      int id = SchemaFindArg(slot, name);
      if (id < 0) Fail("'" + schema.name + "' has no argument '" + name + "'");
      if (id > max_id) Fail("argument '" + name + "' has an id above " + std::to_string(max_id));
      uint8_t op = kOpSet;
      const Token& t = c.Peek();
      if (t.kind != kTokPunct) Fail("'=' expected after '" + name + "'");
      if (t.text == "=") op = kOpSet;
      else if (t.text == "+=") op = kOpAdd;
      else if (t.text == "-=") op = kOpSub;
      else if (t.text == "*=") op = kOpMul;
      else if (t.text == "/=") op = kOpDiv;
      else Fail("'=' expected after '" + name + "'");
      c.Next();
      // The call's label argument goes through LabelExpr, so a bare word is its name and constant
      // names are checked.
      if (slot == kSlotCall && id == arg::call::kLabel) {
        cmd.args.push_back(ExprArg(0, LabelExpr(c), op));
        continue;
      }
      ExprContext cx = Cx();
      // Only argument 1 of the three variable-declaring commands is compiled with declaring set,
      // so its bracket lists give sizes and skip the index count check.
      cx.declaring = id == 1 && (slot == kSlotVarDim || slot == kSlotVarDeclare || slot == kSlotVarDeclareExpr);
      ExprOut e = CompileExpr(c, cx);
      WarnLiteralOfOtherKind(schema, id, e);
      cmd.args.push_back(ExprArg(static_cast<uint8_t>(id), e, op));
    }
    // BuildScriptFile stores the argument count in one byte.
    if (cmd.args.size() > 255) Fail("more than 255 arguments");
  }

  // Values of a call or return: positional ones are sorted by their type into
  // the integer, real and text ids; "intN=", "realN=", "textN=" place one.
  void ValueArgs(Cursor& c, int slot, Command& cmd, int int_id, int real_id, int text_id) {
    // counts holds the number of integer, real and text slots used so far. The ids of each kind
    // run from their base upward, and the three bases must lie in the order int, real, text for
    // the kind test below.
    unsigned counts[3] = {0, 0, 0};
    while (!c.AtEnd()) {
      // The named form needs a name, then '=', then a name the schema knows. Anything else, such
      // as x == 1, is compiled as a positional value.
      if (c.Peek().kind == kTokIdent && c.IsPunct("=", 1) && SchemaFindArg(slot, c.Peek().text) >= 0) {
        std::string name = c.Next().text;
        c.Next();
        int id = SchemaFindArg(slot, name);
        if (slot == kSlotCall && id == arg::call::kLabel) {
          cmd.args.push_back(ExprArg(0, LabelExpr(c)));
        } else {
          ExprOut e = CompileExpr(c, Cx());
          // A named value raises its kind's count to cover its slot, so later positional values go
          // after it. For example, int3=5, 7 puts 7 at the fourth integer id.
          int kind = id >= text_id ? 2 : id >= real_id ? 1 : 0;
          int base = kind == 2 ? text_id : kind == 1 ? real_id : int_id;
          counts[kind] = std::max(counts[kind], static_cast<unsigned>(id - base + 1));
          cmd.args.push_back(ExprArg(static_cast<uint8_t>(id), e));
        }
      } else {
        ExprOut e = CompileExpr(c, Cx());
        // The static type of the expression chooses the slot. For example, call f 1, 2.5, "x", 3
        // gives counts of 2, 1 and 1.
        int kind = e.type == kTText ? 2 : e.type == kTReal ? 1 : 0;
        int base = kind == 2 ? text_id : kind == 1 ? real_id : int_id;
        if (counts[kind] >= kCallMaxEach) Fail("more than 16 values of one kind");
        cmd.args.push_back(ExprArg(static_cast<uint8_t>(base + static_cast<int>(counts[kind])), e));
        ++counts[kind];
      }
      // Commas between values are optional.
      if (c.IsPunct(",")) c.Next();
    }
    // The three counts are packed into the command's value.
    cmd.value = CallShapePack(counts[0], counts[1], counts[2]);
  }

  // quoted: the name was written as a text, whose escapes read as in any text,
  // so that label "a\\b" is the label that jump "a\\b" finds.
  void AddLabel(const std::string& raw, bool quoted) {
    // A name from a text has its escapes decoded like any other text. A bare word is only
    // converted, so label and jump spell a name the same way.
    Label l;
    l.name = quoted ? TextValue(ToSjis(raw)) : ToSjis(raw);
    if (l.name.empty() || l.name.size() > 255) Fail("a label name must have 1 to 255 bytes");
    // label_index spans all scripts, so the later of two definitions fails, quoting where the
    // first one is.
    if (prog->label_index.count(l.name)) {
      const Label& other = prog->labels[prog->label_index[l.name]];
      Fail("label '" + raw + "' is already defined at " + other.file + ":" + std::to_string(other.line));
    }
    // Both depths are stored in one byte each in the label record.
    if (if_depth > 255 || loop_depth > 255) Fail("blocks nested too deep for a label");
    l.script = script;
    l.position = Here();
    l.if_depth = static_cast<uint8_t>(if_depth);
    l.loop_depth = static_cast<uint8_t>(loop_depth);
    // The hash orders and buckets the label file in BuildLabelFile.
    l.hash = MurmurHash2(l.name);
    l.file = gFile;
    l.line = gLine;
    prog->label_index[l.name] = prog->labels.size();
    prog->labels.push_back(l);
  }

  void Statement(Cursor& c) {
    std::string word = c.Ident("a statement");
    if (word == "label") {
      if (c.Peek().kind != kTokIdent && c.Peek().kind != kTokText) Fail("label name expected");
      const Token& name = c.Next();
      AddLabel(name.text, name.kind == kTokText);
      c.ExpectEnd();
      return;
    }
    if (word == "if") {
      ExprOut cond = CompileExpr(c, Cx());
      c.ExpectEnd();
      // The IF gets its condition and two targets, both 0 until filled in: args[1] is the next
      // elseif or else command, and args[2] is the IF_END.
      size_t at = Emit(kSlotIfBegin);
      Command& cmd = S().commands[at];
      cmd.args.push_back(ExprArg(0, cond));
      cmd.args.push_back(TargetArg(1, 0));
      cmd.args.push_back(TargetArg(2, 0));
      blocks.push_back(Block{Block::kIf, at, at, false, gLine});
      ++if_depth;
      return;
    }
    if (word == "elseif" || word == "else") {
      if (blocks.empty() || blocks.back().kind != Block::kIf) Fail("'" + word + "' without an open 'if'");
      Block& b = blocks.back();
      if (b.has_else) Fail("'" + word + "' after 'else'");
      // Each new branch first closes the previous one with a branch-end command. For example, if
      // at 0, one body command at 1, then elseif gives a branch end at 2 and an ELSEIF at 3, and
      // the IF's args[1] becomes 3.
      Emit(kSlotIfBranchEnd);
      size_t at = Emit(kSlotElseIf);
      // last_branch_cmd is the IF or the latest elseif, whose args[1] now points at this branch.
      // An else pushes no arguments and does not become last_branch_cmd.
      S().commands[b.last_branch_cmd].args[1].length = static_cast<uint32_t>(at);
      if (word == "elseif") {
        ExprOut cond = CompileExpr(c, Cx());
        Command& cmd = S().commands[at];
        cmd.args.push_back(ExprArg(0, cond));
        cmd.args.push_back(TargetArg(1, 0));
        b.last_branch_cmd = at;
      } else {
        b.has_else = true;
      }
      c.ExpectEnd();
      return;
    }
    if (word == "loop") {
      ExprOut count;
      // With no count, the LOOP's count is the constant -1.
      if (c.AtEnd()) PutInt(count.items, -1);
      else count = CompileExpr(c, Cx());
      c.ExpectEnd();
      size_t at = Emit(kSlotLoopBegin);
      Command& cmd = S().commands[at];
      cmd.args.push_back(ExprArg(0, count));
      cmd.args.push_back(TargetArg(1, 0));
      blocks.push_back(Block{Block::kLoop, at, at, false, gLine});
      ++loop_depth;
      return;
    }
    if (word == "end") {
      c.ExpectEnd();
      if (blocks.empty()) Fail("'end' without an open 'if' or 'loop'");
      // The closed block is copied before the pop, because the reference would not survive it. An
      // IF's args[2] gets the IF_END index; a LOOP's args[1] gets the LOOP_END index.
      Block b = blocks.back();
      blocks.pop_back();
      if (b.kind == Block::kIf) {
        size_t at = Emit(kSlotIfEnd);
        S().commands[b.open_cmd].args[2].length = static_cast<uint32_t>(at);
        --if_depth;
      } else {
        size_t at = Emit(kSlotLoopEnd);
        S().commands[b.open_cmd].args[1].length = static_cast<uint32_t>(at);
        --loop_depth;
      }
      return;
    }
    if (word == "jump") {
      ExprOut name = LabelExpr(c);
      c.ExpectEnd();
      size_t at = Emit(kSlotJump);
      S().commands[at].args.push_back(ExprArg(0, name));
      return;
    }
    if (word == "call") {
      // The label argument takes id 0 and the values follow. The command is built apart and pushed
      // whole once every value is read.
      ExprOut name = LabelExpr(c);
      Command cmd;
      cmd.slot = kSlotCall;
      cmd.line = static_cast<uint32_t>(gLine);
      cmd.args.push_back(ExprArg(0, name));
      ValueArgs(c, kSlotCall, cmd, arg::call::kInt1, arg::call::kReal1, arg::call::kText1);
      S().commands.push_back(std::move(cmd));
      return;
    }
    if (word == "return") {
      Command cmd;
      cmd.slot = kSlotReturn;
      cmd.line = static_cast<uint32_t>(gLine);
      ValueArgs(c, kSlotReturn, cmd, arg::return_::kInt1, arg::return_::kReal1, arg::return_::kText1);
      S().commands.push_back(std::move(cmd));
      return;
    }
    if (word == "let") {
      // let TARGET op EXPR; TARGET is a variable, an element or NAME[] (whole).
      ExprOut target = ParsePrimary(c, Cx());
      if (target.items.empty() ||
          (target.items[0] != static_cast<char>(kExprVarValue) &&
           target.items[0] != static_cast<char>(kExprVarIndexed) && target.items[0] != static_cast<char>(kExprVarRef)))
        Fail("'let' needs a variable");
      static const std::pair<const char*, uint8_t> kOps[] = {{"=", kOpSet},  {"+=", kOpAdd}, {"-=", kOpSub},
                                                             {"*=", kOpMul}, {"/=", kOpDiv}, {"%=", kOpMod},
                                                             {"&=", kOpAnd}, {"|=", kOpOr},  {"^=", kOpXor}};
      // 0xFF marks no match. IsPunct matches whole tokens, so "=" never matches inside "+=".
      uint8_t op = 0xFF;
      for (auto& [text, code] : kOps)
        if (c.IsPunct(text)) op = code;
      if (op == 0xFF) Fail("assignment operator expected");
      c.Next();
      ExprOut value = CompileExpr(c, Cx());
      c.ExpectEnd();
      size_t at = Emit(kSlotAssign);
      Command& cmd = S().commands[at];
      cmd.args.push_back(ExprArg(0, target, op));
      cmd.args.push_back(ExprArg(1, value));
      return;
    }
    // "system" followed by a number declares a system variable; otherwise it is
    // the system command.
    if (word == "global" || word == "keep" || word == "local" || (word == "system" && c.Peek().kind == kTokInt) ||
        word == "config" || word == "listvalue")
      return;  // declarations were read in the first pass
    int slot = SchemaFindCommand(word);
    if (slot < 0) Fail("unknown command '" + word + "'");
    // These slots have their own syntax above; naming them as commands would bypass the target
    // patching and value packing.
    static const int kStructural[] = {kSlotJump,  kSlotCall,      kSlotIfBegin, kSlotElseIf, kSlotIfBranchEnd,
                                      kSlotIfEnd, kSlotLoopBegin, kSlotLoopEnd, kSlotAssign, kSlotReturn};
    for (int s : kStructural)
      if (slot == s) Fail("'" + word + "' is written with its own statement form");
    Command cmd;
    cmd.slot = static_cast<uint8_t>(slot);
    cmd.line = static_cast<uint32_t>(gLine);
    NamedArgs(c, slot, cmd);
    S().commands.push_back(std::move(cmd));
  }

  // Only the innermost open block is reported, at the line where it opened.
  void Finish() {
    if (!blocks.empty()) {
      gLine = blocks.back().line;
      Fail(std::string("'") + (blocks.back().kind == Block::kIf ? "if" : "loop") + "' without 'end'");
    }
  }
};

// ---- First pass: declarations ------------------------------------------------------
uint8_t ParseType(Cursor& c) {
  std::string t = c.Ident("a type (int, real or text)");
  if (t == "int") return kVarInt;
  if (t == "real") return kVarReal;
  if (t == "text") return kVarText;
  Fail("unknown type '" + t + "'");
}

int64_t ConstInt(Cursor& c) {
  // Accepts an optional minus, then an integer token. Because Tokenize allows 2^63,
  // -9223372036854775808 gives INT64_MIN, while the same number without the minus fails.
  bool neg = false;
  if (c.IsPunct("-")) {
    c.Next();
    neg = true;
  }
  if (c.Peek().kind != kTokInt) Fail("integer expected");
  uint64_t v = static_cast<uint64_t>(c.Next().ival);
  if (!neg && v > static_cast<uint64_t>(INT64_MAX)) Fail("integer too large");
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Reads one declaration: an optional system number, an optional group, a type, a name, optional
// dimensions and an optional default. It gives the variable an id and registers it in the global
// map or in the script's local map.
void Declare(Program& p, int script, Cursor& c, const std::string& word) {
  auto v = std::make_unique<Variable>();
  v->file = gFile;
  v->line = gLine;
  if (word == "system") {
    int64_t id = ConstInt(c);
    // A system variable takes its id from the number written, below kFirstUserVariable. Other
    // variables are numbered from there in declaration order.
    if (id < 0 || id >= kFirstUserVariable) Fail("a system variable's number lies in 0..999");
    v->id = static_cast<int>(id);
    v->system = true;
  }
  // A system variable is declared without global, keep or local, so it always gets global scope.
  v->scope_kind = word == "local" ? kScopeScript : word == "keep" ? kScopeGlobalKept : kScopeGlobal;
  v->script = word == "local" ? script : 0;
  if (c.IsIdent("group")) {
    c.Next();
    int64_t g = ConstInt(c);
    if (g < 0 || g > 255) Fail("group lies in 0..255");
    v->flags = static_cast<uint8_t>(g);
  }
  v->type = ParseType(c);
  v->name = c.Ident("a variable name");
  if (v->name == "str" || v->name == "num" || v->name == "id") Fail("'" + v->name + "' is a reserved word");
  if (c.IsPunct("[")) {
    c.Next();
    // The scalar's single 1 is dropped before the written sizes go in. The product is checked
    // after each factor, so int a[2000, 3000] fails at the second size.
    v->dims.clear();
    int64_t elements = 1;
    for (;;) {
      int64_t d = ConstInt(c);
      if (d < 1 || d > kMaxElements) Fail("a dimension lies in 1..4000000");
      v->dims.push_back(static_cast<uint32_t>(d));
      elements *= d;
      if (elements > kMaxElements) Fail("more than 4000000 elements");
      if (!c.IsPunct(",")) break;
      c.Next();
    }
    c.Expect("]");
    if (v->dims.size() > kMaxDimensions) Fail("more than 9 dimensions");
  }
  if (c.IsPunct("=")) {
    c.Next();
    while (!c.AtEnd()) v->default_tokens.push_back(c.Next());
    v->default_tokens.push_back(Token{});
    // Size 1 means only the appended end token, that is, nothing after '='.
    if (v->default_tokens.size() == 1) Fail("default value expected");
  }
  c.ExpectEnd();
  auto& scope = word == "local" ? p.locals[static_cast<size_t>(script)] : p.globals;
  // Names must be unique within one scope map only, so a local may share a global's name and hides
  // it in FindVar.
  if (scope.count(v->name)) Fail("variable '" + v->name + "' is already declared");
  if (!v->system) v->id = p.next_id++;
  // For a user variable the id is new; the loop matters for system numbers written twice, or on a
  // clash with an assigned id.
  for (auto& other : p.vars)
    if (other->id == v->id) Fail("system variable " + std::to_string(v->id) + " is already declared");
  scope[v->name] = v.get();
  p.vars.push_back(std::move(v));
}

// Reads key=value pairs until the line ends. Each key overwrites the earlier value, and the screen
// size is checked at the end of every config line.
void ParseConfig(Program& p, Cursor& c) {
  Config& cfg = p.config;
  p.config_seen = true;
  while (!c.AtEnd()) {
    std::string key = c.Ident("a configuration key");
    c.Expect("=");
    // Each numeric key is an integer constant checked against its own range.
    auto number = [&](uint32_t lo, uint32_t hi) {
      int64_t v = ConstInt(c);
      if (v < lo || v > hi) Fail("'" + key + "' lies in " + std::to_string(lo) + ".." + std::to_string(hi));
      return static_cast<uint32_t>(v);
    };
    if (key == "width") cfg.width = number(0, 8192);
    else if (key == "height") cfg.height = number(0, 8192);
    else if (key == "shown") cfg.shown = number(0, 255);
    else if (key == "frame_thread") cfg.frame_thread = number(0, 1);
    else if (key == "debug") cfg.debug = number(0, 255);
    else if (key == "sound") cfg.sound = number(0, 255);
    else if (key == "resizable") cfg.resizable = number(0, 255);
    else if (key == "frame_kind") cfg.frame_kind = number(0, 255);
    else if (key == "kept") cfg.kept = number(0, 255);
    else if (key == "disk_first") cfg.disk_first = number(0, 255);
    else if (key == "disk_first_packaged") cfg.disk_first_packaged = number(0, 255);
    else if (key == "info") cfg.info_value = number(0, 0xFFFFFFFFu);
    else if (key == "caption") {
      if (c.Peek().kind != kTokText) Fail("caption text expected");
      std::string raw = c.Next().text;
      // The caption is stored as plain bytes, not as an expression text, so no escape would be
      // decoded.
      if (raw.find('\\') != std::string::npos) Fail("a caption has no escapes");
      cfg.caption = ToSjis(raw);
      if (cfg.caption.size() > kCfgCaptionMax) Fail("caption longer than 128 bytes");
    } else if (key == "images" || key == "sounds") {
      bool images = key == "images";
      uint8_t* order = images ? cfg.image_order : cfg.sound_order;
      size_t cap = images ? kCfgImageOrderSize : kCfgSoundOrderSize;
      // The list written replaces the whole default order. Unused entries stay zero.
      std::memset(order, 0, cap);
      size_t n = 0;
      for (;;) {
        std::string ext = c.Ident("an extension");
        static const std::pair<const char*, uint8_t> kImage[] = {{"png", kExtPng}, {"bmp", kExtBmp},
                                                                 {"jpg", kExtJpg}, {"gif", kExtGif},
                                                                 {"psb", kExtPsb}, {"webp", kExtWebp}};
        static const std::pair<const char*, uint8_t> kSound[] = {{"ogg", kExtOgg}, {"wav", kExtWav}};
        uint8_t code = 0;
        if (images) {
          for (auto& [name, v] : kImage)
            if (ext == name) code = v;
        } else {
          for (auto& [name, v] : kSound)
            if (ext == name) code = v;
        }
        if (!code) Fail("unknown extension '" + ext + "'");
        // At most 7 image and 2 sound extensions are taken, so the arrays, which hold at least 8
        // and 4 entries, always end in a zero.
        if (n >= (images ? 7u : 2u)) Fail("too many extensions");
        order[n++] = code;
        if (!c.IsPunct(",")) break;
        c.Next();
      }
    } else {
      Fail("unknown configuration key '" + key + "'");
    }
  }
  // Width and height of 0 together give the desktop size. For example, config width=0 alone keeps
  // height 600 and fails the minimum.
  bool desktop = cfg.width == 0 && cfg.height == 0;
  if (!desktop && (cfg.width < 128 || cfg.height < 16)) Fail("screen size must be 0 x 0 or at least 128 x 16");
}

// ---- Reading sources ---------------------------------------------------------------
// A source is read only when it is a plain file: tvlink compiles the sources
// of a game folder that another account may write into, and a FIFO there
// would hold the development run for ever.
std::vector<std::string> ReadLines(const std::string& path) {
  // 1 << 30 bytes is 1 GiB, the most a single source may hold.
  constexpr uint64_t kMaxSource = uint64_t{1} << 30;
  std::string text;
  if (PlatReadPlainFile(path, &text, kMaxSource) != 0) throw SourceError(path, 0, "cannot read the file");
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// ---- Writing -----------------------------------------------------------------------
void Scramble(std::vector<uint8_t>& block, const uint8_t key[4]) {
  // XOR with the 4-byte key repeating from offset 0 of each block. Applying it again restores the
  // block.
  for (size_t i = 0; i < block.size(); ++i) block[i] ^= key[i % kScriptKeySize];
}

// Writes one script as a header and four blocks. The blocks are command records of 4 bytes,
// argument records of 12 bytes, the joined expression items, and one 32-bit source line per
// command. Each block is scrambled on its own.
std::vector<uint8_t> BuildScriptFile(const Script& s, int number, const uint8_t key[4]) {
  std::vector<uint8_t> cmds, args, exprs, lines;
  ByteWriter cw, aw, lw;
  std::string expr_block;
  for (const Command& cmd : s.commands) {
    cw.U8(cmd.slot);
    cw.U8(static_cast<uint8_t>(cmd.args.size()));
    cw.U16(cmd.value);
    for (const ArgRecord& a : cmd.args) {
      aw.U8(a.id);
      aw.U8(0);
      aw.U8(a.type);
      aw.U8(a.op);
      if (a.target) {
        aw.U32(a.length);
        aw.U32(0);
      } else {
        aw.U32(static_cast<uint32_t>(a.expr.size()));
        // An expression argument stores its item length and its offset into the expression block,
        // so that block is built in the order the arguments are met.
        aw.U32(static_cast<uint32_t>(expr_block.size()));
        expr_block += a.expr;
      }
    }
    lw.U32(cmd.line);
  }
  cmds = std::move(cw.out);
  args = std::move(aw.out);
  exprs.assign(expr_block.begin(), expr_block.end());
  lines = std::move(lw.out);
  ByteWriter w;
  // The header holds the magic, the script number, the command count, the byte size of each of the
  // four blocks, and a zero word.
  w.Bytes(kScriptFileMagic, 4);
  w.U32(static_cast<uint32_t>(number));
  w.U32(static_cast<uint32_t>(s.commands.size()));
  w.U32(static_cast<uint32_t>(cmds.size()));
  w.U32(static_cast<uint32_t>(args.size()));
  w.U32(static_cast<uint32_t>(exprs.size()));
  w.U32(static_cast<uint32_t>(lines.size()));
  w.U32(0);
  for (auto* block : {&cmds, &args, &exprs, &lines}) {
    Scramble(*block, key);
    w.Bytes(block->data(), block->size());
  }
  return std::move(w.out);
}

void TableHeader(ByteWriter& w) {
  w.Bytes(kTableFileMagic, 4);
  w.U32(kScriptInfoVersion);
}

// Labels are sorted by hash. The stable sort keeps equal hashes in definition order.
std::vector<uint8_t> BuildLabelFile(const std::vector<Label>& labels_in) {
  std::vector<Label> labels = labels_in;
  std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.hash < b.hash; });
  ByteWriter w;
  TableHeader(w);
  w.U32(static_cast<uint32_t>(labels.size()));
  size_t i = 0;
  // Entry b is the count of labels whose top hash byte is below b. For example, top bytes 0x00,
  // 0x03, 0x03, 0x07 give 0 for bucket 0, 1 for buckets 1 to 3, 3 for buckets 4 to 7, and 4 above.
  for (uint32_t bucket = 0; bucket < kLabelBucketCount; ++bucket) {
    while (i < labels.size() && (labels[i].hash >> 24) < bucket) ++i;
    w.U32(static_cast<uint32_t>(i));
  }
  for (const Label& l : labels) {
    // AddLabel limits names to 255 bytes, so the length fits this byte.
    w.U8(static_cast<uint8_t>(l.name.size()));
    w.Text(l.name);
    w.U32(l.hash);
    w.U32(l.position);
    w.U16(static_cast<uint16_t>(l.script));
    w.U8(l.if_depth);
    w.U8(l.loop_depth);
  }
  return std::move(w.out);
}

// One record per variable, in declaration order: scope, group, script, id, type, sizes, then a
// default shaped by the type.
std::vector<uint8_t> BuildVarFile(const Program& p) {
  ByteWriter w;
  TableHeader(w);
  // AsmCompile refuses more than 65535 variables or ids before writing, so these 16-bit fields
  // hold them.
  w.U16(static_cast<uint16_t>(p.vars.size()));
  for (const auto& v : p.vars) {
    w.U8(v->scope_kind);
    w.U8(v->flags);
    w.U16(static_cast<uint16_t>(v->script));
    w.U16(static_cast<uint16_t>(v->id));
    w.U8(v->type);
    w.U8(static_cast<uint8_t>(v->dims.size()));
    for (uint32_t d : v->dims) w.U32(d);
    if (v->type == kVarInt) w.I64(v->def_int);
    else if (v->type == kVarReal) w.F64(v->def_real);
    else {
      // CompileDefaults refuses a text default longer than 65535 bytes.
      w.U16(static_cast<uint16_t>(v->def_text_expr.size()));
      w.Text(v->def_text_expr);
    }
  }
  return std::move(w.out);
}

// Lists every command slot from the schema with its arguments' names, modes and checks, then the
// runtime error texts. Each name and text ends in a zero byte.
std::vector<uint8_t> BuildCommandTable() {
  ByteWriter w;
  TableHeader(w);
  w.U32(kCommandSlotCount);
  w.U32(0);
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CommandSchema& c = SchemaCommand(slot);
    w.Text(c.name);
    w.U8(0);
    w.U8(static_cast<uint8_t>(c.args.size()));
    for (const ArgSchema& a : c.args) {
      w.Text(a.name);
      w.U8(0);
      w.U8(a.mode);
      w.U8(a.check);
    }
  }
  for (const char* text : kRuntimeErrorTexts) {
    w.Text(text);
    w.U8(0);
  }
  w.Zeros(kCmdTableTailBlock);
  return std::move(w.out);
}

// Writes each entry of AsmErrorTexts as its code followed by its text and a zero byte.
std::vector<uint8_t> BuildErrorTextFile() {
  ByteWriter w;
  TableHeader(w);
  const auto& texts = AsmErrorTexts();
  w.U32(static_cast<uint32_t>(texts.size()));
  w.U32(0);
  for (const ErrorTextEntry& e : texts) {
    w.U32(e.code);
    w.Text(e.text);
    w.U8(0);
  }
  return std::move(w.out);
}

// Writes the configuration fields in a fixed order after the table header. The caption is written
// last, prefixed by its 16-bit length.
std::vector<uint8_t> BuildConfigFile(const Config& c) {
  ByteWriter w;
  TableHeader(w);
  w.Zeros(8);
  w.U32(c.width);
  w.U32(c.height);
  w.U32(c.shown);
  w.Bytes(c.image_order, kCfgImageOrderSize);
  w.Bytes(c.sound_order, kCfgSoundOrderSize);
  w.U32(c.frame_thread);
  w.U32(c.debug);
  w.U32(c.sound);
  w.U32(c.resizable);
  w.U32(c.frame_kind);
  w.U32(c.kept);
  w.U32(c.disk_first);
  w.U32(c.disk_first_packaged);
  w.U32(0);
  w.U16(static_cast<uint16_t>(c.caption.size()));
  w.Text(c.caption);
  return std::move(w.out);
}

std::vector<uint8_t> BuildInfoFile(const Program& p) {
  // With no variable above the user range, the highest id written is kFirstUserVariable - 1.
  int highest = kFirstUserVariable - 1;
  for (const auto& v : p.vars) highest = std::max(highest, v->id);
  ByteWriter w;
  w.Bytes(kTableFileMagic, 4);
  w.U32(kScriptInfoVersion);
  w.U32(static_cast<uint32_t>(highest));
  w.U32(p.config.info_value);
  return std::move(w.out);
}

// One entry per script in compile order: its number, the length and bytes of its name, a zeroed
// gap, and its listvalue.
std::vector<uint8_t> BuildListFile(const Program& p) {
  ByteWriter w;
  TableHeader(w);
  w.U32(static_cast<uint32_t>(p.scripts.size()));
  for (size_t i = 0; i < p.scripts.size(); ++i) {
    const Script& s = p.scripts[i];
    w.U32(static_cast<uint32_t>(i));
    w.U32(static_cast<uint32_t>(s.name.size()));
    w.Text(s.name);
    w.Zeros(kListEntrySkip);
    w.U32(s.list_value);
  }
  return std::move(w.out);
}

// Through a temporary file, flushed and renamed: a compile that is broken off
// leaves each file whole, old or new.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (PlatWriteHostFileAtomic(path.string(), bytes.data(), bytes.size()) != 0)
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

// Whether a file name is the engine's name of a compiled script file,
// tvt%05d.tbn, in any letter case (the engine finds loose files so).
bool IsScriptFileName(const std::string& name) {
  // tvt, five digits and .tbn make 12 characters. For example, TVT00012.TBN passes, while
  // tvt_list.tbn is also 12 long but fails the digit test.
  if (name.size() != 12) return false;
  std::string lower = name;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.compare(0, 3, "tvt") != 0 || lower.compare(8, 4, ".tbn") != 0) return false;
  return std::all_of(lower.begin() + 3, lower.begin() + 8, [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Removes the compiled script files that an earlier compile into the same
// folder left and this one did not write: the engine would load them, tvdump
// would list them and tvpack would ship them. No other file is touched.
void RemoveStaleScripts(const std::filesystem::path& bin, const std::vector<std::string>& written) {
  namespace fs = std::filesystem;
  std::vector<fs::path> stale;
  // Paths are collected first and removed after the loop, so the folder does not change while it
  // is being iterated.
  for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
    const std::string name = e.path().filename().string();
    if (IsScriptFileName(name) && std::find(written.begin(), written.end(), name) == written.end() && !e.is_directory())
      stale.push_back(e.path());
  }
  for (const fs::path& p : stale) fs::remove(p);
}

// Warnings (the compile still succeeds): arguments given a literal of the
// other kind, constant jump and call targets that no source of the compile
// defines, which stop the game only when they run, and a game without the
// label it starts at.
void PrintWarnings(const Program& p) {
  for (const std::string& w : p.warnings) std::fprintf(stderr, "%s\n", w.c_str());
  // A constant jump or call target that no label of the compile defines is only a warning, since
  // the compile still succeeds.
  for (const LabelUse& u : p.label_uses)
    if (!p.label_index.count(u.name))
      std::fprintf(stderr,
                   "%s:%d: warning: no source of this compile defines the label '%s' (error 108180 when it runs)\n",
                   u.file.c_str(), u.line, PlatSjisToUtf8(u.name).c_str());
  // The start label is looked up in label_index like any other Shift-JIS name.
  if (!p.label_index.count(kStartLabel))
    std::fprintf(stderr, "tvasm: warning: no source defines the label %s, where the game starts\n", kStartLabel);
}

const char* TypeName(uint8_t t) { return t == kVarInt ? "int" : t == kVarReal ? "real" : "text"; }

// Writes a line-based text listing: one line per script, per variable (name, id, type, scope,
// script and sizes) and per label (name, script and position).
std::string SymbolFile(const Program& p) {
  std::ostringstream o;
  o << "# tvasm symbols\n";
  for (size_t i = 0; i < p.scripts.size(); ++i) o << "script " << i << " " << PlatSjisToUtf8(p.scripts[i].name) << "\n";
  for (const auto& v : p.vars) {
    const char* scope = v->system                           ? "system"
                        : v->scope_kind == kScopeScript     ? "local"
                        : v->scope_kind == kScopeGlobalKept ? "keep"
                                                            : "global";
    o << "var " << v->name << " " << v->id << " " << TypeName(v->type) << " " << scope << " " << v->script;
    for (uint32_t d : v->dims) o << " " << d;
    o << "\n";
  }
  for (const Label& l : p.labels)
    o << "label " << PlatSjisToUtf8(l.name) << " " << l.script << " " << l.position << "\n";
  return o.str();
}

// Compiles every variable's default after pass 1, with gFile and gLine set to the declaration so
// errors point there. A text default is a full expression, while a number default must be a signed
// literal.
void CompileDefaults(Program& p) {
  for (auto& vp : p.vars) {
    Variable& v = *vp;
    gFile = v.file;
    gLine = v.line;
    // A text variable with no default still gets a compiled empty text, so every text record has
    // an expression.
    if (v.default_tokens.empty()) {
      if (v.type == kVarText) {
        ExprOut e;
        PutText(e, "");
        v.def_text_expr = e.items;
      }
      continue;
    }
    Cursor c{&v.default_tokens};
    if (v.type == kVarText) {
      // A local text default may name its own script's locals and any global; a global one sees
      // only globals.
      ExprOut e = CompileExpr(c, ExprContext{&p, v.scope_kind == kScopeScript ? v.script : -1, false});
      if (e.items.size() > 0xFFFF) Fail("default expression too long");
      v.def_text_expr = e.items;
    } else {
      bool neg = false;
      if (c.IsPunct("-")) {
        c.Next();
        neg = true;
      }
      const Token& t = c.Next();
      if (t.kind == kTokInt) {
        int64_t iv = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(t.ival)) : t.ival;
        v.def_int = iv;
        // An integer default also fills def_real, so a real variable may take an integer literal.
        v.def_real = static_cast<double>(iv);
      } else if (t.kind == kTokReal) {
        v.def_real = neg ? -t.rval : t.rval;
        v.def_int = static_cast<int64_t>(v.def_real);
        // A real literal is refused for an integer variable.
        if (v.type == kVarInt) Fail("an integer variable needs an integer default");
      } else {
        Fail("a number default is a number literal");
      }
      c.ExpectEnd();
    }
  }
}

}  // namespace

// Compiles the sources in two passes. Pass 1 reads every file, records each script and its
// declarations, config and listvalue lines. Pass 2 compiles statements into commands once all
// variables are known. Only when both succeed are warnings printed and the files written; any
// source error returns 1 with nothing written.
int AsmCompile(const std::vector<std::string>& sources, const std::string& out_dir) {
  Program p;
  try {
    if (sources.empty()) throw SourceError("tvasm", 0, "no source files");
    std::vector<std::vector<std::string>> texts;
    // The script number of each source is its position in sources, and locals is sized to match
    // before any local is declared.
    p.locals.resize(sources.size());
    // Pass 1: scripts, configuration and declarations.
    for (size_t i = 0; i < sources.size(); ++i) {
      gFile = sources[i];
      gLine = 0;
      texts.push_back(ReadLines(sources[i]));
      Script s;
      s.path = sources[i];
      // The script's name is its file name alone, without folders, converted to Shift-JIS.
      s.name = ToSjis(std::filesystem::path(sources[i]).filename().string());
      p.scripts.push_back(std::move(s));
      int n = 0;
      for (const std::string& line : texts.back()) {
        gLine = ++n;
        std::vector<Token> toks = Tokenize(line);
        Cursor c{&toks};
        // Every line is tokenized here, so a token error anywhere is reported in pass 1, before
        // any statement is compiled.
        if (c.AtEnd() || c.Peek().kind != kTokIdent) continue;
        std::string word = c.Peek().text;
        if (word == "global" || word == "keep" || word == "local" || (word == "system" && c.Peek(1).kind == kTokInt)) {
          c.Next();
          Declare(p, static_cast<int>(i), c, word);
        } else if (word == "config") {
          c.Next();
          ParseConfig(p, c);
        } else if (word == "listvalue") {
          c.Next();
          int64_t v = ConstInt(c);
          c.ExpectEnd();
          p.scripts[i].list_value = static_cast<uint32_t>(v);
        }
      }
    }
    // Checked before any 16-bit field is written.
    if (p.vars.size() > 0xFFFF) throw SourceError(sources[0], 0, "more than 65535 variables");
    for (const auto& v : p.vars)
      if (v->id > 0xFFFF) throw SourceError(v->file, v->line, "more than 65535 variable ids");
    CompileDefaults(p);
    // Pass 2: statements.
    for (size_t i = 0; i < sources.size(); ++i) {
      gFile = sources[i];
      // A fresh compiler per script means an if or loop cannot span two files; Finish reports one
      // left open.
      ScriptCompiler sc{&p, static_cast<int>(i), {}};
      int n = 0;
      for (const std::string& line : texts[i]) {
        gLine = ++n;
        std::vector<Token> toks = Tokenize(line);
        Cursor c{&toks};
        if (c.AtEnd()) continue;
        sc.Statement(c);
      }
      sc.Finish();
    }
  } catch (const SourceError& e) {
    // A line of 0 means the error concerns the whole file, such as an unreadable source.
    if (e.line > 0) std::fprintf(stderr, "%s:%d: error: %s\n", e.file.c_str(), e.line, e.what());
    else std::fprintf(stderr, "%s: error: %s\n", e.file.c_str(), e.what());
    return 1;
  }

  PrintWarnings(p);

  try {
    namespace fs = std::filesystem;
    fs::path bin = fs::path(out_dir) / "tvbin";
    fs::create_directories(bin);
    uint8_t key[4];
    // One key, from BuildScriptKey, scrambles every script file of this compile.
    BuildScriptKey(key);
    std::vector<std::string> written;
    for (size_t i = 0; i < p.scripts.size(); ++i) {
      char name[32];
      // The file name carries the script number in five digits, which IsScriptFileName matches.
      std::snprintf(name, sizeof name, "tvt%05zu.tbn", i);
      WriteBytes(bin / name, BuildScriptFile(p.scripts[i], static_cast<int>(i), key));
      written.push_back(name);
    }
    WriteBytes(bin / "tve.tbn", BuildErrorTextFile());
    WriteBytes(bin / "tvc.tbn", BuildCommandTable());
    WriteBytes(bin / "tvt.tbn", BuildInfoFile(p));
    WriteBytes(bin / "tvt_list.tbn", BuildListFile(p));
    WriteBytes(bin / "tvv.tbn", BuildVarFile(p));
    WriteBytes(bin / "tvl.tbn", BuildLabelFile(p.labels));
    WriteBytes(bin / "tvcfg.tbn", BuildConfigFile(p.config));
    std::string sym = SymbolFile(p);
    // The symbol listing goes beside the tvbin folder, not inside it.
    WriteBytes(fs::path(out_dir) / "symbols.txt", std::vector<uint8_t>(sym.begin(), sym.end()));
    // Last, once the script list names this compile's scripts.
    RemoveStaleScripts(bin, written);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tvasm: %s\n", e.what());
    return 1;
  }
  return 0;
}
