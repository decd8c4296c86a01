// The compiler link against a fake compiler: a child process that plays the
// compiler's side of the exchange, one behaviour per row.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "archive_fixture.h"
#include "app/app.h"
#include "core/run_state.h"
#include "resource/compiler_link.h"
#include "resource/source_locator.h"
#include "test_support.h"
#include "wait_limits.h"

namespace {
// What the fake compiler does. Everything is prepared before the fork: the child
// only maps, copies, waits and ends.
struct Fake {
  bool exit_before_ready = false;
  bool never_ready = false;  // sleeps until it is ended
  bool killed_after_go = false;
  uint8_t result = 1;
  uint32_t count = 0;
  uint32_t size_field = 0;  // what it announces at offset 20
  std::string files;        // what it writes into the files block
  std::string folder;       // the folder field's 380 bytes (no terminator when full)
  int exit_code = 0;
  bool no_names_of_mine = false;  // ends at once (93) when /dev/shm holds anything of its account
  bool shrinks_blocks = false;    // after go, cuts both blocks to nothing; ends with 94 when it could
};
Fake gFake;

void PutU32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
std::string Record(const std::string& name, const std::string& data, bool terminated = true) {
  std::string r;
  PutU32(&r, static_cast<uint32_t>(name.size() + (terminated ? 1 : 0)));
  r += name;
  if (terminated) r.push_back(0);
  PutU32(&r, static_cast<uint32_t>(data.size()));
  return r + data;
}

uint8_t* MapChild(int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) _exit(91);
  return static_cast<uint8_t*>(p);
}

// The blocks the engine hands the compiler (the child inherits them).
int gBlockFd = -1, gFilesFd = -1;

// Whether /dev/shm holds anything of this process's account, where any other
// account could find it.
bool SharedNamesOfMine() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) == 0 && st.st_uid == geteuid()) return true;
  }
  return false;
}

[[noreturn]] void RunFake() {
  if (gFake.no_names_of_mine && SharedNamesOfMine()) _exit(93);
  uint8_t* b = MapChild(gBlockFd, kLinkBlockSize);
  if (gFake.exit_before_ready) _exit(0);
  if (gFake.never_ready)
    for (;;) pause();
  b[kLinkOffResult] = gFake.result;
  std::memcpy(b + kLinkOffCount, &gFake.count, 4);
  std::memcpy(b + kLinkOffSize, &gFake.size_field, 4);
  std::memcpy(b + kLinkOffFolder, gFake.folder.data(), gFake.folder.size());
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(b + kLinkOffReady)).store(1, std::memory_order_release);
  while (std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(b + kLinkOffGo)).load(std::memory_order_acquire) != 1)
    usleep(1000);
  if (gFake.killed_after_go) raise(SIGKILL);
  if (gFake.shrinks_blocks && (ftruncate(gBlockFd, 0) == 0 || ftruncate(gFilesFd, 0) == 0)) _exit(94);
  const size_t size = gFake.size_field ? gFake.size_field : 16;
  uint8_t* f = MapChild(gFilesFd, size);
  std::memcpy(f, gFake.files.data(), std::min(size, gFake.files.size()));
  _exit(gFake.exit_code);
}

int gLastPid = -1;
int StartFake(const std::string&, int block_fd, int files_fd) {
  gBlockFd = block_fd;
  gFilesFd = files_fd;
  pid_t pid = fork();
  if (pid == 0) RunFake();
  gLastPid = pid;
  return pid;
}

// The link's blocks this process still holds open (none once the link ended).
int OpenLinkBlocks() {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
    n += std::filesystem::read_symlink(e.path(), ec).string().find(kLinkBlockName) != std::string::npos;
  return n;
}

