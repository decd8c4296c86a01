/*
 * Starts and stops the engine process. AppMain takes a guard lock, derives the game folder and
 * instance names, and takes the instance lock. It then checks for a package appended to the
 * executable and runs AppInitEngine, the main loop, AppShutdown and an optional relaunch.
 * AppInitEngine runs its numbered steps in a fixed order and returns -1 to abort, 1 when the
 * script failed to start, or 0 to enter the loop. The globals defined here hold paths, lock
 * handles, package offsets, command words and the run, quit and thread-state flags that the
 * shutdown wait reads.
 */
#include "frame/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/error_codes.h"
#include "common/message_box.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "frame/dev_support.h"
#include "frame/error_report.h"
#include "frame/frame_loop.h"
#include "frame/input.h"
#include "frame/menu.h"
#include "frame/object_tree.h"
#include "frame/screen_mode.h"
#include "frame/settings.h"
#include "frame/siblings.h"
#include "frame/window.h"
#include "image/image.h"
#include "media/media.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "render/render.h"
#include "resource/resource.h"
#include "script/script.h"

std::string gExePath, gExeDir, gExeDirHost, gExePathHost, gInstanceName, gFolderInstanceName, gProjectDir,
    gAppDataDir, gDocumentsDir;
// These are named-lock handles indexed by the kMutex constants; -1 means not held, which
// AppReleaseMutex relies on.
int gStartupMutexes[3] = {-1, -1, -1};
uint32_t gPackageOffset = 0;
uint32_t gExeFileSize = 0;
uint32_t gPackageBase = 0;
uint8_t gPackagedMode = 0;
uint8_t gAppendedArchive = 0;
uint8_t gScreenSaverMode = 0;
int gCommandWordCount = 0;
// Slot 0 holds the program word, followed by up to 8 argument words; unused slots are empty.
std::string gCommandWords[9];
std::atomic<uint8_t> gRunFlag{1};
std::atomic<uint8_t> gQuitFlag{0};
uint8_t gRestartRequest = 0;
// 255 means the thread never started, and AppShutdownBody waits only for a thread whose state
// differs from it.
std::atomic<uint8_t> gSoundThreadState{255};
std::atomic<uint8_t> gFrameThreadState{255};
int gExitCode = 0;
AppLaunch gLaunch;
char gSaveValueName[16] = "";
PlatLocalTime gStartTime{};

namespace {
// Makes AppInitGlobalTables run once per process. AppResetStateForTests leaves it set.
bool gGlobalTablesDone = false;

// Engine form of a host folder: Shift-JIS, "\" separators, ending in "\".
std::string EngineDir(const std::string& host_dir) {
  std::string d = PlatEnginePath(host_dir);
  // A trailing "\" is added so that file names can be appended directly, as with gExeDir +
  // exe_name below.
  if (d.empty() || d.back() != '\\') d += '\\';
  return d;
}

std::string RealFolder(const std::string& host) {
  char* real = realpath(host.c_str(), nullptr);
  // When realpath fails, the given path is used unchanged. On success, its buffer is
  // malloc-allocated and freed here.
  if (!real) return host;
  std::string r = real;
  std::free(real);
  return r;
}

bool SameWordNoCase(const std::string& word, const char* what) { return SjisCompareNoCase(word, what) == 0; }

// Loads one sibling library; a missing one shows its message when `report`.
bool LoadLibraryWithMessages(SiblingId id, bool report_missing_library) {
  int number = 0;
  const char* text = "";
  // On failure, number and text describe the error, and text is converted from UTF-8 for the
  // message box.
  if (!SysLoadSibling(id, &number, &text)) {
    if (report_missing_library) {
      std::string sys_text;
      PlatUtf8ToSjis(text, &sys_text);
      ShowMessageBox("", "%s エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s"_sj, gSiblings[id].file, number,
                     sys_text.c_str());
    }
    return false;
  }
  return true;
}

void ReportMissingEntries(SiblingId id, size_t count) {
  const SiblingLibrary& lib = gSiblings[id];
  // Entries beyond the library's own entry_count are never read, even when count is larger.
  for (size_t e = 0; e < count && e < lib.entry_count; ++e)
    if (!*lib.entries[e].slot) ShowMessageBox(nullptr, "%s が見つかりません。"_sj, lib.entries[e].name);
}
}  // namespace

