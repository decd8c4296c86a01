/*
 * Tests the file helpers behind the script commands: CSV field splitting and counting, line and
 * parameter splitting, case-blind wildcards and disk queries, then the BMP, PNG, WebP and JPEG
 * writers, what each writer does with a read-only target, and the tvsave tool's listing of a save
 * file. Text helpers are called directly on strings. Disk tests work in SaveTest's temporary
 * directory and reach it through PlatEnginePath, a backslash-separated engine path that the
 * helpers resolve back to the host files. Each write is judged by the bytes left on disk and by
 * the error codes and message boxes logged.
 */
#include <png.h>
#include <webp/decode.h>
#include <jpeglib.h>

#include <filesystem>
#include <functional>

#include "common/error_codes.h"
#include "files/picture_writers.h"
#include "files/text_files.h"
#include "platform/file_io.h"
#include "save_fixture.h"

using savet::SaveTest;
using Strings = std::vector<std::string>;

// ---- CSV and text files ------------------------------------------------------------------
TEST(CsvTable, FieldsAndCounts) {
  // Fields and count can differ. A line without a comma yields no field but still counts one, and
  // a blank line yields an empty field that is not counted, so "abc" then "x,y" gives two fields
  // and a count of 3.
  struct Row {
    const char* what;
    std::string text;  // as read, with the "\r\n" the commands append
    Strings fields;
    int64_t count;
  };
  const std::string sjis_5c = "\x95\x5c";  // a double-byte character ending in 0x5C
  // The 0x5C row shows that the trail byte of a double-byte character is not read as an escape.
  // The last row shows that a lead byte with nothing after it is dropped along with its empty
  // field.
  const Row rows[] = {
      {"three fields, the middle one empty", "a,,c\r\n", {"a", "", "c"}, 3},
      {"a comma first", ",b\r\n", {"", "b"}, 2},
      {"blanks before a field", "a,  \tb\r\n", {"a", "b"}, 2},
      {"quoted commas", "\"a,b\",'c,d',e\r\n", {"\"a,b\"", "'c,d'", "e"}, 3},
      {"a line without a comma", "abc\r\nx,y\r\n", {"x", "y"}, 3},
      {"a blank line", "a,b\r\n  \r\nc,d\r\n", {"a", "b", "", "c", "d"}, 4},
      {"a file ending with a line end", "a,b\r\n\r\n", {"a", "b", ""}, 2},
      {"lone CR and LF", "a,b\rc,d\ne,f\r\n", {"a", "b", "c", "d", "e", "f"}, 6},
      {"a double-byte character ending in 0x5C", sjis_5c + "," + sjis_5c + "x\r\n", {sjis_5c, sjis_5c + "x"}, 2},
      {"a lead byte at the very end", "a,\x95", {"a"}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(CsvFields(r.text), r.fields);
    EXPECT_EQ(CsvCountFields(r.text), r.count);
  }
}

TEST(TextLinesTable, LinesEndedEveryWay) {
  // CRLF, a lone CR and a lone LF each end a line. A final line end adds no empty line, but an
  // empty line before it is kept, so "a\r\n\r\n" gives "a" and "".
  EXPECT_EQ(TextLines("a\r\nb\rc\nd\r\n"), (Strings{"a", "b", "c", "d"}));
  EXPECT_EQ(TextLines("a\r\n\r\n"), (Strings{"a", ""}));
  EXPECT_EQ(TextLines(std::string("\x95\x0d"
                                  "z\r\n")),
            (Strings{"\x95\x0dz"}));  // a trail byte is no line end
}

TEST(ParameterSplit, QuotesAndBackslashesOnly) {
  // Blanks and tabs separate parameters and double quotes group them. A backslash escapes only a
  // quote or another backslash, so C:\dir\x keeps its backslashes, and "" gives one empty
  // parameter. The last call shows that a 0x5C trail byte does not escape the quote after it.
  EXPECT_EQ(SplitParameters("  a  b\t c "), (Strings{"a", "b", "c"}));
  EXPECT_EQ(SplitParameters("\"a b\" c\\\"d e\\\\f"), (Strings{"a b", "c\"d", "e\\f"}));
  EXPECT_EQ(SplitParameters("C:\\dir\\x \"\""), (Strings{"C:\\dir\\x", ""}));
  EXPECT_EQ(SplitParameters("$HOME;ls |x"), (Strings{"$HOME;ls", "|x"}));  // no shell
  EXPECT_EQ(SplitParameters("\x95\x5c\" x\""), (Strings{"\x95\x5c x"}));
}

TEST(Wildcards, MatchWithoutRegardToCase) {
  struct Row {
    const char* pattern;
    std::string name;
    bool match;
  };
  // * matches any run of characters, including none. ? matches exactly one character, and a
  // double-byte character counts as one. Case is ignored both ways.
  const Row rows[] = {
      {"*.SD", "save1.sd", true},       {"save?.sd", "SAVE2.SD", true},
      {"save?.sd", "save10.sd", false}, {"*", "", true},
      {"a*b*c", "axxbyyc", true},       {"a*b*c", "axxbyy", false},
      {"?", "\x82\xa0", true},          {"??", "\x82\xa0", false},
      {"*.png", "x.pn", false},
  };
  for (const Row& r : rows) EXPECT_EQ(WildcardMatch(r.pattern, r.name), r.match) << r.pattern << " " << r.name;
}

TEST_F(SaveTest, DiskTestsTakeWildcardsAndCopyOntoItselfKeepsTheBytes) {
  const std::string base = PlatEnginePath(dir.str());
  std::filesystem::create_directories(dir.path / "Sub");
  WriteFile(dir.path / "Sub" / "Data01.BIN", "12345");
  int64_t size = -1;
  // A file match returns 1 with its size, 5 bytes here. No match returns 0 with size 0. A pattern
  // that matches only a folder returns 2 with size 0. A null size pointer is allowed.
  EXPECT_EQ(FileDiskMatch(base + "\\sub\\data0?.bin", &size), 1);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(FileDiskMatch(base + "\\sub\\*.bin", nullptr), 1);
  EXPECT_EQ(FileDiskMatch(base + "\\sub\\*.txt", &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(FileDiskMatch(base + "\\s*", &size), 2);  // only a folder
  EXPECT_EQ(size, 0);
  EXPECT_EQ(FileDiskMatch(base + "\\sub\\data01.bin", &size), 1);
  // Source and destination differ only in case and so name the same file. The copy still returns
  // 0, and the file keeps its five bytes.
  EXPECT_EQ(FileCopy(base + "\\sub\\data01.bin", base + "\\SUB\\DATA01.bin"), 0);
  EXPECT_EQ(ReadFile(dir.path / "Sub" / "Data01.BIN"), "12345");
  EXPECT_EQ(FileCopy(base + "\\sub\\data01.bin", base + "\\sub\\copy.bin"), 0);
  EXPECT_EQ(ReadFile(dir.path / "Sub" / "copy.bin"), "12345");
  // Removing a folder takes only an empty one; deleting takes only files.
  EXPECT_EQ(PlatRemoveDir(base + "\\sub"), -1);
  EXPECT_EQ(PlatDeleteFile(base + "\\sub"), -1);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "Sub" / "copy.bin"));
}

// ---- Picture writers ----------------------------------------------------------------------
TEST(BmpRows, RowSizeTable) {
  // Three bytes per pixel rounded up to 4: width 5 needs 15 and gets 16. The largest width needs
  // 12884901885 and gets 12884901888, which shows the sum is done in 64 bits.
  const std::pair<uint64_t, uint64_t> rows[] = {
      {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {8192, 24576}, {0xFFFFFFFFull, 12884901888ull}};
  for (auto [w, bytes] : rows) EXPECT_EQ(BmpRowBytes(w), bytes) << w;
}

namespace {
std::vector<uint8_t> Picture(const LayerRecord& r) {
  // The product is taken in size_t, and each pixel has 4 bytes in BGRA order.
  return std::vector<uint8_t>(r.pixels, r.pixels + size_t(r.width) * r.height * 4);
}
}  // namespace

TEST_F(SaveTest, WritersRoundTripPixelExact) {
  ObjectNode* n = NewLayer("W0/w", 5, 3, 3);
  ASSERT_TRUE(n);
  LayerRecord& layer = *static_cast<LayerRecord*>(n->payload);
  layer.alpha_flag = 1;
  const auto bgra = Picture(layer);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeBmp(layer, &bytes));
  // Each 5-pixel row needs 15 bytes and is padded to 16. Three rows follow the 54-byte header.
  ASSERT_EQ(bytes.size(), 54u + 16 * 3);
  // The file is bottom-up, so picture row y sits at file row 2 - y. Each stored byte must equal
  // the first three BGRA bytes of its pixel, with alpha dropped.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(bytes[54 + (2 - y) * 16 + x * 3 + c], bgra[(y * 5 + x) * 4 + c]);

  // libpng's simplified reader decodes the PNG back into BGRA, and the result must equal the
  // source exactly, alpha included.
  ASSERT_TRUE(EncodePng(layer, 9, &bytes));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, bgra);

  // The decoded pixels must match exactly, so the WebP written at this setting must lose nothing.
  ASSERT_TRUE(EncodeWebp(layer, 101, &bytes));
  int w = 0, h = 0;
  uint8_t* decoded = WebPDecodeBGRA(bytes.data(), bytes.size(), &w, &h);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + w * h * 4), bgra);
  WebPFree(decoded);

  // JPEG loses detail, so only the width and height in its header are checked.
  ASSERT_TRUE(EncodeJpeg(layer, 90, &bytes));
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(cinfo.image_width, 5u);
  EXPECT_EQ(cinfo.image_height, 3u);
  jpeg_destroy_decompress(&cinfo);
}

