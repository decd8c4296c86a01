// tvdump PATH: prints compiled script and table files back in a readable form.
// PATH is a game folder (holding tvbin/), a tvbin folder, or one .tbn file.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "platform/platform.h"
#include "script/command_schema.h"
#include "script/script_format.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file; a file that cannot be opened gives an empty vector instead of an error, so
// its reader sees the table as cut short.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Text in the compiled files is Shift-JIS; everything printed goes through the platform's
// conversion to UTF-8.
std::string Show(std::string_view sjis) { return PlatSjisToUtf8(sjis); }

// A NUL-terminated text inside a reader's bounds.
bool ReadCString(ByteReader& r, std::string* out) {
  out->clear();
  for (;;) {
    // A text with no NUL before the end of the bounds marks the reader failed, so the caller's
    // loop sees r.failed and stops.
    if (!r.Has(1)) return r.Fail();
    char c = static_cast<char>(r.U8());
    if (!c) return true;
    *out += c;
  }
}

// Converts to UTF-8 first, then escapes newline, tab, quote and backslash, so a text such as
// a<newline>b prints as "a\nb" and each entry stays on one output line.
std::string Quote(std::string_view sjis) {
  std::string out = "\"";
  for (char c : Show(sjis)) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

// ---- Expressions -------------------------------------------------------------------
struct Decoded {
  // Space-separated items in file order, each tagged by kind, e.g. "I1 I2 -".
  std::string items;  // postfix listing
  // The rebuilt expression, e.g. "1 - 2"; "<N values>" when the stack did not end with exactly one
  // value.
  std::string infix;  // reconstruction
  // Cleared on truncation, an unknown op, a short operand, a missing operand or a leftover stack.
  bool ok = true;
};

// Returns nullptr for any op that is not a two-operand operator; DecodeExpr's default case takes
// that as an unknown op.
const char* BinaryText(uint8_t op) {
  switch (op) {
    case kExprAdd: return "+";
    case kExprSub: return "-";
    case kExprMul: return "*";
    case kExprDiv: return "/";
    case kExprMod: return "%";
    case kExprEqual: return "==";
    case kExprNotEqual: return "!=";
    case kExprGreater: return ">";
    case kExprLess: return "<";
    case kExprGreaterEqual: return ">=";
    case kExprLessEqual: return "<=";
    case kExprBitAnd: return "&";
    case kExprBitOr: return "|";
    case kExprBitXor: return "^";
    case kExprLogicalAnd: return "&&";
    case kExprLogicalOr: return "||";
    default: return nullptr;
  }
}

// Keyed by id alone, so a name found here is used for that id in every scope.
std::map<int32_t, std::string> gVarNames;  // from symbols.txt beside tvbin/, when present

// Each line reads "kind name id"; only lines of kind "var" are kept, lines that do not parse are
// skipped, and a later line for the same id wins.
void LoadSymbols(const fs::path& file) {
  std::ifstream in(file);
  std::string kind, name;
  int32_t id;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    if (ls >> kind >> name >> id && kind == "var") gVarNames[id] = name;
  }
}

// Without a symbol name, the scope picks a prefix: script id 12 gives "#v12", global gives "`v12",
// any other scope "?v12".
std::string VarName(uint8_t scope, int32_t id) {
  auto it = gVarNames.find(id);
  if (it != gVarNames.end()) return it->second;
  return std::string(scope == kScopeByteScript   ? "#"
                     : scope == kScopeByteGlobal ? "`"
                                                 : "?") +
         "v" + std::to_string(id);
}