// ---------------------------------------------------------------------------------
void AppSetupPaths() {
  gExePathHost = PlatExecutablePathHost();
  std::string game = gLaunch.game_dir_host;
  if (game.empty()) {
    // No --game: the executable's folder when a package is appended, else here.
    PlatExeResources res = PlatReadExeResources(gExePathHost);
    // Any tv_res other than 0 or 4 makes the game folder the executable's own folder, up to and
    // including its last '/'.
    if (res.tv_res != 4 && res.tv_res != 0) {
      game = gExePathHost.substr(0, gExePathHost.find_last_of('/') + 1);
    } else {
      game = PlatCurrentDirHost();
    }
  }
  gExeDirHost = RealFolder(game);
  gExeDir = EngineDir(gExeDirHost);
  // Both engine paths are lowered in place. The instance names below are built from these lowered
  // forms.
  SysStrToLowerSjis(gExeDir.data());
  gExePath = PlatEnginePath(gExePathHost);
  SysStrToLowerSjis(gExePath.data());
  // The instance is the game folder plus the executable's name, so two games run
  // side by side and one game runs once.
  char exe_name[261];
  SysPathFileName(exe_name, sizeof exe_name, gExePath.c_str());
  gInstanceName = gExeDir + exe_name;
  SjisReplaceChar(gInstanceName, '\\', ':');
  gFolderInstanceName = gExeDir;
  SjisReplaceChar(gFolderInstanceName, '\\', ':');
  gAppDataDir = PlatAppDataDir();
  gDocumentsDir = PlatDocumentsDir();
}

uint32_t AppFindPackageOffset() {
  PlatExeResources res = PlatReadExeResources(gExePathHost);
  // Returns 0 when the resource is absent; otherwise its value becomes the package offset.
  return res.tv_res_present ? res.tv_res : 0;
}

