// tvasm and tvdump, run as programs: round trips of every construct, byte-exact
// files, and source errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "common/hash.h"
#include "script/script_format.h"
#include "bounded_run.h"
#include "test_support.h"

namespace fs = std::filesystem;

// Narrow literals are compiled as Shift-JIS; sources and tvdump's output are UTF-8.
#define UTF8(text) reinterpret_cast<const char*>(u8##text)

namespace {

// Paths of the built tools under TV_TOOLS_DIR. Each test runs tvasm and tvdump as separate
// programs, so it sees their results only through exit codes, standard output and error, and the
// files they write.
const std::string kTvasm = std::string(TV_TOOLS_DIR) + "/tvasm";
const std::string kTvdump = std::string(TV_TOOLS_DIR) + "/tvdump";

// The temporary folder and outcome of one compile. rc stays -1 until Compile has run tvasm, and
// err keeps tvasm's standard error so that failing expectations can print it.
struct Built {
  TempDir dir;
  int rc = -1;
  std::string err;
  // The folder passed to tvasm with -o. The compiled tables land in its tvbin subfolder, and
  // symbols.txt lands beside that subfolder.
  fs::path Game() const { return dir.path / "game"; }
  // Reads one compiled file from tvbin by name, such as "tvl.tbn" or "tvt00000.tbn".
  std::string Bin(const char* name) const { return ReadFile(Game() / "tvbin" / name); }
};

// Compiles the sources (file name, text) in order.
void Compile(Built& b, const std::vector<std::pair<std::string, std::string>>& sources) {
  // Sources are written into the temporary folder and passed in the given order. The order sets
  // the script numbers: the first source becomes script 0 (tvt00000.tbn), as TablesRoundTrip and
  // the byte tests expect.
  std::vector<std::string> argv = {kTvasm, "-o", b.Game().string()};
  for (const auto& [name, text] : sources) {
    WriteFile(b.dir.path / name, text);
    argv.push_back((b.dir.path / name).string());
  }
  // Only standard error is captured. rc is 0 on success, and the error tests expect 1 for source
  // errors.
  b.rc = RunProgram(argv, nullptr, &b.err);
}

// Runs tvdump on a game folder or on a single compiled file and returns its standard output. The
// exit code is stored only when rc is given.
std::string Dump(const fs::path& path, int* rc = nullptr) {
  std::string out;
  int r = RunProgram({kTvdump, path.string()}, &out);
  if (rc) *rc = r;
  return out;
}

// The four unscrambled blocks of a compiled script file.
struct ScriptBlocks {
  // count is the command count from the header. The blocks hold commands, arguments, expressions
  // and source lines, in that order, which is how the byte tests build them.
  uint32_t count = 0;
  std::string blocks[4];
};
// Reads the command count and the four block sizes. It then walks the blocks, which lie back to
// back after the header, and undoes the XOR with the 4-byte script key.
ScriptBlocks ReadScript(const std::string& file) {
  ScriptBlocks s;
  uint8_t key[4];
  BuildScriptKey(key);
  ByteReader r(file.data(), file.size());
  // The four block sizes follow the command count directly, so five U32 reads run in a row.
  r.Seek(kScriptOffCommandCount);
  s.count = r.U32();
  uint32_t sizes[4];
  for (uint32_t& z : sizes) z = r.U32();
  size_t at = kScriptHeaderSize;
  for (int i = 0; i < 4; ++i) {
    s.blocks[i] = file.substr(at, sizes[i]);
    // The key index k counts from the start of each block, not of the file. For example, byte 5 of
    // the argument block uses key[1] wherever that block sits.
    for (size_t k = 0; k < s.blocks[i].size(); ++k) s.blocks[i][k] = static_cast<char>(s.blocks[i][k] ^ key[k % 4]);
    at += sizes[i];
  }
  // The four blocks must cover the file exactly, with no bytes left after the last one.
  EXPECT_EQ(at, file.size());
  return s;
}

// Copies a writer's bytes into a string so they compare directly with ReadFile's result.
std::string Bytes(ByteWriter& w) { return std::string(w.out.begin(), w.out.end()); }

// Writes one 12-byte argument record: id, a zero byte, value type, op, then the expression length
// and its offset in the expression block.
void PutArg(ByteWriter& w, uint8_t id, uint8_t type, uint8_t op, uint32_t len, uint32_t off) {
  w.U8(id);
  w.U8(0);
  w.U8(type);
  w.U8(op);
  w.U32(len);
  w.U32(off);
}

}  // namespace