TEST_F(SaveTest, WritersRefuseWhatTheyCannotWrite) {
  ObjectNode* n = NewLayer("W0/w", 2, 2, 1);
  LayerRecord& layer = *static_cast<LayerRecord*>(n->payload);
  const std::string missing = PlatEnginePath(dir.str()) + "\\no\\such\\x.bmp";
  // The target's folders do not exist. Each writer returns -1 and creates none of them, as the
  // check below confirms.
  EXPECT_EQ(FileSaveBmp(layer, missing), -1);
  EXPECT_EQ(FileSavePng(layer, missing, 5), -1);
  EXPECT_EQ(FileSaveJpeg(layer, missing, 90), -1);
  EXPECT_EQ(FileSaveWebp(layer, missing, 90), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "no"));
  // No pixels: nothing is written.
  LayerRecord empty;
  const std::string there = PlatEnginePath(dir.str()) + "\\e.png";
  EXPECT_EQ(FileSavePng(empty, there, 5), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "e.png"));
  // WebP sides above 16,383 fail with a message instead of writing.
  ASSERT_EQ(CgResize(&layer, 1, 16384, "t"), 0);
  EXPECT_EQ(FileSaveWebp(layer, PlatEnginePath(dir.str()) + "\\wide.webp", 90), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "wide.webp"));
  const std::string ok = PlatEnginePath(dir.str()) + "\\wide.bmp";
  // BMP has no side limit. Width 1 gives 4-byte rows, so 16384 rows make 54 + 65536 bytes.
  EXPECT_EQ(FileSaveBmp(layer, ok), 0);
  EXPECT_EQ(std::filesystem::file_size(dir.path / "wide.bmp"), 54u + 4 * 16384);
}

