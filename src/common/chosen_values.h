// Values the project chooses for itself, shared by the engine and by the tools
// that write its files (tvasm, tvpack). Changing any of them makes every
// compiled game and archive unreadable, so they are fixed for good.
#pragma once
#include <cstddef>
#include <cstdint>

// Archive entry names: each stored byte is ~(path byte) ^ kPackNameConstant.
inline constexpr uint8_t kPackNameConstant = 0x5A;

// The name-length permutation starts as the identity and then swaps these pairs,
// in this order. The stored length byte s gives the true length perm[~s & 0xFF].
struct BytePair {
  uint8_t a, b;
};
inline constexpr BytePair kPackNameTranspositions[] = {
    {0x00, 0xFF}, {0x01, 0x7E}, {0x02, 0xC3}, {0x05, 0x99}, {0x08, 0x41}, {0x0B, 0xE7},
    {0x10, 0x6A}, {0x13, 0xB2}, {0x17, 0x2D}, {0x1C, 0xF0}, {0x20, 0x84}, {0x24, 0x5F},
    {0x29, 0xD6}, {0x2E, 0x93}, {0x33, 0x70}, {0x38, 0xAB}, {0x3C, 0x4E}, {0x40, 0xC8},
    {0x47, 0x61}, {0x4B, 0xEE}, {0x52, 0x8D}, {0x57, 0x36}, {0x5C, 0xF9}, {0x63, 0x1A},
    {0x68, 0xB7}, {0x6E, 0x22}, {0x73, 0xDA}, {0x79, 0x95}, {0x7F, 0x0E}, {0x86, 0xC1},
};

// The compiled-script key: the CRC-32 of this name, its four bytes in memory
// (little-endian) order.
inline constexpr char kScriptKeyName[] = "tvbin\\talven.key";

// Picture-bank key stream: byte i of a picture part is XORed with
// PicBankKeyByte(i & 15), computed from the position alone.
inline constexpr uint8_t PicBankKeyByte(size_t index) {
  return static_cast<uint8_t>((index * 0x9D + 0x3B) ^ (index << 4) ^ 0xA5);
}

// Builds the name-length permutation table (identity, then the transpositions).
void BuildPackNamePermutation(uint8_t table[256]);
// The compiled-script key bytes, in memory order.
void BuildScriptKey(uint8_t key[4]);
