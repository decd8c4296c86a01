// The tools write what they make as the engine writes its files: through a
// temporary file that no one can name beforehand, made anew, flushed and
// renamed over the output. A link planted at the name a temporary file once
// had ("OUT.tmp", in a folder another account may write into) is never
// written through, and a FIFO there is never waited on: both stay as they
// were, and the output is a plain file of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bounded_run.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
const std::string kTools = TV_TOOLS_DIR;

void Put(const fs::path& path, const fixtures::Bytes& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

struct Tool {
  const char* what;
  // The command line in the folder dir (the inputs are there), and the outputs
  // it writes below dir.
  std::vector<std::string> (*argv)(const fs::path& dir);
  std::vector<std::string> outputs;
};

// A development run: the engine starts tvlink as the game's compiler, and
// tvlink writes the symbol file beside the sources.
std::vector<std::string> DevelopmentRun(const fs::path& dir) {
  fs::create_directories(dir / "system/VIDer");
  WriteFile(dir / "main.tvs", "global int N\nlabel SYSTEM_START\nlet N = 1\nhalt\n");
  fs::copy_file(kTools + "/tvlink", dir / "system/VIDer/VIDer.exe", fs::copy_options::overwrite_existing);
  return {kTools + "/tvrun", "--game", dir.string()};
}

const Tool kToolsWriting[] = {
    {"tvtune",
     [](const fs::path& d) {
       return std::vector<std::string>{kTools + "/tvtune", (d / "o.wav").string()};
     },
     {"o.wav"}},
    {"tvsprite",
     [](const fs::path& d) {
       return std::vector<std::string>{kTools + "/tvsprite", d.string()};
     },
     {"ball.png", "box.png", "diamond.png"}},
    {"tvpic encode",
     [](const fs::path& d) {
       Put(d / "in.png", fixtures::Png(fixtures::Gradient(8, 6)));
       return std::vector<std::string>{kTools + "/tvpic", "encode", (d / "in.png").string(), (d / "o.tcg").string()};
     },
     {"o.tcg"}},
    {"tvpic decode",
     [](const fs::path& d) {
       Put(d / "in.tcg", fixtures::Tcg(fixtures::Gradient(8, 6), 0));
       return std::vector<std::string>{kTools + "/tvpic", "decode", (d / "in.tcg").string(), (d / "o.png").string()};
     },
     {"o.png"}},
    {"tvbank",
     [](const fs::path& d) {
       Put(d / "in.jpg", fixtures::Jpeg(fixtures::Gradient(8, 6, false), 90));
       return std::vector<std::string>{kTools + "/tvbank", (d / "o.bank").string(), (d / "in.jpg").string()};
     },
     {"o.bank"}},
    {"tvlink, started by a development run", DevelopmentRun, {"symbols.txt"}},
};

TEST(ToolOutputs, NothingIsWrittenThroughWhatLiesAtTheTemporaryName) {
  for (const Tool& tool : kToolsWriting) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(tool.what) + (fifo ? ", a FIFO planted" : ", a link planted"));
      TempDir dir;
      const fs::path victim = dir.path / "victim";
      WriteFile(victim, "the player's own file");
      for (const std::string& out : tool.outputs) {
        const fs::path planted = dir.path / (out + ".tmp");
        if (fifo) ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
        else fs::create_symlink(victim, planted);
      }
      const BoundedRun run =
          RunAllWithin({tool.argv(dir.path)}, {{"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}}, 60000)[0];
      EXPECT_EQ(run.status, 0) << (run.status == -1 ? "waited until it was killed" : run.err);
      EXPECT_TRUE(ReadFile(victim) == "the player's own file") << "written through the link";
      for (const std::string& out : tool.outputs) {
        SCOPED_TRACE(out);
        const fs::path planted = dir.path / (out + ".tmp");
        EXPECT_TRUE(fifo ? fs::is_fifo(fs::symlink_status(planted)) : fs::is_symlink(planted));
        std::error_code ec;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path / out, ec)));
        EXPECT_GT(fs::file_size(dir.path / out, ec), 0u) << ec.message();
      }
    }
  }
}
}  // namespace
