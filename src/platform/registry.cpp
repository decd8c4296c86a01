#include "platform/registry.h"
#include "common/sjis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/plain_read.h"
#include "platform/platform.h"

namespace {
struct Value {
  std::string name, type, text;  // text as written in the file (escapes undone)
};
struct Key {
  std::string path;
  std::vector<Value> values;
};

bool SameNoCase(std::string_view a, std::string_view b) { return SjisCompareNoCase(a, b) == 0; }

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
      out += s[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Reads the whole file; false when it is missing, unreadable, too large or
// not a plain file (a FIFO there is never waited on). *why, when given, tells
// a file that is there but cannot be read from one that is simply missing
// (left empty).
bool Load(std::vector<Key>* keys, std::string* why = nullptr) {
  const std::string path = SysRegistryFilePath();
  if (path.empty()) return false;
  std::string text;
  if (const int r = PlatReadPlainFile(path, &text, kRegistryMaxFile); r != 0) {
    const int e = errno;
    if (why && !(r == -1 && e == ENOENT))
      *why = "cannot read " + path +
             (r == -3 ? ": larger than the registry's limit" : ": " + std::string(std::strerror(e)));
    return false;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.size() < 2 || line.back() != ']') continue;
      keys->push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    if (keys->empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const size_t colon = line.find(':', eq + 1);
    if (colon == std::string::npos) continue;
    Value v{line.substr(0, eq), line.substr(eq + 1, colon - eq - 1),
            Unescape(std::string_view(line).substr(colon + 1))};
    if (v.type != "sz" && v.type != "dword") continue;
    keys->back().values.push_back(std::move(v));
  }
  return true;
}

Key* FindKey(std::vector<Key>& keys, std::string_view path) {
  // The last of equal keys wins, as a later line overrides an earlier one.
  for (size_t i = keys.size(); i-- > 0;)
    if (SameNoCase(keys[i].path, path)) return &keys[i];
  return nullptr;
}

Value* FindValue(Key& key, std::string_view name) {
  for (size_t i = key.values.size(); i-- > 0;)
    if (SameNoCase(key.values[i].name, name)) return &key.values[i];
  return nullptr;
}

int Save(const std::vector<Key>& keys, std::string* error) {
  const std::string path = SysRegistryFilePath();
  if (path.empty())
    return *error = "no configuration folder: the account has no home folder (set XDG_CONFIG_HOME or HOME)", -1;
  // Make the folders on the way.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  std::ostringstream out;
  out << "# Talven registry\n";
  for (const Key& k : keys) {
    if (k.values.empty()) continue;
    out << '[' << k.path << "]\n";
    for (const Value& v : k.values) out << v.name << '=' << v.type << ':' << Escape(v.text) << '\n';
  }
  const std::string data = out.str();
  // Through the shared crash-safe writer: a registry file that cannot be
  // written is left as it was.
  if (PlatWriteHostFileAtomic(path, data.data(), data.size()) != 0)
    return *error = "cannot replace " + path + ": " + std::strerror(errno), -1;
  return 0;
}
}  // namespace

std::string SysRegistryFilePath() {
  // As for every folder of the player's own: an absolute $XDG_CONFIG_HOME, else
  // the account's home, never a folder of the game's or one shared with others.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/talven/registry";
  const std::string home = PlatHomeDir();
  if (!home.empty()) return home + "/.config/talven/registry";
  return "";
}

int SysRegistryQuery(const char* root, const char* sub_key, const char* value_name, char* buffer, size_t size) {
  if (!buffer || size == 0) return -1;
  std::memset(buffer, 0, size);
  std::vector<Key> keys;
  if (!root || !Load(&keys)) return -1;
  std::string path = root;
  if (sub_key && *sub_key) path += "\\" + std::string(sub_key);
  Key* key = FindKey(keys, PlatSjisToUtf8(path));
  if (!key) return -1;
  const std::string name = value_name && *value_name ? PlatSjisToUtf8(value_name) : "@";
  const Value* v = FindValue(*key, name);
  if (!v) return -1;
  if (v->type == "dword") {
    const uint32_t n = static_cast<uint32_t>(std::strtoul(v->text.c_str(), nullptr, 0));
    const uint8_t bytes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 24)};
    std::memcpy(buffer, bytes, size - 1 < 4 ? size - 1 : 4);
    return 0;
  }
  std::string sjis;
  if (!PlatUtf8ToSjis(v->text, &sjis)) sjis = PlatUtf8ToSjisLossy(v->text);
  // A text with its NUL must fit: a longer one is not read at all (a cut one
  // would pass for the value), and the buffer stays empty.
  if (sjis.size() + 1 > size) return -1;
  std::memcpy(buffer, sjis.data(), sjis.size());
  return 0;
}