// Each tvs example in the source docs must compile on its own and dump with a SYSTEM_START label
// hash.
TEST(Tvasm, EveryDocumentedExampleCompilesAndDumps) {
  std::string doc = ReadFile(fs::path(TV_SOURCE_DIR) / "docs" / "script-source.md");
  // Each "```tvs" block up to the next "```" (std::regex would do, but GCC 12
  // warns inside its std::function use).
  const std::string open = "```tvs\n", close = "```";
  int n = 0;
  // The loop body moves at past each closing fence, so the next search starts after it; n counts
  // the examples found.
  for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at), ++n) {
    size_t end = doc.find(close, at + open.size());
    // ASSERT ends the test on an unclosed fence, so substr never receives npos.
    ASSERT_NE(end, std::string::npos) << "unclosed example";
    const std::string example = doc.substr(at + open.size(), end - at - open.size());
    at = end + close.size();
    Built b;
    Compile(b, {{"example.tvs", example}});
    ASSERT_EQ(b.rc, 0) << b.err << "\n" << example;
    int rc = 0;
    std::string out = Dump(b.Game(), &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(" SYSTEM_START hash"), std::string::npos) << out;
  }
  // Requires at least six examples, so a changed fence marker that matches nothing fails instead
  // of checking no examples at all.
  EXPECT_GE(n, 6);
}

// Each construct compiles and prints back as written (names from symbols.txt).
TEST(Tvasm, ConstructsRoundTripThroughTvdump) {
  // Declarations prepended to every case. They cover each type and scope, a 1-D and a 2-D array, a
  // system variable and SYSTEM_START, so each case line can name them.
  const std::string decls =
      "global int A = -3\nglobal real R[2] = 2.5\nglobal text T[2, 3] = \"x\" + \"y\"\n"
      "keep group 3 int K\nlocal text L\nsystem 127 text CH[256]\nlabel SYSTEM_START\n";
  // Each case is one statement plus a fragment that must appear in tvdump's output. Some fragments
  // check the encoded postfix form, where a literal's prefix letter changes with its size (300 and
  // -129 take W, 127 takes B). id(T) gives 1002 because variable ids count from 1000 in
  // declaration order: A, R, T.
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"let A = 1 + 2 * 3", "assign target=A value=1 + (2 * 3)"},
      {"let A = (1 + 2) * 3", "value=(1 + 2) * 3"},
      {"let A += 100 - 40000 + 100000 - 5000000000", "target+=A value=((100 - 40000) + 100000) - 5000000000"},
      {"let A = 100 - 40000 + 100000 - 5000000000", "B100 I40000 - I100000 + L5000000000 -"},
      {"let A = 300 - -129 + 127", "W300 W-129 - B127 +"},
      {"let A = -A", "value=-A"},
      {"let A = -5", "B-5"},
      {"let R[1] = 1.5 / R[0]", "target=R[1] value=1.5 / R[0]"},
      {"let R[] = 0", "target=R[] value=0"},
      {"let T[1, 2] = \"a\\\"b\" + str(A)", "target=T[1, 2] value=\"a\\\"b\" + str(A)"},
      {"let A = num(\"12\") % 5", "value=num(\"12\") % 5"},
      {"let A = A == 1 || A != 2 && A < 3", "value=(A == 1) || ((A != 2) && (A < 3))"},
      {"let A = A > 1 & A <= 2 | A >= 3 ^ 4", "value=((A > 1) & (A <= 2)) | ((A >= 3) ^ 4)"},
      {"let A %= 3", "target%=A"},
      {"let A ^= 3", "target^=A"},
      {"let L = CH[65]", "target=L value=CH[65]"},
      {"let A = id(T)", "value=1002"},
      {"jump SYSTEM_START", "jump label=\"SYSTEM_START\""},
      {"jump (T[0, 0] + \"_2\")", "jump label=T[0, 0] + \"_2\""},
      {"call SYSTEM_START 1, 2.5, \"s\", A",
       "call <2 int, 1 real, 1 text> label=\"SYSTEM_START\" int1=1 real1=2.5 text1=\"s\" int2=A"},
      {"call SYSTEM_START int3=7", "call <3 int, 0 real, 0 text> label=\"SYSTEM_START\" int3=7"},
      {"return R[0], \"t\", 4", "return <1 int, 1 real, 1 text> real1=R[0] text1=\"t\" int1=4"},
      {"return", "return <0 int, 0 real, 0 text>"},
      {"cg name=\"bg\" num=2 x+=10 y-=3 opacity*=2 tone/=4", "cg name=\"bg\" num=2 x+=10 y-=3 opacity*=2 tone/=4"},
      {"dimtext var=T[4, 5] default=\"\"", "dimtext var=T[4, 5] default=\"\""},
      {"wait frames=0 ms=1000", "wait frames=0 ms=1000"},
      {"if A\nend", "if cond=A next->0 end->1"},
      {"loop\nbreak\nend", "loop count=-1 end->2"},
      {"let A = 0x7FFFFFFF + 2147483648", "I2147483647 L2147483648"},
  };
  // Every case compiles alone in a fresh folder, so the output of one case cannot leak into
  // another. ASSERT stops the whole test at the first case that fails to compile.
  for (const Case& c : cases) {
    Built b;
    Compile(b, {{"main.tvs", decls + c.line + "\n"}});
    ASSERT_EQ(b.rc, 0) << c.line << "\n" << b.err;
    std::string out = Dump(b.Game());
    // A substring search is used because the dump also lists tables and declarations around the
    // statement.
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.line << "\n" << out;
  }
}

