#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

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

bool EqualNoCase(std::string_view a, std::string_view b) { return SjisCompareNoCase(a, b) == 0; }
}  // namespace

std::string PlatSjisToUtf8(std::string_view sjis) {
  std::string out;
  Convert("UTF-8", "CP932", sjis, &out, true);
  return out;
}

bool PlatUtf8ToSjis(std::string_view utf8, std::string* out) { return Convert("CP932", "UTF-8", utf8, out, false); }

std::string PlatEnginePath(std::string_view host_path) {
  std::string out;
  Convert("CP932", "UTF-8", host_path, &out, true);
  SjisReplaceChar(out, '/', '\\');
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
      // Prefer an exact match, then the first entry equal but for letter case.
      const auto& names = Listing(host);
      bool exact = false;
      const std::string* folded = nullptr;
      for (const auto& n : names) {
        if (n == name) {
          exact = true;
          break;
        }
        if (!folded && EqualNoCase(n, name)) folded = &n;
      }
      if (!exact && folded) name = *folded;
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
