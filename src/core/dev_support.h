// The screen-saver command line and the system probes with the environment report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/preview_picture.h"

// Screen-saver build: the command words decide (word 0 is the program): "/p ID"
// shows the preview in window ID and ends, "/a" ends, "/c" or no word shows the
// version box and ends; anything else starts the screen saver (0). -1 = end.
int AppScreenSaverCommandLine();
int AppScreenSaverWords(const std::vector<std::string>& words);
// The preview picture from the package trailer of the executable; empty when it
// is missing, damaged, or does not fit between the trailer and the archive.
PreviewPicture WinPreviewLoadBitmap(const std::string& exe_host, uint32_t package_offset, uint32_t package_base);
// DirectX version probe: 0 on success.
int SysProbeDirectXVersion(int* major, int* minor, char* letter);

// File versions as one number: major << 48 | minor << 32 | build << 16 | revision.
uint64_t SysMakeVersion64(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);
int SysCompareVersion64(uint64_t a, uint64_t b);  // 1, 0 or -1
inline constexpr uint32_t kSysInvalidArg = 0x80070057u;
inline constexpr uint32_t kSysFail = 0x80004005u;
// 0, kSysInvalidArg for a missing argument, kSysFail when the file has no version.
uint32_t SysFileVersion(const char* path, uint64_t* version);
// The text of the best format bit of a wave-out capability word ("Disable" for none).
const char* SysWaveFormatText(uint32_t formats);
// 1 when the process has administrator rights.
int SysIsUserAdmin();

// The file an earlier report may have left; the report deletes it only when it is
// one of its own (its first line is the report's first line).
inline constexpr char kEnvReportFile[] = ".\\info.txt";
// The report's lines in order; SysWriteEnvReport hands each to the trace hook.
std::vector<std::string> SysEnvReportLines();
// 1 when an own report file was deleted.
int SysDeleteOwnReport();
void SysWriteEnvReport();
