// tvpack: writes pack archives as the engine reads them, update archives (an
// archive named update1.tpf .. update9.tpf) and packages appended to a copy of
// the executable, and lists what an archive or a packed executable holds. See
// docs/tvpack.md.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/chosen_values.h"
#include "common/crc32.h"
#include "common/hash.h"
#include "common/sjis.h"
#include "platform/atomic_write.h"
#include "platform/platform.h"
#include "resource/archive_item.h"
#include "common/compress.h"
#include "resource/pack_archive.h"
#include "resource/source_locator.h"

namespace fs = std::filesystem;

namespace {
enum class Method { kAuto, kStore, kDeflate };

struct Entry {
  std::string name;  // engine form: Shift-JIS, lower-case, "\" separators
  std::vector<uint8_t> bytes;
  int type = -1;  // -1: by the name's ending
};

struct Options {
  std::string out;
  std::string exe;
  std::string preview;  // BMP file of a screen-saver build
  int32_t version = kPackMinVersion;
  Method method = Method::kAuto;
  int level = 9;
  bool repair = true;
  bool list = false;
  std::map<std::string, int> types;  // entry name -> type code
};

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "tvpack: %s\n", text.c_str());
  std::exit(2);
}

constexpr char kUsage[] =
    "usage: tvpack -o OUT [--version N] [--method auto|store|deflate] [--level N]\n"
    "              [--type NAME=CODE]... [--entry NAME=FILE]... [--no-repair] [--list]\n"
    "              [--exe EXECUTABLE [--preview PICTURE.bmp]] SRC...\n"
    "       tvpack --list FILE    (an archive, or an executable with a package appended)\n"
    "  -h, --help  print this help and exit\n";

// A command line tvpack does not understand: one line that names what is
// wrong, then the usage.
[[noreturn]] void UsageError(const std::string& what) {
  std::fprintf(stderr, "tvpack: %s\n%s", what.c_str(), kUsage);
  std::exit(2);
}

// digits as a whole decimal number in lo..hi, else a usage error "shown: why".
long long NumberArg(const std::string& shown, const std::string& digits, long long lo, long long hi,
                    const std::string& why) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi) UsageError(shown + ": " + why);
  return v;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) Fail("cannot read " + p.string());
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Host name ("/") to an entry name, name by name as the engine reads a folder:
// a UTF-8 name in its Shift-JIS form, one that is Shift-JIS bytes already as
// it is.
std::string EntryName(const std::string& host) {
  std::string sjis;
  for (size_t start = 0; start <= host.size();) {
    const size_t slash = std::min(host.find('/', start), host.size());
    std::string name;
    if (!PlatHostNameToEngine(host.substr(start, slash - start), &name)) Fail("name has no Shift-JIS form: " + host);
    sjis += (start ? "\\" : "") + name;
    start = slash + 1;
  }
  SjisToLower(sjis);
  return sjis;
}

// The file being written and the temporary files its writing makes beside it:
// a source folder that holds OUT must not pack the archive into itself, growing
// with every run.
struct OutputFile {
  fs::path canonical;  // of OUT, which need not exist yet

  explicit OutputFile(const std::string& out) {
    std::error_code ec;
    canonical = fs::weakly_canonical(fs::absolute(out, ec), ec);
  }
  bool Holds(const fs::path& p) const {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (c == canonical) return true;
    return c.parent_path() == canonical.parent_path() &&
           PlatIsWriteTemporaryOf(c.filename().string(), canonical.filename().string());
  }
};

void AddSource(const fs::path& src, const OutputFile& output, std::vector<Entry>* entries) {
  if (fs::is_directory(src)) {
    for (const auto& e : fs::recursive_directory_iterator(src)) {
      if (!e.is_regular_file() || output.Holds(e.path())) continue;
      entries->push_back({EntryName(fs::relative(e.path(), src).generic_string()), ReadAll(e.path())});
    }
  } else if (fs::is_regular_file(src)) {
    if (!output.Holds(src)) entries->push_back({EntryName(src.filename().string()), ReadAll(src)});
  } else {
    Fail("no such file or folder: " + src.string());
  }
}

// The stored length byte that the reader turns into length.
uint8_t StoredLength(uint8_t length) {
  for (int s = 0; s < 256; ++s)
    if (PackStoredLengthToTrue(static_cast<uint8_t>(s)) == length) return static_cast<uint8_t>(s);
  return 0;
}