// ---- Read-only targets ---------------------------------------------------------------------
// A file that cannot be written is not replaced: a rename over it would need
// only the folder's permission, so every writer (save files, picture saves,
// the copy command) asks the file first and fails, the old bytes kept. Mode
// 444 counts also when the tests run as root.
TEST_F(SaveTest, ReadOnlyTargetsAreNotReplaced) {
  ASSERT_EQ(Declare(1000, {2}), 0);
  ObjectNode* n = NewLayer("W0/w", 2, 2, 1);
  const LayerRecord& layer = *static_cast<LayerRecord*>(n->payload);
  const std::string base = PlatEnginePath(dir.str());
  std::filesystem::create_directories(SavePath(""));
  WriteFile(dir.path / "from.bin", "new bytes");
  // A save file holding DNO 2, to be kept whole.
  ASSERT_EQ(SaveStageVariable(2, 1000, true, 0), 0);
  ASSERT_EQ(SaveWriteFile("ro"), 0);
  const std::string old_save = ReadFile(SavePath("ro.sd"));
  struct Row {
    const char* what;
    std::filesystem::path target;
    std::string old;
    std::function<int()> write;
    uint32_t code;  // the error reported, 0 for none
    int boxes;      // message boxes shown (-1: the error dialog's own)
  };
  const Row rows[] = {
      {"a save file", SavePath("ro.sd"), old_save,
       [] {
         SaveStageVariable(1, 1000, true, 0);
         return SaveWriteFile("ro");
       },
       kErrSaveOpenWrite, -1},
      {"a BMP", dir.path / "ro.bmp", "old", [&] { return FileSaveBmp(layer, base + "\\ro.bmp"); }, 0, 1},
      {"a PNG", dir.path / "ro.png", "old", [&] { return FileSavePng(layer, base + "\\ro.png", 5); }, 0, 1},
      {"a JPEG", dir.path / "ro.jpg", "old", [&] { return FileSaveJpeg(layer, base + "\\ro.jpg", 90); }, 0, 1},
      {"a WebP", dir.path / "ro.webp", "old", [&] { return FileSaveWebp(layer, base + "\\ro.webp", 90); }, 0, 1},
      {"a copy", dir.path / "ro.bin", "old", [&] { return FileCopy(base + "\\from.bin", base + "\\ro.bin"); }, 0, 0},
      {"any crash-safe write", dir.path / "ro.dat", "old",
       [&] { return PlatWriteFileAtomic(base + "\\ro.dat", "x", 1); }, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(row.target, row.old);
    // Mode 444 takes write permission from everyone, the owner included.
    std::filesystem::permissions(row.target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    // Clearing the codes and the box log first leaves only what this write reports.
    savet::gCodes.clear();
    PlatMessageBoxTakeLog();
    EXPECT_EQ(row.write(), -1);
    EXPECT_EQ(ReadFile(row.target), row.old);
    EXPECT_EQ(savet::gCodes, row.code ? std::vector<uint32_t>{row.code} : std::vector<uint32_t>{});
    const int boxes = static_cast<int>(PlatMessageBoxTakeLog().size());
    // A row with -1 skips the box count, because the save error shows its own dialog.
    if (row.boxes >= 0) {
      EXPECT_EQ(boxes, row.boxes);
    }
    // Nothing is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(row.target.parent_path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    // Writable again, it is replaced.
    std::filesystem::permissions(row.target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(row.write(), 0);
    EXPECT_NE(ReadFile(row.target), row.old);
  }
  SaveFreeBuffers(-1);
}

// ---- tvsave -------------------------------------------------------------------------------
TEST_F(SaveTest, TvsaveListsEntriesAndRefusesDamage) {
  ASSERT_EQ(Declare(1000, {3, 2}), 0);
  ASSERT_EQ(SaveStageVariable(2, 1000, true, 0), 0);
  ASSERT_EQ(SaveStageLayer(9, NewLayer("W0/p", 4, 3, 1)), 0);
  ASSERT_EQ(SaveWriteFile("list"), 0);
  std::string out;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvsave", SavePath("list.sd")}, &out), 0);
  EXPECT_NE(out.find("2 entries"), std::string::npos) << out;
  EXPECT_NE(out.find("DNO 2 at 4112: variable 1000"), std::string::npos) << out;
  // Per the listing, a 3 x 2 int variable takes 48 data bytes, 8 per element. A 4 x 3 picture
  // takes 48 pixel bytes, 4 per pixel.
  EXPECT_NE(out.find("int, 3 x 2, 48 data bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("picture 4 x 3, 48 pixel bytes"), std::string::npos) << out;
  std::string bytes = ReadFile(SavePath("list.sd"));
  // The listing puts DNO 2 at 4112, and its 48 data bytes alone reach past 4130. The cut file
  // therefore ends inside that entry, and tvsave must exit with 1.
  bytes.resize(4130);
  WriteFile(SavePath("cut.sd"), bytes);
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvsave", SavePath("cut.sd")}, &out), 1);
}
