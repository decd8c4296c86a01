// Shared objects loaded when first needed. Each is looked for beside the running
// executable (where a game ships them), then in the folder the build wrote them
// to (the tools, tests and benchmarks run from folders of their own). A loaded
// object is never unloaded: the libraries behind the movie modules keep threads
// and process-wide state that do not survive being unmapped, and loading again
// after a logical unload costs nothing.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/plain_read.h"
#include "platform/platform.h"

#ifndef TALVEN_MODULE_DIR
#define TALVEN_MODULE_DIR ""
#endif

namespace {
std::mutex gModuleLock;
std::map<std::string, void*> gModules;  // file name -> handle

void* Open(const std::string& path, std::string* why) {
  // Only a plain file goes to the loader, which opens it by its name and would
  // wait for ever on a FIFO there: a packaged game keeps its executable, and so
  // the modules beside it, in the game folder, which another account may
  // write into. A file that is no shared object is the loader's to refuse.
  const int fd = PlatOpenPlainFile(path);
  if (fd < 0) {
    if (why) *why = path + ": " + std::strerror(errno);
    return nullptr;
  }
  close(fd);
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && why) {
    const char* e = dlerror();
    *why = e ? e : "cannot be loaded";
  }
  return handle;
}
}  // namespace

void* PlatModuleLoad(const char* file, std::string* why) {
  if (!file || !*file) {
    if (why) *why = "no file";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gModuleLock);
  if (auto it = gModules.find(file); it != gModules.end()) return it->second;
  std::string beside = PlatExecutablePathHost();
  beside = beside.substr(0, beside.rfind('/') + 1) + file;
  std::string reason;
  void* handle = Open(beside, &reason);
  const std::string built = std::string(TALVEN_MODULE_DIR) + "/" + file;
  if (!handle && *TALVEN_MODULE_DIR && built != beside) {
    std::string second;
    handle = Open(built, &second);
    // The reason for a file that exists but does not load matters more than "not found".
    if (!handle && reason.find("No such file") != std::string::npos) reason = second;
  }
  if (!handle) {
    if (why) *why = reason;
    return nullptr;
  }
  gModules[file] = handle;
  return handle;
}

void* PlatModuleSymbol(void* module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}
