// The save file image: a header, a directory of 1024 entry numbers (DNOs) and the
// records behind it. The same image is a save file on disk and a memory save
// block. Everything here works on bytes only, so the engine, tvsave and the fuzz
// harness share one reader, and every count, length and offset read from an
// image is checked against the image and the format's limits before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr char kSaveMagic[4] = {'T', 'V', 'S', 'D'};
inline constexpr uint32_t kSaveVersion = 480;
inline constexpr uint32_t kSaveSlotCount = 1024;
inline constexpr uint32_t kSaveHeaderBytes = 16 + 4 * kSaveSlotCount;  // 4112
inline constexpr uint32_t kSaveEntryHeaderBytes = 12;
inline constexpr uint32_t kSaveMaxDataBytes = 40000000;  // data of one variable record
inline constexpr uint32_t kSaveMaxStringBytes = 4096;    // one text element
inline constexpr uint32_t kSaveMaxDimensions = 8;
inline constexpr uint32_t kSaveMemBlockCount = 500;
inline constexpr uint32_t kSaveMemStoreDno = 1024;  // may hold every memory block
inline constexpr uint32_t kSaveMemBlockMinBytes = 51200;
inline constexpr uint32_t kSaveCgRecordBytes = 1680;
// A record's fixed part before its data: type, dimension count, 8 sizes, data count.
inline constexpr uint32_t kSaveVarRecordMaxRaw = 4 + 4 + 4 * kSaveMaxDimensions + 4 + kSaveMaxDataBytes;
// A layer image: two sizes, the layer record, pixels of at most 8192 x 32767.
inline constexpr uint64_t kSaveCgMaxPixelBytes = 8192ull * 4 * 32767;
inline constexpr uint64_t kSaveCgRecordMaxRaw = 8 + kSaveCgRecordBytes + kSaveCgMaxPixelBytes;
// One memory block inside the packed copy of all of them.
inline constexpr uint32_t kSaveMemBlockMaxBytes = 0x40000000;

enum SaveEntryKind : uint8_t { kSaveKindVariable = 0, kSaveKindLayer = 1, kSaveKindList = 2 };

struct SaveEntryHeader {
  uint8_t kind = 0;
  uint8_t flag = 1;
  uint16_t var_id = 0;
  uint32_t packed = 0;
  uint32_t raw = 0;
};

// Results of the readers.
enum SaveParseResult {
  kSaveOk = 0,
  kSaveBadMagic = 1,    // not a save image
  kSaveBadVersion = 2,  // a save image of another version
  kSaveDamaged = 3,     // a size, offset or record that does not fit
};

// The directory by DNO (offset[0] unused); 0 = empty.
struct SaveDirectory {
  uint32_t count = 0;
  uint32_t offset[kSaveSlotCount + 1] = {};
};

// Reads and checks the header and directory: every non-zero offset must leave
// room for its DNO word and entry header inside image_size. The header bytes
// given may be the first kSaveHeaderBytes of a longer image.
SaveParseResult SaveParseHeader(const uint8_t* head, size_t head_size, uint64_t image_size, SaveDirectory* dir);

// Reads the DNO word and entry header of a record (the 16 bytes at its offset):
// the word must name dno, the kind must be known and the sizes must fit the
// image and the kind's limits. *packed_at receives the offset of the packed bytes.
SaveParseResult SaveCheckRecordHead(const uint8_t* head16, uint32_t dno, uint64_t offset, uint64_t image_size,
                                    SaveEntryHeader* header, uint64_t* packed_at);
// The same for a sub-entry header inside a list (only kind 0 is allowed there).
SaveParseResult SaveCheckSubHeader(const uint8_t* head12, uint64_t room, SaveEntryHeader* header);

// The header of the packed copy of the memory blocks: DNO 1024, kind 0, id 0.
inline bool SaveIsMemStore(uint32_t dno, const SaveEntryHeader& h) {
  return dno == kSaveMemStoreDno && h.kind == kSaveKindVariable && h.var_id == 0;
}

// Builds a new image from the records of an old one (null for none) and the
// staged entries (entries[dno], each a complete entry: header and packed bytes;
// empty = not staged; dno 1..last_dno). Kept records stay in their old order
// with a staged entry of the same DNO in place of the old one; the other staged
// entries follow in DNO order. Every directory offset is that of the new image.
// False when an old record does not fit (the old image is damaged).
bool SaveBuildImage(const uint8_t* old_image, size_t old_size, const SaveDirectory* old_dir,
                    const std::vector<uint8_t>* entries, uint32_t last_dno, std::vector<uint8_t>* out);

// The 12-byte entry header at p.
void SavePutEntryHeader(uint8_t* p, const SaveEntryHeader& h);
SaveEntryHeader SaveGetEntryHeader(const uint8_t* p);
