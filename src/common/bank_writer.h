// The picture-bank file as the engine reads it: a 32-byte header (the magic
// "TVBANK01", the entry count, the alpha flag, three values of the writer's
// own), the tables of entry offsets, colour lengths and mask lengths, then each
// entry's JPEG colour picture and, with the alpha flag, its one-component JPEG
// mask, every part scrambled with the picture-bank key stream.
#pragma once
#include <cstdint>
#include <vector>

struct BankEntryParts {
  std::vector<uint8_t> colour;  // a JPEG stream
  std::vector<uint8_t> mask;    // a JPEG stream; empty without a mask
};

// The file's bytes. alpha is set when any entry has a mask (entries without
// one then get an empty mask part).
std::vector<uint8_t> BankBuild(const std::vector<BankEntryParts>& entries, const uint32_t head[3]);