std::vector<uint8_t> RepairBlock(const std::vector<uint8_t>& stored, bool repair) {
  ByteWriter w;
  if (!repair) {
    w.U32(0);
    w.U32(0);
    return w.out;
  }
  uint32_t n = static_cast<uint32_t>((stored.size() + kRepairBlockSize - 1) / kRepairBlockSize);
  w.U32(kRepairBlockSize);
  w.U32(n);
  std::vector<uint8_t> parity(kRepairBlockSize, 0);
  for (uint32_t j = 0; j < n; ++j) {
    size_t start = static_cast<size_t>(j) * kRepairBlockSize;
    size_t len = std::min<size_t>(kRepairBlockSize, stored.size() - start);
    w.U16(static_cast<uint16_t>(ItemCrc32(stored.data() + start, len)));
    for (size_t i = 0; i < len; ++i) parity[i] ^= stored[start + i];
  }
  w.Bytes(parity.data(), parity.size());
  return w.out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw, int level) {
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(raw.size())) + 16);
  uint32_t n = static_cast<uint32_t>(out.size());
  if (ZlibCompressEntry(out.data(), &n, raw.data(), static_cast<uint32_t>(raw.size()), level) != 0)
    Fail("compression failed");
  out.resize(n);
  return out;
}

// One line of a listing: what the directory says of an entry.
struct Listed {
  uint64_t data_pos;
  uint32_t stored, unpacked;
  uint8_t method;
  std::string name;  // engine form
};

void PrintListing(const std::vector<Listed>& listed) {
  for (const Listed& l : listed)
    std::printf("%llu %u %u %u %s\n", static_cast<unsigned long long>(l.data_pos), l.stored, l.unpacked, l.method,
                PlatSjisToUtf8(l.name).c_str());
}

std::vector<uint8_t> BuildArchive(std::vector<Entry>& entries, const Options& opt, std::vector<Listed>* listed) {
  struct Item {
    uint8_t method;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> repair;
  };
  std::vector<Item> items;
  uint64_t dir_size = 0;
  for (Entry& e : entries) {
    if (e.name.size() > 255) Fail("name longer than 255 bytes: " + PlatSjisToUtf8(e.name));
    if (e.bytes.size() > UINT32_MAX) Fail("file too large: " + PlatSjisToUtf8(e.name));
    dir_size += kPackEntryFixedSize + e.name.size();
    Item it;
    it.method = 0;
    if (opt.method != Method::kStore) {
      std::vector<uint8_t> packed = Deflate(e.bytes, opt.level);
      if (opt.method == Method::kDeflate || packed.size() < e.bytes.size()) {
        it.method = 1;
        it.stored = std::move(packed);
      }
    }
    if (it.method == 0) it.stored = e.bytes;
    it.repair = RepairBlock(it.stored, opt.repair);
    items.push_back(std::move(it));
  }
  if (dir_size > UINT32_MAX - kPackHeaderSize) Fail("directory too large");
  ByteWriter w;
  w.Text(std::string_view("TPF\0", 4));
  w.I32(opt.version);
  w.U32(static_cast<uint32_t>(entries.size()));
  w.U32(static_cast<uint32_t>(dir_size));
  w.Zeros(16);
  uint64_t pos = kPackHeaderSize + dir_size;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const Item& it = items[i];
    w.U32(MurmurHash2(e.name));
    w.U8(StoredLength(static_cast<uint8_t>(e.name.size())));
    for (char c : e.name) w.U8(static_cast<uint8_t>(~static_cast<uint8_t>(c) ^ kPackNameConstant));
    int type = e.type;
    auto t = opt.types.find(e.name);
    if (t != opt.types.end()) type = t->second;
    if (type < 0) type = SrcTypeFromExt(e.name.c_str());
    w.U8(static_cast<uint8_t>(type));
    w.U8(it.method);
    w.U32(static_cast<uint32_t>(e.bytes.size()));
    w.U32(static_cast<uint32_t>(it.stored.size()));
    w.U64(pos);
    w.U32(MurmurHash2(it.stored.data(), it.stored.size()));
    listed->push_back(
        {pos, static_cast<uint32_t>(it.stored.size()), static_cast<uint32_t>(e.bytes.size()), it.method, e.name});
    pos += it.stored.size() + it.repair.size();
  }
  for (const Item& it : items) {
    w.Bytes(it.stored.data(), it.stored.size());
    w.Bytes(it.repair.data(), it.repair.size());
  }
  return w.out;
}

// Through a temporary file beside OUT, flushed and renamed over it: a failed or
// interrupted run leaves the old file whole.
void WriteOut(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (PlatWriteHostFileAtomic(path, bytes.data(), bytes.size()) != 0)
    Fail("cannot write " + path + ": " + std::strerror(errno));
}

// ---- Listing an archive that exists ------------------------------------------------
// Reads n bytes at pos of an open file; false when the file is shorter.
bool ReadAt(std::ifstream& in, uint64_t pos, void* out, size_t n) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(pos));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return in.gcount() == static_cast<std::streamsize>(n);
}