uint32_t AppReadPackageTrailer() {
  std::string bytes;
  FILE* f = std::fopen(gExePathHost.c_str(), "rb");
  if (!f) return 0;
  // At the package offset, a "TVER" tag is followed by two 32-bit words: the package base and a
  // flag that turns on screen-saver mode when non-zero. Short reads leave both unchanged.
  if (gPackageOffset != 0 && std::fseek(f, static_cast<long>(gPackageOffset), SEEK_SET) == 0) {
    uint8_t head[12];
    if (std::fread(head, 1, 4, f) == 4 && std::memcmp(head, "TVER", 4) == 0 && std::fread(head + 4, 1, 8, f) == 8) {
      uint32_t base, flag;
      std::memcpy(&base, head + 4, 4);
      std::memcpy(&flag, head + 8, 4);
      gPackageBase = base;
      if (flag) gScreenSaverMode = 1;
    }
  }
  // The file size is returned whether or not the tag was found, and an ftell failure gives 0.
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

int AppVerifyPackageTrailer() {
  // Only the 4-byte tag is checked here; AppReadPackageTrailer already read the words after it.
  if (gPackageOffset == 0) return 0;
  FILE* f = std::fopen(gExePathHost.c_str(), "rb");
  if (!f) return 0;
  char magic[4] = {};
  bool ok = std::fseek(f, static_cast<long>(gPackageOffset), SEEK_SET) == 0 && std::fread(magic, 1, 4, f) == 4 &&
            std::memcmp(magic, "TVER", 4) == 0;
  std::fclose(f);
  return ok ? 1 : 0;
}

int AppCheckAppendedPackage() {
  gPackageOffset = AppFindPackageOffset();
  gExeFileSize = AppReadPackageTrailer();
  // An offset of 0 stops start-up with -1.
  if (gPackageOffset == 0) {
    PlatMessageBox(nullptr, "FS", kMbOk);
    return -1;
  }
  // An offset of 4, a file size of 0, or a size equal to the offset all mean running without an
  // appended archive (0). Only a verified tag sets packaged and appended mode (1).
  if (gPackageOffset == 4 || gExeFileSize == 0 || gExeFileSize == gPackageOffset) return 0;
  if (!AppVerifyPackageTrailer()) return 0;
  gPackagedMode = 1;
  gAppendedArchive = 1;
  return 1;
}

int AppActivatePreviousInstance(const std::string& instance_name) {
  PlatActivateInstance(instance_name);
  return 0;
}

void AppReleaseMutex(int index) {
  if (gStartupMutexes[index] >= 0) PlatNamedLockRelease(gStartupMutexes[index]);
  // The handle is reset to -1 even when not held, so a second release does nothing.
  gStartupMutexes[index] = -1;
}

void AppReleaseMutexes() {
  for (int i = 0; i < 3; ++i) AppReleaseMutex(i);
}

void AppCopyCommandWords() {
  const auto& words = gLaunch.words;
  int argc = static_cast<int>(words.size());
  // count excludes the program word and is capped at 8. With words {prog, a, b}, count is 2, slots
  // 0..2 are filled and slots 3..8 are empty.
  int count = argc - 1 < 8 ? argc - 1 : 8;
  if (count < 0) count = 0;
  gCommandWordCount = count;
  for (int i = 0; i < 9; ++i) gCommandWords[i] = (i <= count && i < argc) ? words[static_cast<size_t>(i)] : "";
}

void AppInitGlobalTables() {
  if (gGlobalTablesDone) return;
  gGlobalTablesDone = true;
  std::strcpy(gSaveValueName, "revevlat");
  SysSeedRandom(PlatTimeMs());
  BlendInitAlphaTables();
  BlendInitTables();
  ExprFillEvaluatorSlots();
  InputInitKeyHandlers();
  VarInitAssignOps();
  ExprInitOpTable(1);
  TextAppendBufferInit();
  FontInitCatalog();
  int major = 0, minor = 0;
  char letter = 0;
  // The probe result keeps only the major number, or 0 when the probe fails.
  gDirectXVersion = SysProbeDirectXVersion(&major, &minor, &letter) == 0 ? major : 0;
}

int AppProbeBinResource() {
  PlatExeResources res = PlatReadExeResources(gExePathHost);
  // Returns -1 when the resource is absent, else its size. AppInitEngine rejects -1 and any size
  // above 4.
  if (!res.tv_bin_present) return -1;
  return static_cast<int>(res.tv_bin_size);
}

void SysInitTimerPeriod() {
  // The system timer is always fine-grained here; only the counters start over.
  gFrameClock.limiter_calls = 0;
  gFrameClock.frame_counter = 0;
  gFrameClock.fps_shown = 0;
  gFrameClock.presented_shown = 0;
}

void AppEndTimerPeriod() {}

int SysLoadImageCodecDll() {
  SysLoadSibling(kLibDizid, nullptr, nullptr);
  return 0;
}

int SysDisableComposition() { return PlatDisableComposition(); }

void SysFreeOptionalModule() {}

void AppClearTable() { std::memset(gSaveMemBlocks, 0, sizeof gSaveMemBlocks); }

// Any negative result from PlatSpawn becomes -1 and anything else becomes 0.
int AppLaunchProcess(const std::vector<std::string>& argv) { return PlatSpawn(argv) < 0 ? -1 : 0; }

void AppRequestQuit() {
  gQuitFlag = 1;
  // Window 0 gets close_mode 2 before the close message is posted. Without that window, only the
  // flag is set and the message posted.
  if (gWindows[0]) gWindows[0]->close_mode = 2;
  PlatPost(0, kWmClose);
}

void AppStartHelperThread() {
  // The frame thread starts only when gScriptThreadFlag is set.
  if (gScriptThreadFlag) AppStartFrameThread();
}

// ---------------------------------------------------------------------------------
int AppInitEngine() {
  // The steps run in this order because later ones read what earlier ones set; steps 7 and 8, for
  // example, test the words copied in step 1.
  AppCopyCommandWords();                                   // 1
  AppReadSettings();                                       // 2
  AppSetupSaveFolder();
  SpanInitKernels();                                       // 3
  SysReadCaps();                                           // 4
  if (gOsVersion >= 1 && gOsVersion <= 19) {               // 5
    ShowMessageBox("エラー"_sj, "%s", "Windows95/NT3.5/NT4 では起動できません。"_sj);
    return -1;
  }
  if (AppInitScrambleTables() != 0) return -1;             // 6
  // /tvcfg launches the settings program in the game folder, and /info shows the license notice.
  // Both end start-up and are compared case-insensitively.
  if (SameWordNoCase(gCommandWords[1], "/tvcfg")) {        // 7
    std::string program = PlatHostPath(gExeDir + "エンジン設定.exe"_sj);
    PlatSpawn({program, "/tvcfg"});
    return -1;
  }
  if (SameWordNoCase(gCommandWords[1], "/info")) {         // 8
    ErrSetDialogTitle("License Information");
    ErrReport(kErrLicenseNotice, 1);
    return -1;
  }
  // Missing entry points are reported only for a library that loaded, and only for its first 2 or
  // 3 entries.
  if (LoadLibraryWithMessages(kLibZiduz, true))            // 9
    ReportMissingEntries(kLibZiduz, 2);
  if (LoadLibraryWithMessages(kLibVezez, true))            // 10
    ReportMissingEntries(kLibVezez, 3);
  bool vodor_loaded = false;
  // kLibVodor is loaded only when block compression is switched on. Step 13 stops start-up if it
  // was needed but did not load, but only after the package index is built.
  if (AnyBlockCompressionSwitch()) {                       // 11
    vodor_loaded = LoadLibraryWithMessages(kLibVodor, true);
    if (vodor_loaded) ReportMissingEntries(kLibVodor, 3);  // the length bound is silent
  }
  if (PackBuildIndex() != 0) return -1;                    // 12
  if (AnyBlockCompressionSwitch() && !vodor_loaded) return -1;  // 13
  // An appended-archive run skips the folder lock. Otherwise the folder lock is taken and the
  // instance lock released, so one game folder runs once whatever the executable is called. If the
  // folder lock is already held, the running copy is activated instead.
  if (!gAppendedArchive) {                                 // 14
    int h = PlatNamedLockAcquire(gFolderInstanceName);
    if (h < 0) {
      AppActivatePreviousInstance(gInstanceName);
      AppReleaseMutexes();
      return -1;
    }
    gStartupMutexes[kMutexFolder] = h;
    AppReleaseMutex(kMutexInstance);
  }
  if (gPackagedMode) {                                     // 15
    gProjectDir = gExeDir;
  } else {
    gProjectDir = gExeDir;
    if (DbgLinkCompiler() != 0) return -1;
  }
  AppInitGlobalTables();                                   // 16
  SysFolderWriteTest();                                    // 17
  int bin = AppProbeBinResource();                         // 18
  // The bin resource must exist, and its reported size must be at most 4.
  if (bin == -1 || bin > 4) {
    ShowMessageBox(nullptr, "IDR miss.");
    return -1;
  }
  // 19: no common controls to initialise.
  if (WinAllocContexts() != 0) return -1;                  // 20
  if (ScriptLoadConfig() != 0) return -1;                  // 21
  if (gCompositionOffSetting && gOsVersion >= 65)          // 22
    SysDisableComposition();

  WindowContext* w0 = gWindows[0];                         // 23
  // In screen-saver mode, the first window takes the desktop size.
  if (gScreenSaverMode) {
    w0->client_width = gDesktopWidth;
    w0->client_height = gDesktopHeight;
  }
  gDisplayWidth = w0->client_width;
  gDisplayHeight = w0->client_height;
  // A client area larger than the desktop in either direction falls back to half the desktop;
  // 3000x2000 on 1920x1080 gives 960x540.
  if (gDisplayWidth > gDesktopWidth || gDisplayHeight > gDesktopHeight) {
    gDisplayWidth = gDesktopWidth / 2;
    gDisplayHeight = gDesktopHeight / 2;
  }

  // A width above 8192 leaves no screen buffer (the old one is freed and cleared), and start-up
  // continues.
  if (gDisplayWidth > 8192) {                              // 24
    ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj, gDisplayWidth, gDisplayHeight);
    ErrReport(kErrOutOfMemory, 1);
    std::free(gScreenBuffer);
    gScreenBuffer = nullptr;
  } else {
    size_t w = static_cast<size_t>(gDisplayWidth < 0 ? 0 : gDisplayWidth);
    size_t h = static_cast<size_t>(gDisplayHeight < 0 ? 0 : gDisplayHeight);
    // The size is 4*w + 4*w*h + 4, with negative sizes counted as 0. For 640x480 that is 2560 +
    // 1228800 + 4 = 1231364 bytes.
    void* p = std::realloc(gScreenBuffer, 4 * w + 4 * w * h + 4);
    // realloc leaves the old block allocated on failure, so it is freed here. The error is
    // reported and start-up goes on.
    if (!p) {
      std::free(gScreenBuffer);
      gScreenBuffer = nullptr;
      ErrReportF(kErrLoadNoMemory, 1, {"screen"});
    } else {
      gScreenBuffer = static_cast<uint8_t*>(p);
    }
  }

  WinInitContext(0, gGameCaption);                         // 25
  gWindowObjectIds[0] = 1;
  // Window 0 is created under the instance name, and failing to create it ends start-up.
  if (WinCreate(0, 1, gInstanceName.c_str(), gGameCaption) == 0) {  // 26
    ShowMessageBox("エラー"_sj, "%s", "ウィンドウが生成できませんでした。"_sj);
    return -1;
  }
  // 27, 28: the cursor stays shown; no input method to detach.
  SysInitTimerPeriod();                                    // 29
  gFullScreenDepth = gDesktopDepth;                        // 30
  WinCreateMenuStrip();                                    // 31
  ObjCreateRoots();
  // A device that opens sets gSoundOn to 1. Otherwise, a setting of 2 stops start-up, and any
  // other non-zero setting continues without sound.
  if (gSoundOn) {                                          // 32
    if (SndCreateDevice() == 1) {
      gSoundOn = 1;
    } else if (gSoundOn == 2) {
      gSoundOn = 0;
      return -1;
    } else {
      gSoundOn = 0;
    }
  }
  (void)JoystickTable();                                   // 33
  gFrameClock.current_time = 0;                            // 34
  gStartTime = PlatGetLocalTime();
  // 35: the middleware has no Linux form; loading it reports it missing.
  EmoteLoadLibrary();
  // With the middleware loaded, drawing moves to the GPU and GPU presentation is turned off. The
  // CPU filter is capped at 1 and full-screen search is turned off.
  if (gEmoteLoaded) {
    gGpuDrawing = 1;
    gPresentWithGpu = 0;
    if (gCpuScaleFilter > 1) gCpuScaleFilter = 1;
    gFullScreenSearch = 0;
  }
  if (gOsVersion >= 80)                                    // 36
    SysLoadSibling(kLibTouch, nullptr, nullptr);
  SysLoadImageCodecDll();                                  // 37
  if (gGpuDrawing || gPresentWithGpu) SysWriteEnvReport(); // 38
  // A script that fails to start requests quit and returns 1, so AppMain skips the loop but still
  // shuts down.
  if (ScriptStart() != 0) {                                // 39
    AppRequestQuit();
    return 1;
  }
  ComposeWorkerStart();                                    // 40
  if (SndInit() != 0) return -1;                           // 41
  AppStartHelperThread();                                  // 42
  ScreenSetMode(0);                                        // 43
  uint32_t now = PlatTimeMs();                             // 44
  // The timers run from here: a stopped timer would read its stop time (none
  // yet) minus its start.
  for (ScriptTimer& t : gScriptTimers) t = ScriptTimer{now, 1, 0};
  AppClearTable();                                         // 45
  if (gGpuDrawing || gPresentWithGpu) {                    // 46
    int r = GpuInit();
    // A GpuInit result of 1 or -1 falls back to CPU drawing. With -1, the quit flag is also set
    // and start-up ends; with 1, the user is told and start-up continues.
    if (r == 1 || r == -1) {
      gDrawMode = 0;
      gCpuScaleFilter = 1;
      gGpuDrawing = 0;
      gPresentWithGpu = 0;
      if (r == -1) {
        gQuitFlag = 1;
        return -1;
      }
      ShowMessageBox("", "%s", "GPU描画が出来ませんでした。CPU描画に移行します。"_sj);
    }
  }
  return 0;                                                // 47
}

