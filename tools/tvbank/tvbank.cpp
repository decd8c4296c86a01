// tvbank: writes a picture-bank file from JPEG pictures, each with an optional
// JPEG mask (grey levels become the picture's alpha). See docs/tvbank.md.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bank_writer.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: tvbank [--head A B C] OUTPUT PICTURE.jpg[:MASK.jpg] ...\n"
               "  Entries are numbered from 0 in the order given.\n");
  return 2;
}

bool ReadJpeg(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // The engine decodes only JPEG streams: refuse anything else here, not at run time.
  if (out->size() < 4 || (*out)[0] != 0xFF || (*out)[1] != 0xD8) {
    std::fprintf(stderr, "tvbank: %s is not a JPEG picture\n", path.c_str());
    return false;
  }
  return true;
}

// Through a temporary file beside the target, flushed and renamed over it.
bool WriteAtomic(const std::string& path, const std::vector<uint8_t>& data) {
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == data.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  uint32_t head[3] = {0, 0, 0};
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
    if (!ReadJpeg(colour, &e.colour) || (!mask.empty() && !ReadJpeg(mask, &e.mask))) {
      std::fprintf(stderr, "tvbank: cannot read %s\n", argv[i]);
      return 1;
    }
    entries.push_back(std::move(e));
  }
  const std::vector<uint8_t> bank = BankBuild(entries, head);
  if (bank.size() > UINT32_MAX) {
    std::fprintf(stderr, "tvbank: the bank would pass 4 GiB\n");
    return 1;
  }
  if (!WriteAtomic(output, bank)) {
    std::fprintf(stderr, "tvbank: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
