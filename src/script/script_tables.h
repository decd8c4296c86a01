// The script machine's loaded tables: the error texts, the command table, the
// script information, the script list, the variable definitions, the labels and
// the compiled scripts, with their loaders and the label lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "script/script_format.h"

// ---- File reading ------------------------------------------------------------------
// Reads a whole file of the game by its engine name through the file sources:
// 0; -1 found nowhere; -2 and -3 the locator failed; -4 the reader failed (it
// has reported why). Reports nothing else: the callers report the rest through
// ScriptReportReadFailure.
int ScriptReadFile(const char* name, std::vector<uint8_t>* out);
// 104060 found nowhere, 104010 and 901040 locator failures (with the name, stop).
void ScriptReportReadFailure(const char* name, int result);

// ---- Command handlers and compiled scripts ------------------------------------------
// A handler takes the running command's arguments (script/cmd_args.h).
class CmdArgs;
using CmdHandler = int (*)(const CmdArgs& args);

// Entry 0: the pause wrapper for every command; entry 1: the command's handler.
struct HandlerPair {
  CmdHandler* entry[2];
};

struct CommandPlan;

struct ScriptRecord {
  uint32_t command_count;
  HandlerPair* handlers;
  uint16_t* values;  // per-command value (call and return shapes)
  uint8_t* arg_counts;
  uint8_t** arg_ptrs;  // each command's first CommandArg in the file image
  uint8_t* expr_block;
  const uint8_t* line_block;  // one u32 per command; read with ScriptLineOf
  // Kept beside the view: the block sizes the pointers were checked against.
  uint32_t expr_size;
  uint8_t state;             // 0 never loaded, 1 loaded, 2 its file could not be used
  const CommandPlan* plans;  // one per command (command_plan.h), or null
};

// True when the items of a compiled expression (opcode, u16 operand length,
// operand) tile its length bytes exactly.
bool ScriptExprItemsFit(const uint8_t* expr, uint64_t length);

// Source line of command k (0 when k is beyond the script).
inline uint32_t ScriptLineOf(const ScriptRecord* rec, uint32_t k) {
  if (!rec || !rec->line_block || k >= rec->command_count) return 0;
  return LoadU32(rec->line_block + static_cast<size_t>(k) * kLineRecordSize);
}

// 0, or -1 after 100010.
int ScriptAllocFileTable();
// 1 when script n (low 16 bits) is loaded, 0 when it cannot be (reported with
// its file name; such a script is never entered).
int ScriptLoad(uint32_t script);

// ---- Error texts (tve.tbn) --------------------------------------------------------
// Installed into the error reporter's text table.

// ---- Command table (tvc.tbn) ------------------------------------------------------
// A slot's command name and an argument's name as the loaded table gives them
// (error texts and reports show them); "" when the table has none.
const char* CommandName(int slot);
const char* CommandArgName(int slot, int id);

// ---- Labels (tvl.tbn) ---------------------------------------------------------------
struct LabelRecord {
  char* name;
  uint32_t hash;
  uint32_t position;
  uint16_t script;
  uint8_t if_depth;
  uint8_t loop_depth;
};

// The label's index, or -1. name holds length bytes (a NUL follows them).
int32_t LabelFind(const char* name, uint32_t length);

// ---- Loaders: 0 on success, non-zero after a report ---------------------------------
int ScriptLoadErrorTexts();
int ScriptLoadCommandTable();
int ScriptLoadInfo();
int ScriptLoadList();
int ScriptLoadVarDefs();
int ScriptLoadLabels();

// ---- Game configuration (tvcfg.tbn) -------------------------------------------------

// ---- Start ------------------------------------------------------------------------
// Where the "SYSTEM" task starts; the task dispatcher takes it over when it makes
// the task's record.
struct SystemTaskStart {
  uint8_t valid;
  uint16_t script;
  uint32_t position;
  uint8_t if_depth;
  uint8_t loop_depth;
  int32_t label;
};

// ---- The loaded tables --------------------------------------------------------------
// Everything the table files and the scripts set, pointing into the kept file
// images. The extension orders and the source-order switches of the game
// configuration live with the file sources that read them; the window bytes with
// the window records.
struct ScriptTables {
  // Command table (tvc.tbn), by slot.
  uint32_t command_count = 0;
  const char** command_names = nullptr;
  uint8_t* arg_counts = nullptr;      // number of argument names
  const char*** arg_names = nullptr;  // by slot, by argument id
  const uint8_t** arg_modes = nullptr;
  const uint8_t** arg_checks = nullptr;
  const char* runtime_error_texts[kRuntimeErrorTextCount] = {};
  uint8_t command_table_block[kCmdTableTailBlock] = {};
  // Script information (tvt.tbn) and list (tvt_list.tbn).
  uint32_t info_value = 0;  // kept for the system variables
  uint32_t list_count = 0;
  char** script_names = nullptr;            // by script number; "" for numbers the list leaves out
  uint32_t* list_values = nullptr;          // by position in the list file
  ScriptRecord** script_records = nullptr;  // by script number, list_count entries
  // Variable definitions (tvv.tbn): the whole file image.
  const uint8_t* var_defs = nullptr;
  size_t var_defs_size = 0;
  // Labels (tvl.tbn).
  LabelRecord* labels = nullptr;
  uint32_t label_count = 0;
  uint32_t label_buckets[kLabelBucketCount] = {};
  // Game configuration (tvcfg.tbn).
  uint8_t config_kept_byte = 0;
  int32_t texture_size[2] = {};  // width and height words, 0 until set
  SystemTaskStart system_start{};
};
extern ScriptTables gTables;

// Drops every loaded table and script and returns the tables to their start
// values (start-up, tests and fuzzing start from nothing).
void ScriptFreeAll();
