#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "common/sjis.h"
#include "platform/platform.h"

namespace {
// iconv descriptors are not thread-safe; each conversion opens its own pair
// under a lock held for the conversion.
std::mutex gIconvLock;

bool Convert(const char* to, const char* from, std::string_view in, std::string* out, bool substitute) {
  std::lock_guard<std::mutex> lock(gIconvLock);
  static iconv_t sjis_to_utf8 = iconv_open("UTF-8", "CP932");
  static iconv_t utf8_to_sjis = iconv_open("CP932", "UTF-8");
  iconv_t cd = std::strcmp(to, "UTF-8") == 0 ? sjis_to_utf8 : utf8_to_sjis;
  out->clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out->assign(in);
    return false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  bool ok = true;
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[1024];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out->append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      ok = false;
      if (!substitute) return false;
      // A byte with no mapping: keep going with a stand-in, one byte on.
      out->push_back('?');
      ++src;
      --src_left;
      // A lead byte with its trail is one character.
      if (src_left && SjisIsLead(static_cast<uint8_t>(src[-1])) && std::strcmp(from, "CP932") == 0) {
        ++src;
        --src_left;
      }
      // So is a UTF-8 sequence: one stand-in for the whole character.
      if (std::strcmp(from, "UTF-8") == 0)
        while (src_left && (static_cast<uint8_t>(*src) & 0xC0) == 0x80) {
          ++src;
          --src_left;
        }
    }
  }
  (void)from;
  return ok;
}

std::mutex gListLock;
std::map<std::string, std::vector<std::string>> gListings;

const std::vector<std::string>& Listing(const std::string& dir) {
  auto it = gListings.find(dir);
  if (it != gListings.end()) return it->second;
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  return gListings.emplace(dir, std::move(names)).first->second;
}

// Host names equal but for the letter case of their ASCII letters. A UTF-8
// name's other bytes are all 0x80 and above, so a plain fold is exact for it.
// In a Shift-JIS name the byte after a lead byte is part of its character and
// never folded: "\x83\x41" (a katakana) is not "\x83\x61" (another one).
bool EqualNoCase(std::string_view a, std::string_view b, bool sjis) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[i]);
    if (sjis && SjisIsLead(ca)) {
      if (ca != cb || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return false;
  }
  return true;
}

// Whether bytes are well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF). A host name that is not is taken for Shift-JIS bytes: names
// unpacked from a Japanese archive without converting them stay so on disk.
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp, min;
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07, min = 0x10000;
    else return false;
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The host name in a folder's listing that one engine name stands for: its
// UTF-8 form, else its own Shift-JIS bytes (only a name that is not UTF-8 is
// taken so); an exact name before one that differs only in letter case. Null
// when the folder holds neither. The Shift-JIS tests cost nothing for an
// ASCII name (both forms are the same) or when the UTF-8 form is there.
const std::string* MatchName(const std::vector<std::string>& names, const std::string& utf8, const std::string& sjis) {
  const bool try_sjis = sjis != utf8;
  const std::string* sjis_exact = nullptr;
  const std::string* utf8_folded = nullptr;
  const std::string* sjis_folded = nullptr;
  for (const auto& n : names) {
    if (n == utf8) return &n;
    if (!utf8_folded && EqualNoCase(n, utf8, false)) utf8_folded = &n;
    if (!try_sjis || sjis_exact) continue;
    if (n == sjis) {
      if (!IsUtf8(n)) sjis_exact = &n;
    } else if (!sjis_folded && EqualNoCase(n, sjis, true) && !IsUtf8(n)) {
      sjis_folded = &n;
    }
  }
  if (sjis_exact) return sjis_exact;
  return utf8_folded ? utf8_folded : sjis_folded;
}
}  // namespace

std::string PlatSjisToUtf8(std::string_view sjis) {
  std::string out;
  Convert("UTF-8", "CP932", sjis, &out, true);
  return out;
}

bool PlatUtf8ToSjis(std::string_view utf8, std::string* out) { return Convert("CP932", "UTF-8", utf8, out, false); }

