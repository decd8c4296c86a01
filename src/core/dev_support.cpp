/*
 * Handles the screen-saver command line, reads the preview picture out of the executable's package
 * trailer, and gathers the environment report. AppScreenSaverWords reads the launch words through
 * SwitchLetter. It then shows the preview, shows the version box, or returns 0 so the saver
 * starts. SysEnvReportLines builds the report from the CPU, memory, display and audio probes and
 * the run's capability globals. SysWriteEnvReport first removes a report left by an earlier run,
 * then hands each line to the trace hook.
 */
#include "core/dev_support.h"

#include <cstdio>
#include <cstdarg>

#include "common/bytes.h"
#include "common/sjis_text.h"
#include "common/trace.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/message_box.h"
#include "platform/plat_window.h"
#include "platform/screensaver_preview.h"
#include "platform/system_probe.h"

#include <cstdlib>
#include <new>

namespace {
// The switch's letter: the second character of a word of two or more that
// starts with "/" or "-", lower-cased; 0 otherwise.
char SwitchLetter(const std::string& word) {
  if (word.size() < 2 || (word[0] != '/' && word[0] != '-')) return 0;
  const char c = word[1];
  // Only ASCII capitals are lowered: "/P" gives 'p', "-c:5" gives 'c', and "p" or "/" gives 0.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void ShowScreenSaverInfo() { ShowMessageBox("情報"_sj, "%s", "スクリーンセーバー\n\nVersion 1.00"_sj); }
}  // namespace

PreviewPicture WinPreviewLoadBitmap(const std::string& exe_host, uint32_t package_offset, uint32_t package_base) {
  PreviewPicture picture;
  const int h = PlatFileOpenReadHost(exe_host);
  if (h < 0) return picture;
  const int64_t file_size = PlatFileHandleSize(h);
  uint8_t field[4];
  // The picture lies between the trailer's 16 bytes and the archive, inside the file.
  if (file_size > 0 && PlatFileReadAt(h, uint64_t{package_offset} + 8, field, 4) == 4) {
    // Bytes 8 to 11 past package_offset hold the picture's length n, read through LoadU32; the
    // picture itself starts 16 bytes past package_offset.
    const uint64_t n = LoadU32(field);
    const uint64_t start = uint64_t{package_offset} + 16;
    // A zero length, a length that with 16 added exceeds package_base, or a picture running past
    // the file's end leaves the result empty. Example: offset 1000 and n 500 read bytes 1016 to
    // 1515, which needs a file of at least 1516 bytes.
    if (n > 0 && n + 16 <= package_base && start + n <= static_cast<uint64_t>(file_size)) {
      std::vector<uint8_t> bytes;
      // A length too large to allocate is caught and leaves the vector empty, so the size check
      // below skips parsing instead of throwing.
      try {
        bytes.resize(n);
      } catch (const std::bad_alloc&) {
        bytes.clear();
      }
      if (bytes.size() == n && PlatFileReadAt(h, start, bytes.data(), n) == static_cast<int64_t>(n))
        ParsePreviewBmp(bytes.data(), bytes.size(), &picture);
    }
  }
  // The handle is closed on every path after a successful open, whether or not a picture was
  // found.
  PlatFileClose(h);
  return picture;
}

// Word 0 is the program. {"s","/p","4711"} previews in window 4711 and ends, {"s","/a","x"} ends,
// {"s","/C"} or {"s"} shows the version box, and {"s","/s"} returns 0; "/a" with only two words
// also returns 0.
int AppScreenSaverWords(const std::vector<std::string>& words) {
  const size_t count = words.size();
  if (count == 3) {
    const char letter = SwitchLetter(words[1]);
    if (letter == 'p') {
      // A window ID with no leading decimal digits parses as 0.
      const uint64_t parent = std::strtoull(words[2].c_str(), nullptr, 10);
      const PreviewPicture picture = WinPreviewLoadBitmap(gPaths.exe_path_host, gPackage.offset, gPackage.base);
      // A preview that cannot be made ends at once, as one that was closed does.
      PlatScreenSaverPreview(parent, picture);
      return -1;
    }
    if (letter == 'a') return -1;
  }
  if ((count == 2 && SwitchLetter(words[1]) == 'c') || count <= 1) {
    ShowScreenSaverInfo();
    return -1;
  }
  return 0;
}

int AppScreenSaverCommandLine() { return AppScreenSaverWords(gRun.launch.words); }

// The environment reports DirectX 9 (the drawing interface our renderer stands in for).
int SysProbeDirectXVersion(int* major, int* minor, char* letter) {
  *major = 9;
  *minor = 0;
  *letter = 'c';
  return 0;
}

// Each field takes 16 bits, major highest: (1, 2, 3, 4) gives 0x0001000200030004, so comparing
// packed numbers orders by major, then minor, build and revision.
uint64_t SysMakeVersion64(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
  return static_cast<uint64_t>(major) << 48 | static_cast<uint64_t>(minor) << 32 | static_cast<uint64_t>(build) << 16 |
         revision;
}

int SysCompareVersion64(uint64_t a, uint64_t b) { return a > b ? 1 : a < b ? -1 : 0; }

// Linux programs and libraries carry no version resource.
uint32_t SysFileVersion(const char* path, uint64_t* version) {
  if (!path || !version) return kSysInvalidArg;
  // With both arguments present the result is always kSysFail and *version is left unwritten.
  return kSysFail;
}

const char* SysWaveFormatText(uint32_t formats) {
  static const struct {
    uint32_t bits;
    const char* text;
  } kRows[] = {{0x0C00, "44.1kHz(16-bit)"},  {0x0300, "44.1kHz(8-bit)"},    {0x00C0, "22.05kHz(16-bit)"},
               {0x0030, "22.05kHz,(8-bit)"}, {0x000C, "11.025kHz(16-bit)"}, {0x0003, "11.025kHz(8-bit)"}};
  // Rows are tried from the top and the first set bit wins: 0x0C30 gives "44.1kHz(16-bit)", while
  // 0 falls through to "Disable".
  for (const auto& r : kRows)
    if (formats & r.bits) return r.text;
  return "Disable";
}

int SysIsUserAdmin() { return PlatIsAdministrator() ? 1 : 0; }

namespace {
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  // The fixed buffer cuts any line at 1,023 characters.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}
}  // namespace

std::vector<std::string> SysEnvReportLines() {
  std::vector<std::string> lines;
  const PlatCpuInfo cpu = PlatDetectCpu();
  const PlatMemoryStatus mem = PlatGetMemoryStatus();
  lines.push_back(Format("OS_VER = %d", gCaps.os_version));
  lines.push_back(Format("CPU_NAME = %s", cpu.brand.empty() ? cpu.vendor.c_str() : cpu.brand.c_str()));
  lines.push_back(Format("CPU_MMX = %d", cpu.mmx ? 1 : 0));
  lines.push_back(Format("CPU_SSE = %d", cpu.sse ? 1 : 0));
  lines.push_back(Format("CPU_SSE2 = %d", cpu.sse2 ? 1 : 0));
  lines.push_back(Format("CPU_CORENUM = %d", gCaps.processor_count));
  lines.push_back(Format("CPU_COREUSE = %d", WorkerCount()));
  lines.push_back(Format("DirectX_VER = %d", static_cast<int>(gRun.direct_x_version)));
  // Bytes shift right by 20 into whole megabytes, rounding down: 8,589,934,592 bytes report as
  // 8192 MB.
  lines.push_back(Format("MEM_TOTAL = %u MB", static_cast<unsigned>(mem.total >> 20)));
  lines.push_back(Format("MEM_AVAIL = %u MB", static_cast<unsigned>(mem.available >> 20)));
  lines.push_back(Format("SCREEN = %d x %d x %d bit (%dHz)", gCaps.desktop_width, gCaps.desktop_height,
                         gCaps.desktop_depth, gCaps.refresh_rate));
  lines.push_back(Format("ADMIN = %d", SysIsUserAdmin()));
  lines.push_back("VIDEO");
  for (const auto& name : PlatDisplayNames()) lines.push_back(name);
  lines.push_back("SOUND[OUTPUT]");
  for (const auto& out : PlatAudioOutputs())
    lines.push_back(
        Format("%s %s %s", out.name.c_str(), out.channels >= 2 ? "Stereo" : "Mono", SysWaveFormatText(out.formats)));
  lines.push_back("DISPLAYMODE");
  // The modes of display 0 where there is a display (headless lists none).
  if (PlatVideoAvailable())
    for (const PlatDisplayMode& m : PlatDisplayModes(0))
      lines.push_back(Format("%d x %d x %d bit (%dHz)", m.width, m.height, m.depth, m.refresh));
  return lines;
}

int SysDeleteOwnReport() {
  // Only a report of our own goes: its first line is the report's first line.
  std::string head;
  // At most 64 bytes of the file's head are requested; when the read fails, 0 is returned and
  // nothing is deleted.
  if (PlatReadFilePrefix(kEnvReportFile, 64, &head) != 0) return 0;
  // The nine characters match the start of the first line SysEnvReportLines makes, so another file
  // under the same name is kept.
  if (head.compare(0, 9, "OS_VER = ") != 0) return 0;
  return PlatDeleteFile(kEnvReportFile) == 0 ? 1 : 0;
}

void SysWriteEnvReport() {
  SysDeleteOwnReport();
  // No file is written here; each line goes to LogTrace with 0 as its first argument.
  for (const auto& line : SysEnvReportLines()) LogTrace(0, "%s", line.c_str());
}
