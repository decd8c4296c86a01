// A second account for tests of what one account can do to another's game:
// made with useradd for the test and removed with userdel after it. Only root
// can make one; elsewhere (and where useradd is missing or refuses) the account
// is not made and why_not says why, for the test's skip message.
#pragma once
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

struct ThrowawayAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  bool made = false;
  std::string why_not;

  ThrowawayAccount() {
    if (geteuid() != 0) {
      why_not = "making a second account needs root (useradd)";
      return;
    }
    const std::string useradd = "/usr/sbin/useradd", userdel = "/usr/sbin/userdel";
    if (access(useradd.c_str(), X_OK) != 0 || access(userdel.c_str(), X_OK) != 0) {
      why_not = "no useradd or userdel";
      return;
    }
    RemoveStale(userdel);
    // Named after this process, so that test programs running at once (two
    // sanitizer trees under ctest -j) never meet; one more per account made.
    static int serial = 0;
    name = kPrefix + std::to_string(getpid()) + "-" + std::to_string(++serial);
    std::string err;
    // useradd locks the account files; a run beside another that holds them
    // is refused and tried again.
    for (int attempt = 0; attempt < 100 && !made; ++attempt) {
      made = RunProgram({useradd, "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name}, nullptr,
                        &err) == 0;
      if (!made) usleep(50000);
    }
    const passwd* entry = made ? getpwnam(name.c_str()) : nullptr;
    if (!entry) {
      why_not = "useradd failed: " + err;
      made = false;
      return;
    }
    uid = entry->pw_uid;
    gid = entry->pw_gid;
  }
  ~ThrowawayAccount() {
    if (made) Remove("/usr/sbin/userdel", name);
  }
  ThrowawayAccount(const ThrowawayAccount&) = delete;
  ThrowawayAccount& operator=(const ThrowawayAccount&) = delete;

  // argv run as this account (its own user and group, no others).
  std::vector<std::string> As(const std::vector<std::string>& argv) const {
    std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(gid), "--clear-groups", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }

 private:
  static constexpr char kPrefix[] = "tvtest-";

  static void Remove(const std::string& userdel, const std::string& who) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (RunProgram({userdel, who}) == 0) return;
      usleep(50000);
    }
  }
  // Accounts a test program left when it was killed: their process is gone.
  static void RemoveStale(const std::string& userdel) {
    std::ifstream in("/etc/passwd");
    std::string line;
    std::vector<std::string> stale;
    while (std::getline(in, line)) {
      if (line.rfind(kPrefix, 0) != 0) continue;
      const std::string who = line.substr(0, line.find(':'));
      const pid_t pid = static_cast<pid_t>(std::atoi(who.c_str() + sizeof kPrefix - 1));
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(who);
    }
    for (const std::string& who : stale) Remove(userdel, who);
  }
};