void AppShutdownBody() {
  // A loop that ended without the quit flag (window closed, signal) must not
  // leave the threads running while we wait for them.
  gQuitFlag = 1;
  // Waits while the sound thread's state is 0, and waits for the frame thread until its state
  // reaches 9 before joining it. Each state is read under gGlobalLock, and main-thread requests
  // are served between reads.
  if (gSoundThreadState != 255) {
    for (;;) {
      uint8_t state;
      {
        std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
        state = gSoundThreadState;
      }
      if (state != 0) break;
      PlatServeMainRequests();  // the thread may be waiting on a desktop call
      PlatSleepMs(1);
    }
  }
  if (gFrameThreadState != 255) {
    for (;;) {
      uint8_t state;
      {
        std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
        state = gFrameThreadState;
      }
      if (state == 9) break;
      PlatServeMainRequests();
      PlatSleepMs(1);
    }
    AppJoinFrameThread();
  }
  gQuitFlag = 1;
  // Teardown follows this order: composition workers, GPU resources, movies, sound, menus, the
  // return from full screen, text and save buffers, then the sibling libraries.
  ComposeWorkerStopAll();
  if (gEmoteLoaded) GpuReleasePlayers();
  if (gGpuDrawing || gPresentWithGpu) {
    GpuReleaseRenderTargets();
    GpuReleaseTextures();
  }
  MovieDShowClose();
  MovieMciClose();
  if (gSoundOn) SndReleaseDevice();
  MenuDestroyAll();
  // The full-screen and maximised flags are cleared only when the switch back to windowed returns
  // 0.
  if (gFullScreen && ScreenToWindowed(0) == 0) {
    gFullScreen = 0;
    gMaximised = 0;
  }
  AppEndTimerPeriod();
  TextFreeSlots();
  SaveFreeBuffers(-1);
  MovieFlashRelease();
  MovieFlashDestroyHost();
  SysFreeSibling(kLibTouch);
  SysFreeSibling(kLibVodor);
  SysFreeSibling(kLibVezez);
  SysFreeSibling(kLibZiduz);
  SysFreeSibling(kLibDizid);
}