// Each item is an op byte, a 16-bit operand length and the operand; values are pushed as text and
// operators pop theirs and push the combined text, so the one value left at the end is the whole
// expression.
Decoded DecodeExpr(const uint8_t* p, size_t n) {
  Decoded d;
  ByteReader r(p, n);
  std::vector<std::string> stack;
  // An open index list: the indexed variable's name and the stack position of its placeholder.
  struct Open {
    std::string name;
    size_t mark;
  };
  std::vector<Open> opens;
  auto add = [&](const std::string& s) {
    if (!d.items.empty()) d.items += ' ';
    d.items += s;
  };
  // An empty stack yields "?" and clears ok, so decoding carries on and the listing stays
  // complete.
  auto pop = [&]() {
    if (stack.empty()) {
      d.ok = false;
      return std::string("?");
    }
    std::string s = stack.back();
    stack.pop_back();
    return s;
  };
  while (r.Remaining() > 0) {
    uint8_t op = r.U8();
    uint16_t len = r.U16();
    const uint8_t* operand = r.Take(len);
    // A length running past the end stops decoding here, since nothing after it can be framed.
    if (r.failed) {
      add("<truncated>");
      d.ok = false;
      break;
    }
    // A separate reader over the operand keeps a short operand from moving r; its failure is noted
    // after the switch.
    ByteReader o(operand, len);
    char opc = static_cast<char>(op);
    switch (op) {
      case kExprString: {
        std::string raw(reinterpret_cast<const char*>(operand), len);
        // Drops the operand's first and last byte when it has at least two, before showing the
        // text in quotes.
        std::string body = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : raw;
        std::string text = "\"" + Show(body) + "\"";
        add("M" + text);
        stack.push_back(text);
        break;
      }
      case kExprByte: {
        // Sign-extended: a byte 0xFF shows as -1, as does a word 0xFFFF below.
        int64_t v = static_cast<int8_t>(o.U8());
        add("B" + std::to_string(v));
        stack.push_back(std::to_string(v));
        break;
      }
      case kExprWord: {
        int64_t v = static_cast<int16_t>(o.U16());
        add("W" + std::to_string(v));
        stack.push_back(std::to_string(v));
        break;
      }
      case kExprInt: {
        int64_t v = o.I32();
        add("I" + std::to_string(v));
        stack.push_back(std::to_string(v));
        break;
      }
      case kExprLong: {
        int64_t v = o.I64();
        add("L" + std::to_string(v));
        stack.push_back(std::to_string(v));
        break;
      }
      case kExprFloat: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", o.F64());
        std::string s = buf;
        // Keeps a whole float recognisable as real: 3 prints as "3.0"; "n" lets nan and inf
        // through unchanged.
        if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
        add("F" + s);
        stack.push_back(s);
        break;
      }
      case kExprVarValue:
      case kExprVarIndexed:
      case kExprVarRef: {
        uint8_t scope = o.U8();
        int32_t id = o.I32();
        std::string name = VarName(scope, id);
        // The item tag is the op byte itself as a character, followed by the name.
        add(std::string(1, opc) + name);
        if (op == kExprVarValue) stack.push_back(name);
        else if (op == kExprVarRef) stack.push_back(name + "[]");
        else {
          // The mark is the stack size before the placeholder goes on, so it is the placeholder's
          // own index.
          opens.push_back(Open{name, stack.size()});
          stack.push_back("<mark>");
        }
        break;
      }
      case kExprCloseIndex: {
        add(")");
        if (opens.empty()) {
          d.ok = false;
          break;
        }
        Open open = opens.back();
        opens.pop_back();
        std::string list;
        // Every value pushed after the placeholder becomes an index: with stack [a, <mark>, 1, x]
        // and mark 1, the stack becomes [a, name[1, x]].
        for (size_t i = open.mark + 1; i < stack.size(); ++i) list += (list.empty() ? "" : ", ") + stack[i];
        stack.resize(open.mark);
        stack.push_back(open.name + "[" + list + "]");
        break;
      }
      // Commas only appear in the listing; the index values are already separate stack entries.
      case kExprComma: add(","); break;
      case kExprNegate:
        add("R");
        stack.push_back("-" + pop());
        break;
      case kExprToString:
        add("s");
        stack.push_back("str(" + pop() + ")");
        break;
      case kExprToNumber:
        add("i");
        stack.push_back("num(" + pop() + ")");
        break;
      default: {
        const char* bin = BinaryText(op);
        if (!bin) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "<op 0x%02X>", op);
          add(buf);
          d.ok = false;
          break;
        }
        add(std::string(1, opc));
        // Postfix pushes the left operand first, so the right comes off the stack first: "I1 I2 -"
        // gives "(1 - 2)".
        std::string right = pop();
        std::string left = pop();
        stack.push_back("(" + left + " " + bin + " " + right + ")");
      }
    }
    // An operand shorter than its op needs leaves wrong values on the stack, so the whole
    // expression counts as damaged.
    if (o.failed) d.ok = false;
  }
  if (stack.size() == 1) {
    d.infix = stack[0];
    // Each binary operator wraps its text in brackets, so the outer pair is redundant: "((1 + 2) *
    // 3)" becomes "(1 + 2) * 3".
    if (d.infix.size() > 2 && d.infix.front() == '(' && d.infix.back() == ')') {
      // Drop the outermost brackets when they enclose the whole text.
      int depth = 0;
      bool whole = true;
      for (size_t i = 0; i < d.infix.size(); ++i) {
        if (d.infix[i] == '(') ++depth;
        // If depth returns to zero before the last character, the first bracket closes early and
        // the outer pair is not one pair.
        if (d.infix[i] == ')' && --depth == 0 && i + 1 < d.infix.size()) whole = false;
      }
      if (whole) d.infix = d.infix.substr(1, d.infix.size() - 2);
    }
  } else {
    d.infix = "<" + std::to_string(stack.size()) + " values>";
    // An empty expression is shown as "<0 values>" without being an error; two or more values are
    // one.
    if (!stack.empty()) d.ok = false;
  }
  return d;
}

