// On-disk layouts of the compiled script files and the seven table files in
// tvbin\, shared by the engine's loaders and by the tools that write them
// (tvasm, tvdump). Layout only: record sizes, offsets, magics, opcode bytes,
// argument modes and check kinds. All integers are little-endian; texts are
// Shift-JIS.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/error_codes.h"

// ---- File names --------------------------------------------------------------------
inline constexpr char kScriptFileFormat[] = "tvbin\\tvt%05d.tbn";  // one per script number
inline constexpr char kErrorTextFile[] = "tvbin\\tve.tbn";
inline constexpr char kCommandTableFile[] = "tvbin\\tvc.tbn";
inline constexpr char kScriptInfoFile[] = "tvbin\\tvt.tbn";
inline constexpr char kScriptListFile[] = "tvbin\\tvt_list.tbn";
inline constexpr char kVarDefFile[] = "tvbin\\tvv.tbn";
inline constexpr char kLabelFile[] = "tvbin\\tvl.tbn";
inline constexpr char kConfigFile[] = "tvbin\\tvcfg.tbn";

// Leading bytes the writer puts into the header fields the engine skips. The
// engine must not depend on them; they let tvdump recognise a file.
inline constexpr char kScriptFileMagic[4] = {'T', 'V', 'T', 'S'};  // + u32 script number
inline constexpr char kTableFileMagic[4] = {'T', 'V', 'T', 'B'};   // + u32 kScriptInfoVersion

// ---- Compiled script file (tvt%05d.tbn) --------------------------------------------
// Header (32 bytes), then the command, argument, expression and line blocks back
// to back, each XOR-scrambled with the script key (byte i of a block with key
// byte i % 4; the index restarts for every block; a block whose size read as a
// signed 32-bit value is 0 or less is left as it is).
inline constexpr size_t kScriptHeaderSize = 32;
inline constexpr size_t kScriptOffMagic = 0;          // 8 bytes, not read by the engine
inline constexpr size_t kScriptOffCommandCount = 8;   // u32 N
inline constexpr size_t kScriptOffCommandBytes = 12;  // u32
inline constexpr size_t kScriptOffArgBytes = 16;      // u32
inline constexpr size_t kScriptOffExprBytes = 20;     // u32
inline constexpr size_t kScriptOffLineBytes = 24;     // u32
inline constexpr size_t kScriptOffReserved = 28;      // u32, not read by the engine
inline constexpr size_t kScriptKeySize = 4;

// CompiledCommand (command block, 4 bytes each, in execution order).
inline constexpr size_t kCommandRecordSize = 4;
inline constexpr size_t kCommandOffSlot = 0;      // u8, 0..120
inline constexpr size_t kCommandOffArgCount = 1;  // u8
inline constexpr size_t kCommandOffValue = 2;     // u16 per-command value (call shape)

// CommandArg (argument block, 12 bytes each, each command's arguments in turn).
inline constexpr size_t kArgRecordSize = 12;
inline constexpr size_t kArgOffId = 0;      // u8, 0..kMaxArgId
inline constexpr size_t kArgOffUnused = 1;  // u8, not read
inline constexpr size_t kArgOffType = 2;    // u8 value type
inline constexpr size_t kArgOffOp = 3;      // u8 assignment operator
inline constexpr size_t kArgOffLength = 4;  // u32 expression length, or a resolved target
inline constexpr size_t kArgOffOffset = 8;  // u32 expression offset in the expression block
// The option-byte command names ids up to 123, so every decoded-argument
// array is sized for that.
inline constexpr int kMaxArgId = 123;

// Line block: one u32 source line per command.
inline constexpr size_t kLineRecordSize = 4;

// A jump's first argument whose length field is at least this value holds a
// label index resolved at load (length - kResolvedLabelBase).
inline constexpr uint32_t kResolvedLabelBase = 0x10000000u;

// Value types of a CommandArg (select the evaluator: integer or double
// arithmetic, and for text mode the second string form).
enum ValueType : uint8_t {
  kValueInt = 1,       // integer arithmetic
  kValueReal = 2,      // double arithmetic
  kValueText = 3,      // text result, integer arithmetic inside
  kValueTextReal = 4,  // text result, double arithmetic inside
};

// Assignment operator codes of a CommandArg (set, add, subtract, multiply,
// divide; the assignment command also takes the element operators up to 8).
enum AssignOp : uint8_t {
  kOpSet = 0,
  kOpAdd = 1,
  kOpSub = 2,
  kOpMul = 3,
  kOpDiv = 4,
  kOpMod = 5,
  kOpAnd = 6,
  kOpOr = 7,
  kOpXor = 8,
};