int SysRegistrySet(const std::string& key, const std::string& name, const std::string& type, const std::string& value,
                   std::string* error) {
  if (key.empty() || key.find_first_of("[]\n") != std::string::npos)
    return *error = "a key is not empty and holds no '[', ']' or line break", -1;
  if (name.empty() || name.find_first_of("=\n") != std::string::npos)
    return *error = "a value name is not empty and holds no '=' or line break", -1;
  if (type != "sz" && type != "dword") return *error = "the type is sz or dword", -1;
  std::string text = value;
  if (type == "dword") {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(value.c_str(), &end, 0);
    if (value.empty() || *end || errno || n < -2147483648LL || n > 4294967295LL)
      return *error = "a dword is a 32-bit number", -1;
    text = std::to_string(static_cast<uint32_t>(n));
  }
  // A file that is there but cannot be read is left as it is: written anew
  // from nothing, it would lose every value it holds.
  std::vector<Key> keys;
  std::string unread;
  if (!Load(&keys, &unread) && !unread.empty()) return *error = unread + "; it is left as it is", -1;
  std::string path = key;
  for (char& c : path)
    if (c == '/') c = '\\';
  Key* k = FindKey(keys, path);
  if (!k) {
    keys.push_back({path, {}});
    k = &keys.back();
  }
  if (Value* v = FindValue(*k, name)) *v = Value{name, type, text};
  else k->values.push_back(Value{name, type, text});
  return Save(keys, error);
}

int SysRegistryGet(const std::string& key, const std::string& name, std::string* type, std::string* text) {
  std::vector<Key> keys;
  if (!Load(&keys)) return -1;
  std::string path = key;
  for (char& c : path)
    if (c == '/') c = '\\';
  Key* k = FindKey(keys, path);
  const Value* v = k ? FindValue(*k, name.empty() ? "@" : name) : nullptr;
  if (!v) return -1;
  *type = v->type;
  *text =
      v->type == "dword" ? std::to_string(static_cast<uint32_t>(std::strtoul(v->text.c_str(), nullptr, 0))) : v->text;
  return 0;
}

int SysRegistryRemove(const std::string& key, const std::string& name, std::string* error) {
  std::vector<Key> keys;
  Load(&keys);
  std::string path = key;
  for (char& c : path)
    if (c == '/') c = '\\';
  Key* k = FindKey(keys, path);
  if (!k) return 1;
  const size_t before = k->values.size();
  std::erase_if(k->values, [&](const Value& v) { return SameNoCase(v.name, name); });
  if (k->values.size() == before) return 1;
  return Save(keys, error);
}

namespace {
// A key path from the engine, with '/' taken as the separator too.
std::string KeyPathOf(const std::string& sjis) {
  std::string path = PlatSjisToUtf8(sjis);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}
}  // namespace

int SysRegistryDeleteValue(const std::string& key, const std::string& name) {
  std::vector<Key> keys;
  if (!Load(&keys)) return -1;
  const std::string path = KeyPathOf(key), value = name.empty() ? "@" : PlatSjisToUtf8(name);
  size_t removed = 0;
  // Every block of the key: a value repeated in an earlier block would come back.
  for (Key& k : keys)
    if (SameNoCase(k.path, path))
      removed += std::erase_if(k.values, [&](const Value& v) { return SameNoCase(v.name, value); });
  std::string error;
  return removed && Save(keys, &error) == 0 ? 0 : -1;
}

int SysRegistryDeleteKey(const std::string& key) {
  std::vector<Key> keys;
  if (!Load(&keys) || key.empty()) return -1;
  const std::string path = KeyPathOf(key);
  const size_t before = keys.size();
  std::erase_if(keys, [&](const Key& k) {
    return SameNoCase(k.path, path) || (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
                                        SameNoCase(std::string_view(k.path).substr(0, path.size()), path));
  });
  std::string error;
  return keys.size() != before && Save(keys, &error) == 0 ? 0 : -1;
}