// ---- Files -------------------------------------------------------------------------
int DumpScript(const std::string& name, const std::vector<uint8_t>& bytes) {
  ByteReader r(bytes.data(), bytes.size());
  // Header: 4 skipped bytes, the script number, the command count, four block sizes, and 4 more
  // skipped bytes.
  r.Skip(4);
  uint32_t number = r.U32();
  uint32_t count = r.U32();
  int32_t sizes[4];
  for (int32_t& s : sizes) s = r.I32();
  r.Skip(4);
  if (r.failed) {
    std::printf("== %s: header cut short\n", name.c_str());
    return 1;
  }
  std::vector<uint8_t> blocks[4];
  uint8_t key[4];
  BuildScriptKey(key);
  for (int b = 0; b < 4; ++b) {
    // A negative block size is taken as an empty block.
    size_t size = sizes[b] > 0 ? static_cast<size_t>(sizes[b]) : 0;
    const uint8_t* p = r.Take(size);
    if (!p) {
      std::printf("== %s: block %d cut short\n", name.c_str(), b);
      return 1;
    }
    blocks[b].assign(p, p + size);
    // Each block is XORed with the 4-byte key repeating from its own first byte.
    for (size_t i = 0; i < size; ++i) blocks[b][i] ^= key[i % 4];
  }
  std::printf("== %s script %u commands %u blocks %d %d %d %d\n", name.c_str(), number, count, sizes[0], sizes[1],
              sizes[2], sizes[3]);
  // Block 0 holds 4 bytes per command, block 1 the 12-byte argument records in command order,
  // block 3 one line number per command; block 2 holds the expressions that arguments reach by
  // offset.
  ByteReader cmds(blocks[0].data(), blocks[0].size());
  ByteReader args(blocks[1].data(), blocks[1].size());
  ByteReader lines(blocks[3].data(), blocks[3].size());
  int bad = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t slot = cmds.U8();
    uint8_t argc = cmds.U8();
    uint16_t value = cmds.U16();
    uint32_t line = lines.U32();
    if (cmds.failed || lines.failed) {
      std::printf("<command block cut short>\n");
      return 1;
    }
    // A slot past the schema prints as "slotN", and its arguments as argN.
    const CommandSchema* schema = slot < kCommandSlotCount ? &SchemaCommand(slot) : nullptr;
    std::printf("%04u L%u %s", k, line, schema ? schema->name.c_str() : ("slot" + std::to_string(slot)).c_str());
    // For calls and returns the value packs the counts of int, real and text values passed.
    if (slot == kSlotCall || slot == kSlotReturn)
      std::printf(" <%u int, %u real, %u text>", CallShapeInts(value), CallShapeReals(value), CallShapeTexts(value));
    else if (value) std::printf(" <value %u>", value);
    std::string listing;
    for (int a = 0; a < argc; ++a) {
      uint8_t id = args.U8();
      args.Skip(1);
      uint8_t type = args.U8();
      uint8_t op = args.U8();
      uint32_t len = args.U32();
      uint32_t off = args.U32();
      if (args.failed) {
        std::printf(" <argument block cut short>\n");
        return 1;
      }
      std::string argname = schema && id < schema->args.size() ? schema->args[id].name : "arg" + std::to_string(id);
      // An argument the schema marks as not evaluated prints as name->len, and no expression is
      // decoded for it.
      bool target = schema && id < schema->args.size() && schema->args[id].mode == kArgNotEvaluated;
      static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
      // The op indexes the assignment texts; 9 or more shows "?=".
      const char* optext = op < 9 ? kOps[op] : "?=";
      if (target) {
        std::printf(" %s->%u", argname.c_str(), len);
        continue;
      }
      // Summed in 64 bits so a large offset cannot wrap past the check: off 0xFFFFFFF0 with len
      // 0x20 is rejected.
      if (static_cast<uint64_t>(off) + len > blocks[2].size()) {
        std::printf(" %s%s<expression outside its block>", argname.c_str(), optext);
        ++bad;
        continue;
      }
      Decoded d = DecodeExpr(blocks[2].data() + off, len);
      // Damaged arguments are counted but the dump goes on, and the result is 1 if any were found.
      if (!d.ok) ++bad;
      std::printf(" %s%s%s", argname.c_str(), optext, d.infix.c_str());
      char head[64];
      std::snprintf(head, sizeof head, "\n       [%s id %u type %u op %u len %u off %u] ", argname.c_str(), id, type,
                    op, len, off);
      // The raw fields of every argument are collected and printed after the command's one-line
      // form.
      listing += head + d.items;
    }
    std::printf("%s\n", listing.c_str());
  }
  return bad ? 1 : 0;
}

