// docs/commands.md, the authors' command reference, held to the engine: every
// command and argument name of the command schema (the table that tvasm writes
// and the engine reads) is described under its command, and every example
// compiles with tvasm and runs under tvrun, printing what the page says it
// prints. The examples of docs/system-variables.md are held the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "picture_fixtures.h"
#include "script/command_schema.h"
#include "script/script_format.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kReference = fs::path(TV_SOURCE_DIR) / "docs" / "commands.md";

// ---- The page's sections ---------------------------------------------------------------------
// The names written in backquotes in a piece of text, in order.
std::vector<std::string> QuotedNames(const std::string& text) {
  std::vector<std::string> names;
  for (size_t at = text.find('`'); at != std::string::npos;) {
    const size_t end = text.find('`', at + 1);
    if (end == std::string::npos) break;
    names.push_back(text.substr(at + 1, end - at - 1));
    at = text.find('`', end + 1);
  }
  return names;
}

struct Section {
  std::string heading;  // the heading line without its hashes
  std::string body;     // up to the next heading of level 2 or 3
};

// The sections of level 3 ("### ...") and the one of level 2 that lists the
// slots without a command.
std::vector<Section> Sections(const std::string& doc, int level) {
  const std::string mark = std::string(static_cast<size_t>(level), '#') + " ";
  std::vector<Section> out;
  std::istringstream in(doc);
  std::string line;
  Section* open = nullptr;
  while (std::getline(in, line)) {
    const bool heading = line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0;
    if (heading) {
      open = nullptr;
      if (line.rfind(mark, 0) == 0) {
        out.push_back({line.substr(mark.size()), ""});
        open = &out.back();
      }
      continue;
    }
    if (open) open->body += line + "\n";
  }
  return out;
}

// Splits a name into its stem and a trailing number ("opt12" -> "opt", 12); -1
// when it ends in no digit.
std::pair<std::string, long> StemAndNumber(const std::string& name) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == name.size() || digits == 0) return {name, -1};
  return {name.substr(0, digits), std::strtol(name.c_str() + digits, nullptr, 10)};
}

// A name is described in a section when it is written there in backquotes, or
// falls in a written range "`stemA`..`stemB`".
bool Describes(const std::string& body, const std::string& name) {
  if (body.find("`" + name + "`") != std::string::npos) return true;
  const auto [stem, n] = StemAndNumber(name);
  if (n < 0) return false;
  for (size_t at = body.find("`" + stem); at != std::string::npos; at = body.find("`" + stem, at + 1)) {
    const size_t close = body.find('`', at + 1);
    if (close == std::string::npos || body.compare(close, 3, "`..") != 0) continue;
    const auto [from_stem, from] = StemAndNumber(body.substr(at + 1, close - at - 1));
    const size_t second = close + 3, second_end = body.find('`', second + 1);
    if (from_stem != stem || second_end == std::string::npos) continue;
    const auto [to_stem, to] = StemAndNumber(body.substr(second + 1, second_end - second - 1));
    if (to_stem == stem && from <= n && n <= to) return true;
  }
  return false;
}

// What the page leaves out: "NAME" for a command without a section (or a
// slot without a command missing from its list), "NAME ARG" for an argument
// not described in its command's section.
std::vector<std::string> MissingNames(const std::string& doc) {
  const std::vector<Section> commands = Sections(doc, 3);
  std::string empty_slots;
  for (const Section& s : Sections(doc, 2))
    if (s.heading == "Slots without a command") empty_slots = s.body;
  std::vector<std::string> missing;
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CommandSchema& c = SchemaCommand(slot);
    if (c.ident.empty()) {
      if (!Describes(empty_slots, c.name)) missing.push_back(c.name);
      continue;
    }
    const Section* own = nullptr;
    for (const Section& s : commands)
      for (const std::string& n : QuotedNames(s.heading))
        if (n == c.name) own = &s;
    if (!own) {
      missing.push_back(c.name);
      continue;
    }
    for (const ArgSchema& a : c.args)
      if (!Describes(own->body, a.name)) missing.push_back(c.name + " " + a.name);
  }
  return missing;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// ---- The examples --------------------------------------------------------------------------
struct Example {
  std::string source;
  std::vector<std::string> run_args;  // tvrun's arguments after --game GAME
  std::vector<std::string> expected;  // lines tvrun must print
};

struct Page {
  std::vector<Example> examples;
  std::map<std::string, std::string> files;  // "```file PATH" blocks
};

