// Names stored on disk as Shift-JIS bytes, as unzip leaves those of a Japanese
// game: found beside UTF-8 names (and mixed with them along one path), listed
// in engine form, and written over in place rather than twinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Code page 932 bytes of the names used.
const std::string kGame = "\x83\x51\x81\x5b\x83\x80";          // ゲーム
const std::string kBunsho = "\x95\xb6\x8f\x91";                // 文書
const std::string kMonogatari = "\x95\xa8\x8c\xea";            // 物語
const std::string kMemo = "\x83\x81\x83\x82";                  // メモ
const std::string kHyouji = "\x95\x5c\x8e\xa6";                // 表示: its first trail byte is "\"
const std::string kFutago = "\x82\xd3\x82\xbd\x82\xb2";        // ふたご
const std::string kText = "\x83\x65\x83\x4c\x83\x58\x83\x67";  // テキスト
const std::string kYomu = "\x93\xc7\x82\xde";                  // 読む
const std::string kShinki = "\x90\x56\x8b\x4b";                // 新規
const std::string kKatakanaA = "\x83\x41";                     // ア: its trail byte is "A"
const std::string kKatakanaDi = "\x83\x61";                    // ヂ: its trail byte is "a"

class HostNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        WriteRawNamedFiles(dir_.path, {
                                          {kGame + "/" + kBunsho + "/" + kMonogatari + ".txt", "sjis in sjis"},
                                          {kGame + "/" + U8(u8"テキスト") + "/" + kMemo + ".txt", "sjis in utf8"},
                                          {kGame + "/" + kBunsho + "/" + U8(u8"読む") + ".txt", "utf8 in sjis"},
                                          {kGame + "/Data" + kHyouji + ".TXT", "letter case"},
                                          {kGame + "/" + kFutago + ".txt", "sjis twin"},
                                          {kGame + "/" + U8(u8"ふたご") + ".txt", "utf8 twin"},
                                          {kGame + "/" + U8(u8"テキストA.txt"), "letter case after utf8"},
                                          {kGame + "/" + kBunsho + "/" + kKatakanaA + ".txt", "katakana a"},
                                      }));
    PlatHostPathForget();
    host_root_ = (dir_.path / kGame).string();
    root_ = PlatEnginePath(host_root_);
  }
  void TearDown() override { PlatHostPathForget(); }
  std::string Read(const std::string& engine_relative) {
    std::vector<uint8_t> bytes;
    if (PlatReadWholeFile(root_ + "\\" + engine_relative, &bytes) != 0) return "(cannot be read)";
    return std::string(bytes.begin(), bytes.end());
  }
  // What the host folder holds, by the bytes of its names.
  std::vector<std::string> OnDisk(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  std::string host_root_, root_;
};

TEST_F(HostNames, EachComponentIsFoundAsUtf8ThenAsItsShiftJisBytes) {
  // The game folder's own name keeps its bytes in engine form, and leads back.
  EXPECT_EQ(root_, PlatEnginePath(dir_.str()) + "\\" + kGame);
  EXPECT_EQ(PlatHostPath(root_), host_root_);
  struct Case {
    std::string asked, content;
  } cases[] = {
      {kBunsho + "\\" + kMonogatari + ".txt", "sjis in sjis"},
      {kBunsho + "/" + kMonogatari + ".TXT", "sjis in sjis"},
      {kText + "\\" + kMemo + ".txt", "sjis in utf8"},
      {kBunsho + "\\" + kYomu + ".txt", "utf8 in sjis"},
      {"data" + kHyouji + ".txt", "letter case"},
      {kFutago + ".txt", "utf8 twin"},  // the UTF-8 name comes first
      // A UTF-8 name's bytes are no Shift-JIS: the letter after them still
      // matches without regard to case.
      {kText + "a.txt", "letter case after utf8"},
      {kBunsho + "\\" + kKatakanaA + ".TXT", "katakana a"},
      // A trail byte is part of its character, never a letter to fold.
      {kBunsho + "\\" + kKatakanaDi + ".txt", "(cannot be read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(PlatSjisToUtf8(c.asked));
    EXPECT_EQ(Read(c.asked), c.content);
    EXPECT_EQ(PlatPathKind(root_ + "\\" + c.asked), c.content == "(cannot be read)" ? 0 : 1);
  }
  EXPECT_EQ(PlatPathKind(root_ + "\\" + kBunsho), 2);
}

TEST_F(HostNames, ListingsGiveShiftJisNamesAsTheyAreAndEachOnce) {
  auto listed = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const PlatFolderEntry& e : PlatListFolderEntries(folder))
      if (e.name != "." && e.name != "..") names.push_back(e.name + (e.is_folder ? "\\" : ""));
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> root = {"Data" + kHyouji + ".TXT", kText + "\\", kBunsho + "\\", kFutago + ".txt",
                                   kText + "A.txt"};
  std::sort(root.begin(), root.end());
  EXPECT_EQ(listed(root_), root);
  std::vector<std::string> bunsho = {kMonogatari + ".txt", kYomu + ".txt", kKatakanaA + ".txt"};
  std::sort(bunsho.begin(), bunsho.end());
  EXPECT_EQ(listed(root_ + "\\" + kBunsho), bunsho);
}

TEST_F(HostNames, WritesReplaceAShiftJisNamedFileAndMakeNewNamesInUtf8) {
  const std::string story = kBunsho + "\\" + kMonogatari + ".txt";
  ASSERT_EQ(PlatWriteFileAtomic(root_ + "\\" + story, "rewritten", 9), 0);
  ASSERT_EQ(PlatAppendFile(root_ + "\\" + story, "+", 1), 0);
  ASSERT_EQ(PlatWriteFileAtomic(root_ + "\\" + kBunsho + "\\" + kShinki + ".txt", "new", 3), 0);
  ASSERT_EQ(PlatMakeDirs(root_ + "\\" + kBunsho + "\\sub"), 0);
  EXPECT_EQ(Read(story), "rewritten+");
  // The old file was replaced under its own name; the new one has a UTF-8 name;
  // the folder was used as found, not made again in UTF-8.
  std::vector<std::string> expected = {kMonogatari + ".txt", U8(u8"読む") + ".txt", kKatakanaA + ".txt",
                                       U8(u8"新規") + ".txt", "sub"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OnDisk(dir_.path / kGame / kBunsho), expected);
  EXPECT_FALSE(fs::exists(dir_.path / kGame / U8(u8"文書")));
}
}  // namespace