// Two sources set every config key, variables of each scope, a listvalue and labels inside nested
// blocks. The test then checks the dump and symbols.txt for each table's fields.
TEST(Tvasm, TablesRoundTrip) {
  Built b;
  Compile(b, {{"first.tvs",
               std::string(UTF8("config width=1024 height=768 caption=\"題名\" shown=0 images=jpg,png sounds=wav\n")) +
                   "config frame_thread=1 debug=1 sound=2 resizable=1 frame_kind=0 kept=7 disk_first=1 "
                   "disk_first_packaged=1 info=42\n"
                   "global int G[3, 4] = 9\nlocal real F = -0.25\nlistvalue 5\nlabel SYSTEM_START\nhalt\n"},
              {"second.tvs",
               UTF8("local text S = \"a\" + str(G[1, 2])\nlabel 二番\nif 1\nloop 2\nlabel INNER\nend\nend\n")}});
  ASSERT_EQ(b.rc, 0) << b.err;
  std::string out = Dump(b.Game());
  // highest_variable 1002 follows from three variables numbered from 1000. "script 1 position 2 if
  // 1 loop 1" puts INNER after the if and loop commands, inside one of each. 二番 comes before both,
  // at position 0 with depth 0.
  for (const std::string& expected : std::vector<std::string>{
           "width 1024\nheight 768\nshown 0\nimages 3 1 0 0 0 0 0 0\nsounds 2 0 0 0\nframe_thread 1\ndebug 1\nsound 2\n"
           "resizable 1\nframe_kind 0\nkept 7\ndisk_first 1\ndisk_first_packaged 1\ncaption \"" +
               std::string(UTF8("題名")) + "\"",
           "version 555\nhighest_variable 1002\nvalue 42", "script 0 \"first.tvs\" value 5",
           "script 1 \"second.tvs\" value 0", "var 1000 int[3,4] scope global flags 0 script 0 default 9",
           "var 1001 real[1] scope local flags 0 script 0 default -0.25",
           "var 1002 text[1] scope local flags 0 script 1 default \"a\" + str(G[1, 2])",
           std::string(UTF8("二番")) + " hash", "script 1 position 0 if 0 loop 0", "INNER hash",
           "script 1 position 2 if 1 loop 1", "commands 121", "slot 44 if cond next~ end~", "slot 43 call label$ int1",
           "runtime 36 ", "error 101000 ", "errors "}) {
    // Only the first 3000 characters of the dump are printed on failure, to keep messages
    // readable.
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out.substr(0, 3000);
  }
  // symbols.txt must give G's id, type, scope, script and both sizes, and give INNER's script and
  // position, which match the dump.
  std::string symbols = ReadFile(b.Game() / "symbols.txt");
  EXPECT_NE(symbols.find("var G 1000 int global 0 3 4"), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("label INNER 1 2"), std::string::npos) << symbols;
}

// Two labels whose hashes share the top byte, written out by hand.
TEST(Tvasm, LabelsSharingABucketByteExact) {
  // Maps each top byte to the first name seen with it. The loop ends at the first repeat: a gets
  // the earlier name, c the later one.
  std::map<uint32_t, std::string> by_bucket;
  std::string a, c;
  for (int i = 0; a.empty(); ++i) {
    std::string name = "L" + std::to_string(i);
    uint32_t top = MurmurHash2(name) >> 24;
    if (by_bucket.count(top)) {
      a = by_bucket[top];
      c = name;
    } else {
      by_bucket[top] = name;
    }
  }
  Built b;
  Compile(b, {{"m.tvs", "label " + a + "\nhalt\nlabel " + c + "\n"}});
  ASSERT_EQ(b.rc, 0) << b.err;
  struct L {
    std::string name;
    uint32_t pos;
  } labels[] = {{a, 0}, {c, 1}};
  // Entries are ordered by full hash, so the pair swaps when c hashes lower. Positions stay with
  // their names: a is at command 0, and c at 1 after halt.
  if (MurmurHash2(c) < MurmurHash2(a)) std::swap(labels[0], labels[1]);
  uint32_t top = MurmurHash2(a) >> 24;
  ByteWriter w;
  w.Bytes("TVTB", 4);
  w.U32(555);
  w.U32(2);
  // Writes 256 bucket words, each counting the entries in buckets below k. With both names in
  // bucket top, words 0..top are 0 and the rest are 2; for example, with top 0x40, words 0x41 to
  // 0xFF hold 2.
  for (uint32_t k = 0; k < 256; ++k) w.U32(k <= top ? 0 : 2);
  for (const L& l : labels) {
    // Each entry is a length byte, the name, the full hash, the command position, then four zero
    // bytes.
    w.U8(static_cast<uint8_t>(l.name.size()));
    w.Text(l.name);
    w.U32(MurmurHash2(l.name));
    w.U32(l.pos);
    w.U16(0);
    w.U8(0);
    w.U8(0);
  }
  EXPECT_EQ(b.Bin("tvl.tbn"), Bytes(w));
}

