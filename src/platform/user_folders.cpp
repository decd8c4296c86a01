// The player's own folders: the account's home and the folders the desktop
// names below it. Part of the text library, so that the registry file (and the
// tool that writes it) finds the same home as the engine.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/plain_read.h"
#include "platform/platform.h"

namespace {
// The desktop's folder list is a few lines; a larger file is not its.
constexpr uint64_t kUserDirsMaxFile = 1 << 20;

// A test's stand-in for the password entry's home (see PlatSetPasswordHomeForTest).
std::optional<std::string> gPasswordHomeStandIn;

// The home folder of this account's password entry; "" when the account has no
// entry, or its entry names no absolute folder.
std::string PasswordHome() {
  if (gPasswordHomeStandIn) return *gPasswordHomeStandIn;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  int e;
  while ((e = getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (e != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

// A folder variable counts only when it names an absolute path: a relative one
// would be taken from the current folder, which is the game's.
const char* AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? v : nullptr;
}

// A host folder with its engine form, when an engine path names it exactly.
PlatSpecialFolder Folder(std::string host) {
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  PlatSpecialFolder f{host, PlatEnginePath(host)};
  PlatHostPathForget();  // the folders as they are now
  // Asked with a name below it, as the engine uses it: a lone Shift-JIS lead
  // byte at the end of the folder's name would take the "\" that follows.
  // The name is a digit, which no letter case can make another.
  if (!PlatEngineNamesHost(f.engine + "\\0", (host == "/" ? "" : host) + "/0")) f.engine.clear();
  return f;
}

PlatSpecialFolder NoFolder() { return {}; }
}  // namespace

std::string PlatHomeDir() {
  if (const char* home = AbsoluteEnv("HOME")) return home;
  return PasswordHome();
}

void PlatSetPasswordHomeForTest(std::optional<std::string> home) { gPasswordHomeStandIn = std::move(home); }

PlatSpecialFolder PlatAppDataFolder() {
  if (const char* xdg = AbsoluteEnv("XDG_DATA_HOME")) return Folder(xdg);
  const std::string home = PlatHomeDir();
  return home.empty() ? NoFolder() : Folder(home + "/.local/share");
}

PlatSpecialFolder PlatDocumentsFolder() {
  if (const char* env = AbsoluteEnv("XDG_DOCUMENTS_DIR")) return Folder(env);
  const std::string home = PlatHomeDir();
  // The desktop's user-dirs file names the documents folder as "$HOME/...".
  const char* cfg = AbsoluteEnv("XDG_CONFIG_HOME");
  std::string dirs;  // none without a folder to look in
  if (cfg) dirs = std::string(cfg) + "/user-dirs.dirs";
  else if (!home.empty()) dirs = home + "/.config/user-dirs.dirs";
  // The desktop's file, read only when it is a plain file of a sane size: a
  // FIFO there would hold the start for ever.
  std::string text;
  if (!dirs.empty() && PlatReadPlainFile(dirs, &text, kUserDirsMaxFile) != 0) text.clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (!value.empty() && value.back() == '"') value.pop_back();
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    }
    if (!value.empty() && value[0] == '/') return Folder(value);
  }
  return home.empty() ? NoFolder() : Folder(home + "/Documents");
}

std::string PlatAppDataDir() { return PlatAppDataFolder().engine; }
std::string PlatDocumentsDir() { return PlatDocumentsFolder().engine; }