// Where the archive starts in the file: 0 for an archive, else the start of
// the package that the resource record at the end of an executable names (the
// trailer "TVER" at its offset, the archive at the offset plus the package
// base). False when the file holds neither. The engine reads these records in
// its platform layer and its start-up, which bring the window system with
// them; a file tool reads the few bytes itself.
bool FindArchiveStart(std::ifstream& in, uint64_t size, uint64_t* start) {
  uint8_t head[4];
  if (size >= kPackHeaderSize && ReadAt(in, 0, head, 4) && std::memcmp(head, "TPF\0", 4) == 0) {
    *start = 0;
    return true;
  }
  uint8_t record[kExeResourceRecordSize], trailer[8];
  if (size < kExeResourceRecordSize || !ReadAt(in, size - kExeResourceRecordSize, record, sizeof record) ||
      std::memcmp(record, kExeResourceMagic, 4) != 0)
    return false;
  const uint64_t offset = LoadU32(record + 4);
  if (offset == 0 || offset == 4 || offset + sizeof trailer > size || !ReadAt(in, offset, trailer, sizeof trailer) ||
      std::memcmp(trailer, "TVER", 4) != 0)
    return false;
  *start = offset + LoadU32(trailer + 4);
  return *start + kPackHeaderSize <= size && ReadAt(in, *start, head, 4) && std::memcmp(head, "TPF\0", 4) == 0;
}

// The entries of the archive in FILE, in directory order. Every count and size
// is checked against the file before it directs a read.
std::vector<Listed> ReadListing(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const uint64_t size = in ? fs::file_size(path, ec) : 0;
  if (!in || ec) Fail("cannot read " + path + ": " + std::strerror(ec ? ec.value() : errno));
  uint64_t start = 0;
  if (!FindArchiveStart(in, size, &start))
    Fail(path + " is neither a pack archive nor an executable with a package appended");
  uint8_t header[kPackHeaderSize];
  if (!ReadAt(in, start, header, sizeof header)) Fail(path + ": the archive's header is cut short");
  const uint32_t count = LoadU32(header + 8), dir_size = LoadU32(header + 12);
  if (dir_size > size - start - kPackHeaderSize) Fail(path + ": the directory runs past the end of the file");
  std::vector<uint8_t> dir(dir_size);
  if (!ReadAt(in, start + kPackHeaderSize, dir.data(), dir.size())) Fail("cannot read " + path);
  ByteReader r(dir.data(), dir.size());
  std::vector<Listed> listed;
  for (uint32_t i = 0; i < count; ++i) {
    r.Skip(4);  // the name hash
    const uint8_t length = PackStoredLengthToTrue(r.U8());
    const uint8_t* stored = r.Take(length);
    Listed l{};
    r.Skip(1);  // the type code
    l.method = r.U8();
    l.unpacked = r.U32();
    l.stored = r.U32();
    l.data_pos = r.U64();
    r.Skip(4);  // the data hash
    if (r.failed) Fail(path + ": the directory is damaged at entry " + std::to_string(i + 1));
    char name[256];  // the name and the 0 after it
    PackRecoverName(stored, length, name);
    l.name.assign(name, length);
    listed.push_back(std::move(l));
  }
  return listed;
}

// A copy of the executable with the package appended: at the package offset the
// trailer "TVER", the package base (16) and the flag word (0), 4 spare bytes, the
// archive, then the resource record "TVRS" with the offset at the very end.
std::vector<uint8_t> AppendPackage(const std::string& exe_path, const std::vector<uint8_t>& archive,
                                   const std::vector<uint8_t>& preview) {
  std::vector<uint8_t> exe = ReadAll(exe_path);
  // An executable that carries a package already gives its own part only.
  if (exe.size() >= kExeResourceRecordSize &&
      std::memcmp(exe.data() + exe.size() - kExeResourceRecordSize, kExeResourceMagic, 4) == 0) {
    uint32_t offset = LoadU32(exe.data() + exe.size() - kExeResourceRecordSize + 4);
    size_t keep = exe.size() - kExeResourceRecordSize;
    if (offset != 4 && offset != 0 && offset < keep) keep = offset;
    exe.resize(keep);
  }
  if (uint64_t{exe.size()} + 16 + preview.size() + archive.size() + kExeResourceRecordSize > UINT32_MAX)
    Fail("package too large");
  ByteWriter w;
  w.Bytes(exe.data(), exe.size());
  uint32_t offset = static_cast<uint32_t>(exe.size());
  // A screen-saver build carries its preview picture between the trailer and
  // the archive; its size is the flag word.
  const uint32_t base = static_cast<uint32_t>(16 + preview.size());
  w.Text("TVER");
  w.U32(base);
  w.U32(static_cast<uint32_t>(preview.size()));
  w.Zeros(4);
  w.Bytes(preview.data(), preview.size());
  w.Bytes(archive.data(), archive.size());
  w.Text(std::string_view(kExeResourceMagic, 4));
  w.U32(offset);
  w.U32(4);  // the TV_BIN size
  w.Zeros(4);
  return w.out;
}

