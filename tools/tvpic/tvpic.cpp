// tvpic: writes pictures in the engine's own compressed format (".tcg") from
// PNG (or any picture the engine reads) and back to PNG. See docs/tvpic.md.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/tcg_writer.h"
#include "core/siblings.h"
#include "image/picture.h"
#include "platform/atomic_write.h"
#include "resource/source_locator.h"

namespace {
// Printed to standard output with exit status 0 for a lone -h or --help, and to standard error
// with status 2 for any command line it does not understand.
constexpr char kUsage[] =
    "usage: tvpic encode [--method 0|1|2|3] [--quality Q] INPUT OUTPUT.tcg\n"
    "       tvpic decode INPUT.tcg OUTPUT.png\n"
    "  -h, --help  print this help and exit\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Reads the whole file as raw bytes. It fails only when the file cannot be opened or a read error
// occurs, so an empty file gives an empty vector and true.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes the decoded pixels as a BGRA PNG. The first libpng call, with no buffer, only measures
// the size; the second fills a buffer of that size. A row stride of 0 lets libpng compute rows
// from the width.
bool WritePng(const std::string& path, const DecodedPicture& pic) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pic.width);
  image.height = static_cast<png_uint_32>(pic.height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pic.block, 0, nullptr)) return false;
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pic.block, 0, nullptr)) return false;
  return PlatWriteHostFileAtomic(path, bytes.data(), size) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string mode = args[0];
  uint32_t method = 1;
  int quality = -1;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    // A negative number wraps when cast: "--method -1" becomes 4294967295, which the check below
    // rejects. A non-numeric value gives 0. A flag without a value that follows it counts as a
    // file name.
    if (args[i] == "--method" && i + 1 < args.size()) method = static_cast<uint32_t>(std::atoi(args[++i].c_str()));
    else if (args[i] == "--quality" && i + 1 < args.size()) quality = std::atoi(args[++i].c_str());
    else files.push_back(args[i]);
  }
  if (files.size() != 2 || (mode != "encode" && mode != "decode") || method > 3) return Usage();
  AppResetState();
  for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
  std::vector<uint8_t> bytes;
  if (!ReadAll(files[0], &bytes)) {
    std::fprintf(stderr, "tvpic: cannot read %s\n", files[0].c_str());
    return 1;
  }
  // Decode always reads the input as .tcg whatever its extension; encode picks the reader from the
  // input file's extension.
  const uint8_t type = mode == "decode" ? uint8_t{kTypeTcg} : SrcTypeFromExt(files[0].c_str());
  DecodedPicture pic;
  if (CgDecodeBytesByType(type, bytes.data(), bytes.size(), files[0].c_str(), &pic) != 0) {
    std::fprintf(stderr, "tvpic: %s is no picture this tool reads\n", files[0].c_str());
    return 1;
  }
  bool ok;
  if (mode == "decode") {
    ok = WritePng(files[1], pic);
  } else {
    std::vector<uint8_t> out;
    // Short-circuit: when encoding fails, nothing is written and no existing output is touched.
    ok = TcgEncode(pic.block, pic.width, pic.height, method, quality, &out) &&
         PlatWriteHostFileAtomic(files[1], out.data(), out.size()) == 0;
  }
  // Freed on both paths before the write result is reported.
  CgDiscardDecoded(&pic);
  if (!ok) {
    std::fprintf(stderr, "tvpic: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
