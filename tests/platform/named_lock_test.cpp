#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "test_support.h"

namespace {
// Points the lock folder somewhere of the test's own, and back afterwards.
struct RuntimeDir {
  std::string old;
  bool had = false;
  explicit RuntimeDir(const std::string& dir) {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) {
      old = v;
      had = true;
    }
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDir() {
    if (had) setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
};
}  // namespace

TEST(NamedLock, HeldAndCannotBeMadeAreTwoAnswers) {
  TempDir run;
  {
    RuntimeDir env(run.str());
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
    RuntimeDir env((run.path / "file").string());
    EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockFailed);
    std::string why = PlatNamedLockError();
    EXPECT_NE(why.find((run.path / "file" / "talven").string()), std::string::npos) << why;
    EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
  }
  // The lock folder's place holds a file: the lock file cannot be opened.
  TempDir other;
  WriteFile(other.path / "talven", "x");
  {
    RuntimeDir env(other.str());
    EXPECT_EQ(PlatNamedLockAcquire("one game"), kLockFailed);
    EXPECT_NE(PlatNamedLockError().find("lock file"), std::string::npos) << PlatNamedLockError();
  }
}