int DumpConfig(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  // The fields read in sequence from the width offset; a file too short for any of them is
  // reported before anything is printed.
  r.Seek(kCfgOffWidth);
  uint32_t w = r.U32(), h = r.U32(), shown = r.U32();
  const uint8_t* img = r.Take(kCfgImageOrderSize);
  const uint8_t* snd = r.Take(kCfgSoundOrderSize);
  uint32_t vals[8];
  for (uint32_t& v : vals) v = r.U32();
  // Skips 4 bytes between the eight values and the caption's length.
  r.Skip(4);
  uint16_t len = r.U16();
  const uint8_t* cap = r.Take(len);
  if (r.failed) {
    std::printf("== tvcfg.tbn: cut short\n");
    return 1;
  }
  std::printf("== tvcfg.tbn\nwidth %u\nheight %u\nshown %u\nimages", w, h, shown);
  for (size_t i = 0; i < kCfgImageOrderSize; ++i) std::printf(" %u", img[i]);
  std::printf("\nsounds");
  for (size_t i = 0; i < kCfgSoundOrderSize; ++i) std::printf(" %u", snd[i]);
  std::printf(
      "\nframe_thread %u\ndebug %u\nsound %u\nresizable %u\nframe_kind %u\nkept %u\ndisk_first %u\n"
      "disk_first_packaged %u\ncaption %s\n",
      vals[0], vals[1], vals[2], vals[3], vals[4], vals[5], vals[6], vals[7],
      Quote(std::string(reinterpret_cast<const char*>(cap), len)).c_str());
  return 0;
}

int DumpInfo(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  r.Skip(4);
  uint32_t version = r.U32(), highest = r.U32(), value = r.U32();
  // The comma operator prints the message and returns 1 in one statement.
  if (r.failed) return std::printf("== tvt.tbn: cut short\n"), 1;
  std::printf("== tvt.tbn\nversion %u\nhighest_variable %u\nvalue %u\n", version, highest, value);
  return 0;
}

