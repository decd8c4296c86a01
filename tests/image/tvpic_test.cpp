// tvpic end to end: a PNG through each packing method into the own format and
// back to PNG gives the same pixels; what it cannot read fails with status 1.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "core/siblings.h"
#include "image/picture.h"
#include "picture_fixtures.h"
#include "resource/source_locator.h"
#include "test_support.h"

using namespace fixtures;

namespace {
// The tool is run as a separate program from the build's tools directory, so each test drives it
// through its command line and exit status.
const std::string kTvpic = std::string(TV_TOOLS_DIR) + "/tvpic";

Bytes Read(const std::filesystem::path& p) {
  const std::string s = ReadFile(p);
  return Bytes(s.begin(), s.end());
}

TEST(Tvpic, EveryMethodRoundTripsThroughTheOwnFormat) {
  AppResetState();
  // These siblings are loaded in this process because the fixture writer `Tcg` and the in-process
  // PNG decoder below use them, not just the tool.
  for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
  TempDir dir;
  const Picture src = Gradient(19, 12);
  WriteFile(dir.path / "in.png", [&] {
    const Bytes b = Png(src);
    return std::string(b.begin(), b.end());
  }());
  // The method is passed as text, and its digit becomes the number checked at byte 16; for example
  // "2" gives `'2' - '0'` = 2.
  for (const char* method : {"0", "1", "2", "3"}) {
    SCOPED_TRACE(method);
    std::string err;
    ASSERT_EQ(RunProgram(
                  {kTvpic, "encode", "--method", method, (dir.path / "in.png").string(), (dir.path / "p.tcg").string()},
                  nullptr, &err),
              0)
        << err;
    ASSERT_EQ(
        RunProgram({kTvpic, "decode", (dir.path / "p.tcg").string(), (dir.path / "out.png").string()}, nullptr, &err),
        0)
        << err;
    Bytes tcg = Read(dir.path / "p.tcg");
    // This guards the fixed-offset read below against a short or truncated output.
    ASSERT_GE(tcg.size(), 56u);
    EXPECT_EQ(tcg[16], static_cast<uint8_t>(method[0] - '0'));
    // Byte for byte the file the layout's writer makes (WebP encoders differ).
    if (method[0] != '3') {
      EXPECT_EQ(tcg, Tcg(src, static_cast<uint32_t>(method[0] - '0')));
    }
    DecodedPicture d;
    Bytes png = Read(dir.path / "out.png");
    ASSERT_EQ(CgDecodeBytesByType(kTypePng, png.data(), png.size(), "out.png", &d), 0);
    // Only the picture's own byte count is compared, so any extra room in the decoded block is
    // ignored.
    EXPECT_EQ(Bytes(d.block, d.block + src.bgra.size()), src.bgra);
    CgDiscardDecoded(&d);
    // A successful encode leaves no `.tmp` file beside its output.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "p.tcg.tmp"));
  }
  // The siblings are reset so later tests start without them loaded.
  SysResetSiblings();
  AppResetState();
}

TEST(Tvpic, RefusesWhatItCannotRead) {
  TempDir dir;
  WriteFile(dir.path / "bad.tcg", "TCG");
  WriteFile(dir.path / "bad.png", "not a picture");
  // Unreadable input, whether a bad header, a non-picture or a missing file, gives exit status 1.
  EXPECT_EQ(RunProgram({kTvpic, "decode", (dir.path / "bad.tcg").string(), (dir.path / "o.png").string()}), 1);
  EXPECT_EQ(RunProgram({kTvpic, "encode", (dir.path / "bad.png").string(), (dir.path / "o.tcg").string()}), 1);
  EXPECT_EQ(RunProgram({kTvpic, "encode", (dir.path / "missing.png").string(), (dir.path / "o.tcg").string()}), 1);
  // An out-of-range method gives status 2, before the nonexistent paths are ever looked at.
  EXPECT_EQ(RunProgram({kTvpic, "encode", "--method", "9", "a.png", "b.tcg"}), 2);
  // None of the failed runs leaves an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "o.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "o.tcg"));
}
}  // namespace