class CompilerLink : public GameFolder {
 protected:
  void SetUp() override {
    GameFolder::SetUp();
    Put("system/VIDer/VIDer.exe", "fake");
    std::filesystem::create_directories(project_.path / "Sub");
    gFake = Fake{};
    gFake.folder = FolderField(PlatEnginePath((project_.path / "Sub").string()));
    gCompilerLink.start_compiler = StartFake;
    gRun.startup_error.clear();
    start_dir_ = PlatCurrentDirHost();
  }
  void TearDown() override {
    gCompilerLink.start_compiler = nullptr;
    CompilerLinkResetState();
    // Neither block outlives the link, whatever its outcome.
    EXPECT_EQ(OpenLinkBlocks(), 0);
    GameFolder::TearDown();
  }
  static std::string FolderField(const std::string& text) {
    std::string f = text;
    f.resize(kLinkFolderField, '\0');
    return f;
  }
  TempDir project_;
  std::string start_dir_;
};

TEST_F(CompilerLink, GoodExchangeServesTheFilesAndMovesToTheProject) {
  gFake.files = Record("tvbin\\TVT.tbn", "abc") + Record("Tvbin\\Tvl.TBN", "") + Record("x.txt", "hello");
  gFake.count = 3;
  gFake.size_field = static_cast<uint32_t>(gFake.files.size());
  ASSERT_EQ(DbgLinkCompiler(), 0) << gRun.startup_error;
  EXPECT_EQ(gLinked.count, 3u);
  EXPECT_EQ(std::filesystem::canonical(PlatCurrentDirHost()), std::filesystem::canonical(project_.path / "Sub"));
  EXPECT_EQ(gPaths.project_dir, PlatEnginePath((project_.path / "Sub").string()));
  // Names match whatever their case; the bytes are the compiler's.
  struct {
    const char* name;
    const char* bytes;
  } cases[] = {{"TVBIN\\tvt.TBN", "abc"}, {"tvbin\\tvl.tbn", ""}, {"X.TXT", "hello"}};
  for (const auto& c : cases) {
    SourceItem item;
    ASSERT_EQ(SrcLinkedFind(&item, c.name), kSrcLinked) << c.name;
    ASSERT_EQ(ItemLoadLinked(&item, c.name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(item.data), item.size), c.bytes);
    std::free(item.data);
  }
  SourceItem item;
  EXPECT_EQ(SrcLinkedFind(&item, "tvbin\\tvc.tbn"), 0);
  PlatSetCurrentDirHost(start_dir_);
}

TEST_F(CompilerLink, SizeZeroGetsASmallBlockAndNoFiles) {
  ASSERT_EQ(DbgLinkCompiler(), 0) << gRun.startup_error;
  EXPECT_EQ(gLinked.count, 0u);
  PlatSetCurrentDirHost(start_dir_);
}

TEST_F(CompilerLink, FailuresLeaveNoFilesAndTheFolderUnchanged) {
  const std::string good = Record("tvbin\\tvt.tbn", "abc");
  struct Case {
    const char* what;
    Fake fake;
  } cases[] = {
      {"result 0",
       [&] {
         Fake f;
         f.result = 0;
         f.count = 1;
         f.files = good;
         return f;
       }()},
      {"exit status 3",
       [&] {
         Fake f;
         f.exit_code = 3;
         f.count = 1;
         f.files = good;
         return f;
       }()},
      {"exits before ready",
       [] {
         Fake f;
         f.exit_before_ready = true;
         return f;
       }()},
      {"killed after ready",
       [&] {
         Fake f;
         f.killed_after_go = true;
         f.count = 1;
         f.files = good;
         return f;
       }()},
      {"record past the end",
       [&] {
         Fake f;
         f.count = 1;
         f.files = good.substr(0, good.size() - 1);
         return f;
       }()},
      {"second record past the end",
       [&] {
         Fake f;
         f.count = 2;
         f.files = good + good.substr(0, 6);
         return f;
       }()},
      {"name without terminator",
       [] {
         Fake f;
         f.count = 1;
         f.files = Record("abc", "x", false);
         return f;
       }()},
      {"count too large",
       [&] {
         Fake f;
         f.count = 1000;
         f.files = good;
         return f;
       }()},
      {"folder without terminator",
       [&] {
         Fake f;
         f.count = 1;
         f.files = good;
         f.folder = std::string(kLinkFolderField, 'a');
         return f;
       }()},
      {"folder that does not exist",
       [&] {
         Fake f;
         f.count = 1;
         f.files = good;
         f.folder = "/no/such/folder";
         return f;
       }()},
      {"files block too large",
       [] {
         Fake f;
         f.size_field = 0xFFFFFFF0u;
         return f;
       }()},
  };
  for (auto& c : cases) {
    Fake f = c.fake;
    if (f.folder.empty()) f.folder = gFake.folder;
    f.folder = f.folder.size() < kLinkFolderField ? FolderField(f.folder) : f.folder;
    if (f.size_field == 0) f.size_field = static_cast<uint32_t>(f.files.size());
    gFake = f;
    gRun.startup_error.clear();
    EXPECT_NE(DbgLinkCompiler(), 0) << c.what;
    EXPECT_FALSE(gRun.startup_error.empty()) << c.what;
    EXPECT_EQ(gLinked.count, 0u) << c.what;
    EXPECT_EQ(PlatCurrentDirHost(), start_dir_) << c.what;
    EXPECT_EQ(OpenLinkBlocks(), 0) << c.what;
    // The compiler was reaped.
    EXPECT_EQ(kill(gLastPid, 0), -1) << c.what;
  }
}

