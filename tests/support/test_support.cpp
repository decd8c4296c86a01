/*
 * Starts, waits for and collects the child programs of the tests, and handles temporary folders,
 * environment variables and files for them. Every child starts through Spawn, which points its
 * standard streams at files or /dev/null, merges the environment and registers the pid with
 * TrackProcess. RunProgram and RunProgramIn then wait with WaitExit and read the captured files,
 * while StartProgram leaves the wait to WaitProgram or WaitUntilCatching. OtherAccount turns this
 * process's id into user and group ids and setpriv argument vectors, and OtherAccountsUnavailable
 * checks once whether they can be used.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

extern char** environ;

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "talven-test-XXXXXX").string();
  // mkdtemp fills in the X's in place; when it fails, path keeps the template and no folder
  // exists.
  char* made = mkdtemp(tmpl.data());
  path = made ? made : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // old_ stays empty for an unset variable, so the destructor unsets it instead of setting it to
  // an empty value.
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value) setenv(name_.c_str(), value->c_str(), 1);
  else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {
std::string Hex(const std::string& bytes) {
  // High nibble first in lowercase: byte 0x2F gives "2f".
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
}  // namespace

bool WriteRawNamedFiles(const std::filesystem::path& root,
                        const std::vector<std::pair<std::string, std::string>>& files) {
  static const char kScript[] =
      "import os, sys\n"
      "root = os.fsencode(sys.argv[1])\n"
      "for arg in sys.argv[2:]:\n"
      "    name, data = (bytes.fromhex(x) for x in arg.split(':'))\n"
      "    path = os.path.join(root, name)\n"
      "    os.makedirs(os.path.dirname(path), exist_ok=True)\n"
      "    if not name.endswith(b'/'):\n"
      "        with open(path, 'wb') as f:\n"
      "            f.write(data)\n";
  std::vector<std::string> argv = {"/usr/bin/env", "python3", "-c", kScript, root.string()};
  // Name and contents go as hex joined by ':', which hex never contains, so any byte, NUL
  // included, survives argv.
  for (const auto& [name, data] : files) argv.push_back(Hex(name) + ":" + Hex(data));
  return RunProgram(argv) == 0;
}

namespace {
// Spawns argv with the given standard error file (and output file, or /dev/null)
// in the folder dir (the test's own when empty); an extra environment entry
// replaces an inherited one of the same name.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const std::string& out_path,
          const std::string& err_path, const std::string& dir = "") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.empty() ? "/dev/null" : out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.empty() ? "/dev/null" : err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // An extra entry without "=" only removes the inherited one of that name.
  auto overridden = [&](const std::string& entry) {
    // For an inherited "PATH=/bin" the key is "PATH=", which an extra "PATH=/x" or a bare "PATH"
    // matches, dropping the inherited entry.
    std::string key = entry.substr(0, entry.find('=') + 1);
    for (const auto& e : extra_env)
      if (e.compare(0, key.size(), key) == 0 || e + "=" == key) return true;
    return false;
  };
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env_store.emplace_back(*e);
  for (const auto& e : extra_env)
    if (e.find('=') != std::string::npos) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  // posix_spawn does no PATH search: argv[0] must be a path, such as /usr/bin/env.
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  // Only started children are registered, so the watch in wait_limits can kill them if a limit
  // runs out.
  TrackProcess(pid);
  return static_cast<int>(pid);
}

// The program's words as a line, for a wait that names it.
std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
  return line.size() > 300 ? line.substr(0, 300) + "..." : line;
}
}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::vector<std::string>& extra_env, int limit_ms) {
  return RunProgramIn("", argv, out, err, extra_env, limit_ms);
}

int RunProgramIn(const std::filesystem::path& dir, const std::vector<std::string>& argv, std::string* out,
                 std::string* err, const std::vector<std::string>& extra_env, int limit_ms) {
  TempDir tmp;
  // Output is captured through files in a folder removed on return, read only after the wait.
  std::string out_path = (tmp.path / "out").string(), err_path = (tmp.path / "err").string();
  int pid = Spawn(argv, extra_env, out_path, err_path, dir.string());
  if (pid < 0) return -1;
  const int status = WaitExit(pid, "the end of " + CommandLine(argv), limit_ms);
  if (out) *out = ReadFile(out_path);
  if (err) *err = ReadFile(err_path);
  return status;
}

int StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                 const std::string& stderr_path, const std::string& stdout_path) {
  // Spawn takes the output path before the error path, the reverse of this function.
  return Spawn(argv, extra_env, stdout_path, stderr_path);
}

bool WaitUntilCatching(int pid, int signal, int timeout_ms) {
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  // SigCgt is a hex mask with bit signal-1 set for each caught signal: SIGTERM, 15, is 0x4000.
  const unsigned long long bit = 1ull << (signal - 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::ifstream in(status_path);
    // A status file that cannot be opened ends the wait with false.
    if (!in) return false;
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(5000);
  }
}

int WaitProgram(int pid, int timeout_ms) { return PollExit(pid, timeout_ms); }

// Pid 1234 with which 1 gives 0x70000000 + 1234 * 8 + 1 = 0x70002691; only which's low three bits
// and the pid modulo 0x400000 count.
OtherAccount::OtherAccount(int which) {
  // Far above the ids that account tools hand out; one block of eight per process.
  uid = gid = 0x70000000u + static_cast<unsigned>(getpid() % 0x400000) * 8u + static_cast<unsigned>(which & 7);
}

std::vector<std::string> OtherAccount::As(const std::vector<std::string>& argv) const {
  // --clear-groups drops supplementary groups, so the child has only gid.
  std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                  "--regid=" + std::to_string(gid), "--clear-groups", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

bool OtherAccount::Become() const {
  // Groups, then group ids, then user ids: once the user ids leave root the other two calls would
  // be refused.
  return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

std::string OtherAccountsUnavailable() {
  // A static initialised once, so the checks and the trial run happen on the first call only.
  static const std::string why = []() -> std::string {
    if (geteuid() != 0)
      return "acting as another account needs root (the tests run as user " + std::to_string(geteuid()) + ")";
    for (int i = 0; i < 2; ++i) {
      const OtherAccount a(i);
      if (getpwuid(a.uid) || getgrgid(a.gid))
        return "user or group id " + std::to_string(a.uid) + " belongs to an account of this machine";
    }
    if (access("/usr/bin/setpriv", X_OK) != 0 || access(kSystemPython, X_OK) != 0)
      return "acting as another account needs /usr/bin/setpriv and /usr/bin/python3";
    // A trial run of /bin/true as account 0 shows whether setpriv may switch to that id.
    if (RunProgram(OtherAccount(0).As({"/bin/true"})) != 0)
      return "the system does not let root act as user id " + std::to_string(OtherAccount(0).uid);
    return "";
  }();
  return why;
}