bool PlatHostNameToEngine(std::string_view host_name, std::string* engine) {
  if (IsUtf8(host_name)) return PlatUtf8ToSjis(host_name, engine);
  std::string utf8;
  if (!Convert("UTF-8", "CP932", host_name, &utf8, false)) return false;
  engine->assign(host_name);
  return true;
}

std::string PlatEnginePath(std::string_view host_path) {
  // Name by name ("/" is never part of a UTF-8 or a Shift-JIS character), so
  // that a folder whose name is Shift-JIS bytes keeps them and is found again.
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t slash = std::min(host_path.find('/', start), host_path.size());
    const std::string_view name = host_path.substr(start, slash - start);
    std::string engine;
    // A name that is not UTF-8 keeps its own bytes, whatever they are: the
    // lookup finds such a name by them (a "?" in their place names another
    // folder, or one that the next write would make).
    if (!PlatHostNameToEngine(name, &engine)) {
      if (IsUtf8(name)) Convert("CP932", "UTF-8", name, &engine, true);
      else engine.assign(name);
    }
    out += engine;
    if (slash == host_path.size()) break;
    out += '\\';
    start = slash + 1;
  }
  return out;
}

bool PlatEngineNamesHost(std::string_view engine_path, std::string_view host_path) {
  std::string want;
  for (char c : host_path)
    if (c != '/' || want.empty() || want.back() != '/') want += c;
  while (want.size() > 1 && want.back() == '/') want.pop_back();
  return !want.empty() && PlatHostPath(engine_path) == want;
}

std::string PlatHostTextForMessage(std::string_view host_path) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  auto escape = [&](std::string_view bytes) {
    for (const char b : bytes) {
      out += "\\x";
      out += kDigits[static_cast<uint8_t>(b) >> 4];
      out += kDigits[static_cast<uint8_t>(b) & 15];
    }
  };
  size_t i = 0;
  while (i < host_path.size()) {
    // One character at a time: its Shift-JIS form, else its bytes written
    // out; a byte that starts no UTF-8 character is written out alone.
    const auto c = static_cast<uint8_t>(host_path[i]);
    const size_t n = std::min<size_t>(c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2, host_path.size() - i);
    const std::string_view one = host_path.substr(i, n);
    std::string sjis;
    if (!IsUtf8(one)) {
      escape(host_path.substr(i, 1));
      ++i;
      continue;
    }
    if (c >= 0x20 && c != 0x7F && PlatUtf8ToSjis(one, &sjis)) out += sjis;
    else escape(one);
    i += n;
  }
  return out;
}

std::string PlatUtf8ToSjisLossy(std::string_view utf8) {
  std::string out;
  Convert("CP932", "UTF-8", utf8, &out, true);
  return out;
}

std::string PlatHostPath(std::string_view engine_path) {
  // Split into components on "\" and "/" outside double-byte characters.
  std::vector<std::string> parts;
  std::string cur;
  bool absolute = false;
  for (size_t i = 0; i < engine_path.size(); ++i) {
    char c = engine_path[i];
    if (SjisIsLead(static_cast<uint8_t>(c)) && i + 1 < engine_path.size()) {
      cur += c;
      cur += engine_path[++i];
      continue;
    }
    if (c == '\\' || c == '/') {
      if (i == 0) absolute = true;
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) parts.push_back(std::move(cur));

  std::string host = absolute ? "/" : "";
  std::lock_guard<std::mutex> lock(gListLock);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = PlatSjisToUtf8(parts[i]);
    if (name != "." && name != "..") {
      // A name the folder does not hold keeps its UTF-8 form: what is made
      // under it gets a UTF-8 name.
      if (const std::string* found = MatchName(Listing(host), name, parts[i])) name = *found;
    }
    if (!host.empty() && host.back() != '/') host += '/';
    host += name;
  }
  if (host.empty()) host = ".";
  return host;
}

void PlatHostPathForget() {
  std::lock_guard<std::mutex> lock(gListLock);
  gListings.clear();
}