TEST_F(CompilerLink, QuitSignalEndsTheWaitAndTheCompiler) {
  gFake.never_ready = true;
  PlatInstallQuitSignals();
  std::thread quitter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  EXPECT_EQ(DbgLinkCompiler(), 1);
  JoinWithin(&quitter, "the thread that sends the quit signal to end");
  EXPECT_EQ(gRun.quit_flag.load(), 1);
  EXPECT_EQ(kill(gLastPid, 0), -1);  // ended and reaped
  gRun.quit_flag = 0;
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

TEST_F(CompilerLink, StaleBlockOfACrashedRunIsNotTrusted) {
  // A run of an earlier version left blocks under the names it used then, with
  // the ready flag up and a wrong size: nothing reads them.
  std::string stale(kLinkBlockSize, '\0');
  stale[kLinkOffReady] = 1;
  stale[kLinkOffSize] = 5;
  const std::vector<std::string> names = {"/dev/shm/TALVENCompilerFileMapObject." + std::to_string(getpid()),
                                          "/dev/shm/TALVENCompilerFileMapObject2." + std::to_string(getpid())};
  for (const std::string& name : names) WriteFile(name, stale);
  gFake.files = Record("tvbin\\tvt.tbn", "abc");
  gFake.count = 1;
  gFake.size_field = static_cast<uint32_t>(gFake.files.size());
  ASSERT_EQ(DbgLinkCompiler(), 0) << gRun.startup_error;
  EXPECT_EQ(gLinked.count, 1u);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(name), stale);
    std::filesystem::remove(name);
  }
  PlatSetCurrentDirHost(start_dir_);
}

// A compiler that cuts the blocks short would make the engine's reads of them
// fault: their sizes are fixed once set.
TEST_F(CompilerLink, TheCompilerCannotCutTheBlocksShort) {
  gFake.files = Record("tvbin\\tvt.tbn", "abc");
  gFake.count = 1;
  gFake.size_field = static_cast<uint32_t>(gFake.files.size());
  gFake.shrinks_blocks = true;
  ASSERT_EQ(DbgLinkCompiler(), 0) << gRun.startup_error;
  EXPECT_EQ(gLinked.count, 1u);
  PlatSetCurrentDirHost(start_dir_);
}

TEST_F(CompilerLink, NoCompilerProgramRunsFromTheFiles) {
  std::filesystem::remove(std::filesystem::path(gPaths.exe_dir_host) / "system/VIDer/VIDer.exe");
  PlatHostPathForget();
  gLastPid = -1;
  EXPECT_EQ(DbgLinkCompiler(), 0);
  EXPECT_EQ(gLastPid, -1);
  EXPECT_EQ(gLinked.count, 0u);
}

