// Host folder names as the player's environment gives them (HOME, the XDG
// folders), in any bytes: their engine form, whether an engine path names them
// again, and the text that names them in a message. The input is a path below
// an empty scratch folder, so every name in it is one that is not there yet.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/sjis.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {
std::string gRoot;

// Shift-JIS text without control bytes: each lead byte has its trail byte.
bool PlainSjis(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (SjisIsLead(c) && ++i >= s.size()) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::Headless(), gRoot = fuzz::ScratchFolder("host-names"), true);
  (void)ready;
  std::string name(reinterpret_cast<const char*>(data), size);
  if (name.find('\0') != std::string::npos) return 0;  // no host path holds one
  const std::string host = gRoot + "/" + name;
  const std::string engine = PlatEnginePath(host);
  // Named again exactly, or not taken: a name that is there in no other form
  // is either its UTF-8 form, which converts back, or refused.
  if (PlatEngineNamesHost(engine + "\\0", host + "/0")) {
    std::string again = PlatHostPath(engine + "\\0");
    if (again.substr(0, again.size() - 2) != PlatHostPath(engine)) std::abort();
  }
  if (!PlainSjis(PlatHostTextForMessage(name))) std::abort();
  // The listings the lookups cached (one for every folder name tried, none of
  // which is there) would otherwise pile up over a run.
  PlatHostPathForget();
  return 0;
}
