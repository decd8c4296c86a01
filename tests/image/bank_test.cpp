// Picture banks and the text append command.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../script/game_run.h"
#include "test_support.h"
#include "app/app.h"
#include "common/bank_writer.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "image/text.h"
#include "picture_fixtures.h"
#include "platform/platform.h"
#include "script/command_table.h"
#include "script/text_buffer.h"

namespace {
using fixtures::Bytes;
using fixtures::Picture;
// Error codes gathered by Collect through the report hook; each test clears it before use.
std::vector<uint32_t> gCodes;
void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

// Builds an opaque BGRA picture of one colour. The byte count is worked out in size_t, so large
// sizes such as 8193 rows do not overflow an int.
Picture Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  Picture p{w, h, Bytes(static_cast<size_t>(w) * h * 4)};
  for (size_t i = 0; i < p.bgra.size(); i += 4)
    p.bgra[i] = b, p.bgra[i + 1] = g, p.bgra[i + 2] = r, p.bgra[i + 3] = 255;
  return p;
}
// The colour sits in red and the mask level in green. JPEG is lossy, so the tests compare these
// with a tolerance of 3.
Bytes Colour(int w, int h, uint8_t red) { return fixtures::Jpeg(Solid(w, h, 0, 0, red), 95); }
Bytes Mask(int w, int h, uint8_t level) { return fixtures::Jpeg(Solid(w, h, 0, level, 0), 95, 1); }
// Writes v lowest byte first at byte offset at; the vector must already reach at + 4.
void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
uint8_t* Copy(const Bytes& b) {
  // Allocates at least one byte, so an empty file still gives a pointer that can be handed over
  // and freed.
  auto* p = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}

struct Bank : ::testing::Test {
  ObjectNode* node = nullptr;
  const uint32_t head[3] = {7, 8, 9};
  void SetUp() override {
    AppResetState();
    gCodes.clear();
    ErrSetReportHook(Collect);
    ObjCreateRoots();
    // One layer leaf under the layer root, which every Bank test attaches its bank file to.
    node = ObjCreateChild(gObjTrees.layer_root, "W0/b", kObjLeaf, 0);
    ObjAttachNewLayer(node);
  }
  void TearDown() override {
    ErrSetReportHook(nullptr);
    AppResetState();  // the bank goes with its layer (the leak check sees it)
  }
  LayerRecord* Rec() { return static_cast<LayerRecord*>(node->payload); }
  // On success BankAttach keeps the malloc'd bytes; on failure they are still the test's to free.
  int Attach(const Bytes& file) {
    uint8_t* bytes = Copy(file);
    const int r = BankAttach(node, bytes, file.size(), "t.bank");
    if (r != 0) std::free(bytes);
    return r;
  }
  // Pixels are BGRA rows of width pixels, so byte 2 of a pixel is red and byte 3 is alpha.
  uint8_t Red(int x = 0, int y = 0) { return Rec()->pixels[(static_cast<size_t>(y) * Rec()->width + x) * 4 + 2]; }
  uint8_t Alpha(int x, int y) { return Rec()->pixels[(static_cast<size_t>(y) * Rec()->width + x) * 4 + 3]; }
};