int DumpList(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  r.Seek(kListOffCount);
  uint32_t n = r.U32();
  std::printf("== tvt_list.tbn\nscripts %u\n", n);
  // Each entry is a number, a name length, the name, kListEntrySkip unread bytes and a value; a
  // short read ends the loop and the function returns 1.
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    uint32_t number = r.U32();
    uint32_t len = r.U32();
    const uint8_t* name = r.Take(len);
    r.Skip(kListEntrySkip);
    uint32_t value = r.U32();
    if (r.failed) break;
    std::printf("script %u %s value %u\n", number, Quote(std::string(reinterpret_cast<const char*>(name), len)).c_str(),
                value);
  }
  if (r.failed) return std::printf("<cut short>\n"), 1;
  return 0;
}

int DumpVars(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  r.Seek(kVarDefOffCount);
  uint16_t n = r.U16();
  std::printf("== tvv.tbn\nvariables %u\n", n);
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    uint8_t scope = r.U8(), flags = r.U8();
    uint16_t script = r.U16(), id = r.U16();
    uint8_t type = r.U8(), dims = r.U8();
    std::string dimtext;
    // One U32 per dimension: two dimensions of 10 and 4 print as "10,4".
    for (int d = 0; d < dims; ++d) dimtext += (d ? "," : "") + std::to_string(r.U32());
    static const char* const kTypes[] = {"?", "int", "real", "text"};
    static const char* const kScopes[] = {"?", "global", "local", "keep"};
    // Type or scope codes above 3 print as "?".
    std::printf("var %u %s[%s] scope %s flags %u script %u default ", id, type <= 3 ? kTypes[type] : "?",
                dimtext.c_str(), scope <= 3 ? kScopes[scope] : "?", flags, script);
    if (type == kVarInt) std::printf("%" PRId64 "\n", r.I64());
    else if (type == kVarReal) std::printf("%.17g\n", r.F64());
    else if (type == kVarText) {
      uint16_t len = r.U16();
      const uint8_t* e = r.Take(len);
      // A text default is stored as an expression and shown by its rebuilt form.
      if (e) std::printf("%s\n", DecodeExpr(e, len).infix.c_str());
    } else std::printf("-\n");
  }
  if (r.failed) return std::printf("<cut short>\n"), 1;
  return 0;
}

int DumpLabels(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  r.Seek(kLabelOffCount);
  uint32_t n = r.U32();
  uint32_t buckets[kLabelBucketCount];
  for (uint32_t& x : buckets) x = r.U32();
  if (r.failed) return std::printf("== tvl.tbn: cut short\n"), 1;
  std::printf("== tvl.tbn\nlabels %u\n", n);
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    uint8_t len = r.U8();
    const uint8_t* name = r.Take(len);
    uint32_t hash = r.U32(), pos = r.U32();
    uint16_t script = r.U16();
    uint8_t ifd = r.U8(), loopd = r.U8();
    if (r.failed) break;
    // The bucket is the hash's top 8 bits: hash 0x3a000010 falls in bucket 58.
    std::printf("label %u %s hash %08x bucket %u script %u position %u if %u loop %u\n", i,
                Show(std::string(reinterpret_cast<const char*>(name), len)).c_str(), hash, hash >> 24, script, pos, ifd,
                loopd);
  }
  std::printf("buckets");
  // Prints the first bucket and each bucket whose value differs from the one before: "0:0 5:3"
  // means buckets 0..4 hold 0.
  for (int i = 0; i < kLabelBucketCount; ++i)
    if (i == 0 || buckets[i] != buckets[i - 1]) std::printf(" %d:%u", i, buckets[i]);
  std::printf("\n");
  if (r.failed) return std::printf("<cut short>\n"), 1;
  return 0;
}

int DumpErrors(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  r.Seek(kErrTextOffCount);
  uint32_t n = r.U32();
  // The count and the entries sit at fixed offsets, so the reader seeks to each.
  r.Seek(kErrTextOffEntries);
  std::printf("== tve.tbn\nerrors %u\n", n);
  std::string text;
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    uint32_t code = r.U32();
    if (!ReadCString(r, &text)) break;
    std::printf("error %u %s\n", code, Quote(text).c_str());
  }
  if (r.failed) return std::printf("<cut short>\n"), 1;
  return 0;
}