// The fenced blocks of the page: "```tvs" examples, each with the "```tvrun"
// block that may follow it (its first line the command, then printed lines),
// and "```file PATH" blocks (files of the examples' game folder).
Page ReadPage(const std::string& doc) {
  Page page;
  size_t at = 0;
  while ((at = doc.find("```", at)) != std::string::npos) {
    const size_t info_end = doc.find('\n', at);
    const std::string info = doc.substr(at + 3, info_end - at - 3);
    const size_t close = doc.find("\n```", info_end);
    if (close == std::string::npos) break;
    const std::string body = doc.substr(info_end + 1, close + 1 - info_end - 1);
    at = close + 4;
    if (info == "tvs") {
      page.examples.push_back({body, {"--frames", "1"}, {}});
    } else if (info == "tvrun" && !page.examples.empty()) {
      std::istringstream lines(body);
      std::string line, word;
      std::getline(lines, line);
      std::istringstream words(line);
      Example& e = page.examples.back();
      e.run_args.clear();
      words >> word;  // "tvrun"
      while (words >> word) e.run_args.push_back(word);
      while (std::getline(lines, line)) e.expected.push_back(line);
    } else if (info.rfind("file ", 0) == 0) {
      page.files[info.substr(5)] = body;
    }
  }
  return page;
}

// A tone of 1.5 seconds: 22,050 Hz, mono, 16-bit PCM.
std::string ToneWav() {
  const uint32_t rate = 22050, samples = rate * 3 / 2;
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) {
    const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>((v >> 8) & 0xFF);
  }
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  const std::string fmt = u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
  const std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

std::string Bytes(const fixtures::Bytes& b) { return std::string(b.begin(), b.end()); }

// A picture with a disc of colour on transparent corners.
fixtures::Picture Ball(int side) {
  fixtures::Picture p = fixtures::Gradient(side, side, false);
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (std::hypot(x + 0.5 - r, y + 0.5 - r) > r) p.bgra[(static_cast<size_t>(y) * side + x) * 4 + 3] = 0;
  return p;
}

const char* const kFfmpeg = "/usr/bin/ffmpeg";

bool HaveFfmpeg() { return access(kFfmpeg, X_OK) == 0; }

// The game folder's files that the page names: the pictures and the tone made
// here, the movies by the ffmpeg program, the text files from the page, and a
// registry file holding the two values the registry example reads.
void LayFiles(const fs::path& game, const fs::path& config, const Page& page) {
  WriteFile(game / "bg.png", Bytes(fixtures::Png(fixtures::Gradient(640, 480, false))));
  fs::create_directories(game / "sprite");
  WriteFile(game / "sprite" / "ball.png", Bytes(fixtures::Png(Ball(32))));
  fs::create_directories(game / "sound");
  WriteFile(game / "sound" / "bgm.wav", ToneWav());
  for (const auto& [path, text] : page.files) {
    fs::create_directories((game / path).parent_path());
    WriteFile(game / path, text);
  }
  fs::create_directories(config / "talven");
  WriteFile(config / "talven" / "registry",
            "# Talven registry\n[HKEY_CURRENT_USER\\Software\\TalvenDemo]\nName=sz:Alice\nCount=dword:42\n");
  if (!HaveFfmpeg()) return;
  fs::create_directories(game / "movie");
  const std::string quiet[] = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  std::vector<std::string> theora = {kFfmpeg};
  theora.insert(theora.end(), std::begin(quiet), std::end(quiet));
  for (const char* w : {"-f", "lavfi", "-i", "color=c=red:s=160x120:r=30:d=1", "-c:v", "libtheora"})
    theora.push_back(w);
  theora.push_back((game / "movie" / "clip.ogv").string());
  ASSERT_EQ(RunProgram(theora), 0);
  std::vector<std::string> mpeg = {kFfmpeg};
  mpeg.insert(mpeg.end(), std::begin(quiet), std::end(quiet));
  for (const char* w : {"-f", "lavfi", "-i", "color=c=blue:s=160x120:r=30:d=1", "-f", "lavfi", "-i", "sine=f=440:d=1",
                        "-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"})
    mpeg.push_back(w);
  mpeg.push_back((game / "movie" / "clip.mpg").string());
  ASSERT_EQ(RunProgram(mpeg), 0);
}

bool HasLine(const std::string& out, const std::string& line) {
  std::istringstream in(out);
  std::string l;
  while (std::getline(in, l))
    if (l == line) return true;
  return false;
}

