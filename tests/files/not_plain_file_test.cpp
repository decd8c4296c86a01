// Whatever a game reads from outside (a picture, a sound, a text, a CSV, a
// bank, a save, a copy's source, a movie, an archive, the settings, the
// registry file, a compiled script) may be something other than a plain file:
// a FIFO (one another account planted in a game folder it may write into,
// which no one ever writes to), a link to a device that reads without end,
// or to a terminal that waits for its line. Each is refused exactly as a
// folder of that name is, and the game never waits on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "../script/game_run.h"
#include "bounded_run.h"

namespace fs = std::filesystem;

namespace {
// What stands where the game looks for its file.
enum class Planted { kFolder, kFifo, kZeroDevice, kTerminal };

struct Reader {
  const char* what;
  const char* planted;  // below the run's folder, which holds game/ and config/
  std::vector<std::pair<std::string, std::string>> sources;
  std::vector<std::string> vars;
  const char* folder_gives;  // a line the run prints with a folder there
  bool reason_in_text;       // the report names the system's reason, which differs
};

const char* kGlobals =
    "global int N\nglobal int K = 7\nglobal text T = \"unset\"\nglobal text L[3]\n"
    "label SYSTEM_START\n";

Sources One(const std::string& body) { return {{"main.tvs", kGlobals + body + "halt\n"}}; }

std::vector<Reader> Readers() {
  return {
      {"a picture",
       "game/pic.png",
       One("cg name=\"p\" file=\"pic.png\" priority=1\ncgquery name=\"p\" width=1 result=N\n"),
       {"N"},
       "var N = 1",
       false},
      {"a sound",
       "game/snd.wav",
       One("sound path=\"s\" file=\"snd.wav\"\nsoundquery path=\"s\" loaded=1 result=N\n"),
       {"N"},
       "var N = 0",
       false},
      {"a text file",
       "game/story.txt",
       One("readtext file=\"story.txt\" result=L[]\n"),
       {},
       "error 104060 stop=1",
       false},
      {"a CSV file", "game/items.csv", One("csv file=\"items.csv\" result=L[]\n"), {}, "error 104060 stop=1", false},
      {"a picture bank",
       "game/pics.bnk",
       One("cg name=\"b\" file=\"\" priority=1\nbank name=\"b\" file=\"pics.bnk\"\n"),
       {},
       "error 104060 stop=1",
       false},
      {"a save file to load",
       "game/save/slot.sd",
       One("load file=\"slot\" dno=1 var=K\n"),
       {},
       "error 102100 stop=1",
       false},
      {"a save file written again",
       "game/save/slot.sd",
       One("save dno=1 var=K file=\"slot\"\n"),
       {},
       "error 102140 stop=1",
       true},
      {"a copy's source",
       "game/from.txt",
       One("file path=\"from.txt\" dest=\"to.txt\" copy=1\nfilequery disk=\"to.txt\" exists=1 result=N\n"),
       {"N"},
       "var N = 0",
       false},
      {"a window movie",
       "game/clip.mpg",
       One("movie file=\"clip.mpg\" play=1\nmoviequery playing=1 result=N\n"),
       {"N"},
       "var N = 0",
       false},
      {"a window movie's kind",
       "game/clip.mpg",
       One("moviequery probe=\"clip.mpg\" result=K\n"),
       {"K"},
       "var K = 0",
       false},
      {"a Theora movie",
       "game/clip.ogv",
       One("cg name=\"t\" file=\"\" priority=1\ntheora name=\"t\" file=\"clip.ogv\"\n"),
       {},
       "quit yes",
       false},
      {"a Flash file", "game/anim.swf", One("flash file=\"anim.swf\"\n"), {}, "error 104060 stop=1", false},
      {"the registry file",
       "config/talven/registry",
       One("regread key=\"HKEY_CURRENT_USER/Software/Demo\" value=\"Name\" result=T\n"),
       {"T"},
       "var T = \"\"",
       false},
      {"the engine settings file", "game/tvcfg.dat", One("let N = 5\n"), {"N"}, "var N = 5", false},
      {"an archive", "game/data.tpf", One("let N = 6\n"), {"N"}, "var N = 6", false},
      {"a compiled script",
       "game/tvbin/tvt00001.tbn",
       {{"main.tvs", std::string(kGlobals) + "jump OTHER\n"}, {"other.tvs", "label OTHER\nlet N = 1\nhalt\n"}},
       {},
       "error 104060 stop=1",
       false},
      {"the symbol file tvrun reads", "game/symbols.txt", One("let N = 2\n"), {"N"}, "var N = (unknown)", false},
  };
}

// A terminal no one types into: reading its other end waits for a line.
struct Terminal {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  std::string path;
  Terminal() {
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) path = ptsname(master);
  }
  ~Terminal() {
    if (master >= 0) close(master);
  }
};

