// The whole program: "/info" shows the library notices and ends.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(InfoWord, PrintsTheLibraryNoticeAndEnds) {
  TempDir game, run;
  std::string out, err;
  int rc = RunProgram({TV_BINARY_DIR "/talven", "--game", game.str(), "/info"}, &out, &err,
                      {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()});
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(err.rfind("[License Information]\n", 0), 0u) << err;
  for (const char* part : {Utf8(u8"このソフトウェアは次のライブラリを使用しています。"), "zlib",
                           "Jean-loup Gailly and Mark Adler", "SDL2", "Sam Lantinga", "snappy",
                           "Google Inc.", "EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.", "libpng",
                           "PNG Reference Library License version 2", "libjpeg",
                           "based in part on the work of the Independent JPEG Group", "libwebp"})
    EXPECT_NE(err.find(part), std::string::npos) << part;
  EXPECT_EQ(err.find("GoogleTest"), std::string::npos);
  EXPECT_TRUE(out.empty());
}
}  // namespace
