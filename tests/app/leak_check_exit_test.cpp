// The end of a leak-checked run: a thread that holds a thread-local block of a
// library loaded at run time (as the engine's main thread does once the GL
// driver has drawn a window) lets the program end through the leak check with
// status 0, wherever its block lies. The probe puts the block 16 bytes into a
// page, the one place where the address checker's own defaults made the check
// die at the end (status 1, "Tracer caught signal 11"); it carries the
// engine's defaults, as the engine does.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_EXIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_EXIT_ASAN 1
#endif
#endif

TEST(LeakCheckedExit, ThreadLocalBlockOfALoadedLibraryAnywhere) {
#if !defined(TV_EXIT_ASAN)
  GTEST_SKIP() << "no leak check in this build";
#endif
  std::string out, err;
  const int status = RunProgram({TV_EXIT_PROBE, TV_THREAD_WORD}, &out, &err, {"ASAN_OPTIONS=detect_leaks=1"});
  ASSERT_EQ(out, "placed\n") << "status " << status << "\n" << err;
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err, "");
}