void AppShutdown() { AppShutdownBody(); }

int AppMain(const AppLaunch& launch) {
  gLaunch = launch;
  PlatInit();
  // While one copy holds the guard lock, another copy returns 0 at once. The lock is released only
  // after the instance lock is taken and listening has started.
  int guard = PlatNamedLockAcquire(kGuardMutexName);       // 1
  if (guard < 0) return 0;
  gStartupMutexes[kMutexGuard] = guard;
  AppSetupPaths();                                         // 2
  // A held instance lock means this game is already running. That copy is activated, and this one
  // exits with 0.
  int inst = PlatNamedLockAcquire(gInstanceName);          // 3
  if (inst < 0) {
    AppActivatePreviousInstance(gInstanceName);
    AppReleaseMutexes();
    return 0;
  }
  gStartupMutexes[kMutexInstance] = inst;
  PlatInstanceListen(gInstanceName);
  AppReleaseMutex(kMutexGuard);                            // 4
  // The current directory becomes the game folder before the package check and the engine
  // start-up.
  PlatSetCurrentDirHost(gExeDirHost);                      // 5
  if (AppCheckAppendedPackage() < 0) {                     // 6
    AppReleaseMutexes();
    return 0;
  }
  if (gScreenSaverMode && AppScreenSaverCommandLine() != 0) {  // 7
    AppReleaseMutexes();
    return 0;
  }
  PlatInstallQuitSignals();                                // 8
  PlatSetWindowProc(&WinProc);
  int init = AppInitEngine();                              // 9
  if (init == 0) {
    // A start-up that went on with the quit flag set still has to end.
    if (gQuitFlag) AppRequestQuit();
    AppMainLoop();
  }
  AppShutdown();                                           // 10
  AppReleaseMutexes();
  PlatShutdown();
  // The relaunch comes after every lock is released and the platform is shut down, so the new
  // process can take the instance lock.
  if (gRestartRequest) AppLaunchProcess(gLaunch.restart_argv);  // 11
  return gExitCode;                                        // 12
}

// Paths, command words and the once-only table flag are left as they are.
void AppResetStateForTests() {
  gQuitFlag = 0;
  gRunFlag = 1;
  gRestartRequest = 0;
  gSoundThreadState = 255;
  gFrameThreadState = 255;
  gPackageOffset = 0;
  gPackageBase = 0;
  gExeFileSize = 0;
  gPackagedMode = 0;
  gAppendedArchive = 0;
  gScreenSaverMode = 0;
  AppReleaseMutexes();
  AppResetFrameClock();
}