int DumpCommands(const std::vector<uint8_t>& b) {
  ByteReader r(b.data(), b.size());
  r.Seek(kCmdTableOffCount);
  uint32_t n = r.U32();
  r.Seek(kCmdTableOffEntries);
  std::printf("== tvc.tbn\ncommands %u\n", n);
  std::string name;
  for (uint32_t i = 0; i < n && !r.failed; ++i) {
    if (!ReadCString(r, &name)) break;
    uint8_t argc = r.U8();
    std::printf("slot %u %s", i, name.c_str());
    for (int a = 0; a < argc && !r.failed; ++a) {
      std::string an;
      if (!ReadCString(r, &an)) break;
      uint8_t mode = r.U8(), check = r.U8();
      // Argument modes print as a suffix; a nonzero check code follows as #N.
      static const char* const kModes[] = {"", "$", "@", "~"};
      std::printf(" %s%s", an.c_str(), mode <= 3 ? kModes[mode] : "?");
      if (check) std::printf("#%u", check);
    }
    std::printf("\n");
  }
  // A fixed number of runtime error texts follow the command entries.
  for (int i = 0; i < kRuntimeErrorTextCount && !r.failed; ++i) {
    std::string t;
    if (!ReadCString(r, &t)) break;
    std::printf("runtime %d %s\n", i, Quote(t).c_str());
  }
  // Skips the tail block so a file that stops short of it is reported as cut short.
  r.Skip(kCmdTableTailBlock);
  if (r.failed) return std::printf("<cut short>\n"), 1;
  return 0;
}

int DumpFile(const fs::path& p) {
  std::vector<uint8_t> b = ReadAll(p);
  std::string name = p.filename().string();
  if (name == "tvcfg.tbn") return DumpConfig(b);
  if (name == "tvt.tbn") return DumpInfo(b);
  if (name == "tvt_list.tbn") return DumpList(b);
  if (name == "tvv.tbn") return DumpVars(b);
  if (name == "tvl.tbn") return DumpLabels(b);
  if (name == "tve.tbn") return DumpErrors(b);
  if (name == "tvc.tbn") return DumpCommands(b);
  // Any other 12-character name beginning with "tvt" is taken as a compiled script; the folder
  // scan in main also asks for a digit after "tvt".
  if (name.rfind("tvt", 0) == 0 && name.size() == 12) return DumpScript(name, b);
  std::fprintf(stderr, "tvdump: %s is not a compiled script or table file\n", p.string().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc != 2 || help) {
    std::fputs(
        "usage: tvdump GAMEDIR|TVBINDIR|FILE.tbn\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  fs::path p = argv[1];
  // A single file is dumped at once, without loading symbols.
  if (fs::is_regular_file(p)) return DumpFile(p);
  if (fs::is_directory(p / "tvbin")) p /= "tvbin";
  // symbols.txt is looked for in the folder above tvbin, whether the game folder or the tvbin
  // folder itself was named.
  if (fs::exists(p / ".." / "symbols.txt")) LoadSymbols(p / ".." / "symbols.txt");
  if (!fs::is_directory(p)) {
    std::fprintf(stderr, "tvdump: %s not found\n", argv[1]);
    return 1;
  }
  int rc = 0;
  for (const char* f : {"tvcfg.tbn", "tvt.tbn", "tvt_list.tbn", "tvv.tbn", "tvl.tbn", "tve.tbn", "tvc.tbn"})
    if (fs::exists(p / f)) rc |= DumpFile(p / f);
  std::vector<fs::path> scripts;
  for (const auto& e : fs::directory_iterator(p)) {
    std::string n = e.path().filename().string();
    // tvt_list.tbn is also 12 characters long, so it is excluded by name besides needing a digit
    // after "tvt".
    if (n.size() == 12 && n.rfind("tvt", 0) == 0 && n != "tvt_list.tbn" && n[3] >= '0' && n[3] <= '9')
      scripts.push_back(e.path());
  }
  // Directory iteration order is unspecified; sorting the paths makes the output order the same on
  // every run.
  std::sort(scripts.begin(), scripts.end());
  for (const auto& s : scripts) rc |= DumpFile(s);
  return rc;
}