// A call with two label-name (id 0) arguments; the whole file checked byte for byte.
TEST(Tvasm, CallWithTwoLabelArgumentsByteExact) {
  Built b;
  Compile(b, {{"m.tvs", "label A\n\ncall A label=\"B\"\nlabel B\n"}});
  ASSERT_EQ(b.rc, 0) << b.err;
  ByteWriter cmds, args, exprs, lines;
  // Slot 43, the slot tvdump lists for call. Then the argument count 2 and a zero U16.
  cmds.U8(43);
  cmds.U8(2);
  cmds.U16(0);
  // Both arguments have id 0 and text type. Each expression is 6 bytes, at offsets 0 and 6, which
  // together make the 12-byte expression block.
  PutArg(args, 0, kValueText, 0, 6, 0);
  PutArg(args, 0, kValueText, 0, 6, 6);
  exprs.Bytes("M\x03\x00\"A\"M\x03\x00\"B\"", 12);
  lines.U32(3);
  uint8_t key[4];
  BuildScriptKey(key);
  ByteWriter file;
  file.Bytes("TVTS", 4);
  // The header is the magic, a zero word, command count 1, the four block sizes and a final zero
  // word: 32 bytes. That matches the 28 zeros after the magic in the empty script below.
  file.U32(0);
  file.U32(1);
  for (ByteWriter* blk : {&cmds, &args, &exprs, &lines}) file.U32(static_cast<uint32_t>(blk->out.size()));
  file.U32(0);
  // Blocks follow in the order of their sizes, and each is XORed from key index 0.
  for (ByteWriter* blk : {&cmds, &args, &exprs, &lines})
    for (size_t i = 0; i < blk->out.size(); ++i) file.U8(blk->out[i] ^ key[i % 4]);
  EXPECT_EQ(b.Bin("tvt00000.tbn"), Bytes(file));
}

// Blocks of size 0: a script without commands, and one whose commands have no
// arguments (its argument and expression blocks are empty).
TEST(Tvasm, BlocksOfSizeZeroByteExact) {
  Built b;
  // empty.tvs holds only a comment, so script 0 has no commands. bare.tvs has a label and one
  // command with no arguments.
  Compile(b, {{"empty.tvs", "// nothing\n"}, {"bare.tvs", "label SYSTEM_START\nsavefree\n"}});
  ASSERT_EQ(b.rc, 0) << b.err;
  ByteWriter empty;
  empty.Bytes("TVTS", 4);
  // Magic plus 28 zero bytes. Every header word is zero, including the command count, and no block
  // bytes follow.
  empty.Zeros(28);
  EXPECT_EQ(b.Bin("tvt00000.tbn"), Bytes(empty));
  uint8_t key[4];
  BuildScriptKey(key);
  ByteWriter bare;
  bare.Bytes("TVTS", 4);
  // Command count 1, then sizes 4, 0, 0, 4: one 4-byte command and one 4-byte line, with empty
  // argument and expression blocks.
  bare.U32(1);
  bare.U32(1);
  bare.U32(4);
  bare.U32(0);
  bare.U32(0);
  bare.U32(4);
  bare.U32(0);
  const uint8_t cmd[4] = {87, 0, 0, 0};
  const uint8_t line[4] = {2, 0, 0, 0};
  for (int i = 0; i < 4; ++i) bare.U8(cmd[i] ^ key[i]);
  for (int i = 0; i < 4; ++i) bare.U8(line[i] ^ key[i]);  // each block's key index restarts
  EXPECT_EQ(b.Bin("tvt00001.tbn"), Bytes(bare));
  // Given a single file, tvdump prints the script number, the command count and the four block
  // sizes.
  EXPECT_EQ(Dump(b.Game() / "tvbin" / "tvt00000.tbn"), "== tvt00000.tbn script 0 commands 0 blocks 0 0 0 0\n");
}

