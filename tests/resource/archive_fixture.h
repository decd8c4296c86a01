// Archives written by the tests themselves, field by field, so that the packer
// and the engine's reader cannot share a mistake; and a game-folder fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct TestEntry {
  std::string name;     // engine form (Shift-JIS, "\")
  std::string content;  // the file's bytes
  uint8_t method = 0;   // 0 stored, 1 deflate
  uint8_t type = 0;
  bool repair = true;
  // Overrides for broken files.
  int64_t unpacked_override = -1;
  uint32_t parity_size = 1024;
  int64_t block_count_override = -1;
};

struct BuiltArchive {
  std::string bytes;
  std::vector<uint64_t> data_pos;  // where each entry's stored bytes start
};

BuiltArchive BuildTestArchive(const std::vector<TestEntry>& entries, int32_t version = 234);

// A game folder that is the current directory for the test; the engine's
// archive state, flags and reports are reset around each test.
class GameFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Put(const std::string& relative, const std::string& bytes);
  // Reads a file through the locator and the reader of its kind; "" and the
  // result code on failure.
  std::string Load(const char* name, int* result = nullptr);
  std::vector<uint32_t> TakeReports();

  TempDir dir_;
  std::string saved_cwd_;
};
