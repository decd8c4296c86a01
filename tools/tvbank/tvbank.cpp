// tvbank: writes a picture-bank file from JPEG pictures, each with an optional
// JPEG mask (grey levels become the picture's alpha). See docs/tvbank.md.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bank_writer.h"
#include "platform/atomic_write.h"

namespace {
constexpr char kUsage[] =
    "usage: tvbank [--head A B C] OUTPUT PICTURE.jpg[:MASK.jpg] ...\n"
    "  Entries are numbered from 0 in the order given.\n"
    "  -h, --help  print this help and exit\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// What a picture file is by its first bytes, for the message that refuses it.
const char* PictureKind(const std::vector<uint8_t>& b) {
  auto starts = [&](const char* magic, size_t at = 0) {
    const size_t n = std::strlen(magic);
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
  };
  if (starts("\x89PNG")) return "a PNG picture";
  if (starts("GIF8")) return "a GIF picture";
  if (starts("BM")) return "a BMP picture";
  if (starts("RIFF") && starts("WEBP", 8)) return "a WebP picture";
  if (b.size() >= 4 && std::memcmp(b.data(), "TCG\0", 4) == 0) return "a picture in the engine's own format";
  return nullptr;
}

// The file's bytes, or false with the one line that says what is wrong.
bool ReadJpeg(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0;
  out->clear();
  uint8_t chunk[65536];
  for (ssize_t n; ok && (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else out->insert(out->end(), chunk, chunk + n);
  }
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (!ok) {
    *why = "cannot read " + path + ": " + std::strerror(err);
    return false;
  }
  // The engine decodes only JPEG streams: refuse anything else here, not at run time.
  if (out->size() < 4 || (*out)[0] != 0xFF || (*out)[1] != 0xD8) {
    const char* kind = PictureKind(*out);
    *why = path + (kind ? std::string(" is ") + kind + ", not JPEG" : std::string(" is not a JPEG picture")) +
           ": a bank holds JPEG pictures only";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t head[3] = {0, 0, 0};
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--head") == 0) {
    if (argc < i + 4) return Usage();
    for (int k = 0; k < 3; ++k) head[k] = static_cast<uint32_t>(std::strtoul(argv[i + 1 + k], nullptr, 0));
    i += 4;
  }
  if (argc - i < 2) return Usage();
  const std::string output = argv[i++];
  std::vector<BankEntryParts> entries;
  for (; i < argc; ++i) {
    std::string colour = argv[i], mask;
    if (const size_t colon = colour.find(':'); colon != std::string::npos) {
      mask = colour.substr(colon + 1);
      colour.resize(colon);
    }
    BankEntryParts e;
    std::string why;
    if (!ReadJpeg(colour, &e.colour, &why) || (!mask.empty() && !ReadJpeg(mask, &e.mask, &why))) {
      std::fprintf(stderr, "tvbank: %s\n", why.c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  const std::vector<uint8_t> bank = BankBuild(entries, head);
  if (bank.size() > UINT32_MAX) {
    std::fprintf(stderr, "tvbank: the bank would pass 4 GiB\n");
    return 1;
  }
  if (PlatWriteHostFileAtomic(output, bank.data(), bank.size()) != 0) {
    std::fprintf(stderr, "tvbank: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