// IF / ELSEIF / ELSE with nested loops: every command and every resolved target.
TEST(Tvasm, BlockTargetsByteExact) {
  Built b;
  Compile(b, {{"m.tvs",
               "global int N\n"
               "if N\n"      // 0 if [cond, next=3, end=12]
               "  halt\n"    // 1
               "elseif 2\n"  // 2 branch end, 3 elseif [cond, next=5]
               "else\n"      // 4 branch end, 5 elseif (else)
               "  loop 3\n"  // 6 loop [count, end=11]
               "    loop\n"  // 7 loop [count -1, end=10]
               "      label IN\n"
               "      break levels=2\n"  // 8
               "      continue\n"        // 9
               "    end\n"               // 10 loop end
               "  end\n"                 // 11 loop end
               "end\n"}});               // 12 if end
  ASSERT_EQ(b.rc, 0) << b.err;
  // ReadScript unscrambles the blocks so they compare with plain writers.
  ScriptBlocks s = ReadScript(b.Bin("tvt00000.tbn"));
  ByteWriter cmds, args, lines;
  struct C {
    uint8_t slot, argc;
    uint32_t line;
  } expected[] = {{44, 3, 2}, {13, 0, 3}, {45, 0, 4},  {11, 2, 4},  {45, 0, 5},  {11, 0, 5}, {55, 2, 6},
                  {55, 2, 7}, {56, 1, 9}, {57, 0, 10}, {58, 0, 11}, {58, 0, 12}, {48, 0, 13}};
  for (const C& c : expected) {
    cmds.U8(c.slot);
    cmds.U8(c.argc);
    cmds.U16(0);
    lines.U32(c.line);
  }
  // Expressions: H`N (8 bytes) at 0, B2 at 8, B3 at 12, B-1 at 16, B2 at 20.
  PutArg(args, 0, kValueInt, 0, 8, 0);
  PutArg(args, 1, 0, 0, 3, 0);
  PutArg(args, 2, 0, 0, 12, 0);
  PutArg(args, 0, kValueInt, 0, 4, 8);
  PutArg(args, 1, 0, 0, 5, 0);
  PutArg(args, 0, kValueInt, 0, 4, 12);
  PutArg(args, 1, 0, 0, 11, 0);
  PutArg(args, 0, kValueInt, 0, 4, 16);
  PutArg(args, 1, 0, 0, 10, 0);
  PutArg(args, 0, kValueInt, 0, 4, 20);
  // 13 commands, numbered 0 to 12 in the source comments; label IN adds none.
  EXPECT_EQ(s.count, 13u);
  EXPECT_EQ(s.blocks[0], Bytes(cmds));
  EXPECT_EQ(s.blocks[1], Bytes(args));
  // 24 bytes: the 8-byte condition at 0 and four 4-byte literals at 8, 12, 16 and 20, the offsets
  // named by the argument records.
  EXPECT_EQ(s.blocks[2], std::string("H\x05\x00`\xE8\x03\x00\x00"
                                     "B\x01\x00\x02"
                                     "B\x01\x00\x03"
                                     "B\x01\x00\xFF"
                                     "B\x01\x00\x02",
                                     24));
  EXPECT_EQ(s.blocks[3], Bytes(lines));
  // IN lies before command 8, inside the if and both loops, so the label table reports if depth 1
  // and loop depth 2.
  EXPECT_NE(Dump(b.Game()).find("label 0 IN hash"), std::string::npos);
  EXPECT_NE(Dump(b.Game()).find("position 8 if 1 loop 2"), std::string::npos);
}

// Each bad source follows a valid ok.tvs, so the message must name bad.tvs and its line. A failed
// compile exits 1 and writes no tvbin folder, not even for ok.tvs.
TEST(Tvasm, SourceErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* where;
    const char* message;
  } cases[] = {
      {"label A\nlet B = 1\n", "bad.tvs:2:", "unknown variable 'B'"},
      {"\n\nif 1\n", "bad.tvs:3:", "'if' without 'end'"},
      {"end\n", "bad.tvs:1:", "'end' without"},
      {"else\n", "bad.tvs:1:", "without an open 'if'"},
      {"label A\nlabel A\n", "bad.tvs:2:", "already defined at"},
      {"cg nosuch=1\n", "bad.tvs:1:", "has no argument 'nosuch'"},
      {"frobnicate\n", "bad.tvs:1:", "unknown command"},
      {"global int A[2]\nlet A[1, 1] = 0\n", "bad.tvs:2:", "1 dimension(s), 2 index(es)"},
      {"global int A[2001, 2000]\n", "bad.tvs:1:", "more than 4000000 elements"},
      {"let = 1\n", "bad.tvs:1:", ""},
      {"wait frames=\"x\n", "bad.tvs:1:", "closing quote"},
      {"config width=100 height=600\n", "bad.tvs:1:", "screen size"},
      {"config caption=\""
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaa\"\n",
       "bad.tvs:1:", "longer than 128"},
      {"let A = 9223372036854775808\nglobal int A\n", "bad.tvs:1:", "too large"},
      {"if 1\nif 2\nend\n", "bad.tvs:1:", "'if' without 'end'"},
      {"call X 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n", "bad.tvs:1:", "more than 16"},
      {"jump\n", "bad.tvs:1:", "label name expected"},
      {"system 1000 int S\n", "bad.tvs:1:", "0..999"},
  };
  for (const Case& c : cases) {
    Built b;
    Compile(b, {{"ok.tvs", "label SYSTEM_START\n"}, {"bad.tvs", c.text}});
    EXPECT_EQ(b.rc, 1) << c.text;
    EXPECT_NE(b.err.find(c.where), std::string::npos) << c.text << "\n" << b.err;
    EXPECT_NE(b.err.find(c.message), std::string::npos) << c.text << "\n" << b.err;
    // The output folder must not exist at all, so nothing half-written is left for a later run to
    // pick up.
    EXPECT_FALSE(fs::exists(b.Game() / "tvbin")) << c.text;
  }
}