// Call shape: the per-command u16 of a call or return packs three counts:
// integers = bits 3..7; doubles = (bits 0..2) * 4 + bits 14..15; texts = bits 9..13.
inline constexpr uint16_t CallShapePack(unsigned ints, unsigned reals, unsigned texts) {
  return static_cast<uint16_t>(((ints & 0x1F) << 3) | ((reals >> 2) & 0x7) | ((reals & 0x3) << 14) |
                               ((texts & 0x1F) << 9));
}
inline constexpr unsigned CallShapeInts(uint16_t v) { return (v >> 3) & 0x1F; }
inline constexpr unsigned CallShapeReals(uint16_t v) { return (v & 0x7) * 4 + ((v >> 14) & 0x3); }
inline constexpr unsigned CallShapeTexts(uint16_t v) { return (v >> 9) & 0x1F; }
inline constexpr unsigned kCallMaxEach = 16;
// The argument ids of a call (label, int1..16, real1..16, text1..16) and of a
// return (int1..16, real1..16, text1..16) are in arg::call and arg::return_.

// ---- Expression items --------------------------------------------------------------
// Each item: u8 opcode, u16 operand length n, n operand bytes.
inline constexpr size_t kExprItemHeader = 3;
enum ExprOpcode : uint8_t {
  kExprString = 'M',      // delimiter byte, text, delimiter
  kExprVarValue = 'H',    // scope byte, i32 variable id
  kExprVarIndexed = 'V',  // scope byte, i32 variable id; opens an index list
  kExprVarRef = 'v',      // scope byte, i32 variable id; whole variable
  kExprCloseIndex = ')',
  kExprByte = 'B',   // i8
  kExprWord = 'W',   // i16
  kExprInt = 'I',    // i32
  kExprLong = 'L',   // i64
  kExprFloat = 'F',  // double
  kExprNegate = 'R',
  kExprToString = 's',
  kExprToNumber = 'i',
  kExprAdd = '+',
  kExprSub = '-',
  kExprMul = '*',
  kExprDiv = '/',
  kExprMod = '%',
  kExprEqual = '=',
  kExprNotEqual = '!',
  kExprGreater = '>',
  kExprLess = '<',
  kExprGreaterEqual = 'Z',
  kExprLessEqual = 'S',
  kExprBitAnd = 'A',
  kExprBitOr = 'O',
  kExprBitXor = '^',
  kExprLogicalAnd = '&',
  kExprLogicalOr = '|',
  kExprComma = ',',
};
// Scope bytes of variable references ('`' reads as 1, '#' as 2, others 0).
inline constexpr uint8_t kScopeByteGlobal = '`';
inline constexpr uint8_t kScopeByteScript = '#';
// The delimiter the writer uses for text items; a backslash escapes it.
inline constexpr uint8_t kStringDelimiter = '"';
// Variables whose index list addresses another variable: the first of several
// indexes is the other variable's id as it stands.
inline constexpr bool IsIndirectSystemVar(int id) { return id == 50 || id == 51 || id == 52 || id == 70; }

// ---- Argument modes and check kinds (command table) --------------------------------
enum ArgMode : uint8_t {
  kArgNumber = 0,
  kArgString = 1,
  kArgRaw = 2,
  kArgNotEvaluated = 3,  // recorded only (block targets)
};
struct CheckRange {
  int64_t min, max;
  uint32_t error;  // error code of a failed check
};
inline constexpr int kCheckKindCount = 29;  // 0 = none, 1..28
// Bounds of each check kind; kinds 26 and 27 take window 0's client size
// (max -1 here), kind 28 has two errors (negative, above 3).
inline constexpr CheckRange kCheckRanges[kCheckKindCount] = {
    {0, 0, 0},                            // 0 none
    {0, INT64_MAX, kErrArgBelowMinimum},  // 1
    {1, INT64_MAX, kErrArgBelowMinimum},  // 2
    {0, 1, kErrArgOutOfRange},
    {0, 2, kErrArgOutOfRange},
    {0, 3, kErrArgOutOfRange},
    {1, 3, kErrArgOutOfRange},
    {0, 4, kErrArgOutOfRange},
    {0, 8, kErrArgOutOfRange},
    {1, 8, kErrArgOutOfRange},
    {0, 15, kErrArgOutOfRange},
    {0, 18, kErrArgOutOfRange},
    {0, 256, kErrArgOutOfRange},
    {1, 256, kErrArgOutOfRange},
    {0, 512, kErrArgOutOfRange},
    {0, 1024, kErrArgOutOfRange},
    {1, 1024, kErrArgOutOfRange},
    {128, 1024, kErrArgOutOfRange},
    {0, 2048, kErrArgOutOfRange},
    {1, 2048, kErrArgOutOfRange},
    {0, 8192, kErrArgOutOfRange},
    {1, 8192, kErrArgOutOfRange},
    {16, 8192, kErrArgOutOfRange},
    {128, 8192, kErrArgOutOfRange},       // 23
    {-1, 0xFFFFFF, kErrArgColourOrNone},  // 24
    {0, 0xFFFFFF, kErrArgColour},         // 25
    {0, -1, kErrArgOutOfRange},           // 26 client width - 1
    {0, -1, kErrArgOutOfRange},           // 27 client height - 1
    {0, 3, kErrArgNegative},              // 28: below 0; above 3 is kErrArgAboveThree
};

