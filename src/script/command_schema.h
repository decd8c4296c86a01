// The command schema: for each of the 121 command slots its name and its
// arguments in id order, each with its mode and check kind. The script writer
// builds the command-table file (tvc.tbn) from it; tests of the script machine
// use it to address arguments by name.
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
  std::vector<ArgSchema> args;  // position = argument id
};

// The schema of one slot (0..120).
const CommandSchema& SchemaCommand(int slot);
// Slot of a command name, or -1.
int SchemaFindCommand(std::string_view name);
// Id of an argument name within a slot, or -1.
int SchemaFindArg(int slot, std::string_view name);
