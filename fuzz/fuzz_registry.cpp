// The registry file: the input is the player's registry file, read by the
// registry command's queries. The file lives in a scratch folder of its own
// (fuzz_support.h; XDG_CONFIG_HOME points there). The queries ask for the
// values of two keys that the corpus uses, by name and as the default value,
// into buffers of several sizes, with a key and a value named after the
// file's first line; every answer ends with a NUL inside its buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/registry.h"

namespace {
std::string gFile;

void Setup() {
  fuzz::Headless();
  const std::string folder = fuzz::ScratchFolder("registry");
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  std::filesystem::create_directories(folder + "/talven");
  gFile = SysRegistryFilePath();
}

void Ask(const char* root, const char* key, const char* value, size_t size) {
  char buffer[1024];
  std::memset(buffer, 0x55, sizeof buffer);
  if (SysRegistryQuery(root, key, value, buffer, size) == 0 && !std::memchr(buffer, 0, size)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  {
    std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Each query reads the whole file, so they are few: every value name once,
  // into a buffer that is roomy, one byte, or too short for a double-byte pair.
  Ask("HKEY_CURRENT_USER", "Software\\Talven\\game", "name", 1024);
  Ask("HKEY_CURRENT_USER", "Software\\Talven\\game", "count", 3);
  Ask("HKEY_CURRENT_USER", "Software\\Talven\\game", "", 1);
  Ask("HKEY_LOCAL_MACHINE", "SOFTWARE\\talven", "name", 2);
  Ask("HKEY_LOCAL_MACHINE", "SOFTWARE\\talven", "\x82\xa0", 1024);
  // A key named by the file's first line (without its brackets) and a value
  // named by its second line, so that mutated names are looked up as well.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t first = text.find('\n');
  std::string key = text.substr(0, first);
  if (key.size() >= 2 && key.front() == '[') key = key.substr(1, key.size() - 2);
  const size_t slash = key.find('\\');
  const std::string root = key.substr(0, slash), sub = slash == std::string::npos ? "" : key.substr(slash + 1);
  std::string value = first == std::string::npos ? "" : text.substr(first + 1);
  value = value.substr(0, std::min(value.find('='), value.find('\n')));
  Ask(root.c_str(), sub.c_str(), value.c_str(), 1024);
  fuzz::DropBoxes();
  return 0;
}
