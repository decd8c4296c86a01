// The arguments a command handler reads, handed to it as a parameter.
//
// The dispatcher gives every handler a view over the running command's
// arguments; the handler decodes them with Decode(its slot) and then reads them
// by argument id (Int, Text, Op, Has) or by 1-based position (IntAt, TextAt,
// OpAt, ...; Pos gives an id's position). A test can build a set of its own
// (tests/support/cmd_args_builder.h) and call a handler with it: Decode then
// keeps the given values, so the handler runs on exactly what the test wrote.
#pragma once
#include <algorithm>
#include <cstdint>

#include "script/vm.h"

struct CommandPlan;

class CmdArgs {
 public:
  // A view over the running command's arguments, decoded by Decode.
  explicit CmdArgs(DecodedArgs* set) : set_(set), given_(false) {}
  // A view over a set already filled by its maker (a test): Decode keeps it.
  static CmdArgs Given(DecodedArgs* set) {
    CmdArgs a(set);
    a.given_ = true;
    return a;
  }

  // Decodes the running command's arguments by slot's modes and check kinds:
  // 0, or -1 after reporting the first failed check. A given set stays as it is: 0.
  int Decode(int slot) const { return given_ ? 0 : VmDecodeArgs(slot); }
  // The same for a command whose plan the caller has found already.
  int DecodePlanned(int slot, const CommandPlan& plan) const;
  // The same for a plan whose arguments are all literals (VmLiteralsDecodable);
  // defined inline in script/vm_decode.h.
  inline int DecodeLiterals(const CommandPlan& plan) const;

  int Count() const { return set_->count; }
  // Position of argument id, 1-based; 0 when the command did not give it.
  int Pos(int id) const { return id >= 0 && id < kArgIdSlots ? set_->index_by_id[id] : 0; }
  bool Has(int id) const { return Pos(id) != 0; }

  // ---- By position (1..Count(); position 0 reads as absent) ----
  int IdAt(int pos) const { return set_->ids[pos]; }
  uint32_t TypeAt(int pos) const { return set_->types[pos]; }
  uint32_t OpAt(int pos) const { return set_->ops[pos]; }
  uint32_t LengthAt(int pos) const { return set_->lengths[pos]; }
  uint32_t OffsetAt(int pos) const { return set_->offsets[pos]; }
  int64_t IntAt(int pos) const { return set_->ints[pos]; }
  // The text at pos, or "" when there is none.
  const char* TextAt(int pos) const { return pos && set_->strings[pos] ? set_->strings[pos] : ""; }
  // The text buffer at pos itself (kArgTextSize bytes), or null when none was made.
  char* TextBufferAt(int pos) const { return set_->strings[pos]; }
  // The raw expression of an argument the command evaluates itself, or null.
  const uint8_t* RawAt(int pos) const { return set_->raw_expr[pos]; }
  // The variable element the argument's expression named (VarNamedAt), its
  // id and element index, and the reference flag the evaluator left.
  bool VarNamedAt(int pos) const { return set_->var_named[pos] != 0; }
  uint32_t VarIdAt(int pos) const { return set_->var_id[pos]; }
  int64_t VarIndexAt(int pos) const { return set_->var_index[pos]; }
  uint8_t VarRefFlagAt(int pos) const { return set_->var_ref_flag[pos]; }

  // ---- By argument id ----
  // The value of argument id, or fallback when it is absent.
  int64_t Int(int id, int64_t fallback = 0) const {
    const int p = Pos(id);
    return p ? set_->ints[p] : fallback;
  }
  // The value clamped to 32 bits, or fallback when absent.
  int32_t Int32(int id, int32_t fallback = 0) const {
    const int p = Pos(id);
    return p ? static_cast<int32_t>(std::clamp<int64_t>(set_->ints[p], INT32_MIN, INT32_MAX)) : fallback;
  }
  // The text of argument id, or "" when it is absent.
  const char* Text(int id) const { return TextAt(Pos(id)); }
  // The assignment operator of argument id (0 = set), or 0 when absent.
  uint32_t Op(int id) const {
    const int p = Pos(id);
    return p ? set_->ops[p] : 0;
  }
  // The variable element that argument id named, for commands that write a
  // result there: false when the argument is absent or was a literal.
  bool Target(int id, uint32_t* var, int64_t* element) const {
    const int p = Pos(id);
    if (!p || !set_->var_named[p]) return false;
    *var = set_->var_id[p];
    *element = set_->var_index[p];
    return true;
  }

 private:
  DecodedArgs* set_;
  bool given_;
};
