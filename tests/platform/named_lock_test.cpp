#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "test_support.h"

TEST(NamedLock, HeldAndCannotBeMadeAreTwoAnswers) {
  TempDir run;
  {
    ScopedEnv env("XDG_RUNTIME_DIR", run.str());
    int first = PlatNamedLockAcquire("one game");
    ASSERT_GE(first, 0);
    EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockHeld);  // a second take, even here
    int other = PlatNamedLockAcquire("another game");
    EXPECT_GE(other, 0);
    PlatNamedLockRelease(other);
    PlatNamedLockRelease(first);
    int again = PlatNamedLockAcquire("one game");
    EXPECT_GE(again, 0);
    PlatNamedLockRelease(again);
  }
  // The runtime folder is a file: the lock folder cannot be created, which is no
  // sign of another holder.
  WriteFile(run.path / "file", "x");
  {
    ScopedEnv env("XDG_RUNTIME_DIR", (run.path / "file").string());
    EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockFailed);
    std::string why = PlatNamedLockError();
    EXPECT_NE(why.find((run.path / "file" / "talven").string()), std::string::npos) << why;
    EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
  }
  // The lock folder's place holds a file: the folder cannot be opened.
  TempDir other;
  WriteFile(other.path / "talven", "x");
  {
    ScopedEnv env("XDG_RUNTIME_DIR", other.str());
    EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockFailed);
    EXPECT_NE(PlatNamedLockError().find("cannot open the lock folder " + (other.path / "talven").string()),
              std::string::npos)
        << PlatNamedLockError();
  }
}

namespace {
// No runtime folder, and the fallback below a folder of the test's own in
// place of /tmp; both back afterwards.
struct NoRuntimeDir {
  ScopedEnv run{"XDG_RUNTIME_DIR", std::nullopt};
  explicit NoRuntimeDir(const std::string& base) { PlatNamedLockSetTempBase(base); }
  ~NoRuntimeDir() { PlatNamedLockSetTempBase(""); }
};
}  // namespace

// The lock folder, the runtime folder's "talven" or the fallback below /tmp, is
// used only when it is the user's own folder with mode 0700: another account
// may write both places (/tmp always, a runtime folder when it is shared), and
// anything it could have prepared refuses the lock, with the folder, its owner
// and its mode named.
TEST(NamedLock, LockFolderMustBeTheUsersOwnWithMode0700) {
  struct Place {
    const char* what;
    bool runtime;  // $XDG_RUNTIME_DIR/talven, else the fallback
  } places[] = {{"fallback", false}, {"runtime folder", true}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    TempDir base;
    NoRuntimeDir env(base.str());
    if (place.runtime) setenv("XDG_RUNTIME_DIR", base.str().c_str(), 1);
    const std::filesystem::path dir =
        place.runtime ? base.path / "talven" : base.path / ("talven-" + std::to_string(getuid()));
    const mode_t old_umask = umask(0);  // a folder made by the engine is 0700 whatever the umask
    int lock = PlatNamedLockAcquire("one game");
    umask(old_umask);
    ASSERT_GE(lock, 0) << PlatNamedLockError();
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockHeld);
    PlatNamedLockRelease(lock);
    lock = PlatNamedLockAcquire("one game");  // the folder as it stands now
    EXPECT_GE(lock, 0) << PlatNamedLockError();
    PlatNamedLockRelease(lock);

    auto refused = [&](const std::string& why_part) {
      EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockFailed) << why_part;
      const std::string why = PlatNamedLockError();
      EXPECT_NE(why.find(dir.string()), std::string::npos) << why;
      EXPECT_NE(why.find(why_part), std::string::npos) << why;
    };
    // Open to others.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    refused("with mode 0777; it must belong to user " + std::to_string(getuid()) + " with mode 0700");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    refused("with mode 0755");
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    // Another user's folder (only root can give a folder away).
    if (getuid() == 0) {
      ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
      refused("belongs to user 65534 with mode 0700");
      ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
    }
    // A link to a folder of the user's own, as another user could plant it.
    std::filesystem::rename(dir, base.path / "real");
    std::filesystem::create_directory_symlink(base.path / "real", dir);
    refused("cannot open the lock folder");
    std::filesystem::remove(dir);
    // A file in its place.
    WriteFile(dir, "x");
    refused("cannot open the lock folder");
    std::filesystem::remove(dir);
    // Made afresh, it serves again.
    lock = PlatNamedLockAcquire("one game");
    EXPECT_GE(lock, 0) << PlatNamedLockError();
    PlatNamedLockRelease(lock);
  }
}
