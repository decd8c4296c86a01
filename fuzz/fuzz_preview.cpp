// The screen-saver preview picture: the input is an executable with a game
// package appended, read as start-up reads it (the resource record at the
// file's end names the trailer's offset; the trailer, "TVER", gives the
// archive's base and the size of the preview picture, which marks a
// screen-saver build) and then, in a screen-saver build, the preview picture
// read from between the trailer and the archive and parsed as the "/p"
// preview shows it. The file lies in a scratch folder (fuzz_support.h).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app.h"
#include "core/dev_support.h"
#include "core/run_state.h"
#include "fuzz_support.h"

namespace {
std::string gFile;

void Setup() {
  fuzz::Headless();
  gFile = fuzz::ScratchFolder("preview") + "/game";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  {
    std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  gPaths.exe_path_host = gFile;
  gPackage = AppendedPackage{};
  (void)AppCheckAppendedPackage();  // a missing record shows its box ("FS")
  if (gPackage.screen_saver_mode) {
    const PreviewPicture p = WinPreviewLoadBitmap(gPaths.exe_path_host, gPackage.offset, gPackage.base);
    if (p.width < 0 || p.height < 0 || p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
      std::abort();
    // A picture is whole or nothing: every pixel a 24-bit colour.
    for (uint32_t px : p.pixels)
      if (px >> 24) std::abort();
  }
  fuzz::DropBoxes();
  return 0;
}