// Compiles one example and runs it; failures name the example.
void RunExample(const Example& e, const Page& page, int index) {
  TempDir dir;
  const fs::path game = dir.path / "game";
  LayFiles(game, dir.path / "config", page);
  WriteFile(dir.path / "example.tvs", e.source);
  std::string out, err;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvasm", "-o", game.string(), (dir.path / "example.tvs").string()},
                       nullptr, &err),
            0)
      << "example " << index << ":\n"
      << e.source << err;
  std::vector<std::string> argv = {std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game.string()};
  argv.insert(argv.end(), e.run_args.begin(), e.run_args.end());
  const int rc = RunProgramIn(dir.path, argv, &out, &err,
                              {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str(),
                               "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
  EXPECT_EQ(rc, 0) << "example " << index << ":\n" << e.source << out << err;
  for (const std::string& line : e.expected)
    EXPECT_TRUE(HasLine(out, line)) << "example " << index << " does not print: " << line << "\n" << e.source << out;
  // Errors and missing commands show only where the page says they do.
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("error ", 0) != 0 && line.rfind("not available", 0) != 0) continue;
    EXPECT_NE(std::find(e.expected.begin(), e.expected.end(), line), e.expected.end())
        << "example " << index << " printed " << line << "\n"
        << e.source;
  }
}

}  // namespace

// Every command of the schema has a section of its own that describes each of
// its arguments; the slots without a command are listed.
TEST(CommandReference, DescribesEveryCommandAndArgumentOfTheCommandTable) {
  const std::string doc = ReadFile(kReference);
  ASSERT_FALSE(doc.empty());
  const std::vector<std::string> missing = MissingNames(doc);
  std::string list;
  for (const std::string& m : missing) list += "  " + m + "\n";
  EXPECT_TRUE(missing.empty()) << "docs/commands.md does not describe:\n" << list;
}

// The check finds what is left out: an argument, an argument in a range, a
// command's section and an empty slot.
TEST(CommandReference, TheNameCheckFindsWhatIsLeftOut) {
  const std::string doc = ReadFile(kReference);
  ASSERT_TRUE(MissingNames(doc).empty());
  auto missing = [](const std::string& text) {
    std::string all;
    for (const std::string& m : MissingNames(text)) all += m + ";";
    return all;
  };
  EXPECT_EQ(missing(Replaced(doc, "`masksoft`", "`mask_soft`")), "cg masksoft;cgquery masksoft;");
  EXPECT_EQ(missing(Replaced(doc, "`opt1`..`opt121`", "`opt1`..`opt120`")), "options opt121;");
  EXPECT_EQ(missing(Replaced(doc, "### `regread`", "### regread")), "regread;");
  EXPECT_EQ(missing(Replaced(doc, "`slot117`", "slot117")), "slot117;");
  // A name mentioned only under another command does not count for this one.
  EXPECT_EQ(missing(Replaced(doc, "| `loops` |", "| loops |")), "sound loops;");
}

// Every example compiles and runs headless, printing the lines of its tvrun block.
TEST(CommandReference, EveryExampleCompilesAndRunsAsThePageSays) {
  const Page page = ReadPage(ReadFile(kReference));
  EXPECT_GE(page.examples.size(), 12u);
  EXPECT_EQ(page.files.size(), 2u);
  std::string skipped;
  for (size_t i = 0; i < page.examples.size(); ++i) {
    const Example& e = page.examples[i];
    if (e.source.find("movie/") != std::string::npos && !HaveFfmpeg()) {
      skipped += " " + std::to_string(i);
      continue;
    }
    RunExample(e, page, static_cast<int>(i));
  }
  // The others ran; the run says that these did not, not that they passed.
  if (!skipped.empty()) GTEST_SKIP() << "examples" << skipped << " need the ffmpeg program for their movies";
}

// The system variables' page: its examples (written as on the command
// reference, a "```tvrun" block after one saying what it prints) compile and
// run as it says.
TEST(SystemVariablesPage, EveryExampleCompilesAndRunsAsThePageSays) {
  const Page page = ReadPage(ReadFile(fs::path(TV_SOURCE_DIR) / "docs" / "system-variables.md"));
  EXPECT_GE(page.examples.size(), 2u);
  for (size_t i = 0; i < page.examples.size(); ++i) RunExample(page.examples[i], page, static_cast<int>(i));
}