TEST_F(Bank, EntriesShowByClampedIndexWithAndWithoutMasks) {
  ASSERT_EQ(Attach(BankBuild({{Colour(4, 3, 40), {}}, {Colour(6, 5, 200), {}}}, head)), 0);
  EXPECT_EQ(Rec()->pixels, nullptr);  // a fresh layer has no block until it shows an entry
  // -5 is clamped to entry 0 (width 4), and 2 + 3 below is clamped to the last entry (width 6).
  BankShowEntry(node, -5);
  ASSERT_NE(Rec()->pixels, nullptr);
  EXPECT_EQ(Rec()->width, 4);
  EXPECT_NEAR(Red(), 40, 3);
  EXPECT_EQ(Rec()->alpha_flag, 0);
  EXPECT_EQ(Alpha(1, 1), 255);
  BankShowEntry(node, 2 + 3);
  EXPECT_EQ(Rec()->width, 6);
  EXPECT_EQ(Rec()->height, 5);
  EXPECT_NEAR(Red(), 200, 3);
  // A mask of another size is written over the rows and columns both have.
  ASSERT_EQ(Attach(BankBuild({{Colour(4, 3, 90), Mask(2, 2, 100)}}, head)), 0);
  BankShowEntry(node, 0);
  EXPECT_EQ(Rec()->alpha_flag, 1);
  EXPECT_NEAR(Alpha(1, 1), 100, 3);
  // (1,1) lies inside the 2x2 mask and takes its level, while (3,2) lies outside it and stays
  // opaque.
  EXPECT_EQ(Alpha(3, 2), 255);
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(Bank, DamagedTablesAreRefusedAndTheOldBankStays) {
  const Bytes good = BankBuild({{Colour(4, 3, 40), Mask(4, 3, 50)}, {Colour(4, 3, 60), Mask(4, 3, 70)}}, head);
  ASSERT_EQ(Attach(good), 0);
  const LayerAuxRecord* kept = Rec()->aux;
  // With two entries, the colour offsets start at byte 32, the colour lengths at n2 = 40 and the
  // mask lengths at mask2 = 48. The tables therefore end at 32 + 12 * 2 = 56, which is where the
  // one-byte-short case cuts.
  const size_t n2 = 32 + 4 * 2, mask2 = 32 + 8 * 2;
  struct Case {
    const char* what;
    std::function<void(Bytes*)> damage;
  } cases[] = {
      {"shorter than the header", [](Bytes* b) { b->resize(31); }},
      {"tables past the end", [](Bytes* b) { Put32(b, 8, 0x40000000); }},
      {"tables one byte past", [](Bytes* b) { b->resize(32 + 12 * 2 - 1); }},
      {"offset past the end", [](Bytes* b) { Put32(b, 32, static_cast<uint32_t>(b->size())); }},
      {"colour length that wraps 32 bits", [&](Bytes* b) { Put32(b, n2, 0xFFFFFFF0u); }},
      {"mask past the end", [&](Bytes* b) { Put32(b, mask2 + 4, 0x7FFFFFFF); }},
      {"cut inside the last mask", [](Bytes* b) { b->resize(b->size() - 1); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(&bad);
    gCodes.clear();
    EXPECT_EQ(Attach(bad), -1) << c.what;
    EXPECT_EQ(gCodes, std::vector<uint32_t>{kErrBadFile}) << c.what;
    // A refused file reports kErrBadFile exactly once and leaves the earlier bank's record in
    // place.
    EXPECT_EQ(Rec()->aux, kept) << c.what;
  }
  // Without the alpha flag the mask lengths are not the file's business.
  Bytes plain = BankBuild({{Colour(4, 3, 40), {}}}, head);
  // Byte 40 is the single entry's mask length here, which a bank without masks does not check.
  Put32(&plain, 32 + 8, 0xFFFFFFFFu);
  EXPECT_EQ(Attach(plain), 0);
}

TEST_F(Bank, NoEntriesShowNothing) {
  ASSERT_EQ(Attach(BankBuild({}, head)), 0);
  BankShowEntry(node, 0);
  EXPECT_EQ(Rec()->pixels, nullptr);
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(Bank, EntriesThatShareBytesStillDecode) {
  Bytes file = BankBuild({{Colour(4, 3, 40), {}}, {Colour(4, 3, 200), {}}}, head);
  // Entry 1 names entry 0's picture.
  std::memcpy(file.data() + 32 + 4, file.data() + 32, 4);
  std::memcpy(file.data() + 32 + 12, file.data() + 32 + 8, 4);
  ASSERT_EQ(Attach(file), 0);
  // Alternating the two entries shows that the shared bytes decode again each time, not just the
  // first time.
  for (int i : {0, 1, 0, 1}) {
    BankShowEntry(node, i);
    EXPECT_NEAR(Red(), 40, 3) << i;
  }
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(Bank, ACorruptEntryLeavesThePictureAndTheNextOneDecodes) {
  Bytes broken = Colour(4, 3, 40);
  // Entry 1 is cut to 40 bytes and filled with 0xFF, and entry 2 is 8193 pixels tall. The test
  // expects both to fail, each leaving the 5x5 red-120 picture in place.
  broken.resize(40);
  for (size_t i = 20; i < broken.size(); ++i) broken[i] = 0xFF;
  Picture tall = Solid(1, 8193, 0, 0, 10);
  ASSERT_EQ(
      Attach(BankBuild({{Colour(5, 5, 120), {}}, {broken, {}}, {fixtures::Jpeg(tall, 50), {}}, {Colour(4, 3, 220), {}}},
                       head)),
      0);
  BankShowEntry(node, 0);
  for (int bad : {1, 2}) {
    BankShowEntry(node, bad);
    EXPECT_EQ(Rec()->width, 5) << bad;
    EXPECT_NEAR(Red(), 120, 3) << bad;
  }
  EXPECT_FALSE(gCodes.empty());
  BankShowEntry(node, 3);
  EXPECT_EQ(Rec()->width, 4);
  EXPECT_NEAR(Red(), 220, 3);
}

// An entry wider than a layer can be shows the size box and stops with 100010,
// as any picture too wide for a layer; the layer keeps its picture.
TEST_F(Bank, AnEntryTooWideShowsTheSizeBoxAndStops) {
  std::vector<std::pair<uint32_t, uint8_t>> reports;
  // The hook must be a lambda with no captures, so it reaches the local vector through a static
  // pointer.
  static std::vector<std::pair<uint32_t, uint8_t>>* sink;
  sink = &reports;
  ErrSetReportHook([](uint32_t code, uint8_t stop, const char*) { sink->emplace_back(code, stop); });
  // Empties the message-box log, so the check below sees only the boxes from this test.
  PlatMessageBoxTakeLog();
  ASSERT_EQ(Attach(BankBuild({{Colour(5, 5, 120), {}}, {fixtures::Jpeg(Solid(8193, 2, 0, 0, 10), 50), {}}}, head)), 0);
  BankShowEntry(node, 0);
  BankShowEntry(node, 1);
  // Exactly one report is expected: kErrOutOfMemory with the stop flag set.
  EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, uint8_t>>{{kErrOutOfMemory, 1}}));
  const auto boxes = PlatMessageBoxTakeLog();  // the size box, then the error dialog
  ASSERT_GE(boxes.size(), 1u);
  // The size box names the entry's width and height.
  EXPECT_EQ(boxes[0].text, "ＣＧサイズが大きすぎます。X=8193, Y=2"_sj);
  EXPECT_EQ(Rec()->width, 5);
  EXPECT_NEAR(Red(), 120, 3);
}

TEST_F(Bank, TvbankWritesWhatTheEngineShows) {
  TempDir d;
  const Bytes colour = Colour(4, 3, 80);
  WriteFile(d.path / "a.jpg", std::string(colour.begin(), colour.end()));
  const Bytes mask = Mask(4, 3, 30);
  WriteFile(d.path / "m.jpg", std::string(mask.begin(), mask.end()));
  const Bytes png = fixtures::Png(Solid(4, 3, 0, 0, 80));  // written by libpng
  WriteFile(d.path / "x.png", std::string(png.begin(), png.end()));
  // TV_TOOLS_DIR is where the build puts the tvbank tool. A "colour:mask" argument makes one entry
  // with a mask, and --head supplies the three header values.
  const std::string tool = std::string(TV_TOOLS_DIR) + "/tvbank", out = (d.path / "o.bank").string();
  std::string err;
  ASSERT_EQ(RunProgram({tool, "--head", "1", "2", "3", out, (d.path / "a.jpg").string(),
                        (d.path / "a.jpg").string() + ":" + (d.path / "m.jpg").string()},
                       nullptr, &err),
            0)
      << err;
  const std::string file = ReadFile(out);
  ASSERT_EQ(Attach(Bytes(file.begin(), file.end())), 0);
  // Two entries, and field 4 holds the last --head value, 3.
  EXPECT_EQ(Rec()->aux->fields[0], 2u);
  EXPECT_EQ(Rec()->aux->fields[4], 3u);
  BankShowEntry(node, 1);
  EXPECT_NEAR(Red(), 80, 3);
  EXPECT_NEAR(Alpha(2, 2), 30, 3);
  // Not a JPEG picture, or no pictures at all: refused, nothing written.
  EXPECT_NE(RunProgram({tool, (d.path / "p.bank").string(), (d.path / "x.png").string()}, nullptr, &err), 0);
  EXPECT_NE(RunProgram({tool, (d.path / "p.bank").string()}, nullptr, &err), 0);
  EXPECT_FALSE(std::filesystem::exists(d.path / "p.bank"));
  // A picture refused says why in one line, as a picture or as a mask.
  const std::string png_path = (d.path / "x.png").string(), jpg_path = (d.path / "a.jpg").string();
  WriteFile(d.path / "t.txt", "some text, not a picture");
  struct Refused {
    std::string arg, line;
  };
  const Refused refused[] = {
      {png_path, png_path + " is a PNG picture, not JPEG: a bank holds JPEG pictures only"},
      {jpg_path + ":" + png_path, png_path + " is a PNG picture, not JPEG: a bank holds JPEG pictures only"},
      {(d.path / "t.txt").string(),
       (d.path / "t.txt").string() + " is not a JPEG picture: a bank holds JPEG pictures only"},
      {(d.path / "none.jpg").string(), "cannot read " + (d.path / "none.jpg").string() + ": No such file or directory"},
      {d.str(), "cannot read " + d.str() + ": Is a directory"},
  };
  // Each refused picture, given after a good JPEG, ends the run with status 1 and one error line
  // prefixed "tvbank: ".
  for (const Refused& r : refused) {
    EXPECT_EQ(RunProgram({tool, (d.path / "p.bank").string(), jpg_path, r.arg}, nullptr, &err), 1) << r.arg;
    EXPECT_EQ(err, "tvbank: " + r.line + "\n") << r.arg;
  }
  EXPECT_FALSE(std::filesystem::exists(d.path / "p.bank"));
}

// ---- In games ------------------------------------------------------------------------------
struct BankGame : GameRun {
  // Both command sets are registered after the game fixture is set up, so bank, bankquery, cg and
  // text are available to the compiled script.
  void SetUp() override {
    GameRun::SetUp();
    AppResetState();
    ScriptRegisterCommands();
    ImageRegisterCommands();
  }
  void TearDown() override {
    GameRun::TearDown();
    AppResetState();
  }
  void File(const std::string& name, const Bytes& bytes) {
    // Creates the game folder that the script's file names are looked up in.
    std::filesystem::create_directories(dir.path / "game");
    WriteFile(dir.path / "game" / name, std::string(bytes.begin(), bytes.end()));
  }
  LayerRecord* Layer(const char* path) {
    ObjectNode* n = ObjFindByPath(gObjTrees.layer_root, path, 0);
    return n ? static_cast<LayerRecord*>(n->payload) : nullptr;
  }
};

TEST_F(BankGame, LoadShowQueryAndFree) {
  const uint32_t head[3] = {11, 22, 33};
  Compile({{"main.tvs",
            "global int A[8] = 9\n"
            "label SYSTEM_START\n"
            "cg name=\"p\" num=1 file=\"\" priority=1\n"
            "bank name=\"p\" num=1 file=\"Pics/One.BANK\" index=1\n"
            "bankquery name=\"p.1\" count=1 result=A[0]\n"
            "bankquery name=\"p.1\" head1=1 result=A[1]\n"
            "bankquery name=\"p.1\" head3=1 result=A[2]\n"
            "bankquery name=\"p.1\" result=A[5]\n"  // no selector: nothing stored
            "bank name=\"p.1\" file=\"pics/two.bank\"\n"
            "bankquery name=\"p.1\" count=1 result=A[3]\n"
            "bankfree name=\"p.1\"\n"
            "bankquery name=\"p.1\" count=1 result=A[4]\n"
            "bankquery name=\"p.1\" result=A[6]\n"  // no bank: 0 whatever is asked
            "bank index=0\n"
            "bank name=\"nothere\" index=0\n"}});
  std::filesystem::create_directories(dir.path / "game" / "pics");
  File("pics/one.bank", BankBuild({{Colour(4, 3, 40), {}}, {Colour(6, 2, 200), {}}}, head));
  File("pics/two.bank", BankBuild({{Colour(4, 3, 40), {}}}, head));
  Load();
  Frames(1);
  // A[0]=2 entries, A[1]=11 and A[2]=33 head values, A[3]=1 after loading two.bank, A[4]=0 after
  // bankfree. A[5] and A[7] keep the initial 9, and A[6]=0 because no bank is left. The mixed-case
  // "Pics/One.BANK" still finds pics/one.bank.
  const int64_t want[] = {2, 11, 33, 1, 0, 9, 0, 9};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(Int("A", static_cast<int64_t>(i)), want[i]) << i;
  ASSERT_NE(Layer("W0/p.1"), nullptr);
  // Width 6 is entry 1 of one.bank; reloading and freeing the bank leave the shown picture as it
  // is.
  EXPECT_EQ(Layer("W0/p.1")->width, 6);
  // The nameless and the unknown-name bank lines together yield a single kErrLayerNotFound.
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrLayerNotFound});
}

TEST_F(BankGame, MissingAndDamagedFilesStop) {
  Compile(
      {{"main.tvs", "label SYSTEM_START\ncg name=\"p\" file=\"\" priority=1\nbank name=\"p\" file=\"none.bank\"\n"}});
  Load();
  Frames(1);
  // A missing bank file reports kErrFileMissing and then kErrFileRead.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], kErrFileMissing);
  EXPECT_EQ(reports[1], kErrFileRead);
}

// ---- Text append -------------------------------------------------------------------------------
TEST(TextAppend, LengthLimit) {
  struct Case {
    size_t current, added;
    bool accepted;
  } cases[] = {{0, 0, true}, {0, 8190, true}, {0, 8191, false}, {8189, 1, true}, {8190, 1, false}, {8190, 0, true}};
  std::vector<uint32_t> codes;
  for (const Case& c : cases) {
    TextAppendBufferInit();
    TextResetBuffer();
    gCodes.clear();
    ErrSetReportHook(Collect);
    const std::string start(c.current, 'x'), added(c.added, 'a');
    ASSERT_EQ(TextAppendBytes(start.data(), start.size()), 0);
    EXPECT_EQ(TextAppendBytes(added.data(), added.size()), c.accepted ? 0 : -1) << c.current << " + " << c.added;
    EXPECT_EQ(gCodes.empty(), c.accepted) << c.current << " + " << c.added;
    // A refused append leaves the length unchanged, and the text stays NUL-terminated either way.
    EXPECT_EQ(gTextAppend.text_length, c.accepted ? c.current + c.added : c.current);
    EXPECT_EQ(gTextAppend.text[gTextAppend.text_length], '\0');
    ErrSetReportHook(nullptr);
  }
}

TEST(TextAppend, CharacterKinds) {
  TextAppendBufferInit();
  TextResetBuffer();
  const std::string text = "a"_sj + std::string("あ"_sj) + "b";
  ASSERT_EQ(TextAppendBytes(text.data(), text.size()), 0);
  // One kind digit per character: 1 for a one-byte character and 2 for a two-byte one, so "a",
  // "あ", "b" give "121".
  EXPECT_STREQ(gTextAppend.kinds, "121");
  // A lead byte at the very end is one character of one byte.
  const char lone[] = {'c', static_cast<char>(0x82)};
  ASSERT_EQ(TextAppendBytes(lone, 2), 0);
  EXPECT_STREQ(gTextAppend.kinds, "12111");
  // The text is now 6 bytes long: 1 + 2 + 1 from the first append and 1 + 1 from 'c' and the lone
  // lead byte.
  EXPECT_EQ(gTextAppend.text_length, 6u);
}

TEST_F(BankGame, TextCommandAppendsItsLiteral) {
  Compile({{"main.tvs", "label SYSTEM_START\ntext text=\"ab\\\"c\"\ntext text=\"あい\"\n"}});
  Load();
  // The buffer is reset after Load and before the first frame, so it holds only what the two text
  // commands append.
  TextAppendBufferInit();
  TextResetBuffer();
  Frames(1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(std::string(gTextAppend.text), "ab\"c" + std::string("あい"_sj));
  // The escaped quote becomes one byte, so "ab\"c" gives four 1s and "あい" gives two 2s.
  EXPECT_STREQ(gTextAppend.kinds, "111122");
}
}  // namespace
