#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "common/crc32.h"
#include "common/hash.h"
#include "common/sjis.h"

TEST(Hash, KnownValues) {
  EXPECT_EQ(MurmurHash2(""), 0u);
  EXPECT_EQ(MurmurHash2("a"), 0x92685f5eu);
  EXPECT_EQ(MurmurHash2("abcd"), 0x26873021u);
  // Tail bytes are mixed in unsigned: a high byte must not sign-extend.
  EXPECT_NE(MurmurHash2("\xff"), MurmurHash2("\x7f"));
}

TEST(Crc32, KnownValuesAndContinuation) {
  EXPECT_EQ(ItemCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ItemCrc32("", 0), 0u);
  uint32_t part = ItemCrc32Update(0, "12345", 5);
  EXPECT_EQ(ItemCrc32Update(part, "6789", 4), 0xCBF43926u);
  // Values the hand-written table loop gave, which archives and names carry.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string run(100000, '\xA5');
  struct Case {
    std::string bytes;
    uint32_t want;
  } cases[] = {
      {"a", 0xE8B7BE43u}, {"abc", 0x352441C2u}, {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {all, 0x29058C73u}, {run, 0x5D5EA9CDu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemCrc32(c.bytes.data(), c.bytes.size()), c.want) << c.bytes.size();
    // Byte by byte continuation lands on the same value.
    uint32_t crc = 0;
    for (char b : c.bytes) crc = ItemCrc32Update(crc, &b, 1);
    EXPECT_EQ(crc, c.want) << c.bytes.size();
  }
}

TEST(Sjis, LeadTable) {
  for (int c = 0; c < 256; ++c) {
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    EXPECT_EQ(SjisIsLead(static_cast<uint8_t>(c)), lead) << c;
  }
}

TEST(Sjis, LowerCaseSkipsTrailBytes) {
  // 0x82 0x60 is a full-width letter whose trail byte is not a letter; 0x83 0x41
  // has trail byte "A", which must stay.
  char text[] = "AbC\x83\x41Z\x82\x60";
  SysStrToLowerSjis(text);
  EXPECT_STREQ(text, "abc\x83\x41z\x82\x60");
  std::string s = "X\x83\x41Y";
  SjisToLower(s);
  EXPECT_EQ(s, "x\x83\x41y");
}

TEST(Sjis, FileNamePart) {
  struct Case {
    const char* path;
    int result;
    const char* name;
  } cases[] = {
      {"a\\b\\c.txt", 1, "c.txt"},
      {"a/b.png", 1, "b.png"},
      {"noslash", 0, ""},
      {"", 0, ""},
      {"dir\\", 0, ""},
      // "ソ" is 0x83 0x5C: its trail byte is "\" and is not a separator.
      {"x\\\x83\x5C.txt", 1, "\x83\x5C.txt"},
      {"\x83\x5C", 0, ""},
  };
  for (const Case& c : cases) {
    char out[64] = "junk";
    EXPECT_EQ(SysPathFileName(out, sizeof out, c.path), c.result) << c.path;
    EXPECT_STREQ(out, c.name) << c.path;
  }
}

TEST(Sjis, ReplaceAndClamp) {
  std::string s = "a/\x83\x5C/b";
  SjisReplaceChar(s, '/', '\\');
  EXPECT_EQ(s, "a\\\x83\x5C\\b");
  std::string t = "ab\x83\x41";
  EXPECT_EQ(SjisClampLength(t, 3), 2u);  // never ends inside a double-byte character
  EXPECT_EQ(SjisClampLength(t, 4), 4u);
  EXPECT_EQ(SjisCompareNoCase("/INFO", "/info"), 0);
  EXPECT_NE(SjisCompareNoCase("/info2", "/info"), 0);
}

TEST(Bytes, ReaderNeverReadsPastTheEnd) {
  const uint8_t data[6] = {1, 0, 0, 0, 2, 0};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U16(), 2u);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.Take(1), nullptr);  // stays failed
  ByteReader big(data, sizeof data);
  EXPECT_FALSE(big.Skip(SIZE_MAX));
}

TEST(ChosenValues, PermutationIsABijection) {
  uint8_t perm[256];
  BuildPackNamePermutation(perm);
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) seen[perm[i]] = true;
  for (bool b : seen) EXPECT_TRUE(b);
  uint8_t key[4];
  BuildScriptKey(key);
  uint32_t crc = ItemCrc32(kScriptKeyName, std::strlen(kScriptKeyName));
  EXPECT_EQ(std::memcmp(key, &crc, 4), 0);
}