TEST(CompilerLinkParse, RecordsAreBoundedByTheBlock) {
  const std::string two = Record("a", "12") + Record("bb", "");
  std::vector<LinkedFileEntry> out;
  struct Case {
    std::string block;
    uint32_t count;
    int result;
    size_t entries;
  } cases[] = {
      {two, 2, 0, 2},
      {two, 1, 0, 1},
      {two, 0, 0, 0},
      {two, 3, -1, 0},                            // a third record would start at the end
      {two.substr(0, two.size() - 1), 2, -1, 0},  // the second size field is cut
      {Record("", "x", false), 1, -1, 0},         // an empty name field has no terminator
      {std::string(9, '\xff'), 1, -1, 0},         // a length far past the end
  };
  for (const auto& c : cases) {
    const auto* d = reinterpret_cast<const uint8_t*>(c.block.data());
    EXPECT_EQ(LinkParseFiles(d, c.block.size(), c.count, &out), c.result) << c.count;
    if (c.result == 0) {
      EXPECT_EQ(out.size(), c.entries);
    }
  }
}
}  // namespace

namespace {
TEST_F(CompilerLink, FolderTooLongForItsFieldStartsNoCompiler) {
  const std::string saved = gPaths.exe_dir_host;
  gPaths.exe_dir_host = saved + "/" + std::string(400, 'a');
  gLastPid = -1;
  EXPECT_EQ(DbgLinkCompiler(), 1);
  EXPECT_EQ(gLastPid, -1);
  EXPECT_EQ(gLinked.count, 0u);
  gPaths.exe_dir_host = saved;
}
}  // namespace

namespace {
// Another account knows the link's names when they follow from the engine's
// process id: it makes them first for the next process id (here the id of the
// game's process, made first), to stop the development run or to read and
// write what the compiler hands over. The run does not stop, the other
// account's blocks stay as it made them, and nothing of the game's account is
// left in /dev/shm for it to find. The game's account is not root: root could
// remove the other account's blocks.
TEST_F(CompilerLink, AnotherAccountCanNeitherBlockNorReachTheLink) {
  if (const std::string why = OtherAccountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const OtherAccount a(0), b(1);
  for (const auto& dir : {project_.path, project_.path / "Sub", std::filesystem::path(gPaths.exe_dir_host)})
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  gFake.files = Record("tvbin\\tvt.tbn", "abc");
  gFake.count = 1;
  gFake.size_field = static_cast<uint32_t>(gFake.files.size());
  gFake.no_names_of_mine = true;
  int go[2], said[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(said), 0);
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t game = fork();
  if (game == 0) {
    char c = 0;
    if (!a.Become() || read(go[0], &c, 1) != 1) _exit(3);
    const int r = DbgLinkCompiler();
    const std::string out = std::to_string(r) + " " + std::to_string(gLinked.count) + " " + gRun.startup_error;
    _exit(write(said[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 4);
  }
  ASSERT_GT(game, 0);
  const std::vector<std::string> names = {"/dev/shm/TALVENCompilerFileMapObject." + std::to_string(game),
                                          "/dev/shm/TALVENCompilerFileMapObject2." + std::to_string(game)};
  const char* squat =
      "import os, sys\n"
      "for name in sys.argv[1:]:\n"
      "    fd = os.open(name, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)\n"
      "    os.write(fd, b'B' * 600)\n"
      "    os.close(fd)\n";
  std::vector<std::string> argv = {kSystemPython, "-c", squat};
  argv.insert(argv.end(), names.begin(), names.end());
  std::string err;
  const int made = RunProgram(b.As(argv), nullptr, &err);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  const int status = WaitProgram(game, 60000);
  char buf[512] = {};
  const ssize_t n = read(said[0], buf, sizeof buf - 1);
  for (int fd : {go[0], go[1], said[0], said[1]}) close(fd);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(name), std::string(600, 'B')) << name;
    std::filesystem::remove(name);
  }
  ASSERT_EQ(made, 0) << err;
  ASSERT_EQ(status, 0);
  ASSERT_GT(n, 0);
  int result = -9;
  unsigned count = 0;
  std::sscanf(buf, "%d %u", &result, &count);
  EXPECT_EQ(result, 0) << buf;
  EXPECT_EQ(count, 1u) << buf;
}
}  // namespace
