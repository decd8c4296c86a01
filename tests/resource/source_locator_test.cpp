// The locator: source order, default extensions, host names, the readers and the
// memory cache.
#include <cstdlib>
#include <cstring>

#include "archive_fixture.h"
#include "common/error_codes.h"
#include "app/app.h"
#include "resource/archive_item.h"
#include "resource/pack_archive.h"
#include "resource/source_locator.h"

namespace {
class Locator : public GameFolder {};

// Converts a UTF-8 literal to Shift-JIS bytes through the platform helper, so that cases can
// compare against the names the locator hands back in that encoding.
std::string Sjis(const char* utf8) {
  std::string s;
  PlatUtf8ToSjis(utf8, &s);
  return s;
}

TEST_F(Locator, SourceOrderFollowsTheFlags) {
  Put("data.tpf", BuildTestArchive({{"both.txt", "from archive"}}).bytes);
  Put("both.txt", "from disk");
  ASSERT_EQ(PackBuildIndex(), 0);
  // Each row sets the four flags and the source expected for a name held both loose and in the
  // archive. Outside packaged mode only disk_first counts: row one ignores disk_first_packaged and
  // picks the archive. In packaged mode only disk_first_packaged counts: row three ignores
  // disk_first. The last row picks the archive although disk_first_packaged is 1, so an appended
  // archive decides over both flags.
  struct Case {
    uint8_t packaged, appended, disk_first, disk_first_packaged;
    int kind;
  } cases[] = {
      {0, 0, 0, 1, kSrcArchive}, {0, 0, 1, 0, kSrcDisk},    {1, 0, 1, 0, kSrcArchive},
      {1, 0, 0, 1, kSrcDisk},    {1, 1, 1, 1, kSrcArchive},
  };
  for (const auto& c : cases) {
    gPackage.packaged_mode = c.packaged;
    gPackage.appended_archive = c.appended;
    gLocatorConfig.disk_first = c.disk_first;
    gLocatorConfig.disk_first_packaged = c.disk_first_packaged;
    SourceItem item;
    EXPECT_EQ(SrcLocate(&item, "both.txt", 1), c.kind) << int(c.packaged) << int(c.appended) << int(c.disk_first);
  }
  // The last row leaves appended_archive set, so it is cleared here; the other flags stay as that
  // row set them.
  gPackage.appended_archive = 0;
}

TEST_F(Locator, DiskNamesAreFoundByTheirLowerCaseEngineNames) {
  Put("Data/MixedCase.TXT", "mixed");
  Put(reinterpret_cast<const char*>(u8"データ/日本語Name.Txt"), "japanese");
  Put("Folder.png/inner", "x");
  // Asked names come back lower-cased, with backslash separators and with "." and ".." resolved.
  // The path is filled in even when the lookup fails, as the missing.txt and folder.png rows show.
  struct Case {
    std::string asked;
    std::string found;
    int result;
    std::string content;
  } cases[] = {
      {"data\\mixedcase.txt", "data\\mixedcase.txt", 0, "mixed"},
      {"DATA/MixedCase.txt", "data\\mixedcase.txt", 0, "mixed"},
      {"./data/x/../mixedcase.txt", "data\\mixedcase.txt", 0, "mixed"},
      {Sjis(reinterpret_cast<const char*>(u8"データ\\日本語name.txt")),
       Sjis(reinterpret_cast<const char*>(u8"データ\\日本語name.txt")), 0, "japanese"},
      {"folder.png", "folder.png", 1, ""},  // a folder is not a file
      {"missing.txt", "missing.txt", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    SourceItem item;
    std::string path;
    EXPECT_EQ(SrcLocateDefaultExt(&item, &path, c.asked.c_str(), kMediaAny), c.result);
    EXPECT_EQ(path, c.found);
    if (c.result == 0) {
      // Reading through the returned engine name shows that it maps back to the mixed-case file on
      // disk.
      EXPECT_EQ(Load(path.c_str()), c.content);
    }
  }
}

TEST_F(Locator, DefaultExtensionsAreTriedInTheConfiguredOrder) {
  Put("pic.jpg", "jpg");
  Put("pic.png", "png");
  Put("art.tcg", "tcg");
  Put("voice.wav", "wav");
  // With both pic.jpg and pic.png present, "pic" resolves to the type-3 pic.jpg, so the configured
  // order decides, not which files exist. "art" alone fails while "art.tcg" succeeds, because the
  // tcg ending is only taken when written out.
  const uint8_t image_order[8] = {9, 0, 3, 1, 2, 4, 5, 6};
  std::memcpy(gLocatorConfig.image_ext_order, image_order, 8);
  gLocatorConfig.sound_ext_order[0] = 1;
  gLocatorConfig.sound_ext_order[1] = 2;
  struct Case {
    const char* name;
    int media_class;
    int result;
    const char* path;
    uint8_t type;
  } cases[] = {
      {"pic", kMediaImage, 0, "pic.jpg", 3},
      {"PIC.png", kMediaImage, 0, "pic.png", 2},
      {"art.tcg", kMediaImage, 0, "art.tcg", 8},
      {"art", kMediaImage, 1, nullptr, 0},
      {"voice", kMediaSound, 0, "voice.wav", 5},
      {"pic", kMediaSound, 1, nullptr, 0},
      {"pic.jpg", 5, -1, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SourceItem item;
    std::string path;
    // Media class 5 falls outside the known classes and gives -1, not the "not found" result 1.
    EXPECT_EQ(SrcLocateDefaultExt(&item, &path, c.name, c.media_class), c.result);
    if (c.path) {
      EXPECT_EQ(path, c.path);
      EXPECT_EQ(item.kind, kSrcDisk);
      EXPECT_EQ(item.type_code, c.type);
    }
  }
}

TEST_F(Locator, TypeCodesByEnding) {
  struct Case {
    const char* name;
    uint8_t code;
  } cases[] = {{"a.BMP", 1}, {"a.png", 2}, {"a.jpg", 3}, {"a.gif", 4},   {"a.wav", 5},  {"a.ogg", 6},
               {"a.psd", 7}, {"a.tcg", 8}, {"a.psb", 9}, {"a.WebP", 10}, {"a.jpeg", 0}, {"bmp", 0}};
  // Endings are matched without regard to case; "jpeg" and a name with no dot both give 0.
  for (const auto& c : cases) EXPECT_EQ(SrcTypeFromExt(c.name), c.code) << c.name;
}

TEST_F(Locator, AFileThatCannotBeReadFullyIsReported) {
  Put("sub/file.txt", "x");
  SourceItem item;
  // A folder and a missing file both give -3, and each adds one kErrFileRead report.
  EXPECT_EQ(ItemLoadDisk(&item, "sub"), -3);  // a folder opens but reads nothing
  EXPECT_EQ(item.data, nullptr);
  EXPECT_EQ(ItemLoadDisk(&item, "nothing.txt"), -3);
  EXPECT_EQ(TakeReports(), (std::vector<uint32_t>{kErrFileRead, kErrFileRead}));
}

TEST_F(Locator, MemoryCacheDropsTheOldestAndMovesReAddedEntries) {
  // Files f0 to f512 are written: 513 in all, one more than slot 1 holds, so that f512 can force
  // an eviction.
  for (int i = 0; i <= 512; ++i) Put("c/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(SrcCacheAdd(1, gMemCache.count[1], ("c\\f" + std::to_string(i) + ".txt").c_str(), kMediaAny,
                          gMemCache.count[1] >= 512),
              0);
  EXPECT_EQ(gMemCache.count[1], 512u);
  // Re-adding moves f0 to the end; the next add then drops f1, the oldest.
  ASSERT_EQ(SrcCacheAdd(1, 512, "c\\f0.txt", kMediaAny, true), 0);
  EXPECT_EQ(gMemCache.names[1][511], "c\\f0.txt");
  // The mixed-case, slash-separated name is stored in its normalised form c\f512.txt.
  ASSERT_EQ(SrcCacheAdd(1, 512, "C/F512.txt", kMediaAny, true), 0);
  EXPECT_EQ(gMemCache.count[1], 512u);
  // f1 was dropped, so f2 is now first and the moved f0 shifts down to index 510.
  EXPECT_EQ(gMemCache.names[1][0], "c\\f2.txt");
  EXPECT_EQ(gMemCache.names[1][510], "c\\f0.txt");
  EXPECT_EQ(gMemCache.names[1][511], "c\\f512.txt");
  uint32_t bytes = 0;
  for (uint32_t s = 0; s < 512; ++s) bytes += gMemCache.sizes[1][s];
  // The running byte total must match the sum of the per-entry sizes after the move and the
  // eviction.
  EXPECT_EQ(gMemCache.bytes[1], bytes);

  // The cache comes first, and keeps its copy when the disk file changes.
  Put("c/f0.txt", "changed on disk");
  SourceItem item;
  EXPECT_EQ(SrcLocate(&item, "c\\f0.txt", 1), kSrcCache);
  EXPECT_EQ(Load("c\\f0.txt"), "file 0");
  SourceItem gone;
  // The evicted f1 is now found on disk instead.
  EXPECT_EQ(SrcLocate(&gone, "c\\f1.txt", 1), kSrcDisk);
  // A file that does not exist still returns 0, but adds nothing to slot 0.
  EXPECT_EQ(SrcCacheAdd(0, 0, "not-there.txt", kMediaAny, false), 0);
  EXPECT_EQ(gMemCache.count[0], 0u);
}
}  // namespace
