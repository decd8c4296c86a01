// The player's own folders (application data, documents, the registry file)
// come from the XDG variables, else from the account's home: $HOME, else the
// home of the account's password entry. With no home at all there is no such
// folder, never one that other accounts share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/registry.h"
#include "test_support.h"

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};

// Sets the folder variables of a case (the rest unset) and a stand-in password
// entry; everything back afterwards.
struct FolderEnv {
  std::map<std::string, std::optional<std::string>> saved;
  FolderEnv(const std::map<std::string, std::string>& set, std::optional<std::string> entry_home) {
    for (const char* name : kVariables) {
      const char* v = std::getenv(name);
      saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
      auto it = set.find(name);
      if (it != set.end()) setenv(name, it->second.c_str(), 1);
      else unsetenv(name);
    }
    PlatSetPasswordHomeForTest(std::move(entry_home));
  }
  ~FolderEnv() {
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    PlatSetPasswordHomeForTest(std::nullopt);
  }
};
}  // namespace

TEST(HomeFolder, FoldersComeFromTheAccountsHomeAndNeverFromASharedOne) {
  TempDir config;  // a configuration folder whose user-dirs file names "$HOME/Papers"
  WriteFile(config.path / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  const std::string cfg = config.str();
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::optional<std::string> entry_home;  // the password entry's home ("" = none)
    std::string app_data, documents, registry;
  };
  const Case cases[] = {
      {"HOME", {{"HOME", "/h"}}, "/p", "/h/.local/share", "/h/Documents", "/h/.config/talven/registry"},
      {"no HOME: the password entry's", {}, "/p", "/p/.local/share", "/p/Documents", "/p/.config/talven/registry"},
      {"empty HOME", {{"HOME", ""}}, "/p", "/p/.local/share", "/p/Documents", "/p/.config/talven/registry"},
      {"relative HOME", {{"HOME", "h"}}, "/p", "/p/.local/share", "/p/Documents", "/p/.config/talven/registry"},
      {"no HOME and no home in the entry", {}, "", "", "", ""},
      {"user-dirs file with the entry's home",
       {{"XDG_CONFIG_HOME", cfg}},
       "/p",
       "/p/.local/share",
       "/p/Papers",
       cfg + "/talven/registry"},
      {"variables without any home",
       {{"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", cfg}},
       "",
       "/d",
       "",
       cfg + "/talven/registry"},
      {"relative configuration folder",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "c"}},
       "",
       "/h/.local/share",
       "/h/Documents",
       "/h/.config/talven/registry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderEnv env(c.env, c.entry_home);
    EXPECT_EQ(PlatAppDataDir(), PlatEnginePath(c.app_data));
    EXPECT_EQ(PlatDocumentsDir(), PlatEnginePath(c.documents));
    EXPECT_EQ(SysRegistryFilePath(), c.registry);
  }
}

// A folder whose name is not UTF-8 keeps its own bytes in engine form, which the
// engine's paths find again; a folder no engine path names exactly (its name
// would come back as another folder's, or as one the next write would make)
// gives no folder at all, never one with "?" in its name.
TEST(HomeFolder, AFolderNamedInBytesThatAreNotUtf8IsKeptOrGivesNoFolder) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string name;
    bool exists, named;
  };
  const Case cases[] = {
      {"bytes that are no text", "\xff\xfe", true, true},
      {"Latin-1", "m\xfcller", true, true},
      {"Shift-JIS bytes", "\x95\xb6\x8f\x91", true, true},
      {"UTF-8 with a Shift-JIS form", "\xe6\x96\x87\xe6\x9b\xb8", true, true},
      {"a lone lead byte at the end", "a\x81", true, false},
      {"UTF-8 without a Shift-JIS form", "caf\xc3\xa9", true, false},
      {"a backslash in the name", "a\\b", true, false},
      {"not there yet, and not UTF-8", "new\xff", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string host = dir.str() + "/" + c.name;
    if (c.exists) std::filesystem::create_directory(host);
    FolderEnv env({{"XDG_DATA_HOME", host + "/"}, {"XDG_DOCUMENTS_DIR", host}}, "/p");
    for (const PlatSpecialFolder& f : {PlatAppDataFolder(), PlatDocumentsFolder()}) {
      EXPECT_EQ(f.host, host);
      if (c.named) {
        EXPECT_EQ(PlatHostPath(f.engine + "\\save"), host + "/save");
      } else {
        EXPECT_EQ(f.engine, "");
      }
    }
  }
}
