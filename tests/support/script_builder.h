// Byte-by-byte writers of the compiled script and table files, for tests and the
// fuzz harness. They follow the file layouts on their own (own hash, own
// scrambling loop), so that a mistake in the engine's readers is not repeated
// here.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/crc32.h"

namespace tb {

// Copies the writer's bytes into a string, so one builder's result can be nested in another's.
inline std::string Str(const ByteWriter& w) { return std::string(w.out.begin(), w.out.end()); }

// MurmurHash2 with the running value starting as the length.
inline uint32_t Hash(const std::string& s) {
  // MurmurHash2's multiplier; h starts at the byte count instead of a seed, so the length enters
  // before any byte.
  const uint32_t m = 0x5bd1e995u;
  uint32_t h = static_cast<uint32_t>(s.size());
  size_t i = 0, n = s.size();
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  // Whole four-byte blocks are read little-endian on any host, mixed and folded into h; for
  // "abcde" the block "abcd" is taken and 'e' is left.
  for (; n - i >= 4; i += 4) {
    uint32_t k = p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = (h * m) ^ k;
  }
  // Leftover bytes fall through the cases, so a tail of three xors all three before the one
  // multiply; a tail of none skips it.
  switch (n - i) {
    case 3: h ^= p[i + 2] << 16; [[fallthrough]];
    case 2: h ^= p[i + 1] << 8; [[fallthrough]];
    case 1: h ^= p[i]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

// ---- Expression items -------------------------------------------------------------
inline std::string Item(char op, const std::string& operand) {
  // An item is its opcode byte, the operand's size as a U16 (taken modulo 65536 by the cast), then
  // the operand.
  ByteWriter w;
  w.U8(static_cast<uint8_t>(op));
  w.U16(static_cast<uint16_t>(operand.size()));
  w.Text(operand);
  return Str(w);
}
// The operand keeps its double quotes: Text("hi") stores the four bytes "hi" with quotes, under
// 'M'.
inline std::string Text(const std::string& s) { return Item('M', "\"" + s + "\""); }
// An 'H' item whose operand is a backquote byte and then the id as an I32.
inline std::string Var(int32_t id) {
  ByteWriter w;
  w.U8('`');
  w.I32(id);
  return Item('H', Str(w));
}
inline std::string Int(int32_t v) {
  ByteWriter w;
  w.I32(v);
  return Item('I', Str(w));
}

// ---- Table files --------------------------------------------------------------------
inline std::string ErrorTexts(const std::vector<std::pair<uint32_t, std::string>>& entries, int count = -1) {
  ByteWriter w;
  w.Text("TVTB");
  w.U32(555);
  // A count of zero or more replaces the real one: count 3 with one entry states two entries the
  // file lacks.
  w.U32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
  w.U32(0);
  for (const auto& e : entries) {
    w.U32(e.first);
    w.Text(e.second);
    w.U8(0);
  }
  return Str(w);
}

struct ArgDef {
  std::string name;
  uint8_t mode = 0, check = 0;
};
struct CommandDef {
  std::string name;
  std::vector<ArgDef> args;
};

// A command table for all 121 slots: four number arguments each, with the
// shapes that the loader relies on for jumps, calls, IF, ELSEIF and LOOP.
inline std::vector<CommandDef> DefaultCommands() {
  // Every slot first gets the name cmdN and four arguments of modes 0, 0, 1 and 2; five slots are
  // reshaped below.
  std::vector<CommandDef> c(121);
  for (int s = 0; s < 121; ++s) {
    c[s].name = "cmd" + std::to_string(s);
    c[s].args = {{"a", 0, 0}, {"b", 0, 0}, {"c", 1, 0}, {"d", 2, 0}};
  }
  c[42].args = {{"label", 1, 0}};
  c[43].args = {{"label", 1, 0}, {"i1", 0, 0}, {"i2", 0, 0}};
  c[44].args = {{"cond", 0, 0}, {"next", 3, 0}, {"end", 3, 0}};
  c[11].args = {{"cond", 0, 0}, {"next", 3, 0}};
  c[55].args = {{"count", 0, 0}, {"end", 3, 0}};
  // Slot 0 takes no arguments, matching the argument-less slot-0 commands of WriteMinimalGame's
  // scripts.
  c[0].args = {};
  return c;
}

inline std::string CommandTable(const std::vector<CommandDef>& cmds, bool with_tail = true) {
  // Each command is its NUL-ended name and a one-byte argument count, then per argument its
  // NUL-ended name, mode and check.
  ByteWriter w;
  w.Text("TVTB");
  w.U32(555);
  w.U32(static_cast<uint32_t>(cmds.size()));
  w.U32(0);
  for (const auto& c : cmds) {
    w.Text(c.name);
    w.U8(0);
    w.U8(static_cast<uint8_t>(c.args.size()));
    for (const auto& a : c.args) {
      w.Text(a.name);
      w.U8(0);
      w.U8(a.mode);
      w.U8(a.check);
    }
  }
  for (int i = 0; i < 37; ++i) {
    w.Text("rt" + std::to_string(i));
    w.U8(0);
  }
  // The 256-byte tail, byte i being i xor 0x5A, follows the 37 rt names only when with_tail is
  // set.
  if (with_tail)
    for (int i = 0; i < 256; ++i) w.U8(static_cast<uint8_t>(i ^ 0x5A));
  return Str(w);
}

inline std::string Info(uint32_t version, uint32_t highest, uint32_t value = 7) {
  ByteWriter w;
  w.Text("TVTB");
  w.U32(version);
  w.U32(highest);
  w.U32(value);
  return Str(w);
}

struct ListEntry {
  uint32_t number;
  std::string name;
  uint32_t value = 0;
};
inline std::string List(const std::vector<ListEntry>& entries) {
  // No zero word follows the count here; each name comes after its byte length with no NUL, then
  // 16 zero bytes and the value.
  ByteWriter w;
  w.Text("TVTB");
  w.U32(555);
  w.U32(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    w.U32(e.number);
    w.U32(static_cast<uint32_t>(e.name.size()));
    w.Text(e.name);
    w.Zeros(16);
    w.U32(e.value);
  }
  return Str(w);
}

// Variable definitions: pre-built entries.
inline std::string VarDefs(const std::vector<std::string>& entries) {
  // The count is a U16 and entries are copied as they are, so IntVar, TextVar and hand-made
  // records mix.
  ByteWriter w;
  w.Text("TVTB");
  w.U32(555);
  w.U16(static_cast<uint16_t>(entries.size()));
  for (const auto& e : entries) w.Text(e);
  return Str(w);
}
inline std::string IntVar(uint16_t id, std::vector<uint32_t> dims, int64_t def, uint8_t scope = 1,
                          uint16_t script = 0) {
  // IntVar(1000, {1}, 5) gives scope 1, a zero byte, script 0, id 1000, type 1, one dimension of
  // 1, then 5 as an I64.
  ByteWriter w;
  w.U8(scope);
  w.U8(0);
  w.U16(script);
  w.U16(id);
  w.U8(1);
  w.U8(static_cast<uint8_t>(dims.size()));
  for (uint32_t d : dims) w.U32(d);
  w.I64(def);
  return Str(w);
}
inline std::string TextVar(uint16_t id, const std::string& expr, uint16_t stated_length) {
  // Type 3 with no dimensions; stated_length is written apart from expr, so it may name a size
  // other than expr's.
  ByteWriter w;
  w.U8(1);
  w.U8(0);
  w.U16(0);
  w.U16(id);
  w.U8(3);
  w.U8(0);
  w.U16(stated_length);
  w.Text(expr);
  return Str(w);
}

struct LabelDef {
  std::string name;
  uint16_t script = 0;
  uint32_t position = 0;
  uint8_t if_depth = 0, loop_depth = 0;
};
// Labels sorted by hash, with their bucket starts. `order` receives the names in
// file order; `bucket_override` replaces bucket starts after they are computed.
inline std::string Labels(std::vector<LabelDef> labels, std::vector<std::string>* order = nullptr,
                          const std::vector<std::pair<int, uint32_t>>& bucket_override = {}) {
  std::vector<std::pair<uint32_t, size_t>> sorted;
  // Each label is sorted by its hash with its input index; stable_sort keeps equal hashes in input
  // order.
  for (size_t i = 0; i < labels.size(); ++i) sorted.push_back({Hash(labels[i].name), i});
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  uint32_t buckets[256];
  size_t i = 0;
  // buckets[b] is the sorted index of the first label whose hash's top byte is b or more: for top
  // bytes 0x10, 0x10 and 0x80, buckets 0 to 0x10 hold 0, 0x11 to 0x80 hold 2, the rest 3.
  for (uint32_t b = 0; b < 256; ++b) {
    while (i < sorted.size() && (sorted[i].first >> 24) < b) ++i;
    buckets[b] = static_cast<uint32_t>(i);
  }
  // Applied after the computation, so stored starts may disagree with the sorted records.
  for (auto [b, v] : bucket_override) buckets[b] = v;
  ByteWriter w;
  w.Text("TVTB");
  w.U32(555);
  w.U32(static_cast<uint32_t>(labels.size()));
  for (uint32_t b : buckets) w.U32(b);
  // Records follow in hash order: a one-byte name length, the name with no NUL, the hash,
  // position, script and both depths.
  for (const auto& [hash, at] : sorted) {
    const LabelDef& l = labels[at];
    w.U8(static_cast<uint8_t>(l.name.size()));
    w.Text(l.name);
    w.U32(hash);
    w.U32(l.position);
    w.U16(l.script);
    w.U8(l.if_depth);
    w.U8(l.loop_depth);
    if (order) order->push_back(l.name);
  }
  return Str(w);
}

struct ConfigDef {
  uint32_t width = 640, height = 480, shown = 1;
  uint8_t image_order[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  uint8_t sound_order[4] = {1, 2, 0, 0};
  uint32_t frame_thread = 0, debug = 0, sound = 1, resizable = 0, frame_kind = 1, kept = 0;
  uint32_t disk_first = 0, disk_first_packaged = 0;
  std::string caption = "Game";
  int caption_length = -1;  // stated length; -1 = the caption's size
};
inline std::string Config(const ConfigDef& c) {
  // After the tag and 555 come eight zero bytes, three size words, the 8 image-order and 4
  // sound-order bytes, eight words, four zero bytes and the caption.
  ByteWriter w;
  w.Text("TVTB");
  w.U32(555);
  w.Zeros(8);
  w.U32(c.width);
  w.U32(c.height);
  w.U32(c.shown);
  w.Bytes(c.image_order, 8);
  w.Bytes(c.sound_order, 4);
  w.U32(c.frame_thread);
  w.U32(c.debug);
  w.U32(c.sound);
  w.U32(c.resizable);
  w.U32(c.frame_kind);
  w.U32(c.kept);
  w.U32(c.disk_first);
  w.U32(c.disk_first_packaged);
  w.Zeros(4);
  // Caption "Game" with caption_length 10 states 10 bytes while only 4 follow.
  w.U16(static_cast<uint16_t>(c.caption_length < 0 ? c.caption.size() : static_cast<size_t>(c.caption_length)));
  w.Text(c.caption);
  return Str(w);
}

// ---- Compiled scripts ----------------------------------------------------------------
struct ArgRec {
  uint8_t id = 0;
  std::string expr = {};  // compiled items, placed in the expression block
  int64_t target = -1;    // >= 0: a block target stored in the length field
  uint8_t type = 3, op = 0;
  int64_t length = -1;  // >= 0: overrides the stored length
  int64_t offset = -1;  // >= 0: overrides the stored offset
};
struct CmdRec {
  uint8_t slot = 0;
  std::vector<ArgRec> args = {};
  uint16_t value = 0;
  uint32_t line = 1;
  int argc = -1;  // >= 0: overrides the stored argument count
};
struct ScriptParts {
  std::string commands, args, expr, lines;
};

inline ScriptParts ScriptBlocks(const std::vector<CmdRec>& cmds) {
  // One pass fills four blocks: each command adds a record to c and its line to l, each argument a
  // record to a and its expression bytes to e.
  ByteWriter c, a, e, l;
  for (const auto& cmd : cmds) {
    c.U8(cmd.slot);
    c.U8(static_cast<uint8_t>(cmd.argc >= 0 ? cmd.argc : static_cast<int>(cmd.args.size())));
    c.U16(cmd.value);
    l.U32(cmd.line);
    for (const auto& arg : cmd.args) {
      // Offsets count from e's start before the append: expressions of 5 and 3 bytes get offsets 0
      // and 5, lengths 5 and 3.
      uint32_t offset = static_cast<uint32_t>(e.out.size());
      uint32_t length = static_cast<uint32_t>(arg.expr.size());
      e.Text(arg.expr);
      // Overrides apply target first, then length, so an explicit length beats a target; the
      // expression bytes are appended either way.
      if (arg.target >= 0) length = static_cast<uint32_t>(arg.target);
      if (arg.length >= 0) length = static_cast<uint32_t>(arg.length);
      if (arg.offset >= 0) offset = static_cast<uint32_t>(arg.offset);
      a.U8(arg.id);
      a.U8(0);
      a.U8(arg.type);
      a.U8(arg.op);
      a.U32(length);
      a.U32(offset);
    }
  }
  return {Str(c), Str(a), Str(e), Str(l)};
}

inline void ScrambleBlock(std::string& block) {
  // The four key bytes are the CRC of that 16-byte name, lowest byte first.
  uint32_t crc = ItemCrc32("tvbin\\talven.key", 16);
  uint8_t key[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                    static_cast<uint8_t>(crc >> 24)};
  // Byte i is xored with key[i & 3], so a second pass restores a block; each block starts again at
  // key[0].
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(block[i] ^ key[i & 3]);
}

inline std::string ScriptFile(ScriptParts p, uint32_t count, bool scramble = true) {
  // Header: the tag, a zero word, the stated count, the four block sizes, which xor leaves
  // unchanged, and a zero word; the blocks follow in that order.
  ByteWriter w;
  w.Text("TVTS");
  w.U32(0);
  // count is given apart from the blocks, so it may disagree with the records.
  w.U32(count);
  w.U32(static_cast<uint32_t>(p.commands.size()));
  w.U32(static_cast<uint32_t>(p.args.size()));
  w.U32(static_cast<uint32_t>(p.expr.size()));
  w.U32(static_cast<uint32_t>(p.lines.size()));
  w.U32(0);
  for (std::string* b : {&p.commands, &p.args, &p.expr, &p.lines}) {
    if (scramble) ScrambleBlock(*b);
    w.Text(*b);
  }
  return Str(w);
}
inline std::string Script(const std::vector<CmdRec>& cmds) {
  return ScriptFile(ScriptBlocks(cmds), static_cast<uint32_t>(cmds.size()));
}

inline std::string ScriptName(int n) {
  char buf[32];
  // Zero-padded to five digits: 3 gives tvt00003.tbn.
  std::snprintf(buf, sizeof buf, "tvt%05d.tbn", n);
  return buf;
}

inline void Put(const std::filesystem::path& game, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(game / "tvbin");
  std::ofstream(game / "tvbin" / name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A game of `scripts` scripts with "SYSTEM_START" at command 0 of script 0;
// every script holds two commands of slot 0.
inline void WriteMinimalGame(const std::filesystem::path& game, int scripts = 1) {
  Put(game, "tve.tbn", ErrorTexts({{104060, "[%s] missing"}}));
  Put(game, "tvc.tbn", CommandTable(DefaultCommands()));
  Put(game, "tvt.tbn", Info(555, 1000));
  std::vector<ListEntry> list;
  // One list entry per script, numbered i and named s<i>.txt; the variable below has id 1000, one
  // dimension of 1 and default 5.
  for (int i = 0; i < scripts; ++i) list.push_back({static_cast<uint32_t>(i), "s" + std::to_string(i) + ".txt", 0});
  Put(game, "tvt_list.tbn", List(list));
  Put(game, "tvv.tbn", VarDefs({IntVar(1000, {1}, 5)}));
  Put(game, "tvl.tbn", Labels({{"SYSTEM_START", 0, 0}}));
  Put(game, "tvcfg.tbn", Config(ConfigDef{}));
  for (int i = 0; i < scripts; ++i) Put(game, ScriptName(i), Script({{0}, {0}}));
}

}  // namespace tb
