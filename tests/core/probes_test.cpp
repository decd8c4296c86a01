// The system probes and the environment report.
#include <gtest/gtest.h>

#include "core/dev_support.h"
#include "platform/platform.h"
#include "platform/plat_window.h"  // one display-mode type for the probes and the screen modes
#include "platform/system_probe.h"
#include "test_support.h"

namespace {
TEST(Probes, VersionsCompareHighWordsFirst) {
  struct {
    uint64_t a, b;
    int want;
  } cases[] = {
      {SysMakeVersion64(4, 8, 0, 400), SysMakeVersion64(4, 8, 0, 400), 0},
      {SysMakeVersion64(5, 1, 2258, 400), SysMakeVersion64(4, 8, 0, 400), 1},
      {SysMakeVersion64(4, 7, 0xFFFF, 0xFFFF), SysMakeVersion64(4, 8, 0, 0), -1},
      {SysMakeVersion64(4, 6, 3, 518), SysMakeVersion64(4, 6, 0, 518), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SysCompareVersion64(c.a, c.b), c.want);
  EXPECT_EQ(SysMakeVersion64(1, 2, 3, 4), 0x0001000200030004ull);
  uint64_t v = 0;
  // A null path is refused as a bad argument before anything is read, while a real file that
  // carries no version data, /bin/sh here, fails with the general failure code.
  EXPECT_EQ(SysFileVersion(nullptr, &v), kSysInvalidArg);
  EXPECT_EQ(SysFileVersion("/bin/sh", &v), kSysFail);
}

// Each case expects the best format among the set bits. 0x0FFF names the same 44.1kHz(16-bit) as
// 0x0400 alone, and a value with none of the bits up to 0x0400 set, as 0 or 0xF000, reads Disable.
TEST(Probes, WaveFormatTextTakesTheBestBit) {
  struct {
    uint32_t bits;
    const char* text;
  } cases[] = {
      {0x0003, "11.025kHz(8-bit)"}, {0, "Disable"},
      {0x0FFF, "44.1kHz(16-bit)"},  {0x0400, "44.1kHz(16-bit)"},
      {0x0100, "44.1kHz(8-bit)"},   {0x0040, "22.05kHz(16-bit)"},
      {0x0010, "22.05kHz,(8-bit)"}, {0x0008, "11.025kHz(16-bit)"},
      {0xF000, "Disable"},
  };
  for (const auto& c : cases) EXPECT_STREQ(SysWaveFormatText(c.bits), c.text) << c.bits;
}

// ARM text has no vendor_id line, so the vendor comes from the implementer line and the brand from
// Model. On x86 the first model name wins and its trailing blanks are dropped. Empty text gives an
// empty brand rather than failing.
TEST(Probes, CpuInfoTextGivesVendorAndName) {
  const PlatCpuInfo arm = PlatParseCpuInfo("processor\t: 0\nCPU implementer\t: 0x41\nModel\t\t: Raspberry Pi 4\n");
  EXPECT_EQ(arm.vendor, "0x41");
  EXPECT_EQ(arm.brand, "Raspberry Pi 4");
  const PlatCpuInfo x86 =
      PlatParseCpuInfo("vendor_id\t: GenuineIntel\nmodel name\t: Some CPU @ 2GHz  \nmodel name\t: other\n");
  EXPECT_EQ(x86.vendor, "GenuineIntel");
  EXPECT_EQ(x86.brand, "Some CPU @ 2GHz");
  EXPECT_EQ(PlatParseCpuInfo("").brand, "");
  // This machine's processor is described.
  EXPECT_FALSE(PlatDetectCpu().vendor.empty() && PlatDetectCpu().brand.empty());
}

TEST(Probes, ReportLinesComeInTheirOrder) {
  // The headless backend lists no devices, so the report holds exactly the fifteen heads below and
  // no device lines after them.
  PlatSetBackend(PlatBackend::kHeadless);
  const auto lines = SysEnvReportLines();
  const char* heads[] = {"OS_VER = ",      "CPU_NAME = ",    "CPU_MMX = ",     "CPU_SSE = ",    "CPU_SSE2 = ",
                         "CPU_CORENUM = ", "CPU_COREUSE = ", "DirectX_VER = ", "MEM_TOTAL = ",  "MEM_AVAIL = ",
                         "SCREEN = ",      "ADMIN = ",       "VIDEO",          "SOUND[OUTPUT]", "DISPLAYMODE"};
  ASSERT_EQ(lines.size(), std::size(heads));  // headless: no devices are listed
  // rfind with position 0 can only match at the start, so a result of 0 means the line begins with
  // its head, which checks the order as well as the presence of each head.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(heads[i], 0), 0u) << lines[i];
}

// Each case puts info.txt in the current directory before the report runs. Afterwards the file is
// gone only when its first line is a report key, OS_VER here. A file with other text first, or an
// empty one, is kept.
TEST(Probes, ReportDeletesOnlyItsOwnFile) {
  TempDir dir;
  const std::string saved = PlatCurrentDirHost();
  // The report works in the current directory, so the test moves into a temporary one and restores
  // the saved directory at the end.
  ASSERT_TRUE(PlatSetCurrentDirHost(dir.str()));
  struct {
    const char* content;
    bool deleted;
  } cases[] = {{"OS_VER = 255\nCPU_NAME = x\n", true}, {"my notes\nOS_VER = 255\n", false}, {"", false}};
  for (const auto& c : cases) {
    WriteFile(dir.path / "info.txt", c.content);
    PlatHostPathForget();
    SysWriteEnvReport();
    EXPECT_EQ(!std::filesystem::exists(dir.path / "info.txt"), c.deleted) << c.content;
  }
  PlatSetCurrentDirHost(saved);
}
}  // namespace