// ---- Command slots -----------------------------------------------------------------
inline constexpr int kCommandSlotCount = 121;
// The slots by name (kSlotJump ...) and the argument ids, written from the schema.
// The schema and its generator are built without them, so that a broken
// generated file can always be written again.
#ifndef TV_WITHOUT_COMMAND_IDS
#include "script/command_ids.h"  // IWYU pragma: export
#endif
// Compiled block forms (targets are command indexes in a length field):
//   IF: [condition, next branch (0 = none), end]; the end is the IF-end command.
//   further branch (slot 11): [condition, next branch (0 = none)]; with no
//     arguments it is an ELSE; a branch that ran ends with slot 45.
//   LOOP: [count, end]; the end is the loop-end command.
inline constexpr int kMaxBlockDepth = 64;

// ---- Table files -------------------------------------------------------------------
// tvt.tbn: 4 bytes skipped, u32 version, u32 highest variable id, u32 kept value.
inline constexpr uint32_t kScriptInfoVersion = 555;
inline constexpr size_t kInfoOffVersion = 4, kInfoOffHighestVar = 8, kInfoOffValue = 12, kInfoSize = 16;

// tve.tbn: 8 bytes skipped, u32 entry count (at most 256), 4 bytes skipped, then
// entries: u32 code, text, NUL.
inline constexpr size_t kErrTextOffCount = 8, kErrTextOffEntries = 16;
inline constexpr int kErrTextMax = 256;

// tvc.tbn: 8 bytes skipped, u32 command count, 4 bytes skipped, then per command:
// name NUL, u8 argument count, per argument name NUL, u8 mode, u8 check kind;
// then 37 texts (NUL-terminated) and a 256-byte block.
inline constexpr size_t kCmdTableOffCount = 8, kCmdTableOffEntries = 16;
inline constexpr int kRuntimeErrorTextCount = 37;
inline constexpr size_t kCmdTableTailBlock = 256;

// tvt_list.tbn: 8 bytes skipped, u32 script count, entries: u32 number, u32 name
// length L, L name bytes, 16 bytes skipped, u32 value.
inline constexpr size_t kListOffCount = 8, kListOffEntries = 12, kListEntrySkip = 16;

// tvv.tbn: 8 bytes skipped, u16 entry count, then entries:
// u8 scope kind, u8 flags, u16 script, u16 id, u8 type, u8 dimension count D,
// D x u32 dimensions, default (type 1 i64, type 2 double, type 3 u16 n + n bytes
// of expression).
inline constexpr size_t kVarDefOffCount = 8, kVarDefOffEntries = 10, kVarDefFixedSize = 8;
enum VarScopeKind : uint8_t { kScopeGlobal = 1, kScopeScript = 2, kScopeGlobalKept = 3 };
enum VarType : uint8_t { kVarInt = 1, kVarReal = 2, kVarText = 3 };
inline constexpr int kMaxDimensions = 9;
inline constexpr int kFirstUserVariable = 1000;
inline constexpr int64_t kMaxElements = 4000000;

// tvl.tbn: 8 bytes skipped, u32 label count, 256 x u32 bucket starts (the index
// of the first label whose hash has that top byte; an empty bucket holds the
// index where such labels would begin), then entries sorted by hash: u8 name
// length, name, u32 hash, u32 position, u16 script, u8 IF depth, u8 LOOP depth.
inline constexpr size_t kLabelOffCount = 8, kLabelOffBuckets = 12, kLabelOffEntries = 1036;
inline constexpr int kLabelBucketCount = 256;
inline constexpr size_t kLabelEntryFixed = 1 + 4 + 4 + 2 + 1 + 1;

// tvcfg.tbn (78 + caption bytes).
inline constexpr size_t kCfgOffWidth = 16, kCfgOffHeight = 20, kCfgOffShown = 24, kCfgOffImageOrder = 28,
                        kCfgOffSoundOrder = 36, kCfgOffFrameThread = 40, kCfgOffDebug = 44, kCfgOffSound = 48,
                        kCfgOffResizable = 52, kCfgOffFrameKind = 56, kCfgOffKept = 60, kCfgOffDiskFirst = 64,
                        kCfgOffDiskFirstPackaged = 68, kCfgOffCaptionLength = 76, kCfgOffCaption = 78;
inline constexpr size_t kCfgImageOrderSize = 8, kCfgSoundOrderSize = 4, kCfgCaptionMax = 128;
// Extension codes of the configuration's order lists (7 image bytes and 2 sound
// bytes are used; other values are skipped).
enum ImageExtCode : uint8_t { kExtPng = 1, kExtBmp = 2, kExtJpg = 3, kExtGif = 4, kExtPsb = 5, kExtWebp = 6 };
enum SoundExtCode : uint8_t { kExtOgg = 1, kExtWav = 2 };
