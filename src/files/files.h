// Save data, the file, CSV and text-file commands and the picture writers: the
// parts of the resource store that need the script machine and the layers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/save_format.h"

class CmdArgs;

struct ObjectNode;
struct LayerRecord;

// ---- Save data ---------------------------------------------------------------------------
struct SaveMemBlock {
  std::vector<uint8_t> data;  // size() is the block's length; capacity kept for the run
  uint32_t cursor = 0;
};

struct SaveState {
  std::vector<uint8_t> staged[kSaveSlotCount + 1];  // complete entries by DNO; empty = not staged
  std::vector<uint8_t> raw;                         // one record before compression, kept for the run
  SaveMemBlock mem_blocks[kSaveMemBlockCount];
};
extern SaveState gSave;

// Frees one staged entry (index = DNO - 1) or, for -1, all of them.
void SaveFreeBuffers(int which);
// Empties every memory save block (start-up).
void SaveClearMemBlocks();
void SaveResetState();

// The steps of the save and load commands with their arguments spelled out
// (the handlers decode the script's arguments and call these). Each returns
// 0, or -1 after a report.
int SaveStageVariable(uint32_t dno, uint32_t var_id, bool whole, int64_t element);
int SaveStageLayer(uint32_t dno, ObjectNode* node);
// Every created variable whose flags byte is scope and whose type is type.
int SaveStageClass(uint32_t dno, uint8_t scope, uint8_t type);
// Packs every memory block into DNO 1024 (staged like any entry).
int SavePackMemStore();
// Writes every staged entry into a save file / a memory block and frees them.
int SaveWriteFile(const char* name);
int SaveWriteMemBlock(int64_t block);

// Where a loaded entry goes: a variable (whole or one element) or a layer.
struct SaveLoadTarget {
  bool has_var = false;
  uint32_t var_id = 0;
  bool whole = false;
  int64_t element = 0;
  ObjectNode* layer = nullptr;
};
// name: a save file; null reads memory block `block`. 0 (also for an empty DNO,
// after its report), -1 after a failure or after a list entry (which ends the
// task's turn).
int SaveLoad(const char* name, int64_t block, uint32_t dno, const SaveLoadTarget& target);
// Reports 101000 for a DNO or block number outside lo..hi, naming the command
// and its argument; returns -1.
int SaveReportOutOfRange(int slot, int id, int64_t value, int64_t lo, int64_t hi);

// The save file path for a script's name: 0, or -1 after 102150 / 102160.
int SaveFilePath(const char* name, std::string* path);

// Serialises and compresses: a complete entry (header and packed bytes).
// 0, or -1 after a report.
int SaveEncodeVariable(uint32_t var_id, bool whole, int64_t element, std::vector<uint8_t>* entry);
int SaveEncodeLayer(const LayerRecord& record, std::vector<uint8_t>* entry);

// ---- The file commands --------------------------------------------------------------------
// What a command that waits for a started program calls between its short
// sleeps, so the window stays served (the application sets it).
using FilesWaitStep = void (*)();
struct FilesState {
  FilesWaitStep wait_step = nullptr;
};
extern FilesState gFiles;
void FilesSetWaitStep(FilesWaitStep step);
// Matches a disk path whose last component may hold "*" and "?" (without
// regard to case): 0 nothing, 1 a file, 2 only folders; *size (when given) the
// first matching file's bytes.
int FileDiskMatch(const std::string& path, int64_t* size);
// Copies a file through a temporary file beside the target: 0 or -1.
int FileCopy(const std::string& from, const std::string& to);

// ---- Commands ---------------------------------------------------------------------------
int CmdCsvStrings(const CmdArgs& args);
int CmdCsvCount(const CmdArgs& args);
int CmdFile(const CmdArgs& args);
int CmdFileQuery(const CmdArgs& args);
int CmdReadTextFile(const CmdArgs& args);
void FilesRegisterFileCommands();
int CmdSaveData(const CmdArgs& args);
int CmdLoadData(const CmdArgs& args);
int CmdSaveDataFree(const CmdArgs& args);
void FilesRegisterCommands();
void FilesResetState();
