// The command schema: for each of the 121 command slots its name, its identifier
// in the engine's code and its arguments in id order, each with its mode and
// check kind. It is the one description of the commands: the script writer builds
// the command-table file (tvc.tbn) from it, tools/tvcmdgen writes the slot and
// argument ids of script/command_ids.h from it, and tests address arguments by
// name through it. It depends on nothing but the file format (library tvschema),
// so the tools use it without the engine.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_format.h"

struct ArgSchema {
  std::string name;
  uint8_t mode = kArgNumber;  // ArgMode
  uint8_t check = 0;          // check kind 0..28
};

struct CommandSchema {
  std::string name;
  std::string ident;            // "" for a slot without a command
  std::vector<ArgSchema> args;  // position = argument id
};

// The schema of one slot (0..120).
const CommandSchema& SchemaCommand(int slot);
// Slot of a command name, or -1.
int SchemaFindCommand(std::string_view name);
// Id of an argument name within a slot, or -1.
int SchemaFindArg(int slot, std::string_view name);