// The command line: the options, the entries given one by one and the sources.
struct CommandLine {
  Options opt;
  std::vector<Entry> entries;
  std::vector<std::string> sources;
  bool write_options = false;  // any option that only writing takes
};

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine c;
  Options& opt = c.opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (a != "--list" && a != "-o" && !a.empty() && a[0] == '-') c.write_options = true;
    if (a == "-o") {
      opt.out = value();
    } else if (a == "--version") {
      const std::string v = value();
      opt.version =
          static_cast<int32_t>(NumberArg(a + " " + v, v, kPackMinVersion, INT32_MAX,
                                         "the version is a number of at least " + std::to_string(kPackMinVersion) +
                                             " (the engine refuses an archive of a lower version)"));
    } else if (a == "--method") {
      const std::string m = value();
      if (m == "auto") opt.method = Method::kAuto;
      else if (m == "store") opt.method = Method::kStore;
      else if (m == "deflate") opt.method = Method::kDeflate;
      else UsageError("--method " + m + ": the method is auto, store or deflate");
    } else if (a == "--level") {
      const std::string v = value();
      opt.level = static_cast<int>(NumberArg(a + " " + v, v, 0, 9, "the deflate level is a number 0..9"));
    } else if (a == "--type") {
      const std::string v = value();
      const size_t eq = v.rfind('=');
      if (eq == std::string::npos || eq == 0) UsageError("--type " + v + ": write NAME=CODE");
      opt.types[EntryName(v.substr(0, eq))] =
          static_cast<int>(NumberArg("--type " + v, v.substr(eq + 1), 0, 255, "CODE is a number 0..255"));
    } else if (a == "--entry") {
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) UsageError("--entry " + v + ": write NAME=FILE");
      c.entries.push_back({EntryName(v.substr(0, eq)), ReadAll(v.substr(eq + 1))});
    } else if (a == "--no-repair") {
      opt.repair = false;
    } else if (a == "--list") {
      opt.list = true;
    } else if (a == "--exe") {
      opt.exe = value();
    } else if (a == "--preview") {
      opt.preview = value();
    } else if (!a.empty() && a[0] == '-') {
      UsageError("unknown option " + a +
                 (a.find('=') != std::string::npos ? " (an option's value is the next argument)" : ""));
    } else {
      c.sources.push_back(a);
    }
  }
  return c;
}

// Writes OUT (an archive, or with --exe the packed executable) from the
// entries; an archive made from nothing never replaces what OUT holds.
int WritePackage(CommandLine& c) {
  const Options& opt = c.opt;
  const OutputFile output(opt.out);
  for (const auto& s : c.sources) AddSource(s, output, &c.entries);
  if (c.entries.empty()) {
    Fail("nothing to pack into " + opt.out +
         (c.sources.empty() ? ": name a source folder or file (SRC), or --entry NAME=FILE"
                            : ": the sources hold no files") +
         "; " + opt.out + " is left as it was (to list an archive: tvpack --list FILE)");
  }
  std::vector<Entry>& entries = c.entries;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.name < y.name; });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].name == entries[i - 1].name) Fail("entry twice: " + PlatSjisToUtf8(entries[i].name));
  std::vector<Listed> listed;
  std::vector<uint8_t> archive = BuildArchive(entries, opt, &listed);
  if (opt.exe.empty()) {
    WriteOut(opt.out, archive);
  } else {
    std::vector<uint8_t> preview;
    if (!opt.preview.empty()) {
      preview = ReadAll(opt.preview);
      if (preview.size() < 54 || preview[0] != 'B' || preview[1] != 'M') Fail("not a BMP file: " + opt.preview);
    }
    WriteOut(opt.out, AppendPackage(opt.exe, archive, preview));
    std::error_code ec;
    fs::permissions(opt.out, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
  if (opt.list) PrintListing(listed);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  CommandLine c = ParseCommandLine(argc, argv);
  if (c.opt.out.empty()) {
    // Without -o only listing an archive that exists: tvpack --list FILE.
    if (!c.opt.list || c.write_options || !c.entries.empty())
      UsageError("-o OUT is missing: name the archive to write (to list one: tvpack --list FILE)");
    if (c.sources.size() != 1) UsageError("--list without -o lists one FILE");
    PrintListing(ReadListing(c.sources[0]));
    return 0;
  }
  return WritePackage(c);
}
