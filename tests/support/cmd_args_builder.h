// A command's decoded arguments written by the test itself, for calling a
// handler as a function (CmdArgs::Given) without compiling or running a script.
// Each call adds the next argument, so positions follow the order of the calls:
//
//   CmdArgsBuilder b;
//   b.Text(arg::load_cg::kName, "bg").Int(arg::load_cg::kOpacity, 50, kOpAdd);
//   CmdLoadCg(b.View());
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "script/cmd_args.h"
#include "script/script_format.h"
#include "script/vm.h"
#include "script/vm_decode.h"

class CmdArgsBuilder {
 public:
  CmdArgsBuilder() : set_(std::make_unique<DecodedArgs>()) {}

  // A number argument with its assignment operator (kOpSet, kOpAdd, ...).
  CmdArgsBuilder& Int(int id, int64_t value, uint32_t op = kOpSet) {
    const int p = Add(id);
    set_->ints[p] = value;
    set_->ops[p] = op;
    return *this;
  }
  // A text argument, in a buffer of the decoder's size (cut to fit).
  CmdArgsBuilder& Text(int id, std::string_view text) {
    const int p = Add(id);
    texts_.push_back(std::make_unique<char[]>(kArgTextSize));
    char* buffer = texts_.back().get();
    const size_t n = text.size() < kArgTextSize - 1 ? text.size() : kArgTextSize - 1;
    text.copy(buffer, n);
    set_->strings[p] = buffer;
    set_->lengths[p] = static_cast<uint32_t>(n);
    return *this;
  }
  // The view a handler takes; its Decode keeps these values. The builder must
  // outlive the call.
  CmdArgs View() const { return CmdArgs::Given(set_.get()); }

 private:
  // The next position, given to id. Too many arguments, or an id the decoder
  // has no slot for, is a fault of the test.
  int Add(int id) {
    if (id < 0 || id >= kArgIdSlots || set_->count + 1 >= kArgPositions) std::abort();
    const int p = ++set_->count;
    set_->ids[p] = static_cast<uint8_t>(id);
    set_->index_by_id[id] = static_cast<uint8_t>(p);
    set_->var_id[p] = kNoVariable;  // a literal names no variable
    return p;
  }

  std::unique_ptr<DecodedArgs> set_;  // value-initialised: no argument given
  std::vector<std::unique_ptr<char[]>> texts_;
};
