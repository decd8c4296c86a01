// Archive items: reading one entry's data, deflate decompression, the data check
// and the one-block repair.
//
// Behind every entry's stored bytes stands its repair block (little-endian):
//   u32 parity size P (0 = no repair data, else 1024), u32 block count N (the
//   stored bytes in 1024-byte blocks, the last one possibly short), N x u16 block
//   checks (low 16 bits of the CRC-32 of each block), P parity bytes (the XOR of
//   all blocks, positions past a short block counting as zero).
#pragma once
#include <cstddef>
#include <cstdint>

struct SourceItem;
struct PackStream;

inline constexpr uint32_t kRepairBlockSize = 1024;

// Reader of the archive source: 0; -2 damaged or undecodable; -3 cannot read or
// no memory. On 0 the item's data is a fresh block of the unpacked size.
int ItemLoadPack(SourceItem* item, const char* name);
// stream stands right behind the stored bytes. 0 intact, 1 repaired, -1 not repairable.
int ItemVerifyRepair(PackStream* stream, uint8_t* data, uint32_t length, uint32_t stored_hash, const char* name);
