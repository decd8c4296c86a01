// What stands under the name a crash-safe write replaces: the name is
// replaced, never what a link there names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/atomic_write.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A link (one another account planted in a shared folder) is replaced by a new
// file with the mode a new file gets; the file it named keeps its bytes and its
// mode, and lends the new file neither (a planted link to a file anyone may
// write would otherwise make the player's save writable by anyone).
TEST(WriteTarget, ALinkIsReplacedAndWhatItNamedIsLeftAlone) {
  TempDir dir;
  const fs::path target = dir.path / "slot.sd", other = dir.path / "other.txt";
  const mode_t mask = umask(022);
  for (const mode_t other_mode : {mode_t{0600}, mode_t{0666}}) {
    SCOPED_TRACE(other_mode);
    fs::remove(target);
    WriteFile(other, "theirs\n");
    ASSERT_EQ(chmod(other.c_str(), other_mode), 0);
    fs::create_symlink(other, target);
    ASSERT_EQ(PlatWriteHostFileAtomic(target.string(), "new", 3), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ModeOf(target), mode_t{0644});
    EXPECT_EQ(ReadFile(other), "theirs\n");
    EXPECT_EQ(ModeOf(other), other_mode);
  }
  umask(mask);
}
}  // namespace
