#include "platform/desktop_dialogs.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

extern char** environ;

namespace {
std::mutex gAnswerLock;
std::deque<std::optional<std::string>> gAnswers;

// The chooser the desktop offers: "zenity", "kdialog" or "".
std::string Chooser() {
  for (const char* name : {"zenity", "kdialog"}) {
    std::string path = PlatFindProgram(name);
    if (!path.empty()) return path;
  }
  return {};
}

// A chooser's answer: its first line, in engine form.
int TakeChosen(int status, const std::string& out, std::string* chosen) {
  if (status != 0) return 0;
  std::string line = out.substr(0, out.find('\n'));
  if (line.empty()) return 0;
  *chosen = PlatEnginePath(line);
  return 1;
}

std::string Utf8(const std::string& sjis) { return PlatSjisToUtf8(sjis); }
std::string HostOrEmpty(const std::string& engine) { return engine.empty() ? std::string() : PlatHostPath(engine); }
}  // namespace

namespace {
// How soon a quit signal ends a program the engine waits for.
constexpr int kWatchMs = 50;

// Ends a program the engine waits for: asked first (SIGTERM); one still there
// half a second later (it ignores the request) is ended hard. Then reaped.
void EndProgram(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Takes what the pipe holds now into *out (at most 1 MiB kept): false once
// it is at its end, or fails.
bool TakeOutput(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    if (out && out->size() < (1u << 20)) out->append(buf, static_cast<size_t>(n));
  }
}
}  // namespace

int PlatRunCapture(const std::vector<std::string>& argv, std::string* out) {
  if (argv.empty()) return -1;
  // A program asked for after a quit signal is not started: the engine ends.
  if (PlatQuitSignalPending()) return -1;
  const unsigned quit_requests = PlatQuitSignalCount();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, args[0], &actions, PlatSpawnAttributes(), args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (e != 0) {
    close(fds[0]);
    return -1;
  }
  // The program waits for the player, and so does the engine; but a quit
  // signal ends the wait (also one the main loop took meanwhile on another
  // thread): the program is ended and answers as cancelled. The wait ends
  // with the program, not with its output: a program it left running may
  // hold the pipe open.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  bool reading = true;
  int status = 0;
  for (;;) {
    if (PlatQuitSignalPending() || PlatQuitSignalCount() != quit_requests) {
      EndProgram(pid);
      close(fds[0]);
      return -1;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, reading ? 1 : 0, kWatchMs) > 0) reading = TakeOutput(fds[0], out);
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      status = -1;  // not ours to wait for any more: no exit status
      break;
    }
  }
  if (reading) TakeOutput(fds[0], out);  // what it wrote before it ended
  close(fds[0]);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PlatQueueDialogAnswer(std::optional<std::string> answer) {
  std::lock_guard<std::mutex> lock(gAnswerLock);
  gAnswers.push_back(std::move(answer));
}

std::optional<std::string> PlatTakeDialogAnswer() {
  std::lock_guard<std::mutex> lock(gAnswerLock);
  if (gAnswers.empty()) return std::nullopt;
  auto a = std::move(gAnswers.front());
  gAnswers.pop_front();
  return a;
}

void PlatClearDialogAnswers() {
  std::lock_guard<std::mutex> lock(gAnswerLock);
  gAnswers.clear();
}

namespace {
bool IsZenity(const std::string& program) {
  return program.size() >= 6 && program.compare(program.size() - 6, 6, "zenity") == 0;
}

int ChooseSaveFile(const std::string& program, const PlatPickRequest& r, std::string* chosen) {
  std::string out;
  int status;
  if (IsZenity(program)) {
    std::vector<std::string> argv{program,
                                  "--file-selection",
                                  "--save",
                                  "--confirm-overwrite",
                                  "--title=" + Utf8(r.title),
                                  "--file-filter=" + r.filter_name + " | " + r.pattern};
    if (!r.initial.empty()) argv.push_back("--filename=" + HostOrEmpty(r.initial));
    status = PlatRunCapture(argv, &out);
  } else {
    status = PlatRunCapture(
        {program, "--title", Utf8(r.title), "--getsavefilename",
         r.initial.empty() ? PlatCurrentDirHost() : HostOrEmpty(r.initial), r.pattern + "|" + r.filter_name},
        &out);
  }
  return TakeChosen(status, out, chosen);
}

int ChooseFolder(const std::string& program, const PlatPickRequest& r, std::string* chosen) {
  const std::string start = r.initial.empty() ? PlatCurrentDirHost() : HostOrEmpty(r.initial);
  std::string out;
  int status;
  if (IsZenity(program))
    status = PlatRunCapture(
        {program, "--file-selection", "--directory", "--title=" + Utf8(r.title), "--filename=" + start + "/"}, &out);
  else status = PlatRunCapture({program, "--title", Utf8(r.title), "--getexistingdirectory", start}, &out);
  return TakeChosen(status, out, chosen);
}
}  // namespace

int PlatChooserPick(const PlatPickRequest& request, std::string* chosen) {
  const std::string program = Chooser();
  if (program.empty()) return 0;
  return request.folder ? ChooseFolder(program, request, chosen) : ChooseSaveFile(program, request, chosen);
}

int PlatPickSaveFile(const std::string& title, const std::string& initial, const std::string& filter_name,
                     const std::string& pattern, std::string* chosen) {
  PlatPickRequest request;
  request.title = title;
  request.initial = initial;
  request.filter_name = filter_name;
  request.pattern = pattern;
  return PlatBackendNow().pick_path(request, chosen);
}

int PlatPickFolder(const std::string& title, const std::string& initial, std::string* chosen) {
  PlatPickRequest request;
  request.folder = true;
  request.title = title;
  request.initial = initial;
  return PlatBackendNow().pick_path(request, chosen);
}

int PlatOpenDocument(const std::string& target) {
  if (target.empty() || target[0] == '-') return -1;
  std::string arg = Utf8(target);
  // A local file is opened by its host path; anything with a scheme as it stands.
  if (arg.find("://") == std::string::npos) arg = PlatHostPath(target);
  return PlatBackendNow().open_document(arg);
}

bool PlatDiskFree(const std::string& path, uint64_t* bytes) {
  struct statvfs st {};
  if (statvfs(path.empty() ? "." : PlatHostPath(path).c_str(), &st) != 0) return false;
  *bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return true;
}