// A source is read only when it is a plain file, and never waited on: tvlink
// compiles the sources of a game folder that another account may write into
// (a FIFO there would hold the development run for ever, and a folder read as
// an empty script).
TEST(Tvasm, ASourceThatIsNotAPlainFileIsRefusedWithoutWaiting) {
  // Covers both kinds of source that is not a plain file: a FIFO, whose open for reading could
  // block, and a directory.
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    TempDir dir;
    const fs::path odd = dir.path / "odd.tvs";
    if (fifo) ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
    else fs::create_directory(odd);
    WriteFile(dir.path / "ok.tvs", "label SYSTEM_START\n");
    // RunAllWithin bounds the run. Status -1 means it had to be killed, which the failure message
    // reports as waiting.
    const BoundedRun run = RunAllWithin(
        {{kTvasm, "-o", (dir.path / "game").string(), (dir.path / "ok.tvs").string(), odd.string()}}, {}, 60000)[0];
    EXPECT_EQ(run.status, 1) << (run.status == -1 ? "waited until it was killed" : run.err);
    EXPECT_NE(run.err.find("cannot read the file"), std::string::npos) << run.err;
  }
}

// A backslash before anything but \ n t " would be dropped by the engine, which
// keeps the next character ("img\bg" names "imgbg"): such a text is a source
// error at its line, wherever the text stands.
TEST(Tvasm, UnknownEscapesAreErrorsAtTheirLine) {
  // The unknown escape must be reported at the line holding the text, whether the text is in a
  // command argument, a let, a default, a label, a jump, a call expression or a config.
  struct Case {
    const char* text;
    const char* where;
    const char* escape;
  } cases[] = {
      {"global text T\nregread key=\"HKEY_CURRENT_USER\\Software\\Clicker\" value=\"V\" result=T\n",
       "bad.tvs:2:", "'\\S'"},
      {"cg name=\"bg\" file=\"img\\bg\"\n", "bad.tvs:1:", "'\\b'"},
      {"global text T\n\nlet T = \"a\\Sb\"\n", "bad.tvs:3:", "'\\S'"},
      {"global text D = \"a\\q\"\n", "bad.tvs:1:", "'\\q'"},
      {"label \"a\\b\"\n", "bad.tvs:1:", "'\\b'"},
      {"jump \"C:\\dir\"\n", "bad.tvs:1:", "'\\d'"},
      {"call (\"x\" + \"\\r\")\n", "bad.tvs:1:", "'\\r'"},
      {"config caption=\"a\\x\"\n", "bad.tvs:1:", "'\\x'"},
  };
  for (const Case& c : cases) {
    Built b;
    Compile(b, {{"ok.tvs", "label SYSTEM_START\n"}, {"bad.tvs", c.text}});
    EXPECT_EQ(b.rc, 1) << c.text;
    EXPECT_NE(b.err.find(std::string(c.where) + " error: unknown escape " + c.escape), std::string::npos)
        << c.text << "\n"
        << b.err;
    // Every such error also carries the advice to double the backslash and to use '/' in paths.
    EXPECT_NE(b.err.find("write '\\\\'"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("'/' in a path"), std::string::npos) << b.err;
    EXPECT_FALSE(fs::exists(b.Game() / "tvbin")) << c.text;
  }

  // The four escapes are written as the source has them, byte for byte.
  Built b;
  // The literal a\\b\n\t\"c uses all four known escapes, so the compile must succeed.
  Compile(b, {{"m.tvs", "global text T\nlet T = \"a\\\\b\\n\\t\\\"c\"\n"}});
  ASSERT_EQ(b.rc, 0) << b.err;
  ScriptBlocks s = ReadScript(b.Bin("tvt00000.tbn"));
  const std::string text = "\"a\\\\b\\n\\t\\\"c\"";
  // The expression block must hold the quoted text unchanged, behind 'M', its length byte and a
  // zero byte. Here the text is 13 bytes, so the length byte is 13.
  EXPECT_NE(s.blocks[2].find(std::string("M") + static_cast<char>(text.size()) + '\0' + text), std::string::npos);
}

// Every label of a compile is known to tvasm: a constant jump or call target
// that no source defines, and a game without SYSTEM_START, are warned of at
// their line; the compile succeeds as before.
TEST(Tvasm, MissingLabelsAreWarnedAndTheCompileSucceeds) {
  // other.tvs defines OTHER, so jumps and calls to it never warn. ("NO" + "PE") folds to the
  // constant NOPE and warns, while ("OTH" + "ER") folds to OTHER and does not.
  struct Case {
    std::string main;
    std::vector<std::string> warnings;  // each "LINE:NAME" of main.tvs, or "SYSTEM_START"
  } cases[] = {
      {"label SYSTEM_START\nif 0\n  jump NOWHERE\nend\nhalt\n", {"3:NOWHERE"}},
      {"label SYSTEM_START\ncall GONE 1, \"x\"\ncall OTHER label=\"ALSO_GONE\"\n", {"2:GONE", "3:ALSO_GONE"}},
      {"label SYSTEM_START\njump (\"NO\" + \"PE\")\njump (\"OTH\" + \"ER\")\n", {"2:NOPE"}},
      // Defined in the other source, computed when it runs, or written as a text.
      {"global text T\nlabel SYSTEM_START\njump OTHER\ncall (T)\njump (T + \"X\")\njump \"OTHER\"\n", {}},
      {"label \"a\\\\b\"\nlabel SYSTEM_START\njump \"a\\\\b\"\n", {}},
      {"label START\nhalt\n", {"SYSTEM_START"}},
  };
  for (const Case& c : cases) {
    Built b;
    Compile(b, {{"main.tvs", c.main}, {"other.tvs", "label OTHER\nreturn\n"}});
    ASSERT_EQ(b.rc, 0) << c.main << "\n" << b.err;
    EXPECT_TRUE(fs::exists(b.Game() / "tvbin" / "tvl.tbn")) << c.main;
    size_t count = 0;
    // Counts every "warning: " so that no extra warning goes unnoticed. Starting at at + 1 finds
    // each occurrence once.
    for (size_t at = b.err.find("warning: "); at != std::string::npos; at = b.err.find("warning: ", at + 1)) ++count;
    EXPECT_EQ(count, c.warnings.size()) << c.main << "\n" << b.err;
    for (const std::string& w : c.warnings) {
      std::string want;
      // The SYSTEM_START warning carries no file or line, only the program name.
      if (w == "SYSTEM_START") {
        want = "tvasm: warning: no source defines the label SYSTEM_START";
      } else {
        const size_t colon = w.find(':');
        want = "main.tvs:" + w.substr(0, colon) + ": warning: no source of this compile defines the label '" +
               w.substr(colon + 1) + "'";
      }
      EXPECT_NE(b.err.find(want), std::string::npos) << want << "\n" << b.err;
    }
    // Warnings alone must not produce an error line; rc 0 was already asserted.
    EXPECT_EQ(b.err.find(": error:"), std::string::npos) << b.err;
  }
}

// A literal text given to a number argument (it counts as 0 when the command
// runs) or a literal number given to a text argument is warned of at its line,
// and the compile succeeds. Computed values, variables and raw-expression
// arguments are not warned of.
TEST(Tvasm, LiteralsOfTheOtherKindAreWarnedAtTheirLine) {
  struct Case {
    const char* statement;
    const char* warning;  // after "main.tvs:4: warning: ", or "" for none
  } cases[] = {
      {"wait frames=\"abc\"", "argument 'frames' of 'wait' takes a number, but a text stands there (it counts as 0)"},
      {"wait ms=(\"12\")", "argument 'ms' of 'wait' takes a number, but a text stands there (it counts as 0)"},
      {"cg name=5 num=1", "argument 'name' of 'cg' takes a text, but a number stands there"},
      {"cg name=\"bg\" file=-2.5", "argument 'file' of 'cg' takes a text, but a number stands there"},
      {"wait frames=3 ms=-1", ""},
      {"wait frames=N + 1", ""},
      {"wait frames=num(\"5\")", ""},
      {"cg name=T num=N", ""},
      {"cg name=\"bg\" + str(N) file=\"a.png\"", ""},
      {"cgedit a=\"bg\" value=\"x\" value2=5", ""},
  };
  for (const Case& c : cases) {
    // Three header lines come before the statement, so its warning is at main.tvs:4.
    const std::string source = std::string("global int N\nglobal text T\nlabel SYSTEM_START\n") + c.statement + "\n";
    Built b;
    Compile(b, {{"main.tvs", source}});
    ASSERT_EQ(b.rc, 0) << c.statement << "\n" << b.err;
    if (*c.warning) {
      EXPECT_NE(b.err.find(std::string("main.tvs:4: warning: ") + c.warning + "\n"), std::string::npos)
          << c.statement << "\n"
          << b.err;
      // The first and last "warning: " sit at the same place only when exactly one warning was
      // printed.
      EXPECT_EQ(b.err.find("warning: "), b.err.rfind("warning: ")) << b.err;
    } else {
      // Searching for "warning" without the colon also rejects any other wording of a warning.
      EXPECT_EQ(b.err.find("warning"), std::string::npos) << c.statement << "\n" << b.err;
    }
    EXPECT_TRUE(fs::exists(b.Game() / "tvbin" / "tvt00000.tbn")) << c.statement;
  }
}

// A compile into a folder that an earlier compile of more scripts wrote leaves
// no script file of that one behind; files of other names stay.
TEST(Tvasm, CompileRemovesTheScriptFilesOfAnEarlierOne) {
  Built b;
  // Three sources produce tvt00000 to tvt00002, and the second compile will have only one.
  Compile(b, {{"a.tvs", "label SYSTEM_START\nhalt\n"}, {"b.tvs", "label B\n"}, {"c.tvs", "label C\n"}});
  ASSERT_EQ(b.rc, 0) << b.err;
  const fs::path bin = b.Game() / "tvbin";
  ASSERT_TRUE(fs::exists(bin / "tvt00002.tbn"));
  // Names close to the script pattern but outside it: four or six digits, an extra suffix, a
  // prefix, a letter among the digits. Each must survive with its content unchanged.
  const std::vector<std::string> foreign = {"notes.txt",        "tvt0001.tbn",   "tvt000001.tbn",
                                            "tvt00001.tbn.bak", "xtvt00001.tbn", "tvt0000a.tbn"};
  for (const std::string& name : foreign) WriteFile(bin / name, name);
  // An upper-case name that fits the pattern is also removed.
  WriteFile(bin / "TVT00003.TBN", "the engine finds this name too");
  // Recompiles only a.tvs into the same folder.
  std::vector<std::string> argv = {kTvasm, "-o", b.Game().string(), (b.dir.path / "a.tvs").string()};
  ASSERT_EQ(RunProgram(argv, nullptr, &b.err), 0) << b.err;
  for (const char* gone : {"tvt00001.tbn", "tvt00002.tbn", "TVT00003.TBN"})
    EXPECT_FALSE(fs::exists(bin / gone)) << gone;
  EXPECT_TRUE(fs::exists(bin / "tvt00000.tbn"));
  for (const std::string& name : foreign) EXPECT_EQ(ReadFile(bin / name), name) << name;
  const std::string dump = Dump(b.Game());
  EXPECT_NE(dump.find("== tvt00000.tbn"), std::string::npos) << dump;
  // The folder's dump must list only script 0.
  EXPECT_EQ(dump.find("== tvt00001.tbn"), std::string::npos) << dump;
}

// Help goes to standard output with exit 0. Misuse exits 2 and writes a one-line reason followed
// by the usage text to standard error.
TEST(Tvasm, CommandLine) {
  std::string out, err;
  for (const char* help : {"--help", "-h"}) {
    EXPECT_EQ(RunProgram({kTvasm, help}, &out, &err), 0) << help;
    EXPECT_EQ(out.rfind("usage: tvasm -o OUTDIR SOURCE...\n", 0), 0u) << out;
    EXPECT_EQ(err, "");
  }
  struct Case {
    std::vector<std::string> args;
    const char* line;  // the first line on standard error
  } cases[] = {
      {{"-o"}, "tvasm: -o needs a folder: -o OUTDIR\n"},
      {{"main.tvs", "-o"}, "tvasm: -o needs a folder: -o OUTDIR\n"},
      {{"--frobnicate"}, "tvasm: unknown option --frobnicate\n"},
      {{"main.tvs"}, "tvasm: no output folder: -o OUTDIR\n"},
      {{"-o", "game"}, "tvasm: no source files\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kTvasm};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunProgram(argv, &out, &err), 2) << c.line;
    // rfind with position 0 tests that the reason and usage start the error output.
    EXPECT_EQ(err.rfind(std::string(c.line) + "usage: tvasm", 0), 0u) << err;
    EXPECT_EQ(out, "");
  }
}

// Cuts the script at 5 bytes (inside the header), at 31 (one short of the 32-byte header) and one
// byte short of its end, and cuts each table by one byte. tvdump must exit nonzero every time.
TEST(Tvdump, DamagedFilesAreReportedNotCrashed) {
  Built b;
  Compile(b, {{"m.tvs", "global int A\nlabel SYSTEM_START\nlet A = A + 1\n"}});
  ASSERT_EQ(b.rc, 0) << b.err;
  std::string script = b.Bin("tvt00000.tbn");
  for (size_t cut : {size_t{5}, size_t{31}, script.size() - 1}) {
    // Cut copies go beside the game folder, so the compiled tvbin stays whole for the table loop.
    WriteFile(b.dir.path / "tvt00000.tbn", script.substr(0, cut));
    int rc = 0;
    Dump(b.dir.path / "tvt00000.tbn", &rc);
    EXPECT_NE(rc, 0) << cut;
  }
  for (const char* table : {"tvl.tbn", "tvc.tbn", "tvv.tbn", "tve.tbn", "tvcfg.tbn"}) {
    std::string bytes = b.Bin(table);
    WriteFile(b.dir.path / table, bytes.substr(0, bytes.size() - 1));
    int rc = 0;
    Dump(b.dir.path / table, &rc);
    EXPECT_NE(rc, 0) << table;
  }
}