void Plant(const fs::path& at, Planted kind, const Terminal& terminal) {
  fs::remove_all(at);
  fs::create_directories(at.parent_path());
  switch (kind) {
    case Planted::kFolder: fs::create_directories(at); break;
    case Planted::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
    case Planted::kZeroDevice: fs::create_symlink("/dev/zero", at); break;
    case Planted::kTerminal: fs::create_symlink(terminal.path, at); break;
  }
}

// Each output line as the comparison takes it: a report's system reason (the
// folder's "Is a directory") cut off where the row says so.
std::string Comparable(const std::string& out, bool reason_in_text) {
  if (!reason_in_text) return out;
  std::string kept;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.rfind("error ", 0) == 0) line = line.substr(0, line.find("\\n\\n("));
    kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

TEST(NotPlainFiles, EachReaderRefusesThemAsAFolderAndNeverWaits) {
  Terminal terminal;
  ASSERT_FALSE(terminal.path.empty());
  const Planted kinds[] = {Planted::kFolder, Planted::kFifo, Planted::kZeroDevice, Planted::kTerminal};
  const char* kind_names[] = {"a folder", "a FIFO", "a link to /dev/zero", "a link to a terminal"};
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.what);
    TempDir dir;
    std::string err;
    ASSERT_EQ(CompileGame(dir, reader.sources, &err), 0) << err;
    // One copy of the game for each kind, all run at once.
    std::vector<std::vector<std::string>> argvs, envs;
    for (size_t k = 0; k < std::size(kinds); ++k) {
      const fs::path root = dir.path / ("run" + std::to_string(k));
      fs::create_directories(root / "config");
      fs::create_directories(root / "xdg");
      fs::copy(dir.path / "game", root / "game", fs::copy_options::recursive);
      Plant(root / reader.planted, kinds[k], terminal);
      std::vector<std::string> argv = {
          std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (root / "game").string(), "--frames", "3", "--var"};
      argv.insert(argv.end(), reader.vars.begin(), reader.vars.end());
      argvs.push_back(argv);
      envs.push_back({"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + (root / "xdg").string(),
                      "XDG_CONFIG_HOME=" + (root / "config").string()});
    }
    const std::vector<BoundedRun> runs = RunAllWithin(argvs, envs, 60000);
    const BoundedRun& folder = runs[0];
    ASSERT_NE(folder.status, -1) << "with a folder there the run did not end";
    EXPECT_NE(folder.out.find(reader.folder_gives), std::string::npos) << folder.out << folder.err;
    for (size_t k = 1; k < runs.size(); ++k) {
      SCOPED_TRACE(kind_names[k]);
      EXPECT_NE(runs[k].status, -1) << "the run waited until it was killed\n" << runs[k].out;
      EXPECT_EQ(runs[k].status, folder.status) << runs[k].err;
      EXPECT_EQ(Comparable(runs[k].out, reader.reason_in_text), Comparable(folder.out, reader.reason_in_text));
    }
  }
}
}  // namespace
