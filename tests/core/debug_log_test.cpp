#include "core/debug_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/sjis_text.h"
#include "app/app.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {
class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_dir = gPaths.exe_dir;
    gPaths.exe_dir = PlatEnginePath(dir.str()) + "\\";
    LogResetState();
    PlatMessageBoxTakeLog();
  }
  void TearDown() override {
    gPaths.exe_dir = saved_dir;
    LogResetState();
    PlatMessageBoxTakeLog();
  }
  std::string Log() const { return ReadFile(dir.path / "debuglog.txt"); }
  TempDir dir;
  std::string saved_dir;
};

// Length of the dated header and its line feed at the start of text, 0 when there
// is none (■ is 0x81 0xA1 in the log's Shift-JIS).
size_t HeaderLength(const std::string& text) {
  const std::string dashes = "//" + std::string(76, '-') + "\n";
  std::string pattern = dashes + "//\x81\xA1" + "99/99/99 time=99:99:99\n" + dashes;
  if (text.size() < pattern.size()) return 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return 0;
  }
  return pattern.size();
}

int64_t WriteWithBudget(int64_t budget, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int64_t n = LogWrite(kDebugLogName, 0, budget, format, args);
  va_end(args);
  return n;
}

TEST_F(DebugLog, FirstWriteOfARunStartsTheFileWithAHeader) {
  WriteFile(dir.path / "debuglog.txt", "old run\n");
  int64_t first = LogDebugAppend(1, "%s", "line one");
  int64_t second = LogDebugAppend(1, "%s %d", "line", 2);  // replace matters only once
  std::string log = Log();
  size_t header = HeaderLength(log);
  ASSERT_GT(header, 0u) << log;
  EXPECT_EQ(log.substr(header), "line one\nline 2\n");
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(first + second, static_cast<int64_t>(log.size()));
  EXPECT_EQ(LogRunTotal(), static_cast<int64_t>(log.size()));
}

TEST_F(DebugLog, WithoutReplaceTheOldLinesStay) {
  WriteFile(dir.path / "debuglog.txt", "old run\n");
  LogDebugAppend(0, "%s", "new");
  std::string log = Log();
  ASSERT_EQ(log.rfind("old run\n", 0), 0u);
  std::string rest = log.substr(8);
  size_t header = HeaderLength(rest);
  ASSERT_GT(header, 0u) << rest;
  EXPECT_EQ(rest.substr(header), "new\n");
  LogDeleteDebugLog();
  EXPECT_FALSE(std::filesystem::exists(dir.path / "debuglog.txt"));
}

TEST_F(DebugLog, WarnsOnceTheBudgetIsSpent) {
  LogDebugAppend(0, "%s", "x");
  WriteWithBudget(1, "%s", "within");
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
  WriteWithBudget(0, "%s", "over");
  std::string log = Log();
  std::string warning =
      "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n\t\t\t\t\t\t\t\t\t"
      "debuglog.txt を削除していただくか、\n別の場所に待避させてください。"_sj;
  EXPECT_TRUE(log.ends_with("within\nover\n" + warning + "\n"));
  std::vector<PlatShownBox> shown = PlatMessageBoxTakeLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].text, warning);

  // Through the run total: the write that finds 10 MB spent still writes its line.
  LogResetState();
  std::string big(static_cast<size_t>(kDebugLogBudget), 'z');
  LogDebugAppend(0, "%s", big.c_str());
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
  EXPECT_GE(LogRunTotal(), kDebugLogBudget);
  LogDebugAppend(0, "%s", "after");
  EXPECT_EQ(PlatMessageBoxTakeLog().size(), 1u);
  EXPECT_TRUE(Log().ends_with("after\n" + warning + "\n"));
}

TEST_F(DebugLog, AFolderThatCannotBeWrittenIsSkipped) {
  gPaths.exe_dir = PlatEnginePath(dir.str()) + "\\missing\\";
  EXPECT_EQ(LogDebugAppend(1, "%s", "lost"), 0);
  EXPECT_EQ(LogRunTotal(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "missing"));
}

// The log is appended to in place, so it is written only into a plain file of
// the player's own: whatever else stands under its name (put there by another
// account of a shared game folder, say) is left as it is and the line is
// skipped, as for a log that cannot be opened.
TEST_F(DebugLog, OnlyAPlainFileOfThePlayersOwnIsAppendedTo) {
  namespace fs = std::filesystem;
  const fs::path log = dir.path / "debuglog.txt", victim = dir.path / "private.txt";
  struct Case {
    const char* what;
    bool root_only;  // the file of another account needs a chown
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a link to another file", false, [&] { fs::create_symlink(victim, log); }},
      {"a dangling link", false,
       [&] {
         fs::remove(victim);
         fs::create_symlink(victim, log);
       }},
      {"a hard link to another file", false, [&] { fs::create_hard_link(victim, log); }},
      {"a FIFO", false, [&] { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); }},
      {"another account's file", true,
       [&] {
         WriteFile(log, "theirs\n");
         ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root_only && geteuid() != 0) continue;  // only root can give a file away
    fs::remove(log);
    WriteFile(victim, "private\n");
    c.plant();
    const bool fifo = fs::is_fifo(fs::symlink_status(log));
    // A reader on the FIFO, so that a writer that opens it would not wait.
    const int reader = fifo ? open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const fs::file_status before = fs::symlink_status(log);
    LogResetState();
    EXPECT_EQ(LogDebugAppend(0, "%s", "a line"), 0);
    EXPECT_EQ(LogRunTotal(), 0);
    if (fs::exists(victim)) {
      EXPECT_EQ(ReadFile(victim), "private\n");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    }
    EXPECT_EQ(fs::symlink_status(log).type(), before.type());
    if (reader >= 0) {
      char buf[64];
      EXPECT_LE(read(reader, buf, sizeof buf), 0);
      close(reader);
    }
    if (c.root_only) {
      EXPECT_EQ(ReadFile(log), "theirs\n");
    }
  }
}
}  // namespace
