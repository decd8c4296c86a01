// Shared objects loaded when first needed: found beside the executable or in
// the build's folder, entries by name, and a reason when one cannot be loaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>

#include "common/movie_library.h"
#include "common/theora_codec.h"
#include "platform/platform.h"

TEST(Module, LoadsOnceBindsExportedEntriesOnlyAndSaysWhyNot) {
  std::string why;
  void* movie = PlatModuleLoad(kMovieModuleFile, &why);
  ASSERT_NE(movie, nullptr) << why;
  EXPECT_EQ(PlatModuleLoad(kMovieModuleFile, &why), movie);  // the same object, not loaded twice
  for (const char* name : kMovieEntryNames) EXPECT_NE(PlatModuleSymbol(movie, name), nullptr) << name;
  void* theora = PlatModuleLoad(kTheoraModuleFile, &why);
  ASSERT_NE(theora, nullptr) << why;
  for (const char* name : kTheoraEntryNames) EXPECT_NE(PlatModuleSymbol(theora, name), nullptr) << name;
  // Nothing but the entries is exported.
  EXPECT_EQ(PlatModuleSymbol(theora, "MCreate"), nullptr);
  EXPECT_EQ(PlatModuleSymbol(movie, "tvmovie_missing"), nullptr);
  EXPECT_EQ(PlatModuleSymbol(nullptr, "tvmovie_open"), nullptr);

  why.clear();
  EXPECT_EQ(PlatModuleLoad("talven-no-such-module.so", &why), nullptr);
  EXPECT_NE(why.find("No such file"), std::string::npos) << why;
  EXPECT_EQ(PlatModuleLoad("", &why), nullptr);
  // A file that is there but is no shared object: the loader's own reason.
  std::string exe = PlatExecutablePathHost();
  const std::string broken = exe.substr(0, exe.rfind('/') + 1) + "talven-broken-module-test.so";
  std::ofstream(broken) << "not a shared object";
  why.clear();
  EXPECT_EQ(PlatModuleLoad("talven-broken-module-test.so", &why), nullptr);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(why.find("No such file"), std::string::npos) << why;
  std::remove(broken.c_str());
}

// A module's name that is not a plain file is refused without waiting: a
// packaged game keeps its executable, and so the modules beside it, in the
// game folder, which another account may write into, and the loader's own
// open of a FIFO there would wait for a writer for ever.
TEST(Module, ANameThatIsNoPlainFileIsRefusedWithoutWaiting) {
  const std::string exe = PlatExecutablePathHost();
  const std::string name = "talven-fifo-module-test-" + std::to_string(getpid()) + ".so";
  const std::string fifo = exe.substr(0, exe.rfind('/') + 1) + name;
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string why;
  auto loaded = std::async(std::launch::async, [&] { return PlatModuleLoad(name.c_str(), &why); });
  const bool ended = loaded.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) {
    // A writer that comes and goes ends the loader's wait, so that the test ends.
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) close(w);
  }
  EXPECT_TRUE(ended) << "the loader waited on the FIFO";
  EXPECT_EQ(loaded.get(), nullptr);
  EXPECT_FALSE(why.empty());
  std::remove(fifo.c_str());
}
