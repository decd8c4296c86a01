#include "app/app.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "common/error_codes.h"
#include "platform/message_box.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/debug_log.h"
#include "core/dev_support.h"
#include "core/error_report.h"
#include "app/frame_loop.h"
#include "window/system_command.h"
#include "window/input.h"
#include "window/box_window.h"
#include "window/desktop.h"
#include "window/menu.h"
#include "platform/desktop.h"
#include "platform/tray.h"
#include "core/object_tree.h"
#include "window/screen_mode.h"
#include "app/settings_apply.h"
#include "core/siblings.h"
#include "core/worker_pool.h"
#include "window/window.h"
#include "files/files.h"
#include "image/image.h"
#include "image/text.h"
#include "media/media.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "render/render.h"
#include "resource/compiler_link.h"
#include "resource/resource.h"
#include "resource/pack_archive.h"
#include "resource/source_locator.h"
#include "script/command_table.h"
#include "script/command_plan.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/text_buffer.h"
#include "script/vm.h"

namespace {
bool gGlobalTablesDone = false;

// Engine form of a host folder: Shift-JIS, "\" separators, ending in "\".
std::string EngineDir(const std::string& host_dir) {
  std::string d = PlatEnginePath(host_dir);
  if (d.empty() || d.back() != '\\') d += '\\';
  return d;
}

std::string RealFolder(const std::string& host) {
  char* real = realpath(host.c_str(), nullptr);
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

// A lock that cannot be made at all is no sign of another engine: the user
// sees why, and start-up fails.
StartResult LockCannotBeMade() {
  std::string why = PlatNamedLockError();
  std::string why_sjis;
  PlatUtf8ToSjis(why, &why_sjis);
  ShowMessageBox("エラー"_sj, "起動用のロックを作成できませんでした。\r\n\r\n%s"_sj, why_sjis.c_str());
  gRun.startup_error = why;
  AppReleaseMutexes();
  return kStartStopped;
}

bool AsciiSameNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether a folder may hold a game: the compiled files' tvbin folder, a pack
// archive, or a pac folder the archive scan descends into (names in any case).
// Anything else would only end in a missing configuration, so a folder without
// any of them is refused before the engine starts.
bool FolderMayHoldGame(const std::string& host_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(host_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    bool folder = it->is_directory(ec);
    if (folder && (AsciiSameNoCase(name, "tvbin") || AsciiSameNoCase(name, "pac"))) return true;
    if (!folder && name.size() > 4 && AsciiSameNoCase(name.substr(name.size() - 4), ".tpf")) return true;
  }
  return false;
}

void ReportMissingEntries(SiblingId id, size_t count) {
  const SiblingLibrary& lib = gSiblings[id];
  for (size_t e = 0; e < count && e < lib.entry_count; ++e)
    if (!*lib.entries[e].slot) ShowMessageBox(nullptr, "%s が見つかりません。"_sj, lib.entries[e].name);
}
}  // namespace

// ---------------------------------------------------------------------------------
void AppSetupPaths() {
  gPaths.exe_path_host = PlatExecutablePathHost();
  std::string game = gRun.launch.game_dir_host;
  if (game.empty()) {
    // No --game: the executable's folder when a package is appended, else here.
    PlatExeResources res = PlatReadExeResources(gPaths.exe_path_host);
    if (res.tv_res != 4 && res.tv_res != 0) {
      game = gPaths.exe_path_host.substr(0, gPaths.exe_path_host.find_last_of('/') + 1);
    } else {
      game = PlatCurrentDirHost();
    }
  }
  gPaths.exe_dir_host = RealFolder(game);
  // The game folder keeps its own letter case: the settings, the archives and
  // the log are opened below it, and on a file system that tells case apart
  // the lower-cased name can be another folder. Scripts read the lower-cased
  // form (system variable 103).
  gPaths.exe_dir = EngineDir(gPaths.exe_dir_host);
  gPaths.exe_path = PlatEnginePath(gPaths.exe_path_host);
  SysStrToLowerSjis(gPaths.exe_path.data());
  // The instance is the game folder plus the executable's name, so two games run
  // side by side and one game runs once. Both names are taken as they are on
  // disk, not lower-cased and not through the engine's text: folders whose
  // names differ only in letter case, or only in characters Shift-JIS cannot
  // hold, are different games here. The folder is resolved, so a link to a
  // game folder names the same instance.
  std::string folder = gPaths.exe_dir_host;
  if (folder.empty() || folder.back() != '/') folder += '/';
  gPaths.folder_instance_name = folder;
  std::replace(gPaths.folder_instance_name.begin(), gPaths.folder_instance_name.end(), '/', ':');
  gPaths.instance_name =
      gPaths.folder_instance_name + gPaths.exe_path_host.substr(gPaths.exe_path_host.find_last_of('/') + 1);
  const PlatSpecialFolder app_data = PlatAppDataFolder(), documents = PlatDocumentsFolder();
  gPaths.app_data_dir = app_data.engine;
  gPaths.app_data_dir_host = app_data.host;
  gPaths.documents_dir = documents.engine;
  gPaths.documents_dir_host = documents.host;
}

uint32_t AppFindPackageOffset() {
  PlatExeResources res = PlatReadExeResources(gPaths.exe_path_host);
  return res.tv_res_present ? res.tv_res : 0;
}

uint32_t AppReadPackageTrailer() {
  // The executable as a plain file (it may have been replaced since it
  // started: a FIFO there is not waited on).
  const int fd = PlatFileOpenReadHost(gPaths.exe_path_host);
  if (fd < 0) return 0;
  uint8_t head[12];
  if (gPackage.offset != 0 && PlatFileReadAt(fd, gPackage.offset, head, sizeof head) == sizeof head &&
      std::memcmp(head, "TVER", 4) == 0) {
    uint32_t base, flag;
    std::memcpy(&base, head + 4, 4);
    std::memcpy(&flag, head + 8, 4);
    gPackage.base = base;
    if (flag) gPackage.screen_saver_mode = 1;
  }
  const int64_t size = PlatFileHandleSize(fd);
  PlatFileClose(fd);
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

int AppVerifyPackageTrailer() {
  if (gPackage.offset == 0) return 0;
  const int fd = PlatFileOpenReadHost(gPaths.exe_path_host);
  if (fd < 0) return 0;
  char magic[4] = {};
  const bool ok = PlatFileReadAt(fd, gPackage.offset, magic, 4) == 4 && std::memcmp(magic, "TVER", 4) == 0;
  PlatFileClose(fd);
  return ok ? 1 : 0;
}

int AppCheckAppendedPackage() {
  gPackage.offset = AppFindPackageOffset();
  gPackage.exe_file_size = AppReadPackageTrailer();
  if (gPackage.offset == 0) {
    PlatMessageBox(nullptr, "FS", kMbOk);
    return -1;
  }
  if (gPackage.offset == 4 || gPackage.exe_file_size == 0 || gPackage.exe_file_size == gPackage.offset) return 0;
  if (!AppVerifyPackageTrailer()) return 0;
  gPackage.packaged_mode = 1;
  gPackage.appended_archive = 1;
  return 1;
}

int AppActivatePreviousInstance(const std::string& instance_name) {
  PlatActivateInstance(instance_name);
  return 0;
}

void AppReleaseMutex(int index) {
  if (gRun.startup_mutexes[index] >= 0) PlatNamedLockRelease(gRun.startup_mutexes[index]);
  gRun.startup_mutexes[index] = -1;
}

void AppReleaseMutexes() {
  // The socket that finds this instance goes before the lock that guards it.
  PlatInstanceStopListening();
  for (int i = 0; i < 3; ++i) AppReleaseMutex(i);
}

void AppCopyCommandWords() {
  const auto& words = gRun.launch.words;
  int argc = static_cast<int>(words.size());
  int count = argc - 1 < 8 ? argc - 1 : 8;
  if (count < 0) count = 0;
  gRun.command_word_count = count;
  for (int i = 0; i < 9; ++i) gRun.command_words[i] = (i <= count && i < argc) ? words[static_cast<size_t>(i)] : "";
}

void AppInitGlobalTables() {
  if (gGlobalTablesDone) return;
  gGlobalTablesDone = true;
  std::strcpy(gRun.save_value_name, "revevlat");
  SysSeedRandom(PlatTimeMs());
  BlendInitKernelTables();  // the per-mode tables are filled on a mode's first pick
  ExprFillEvaluatorSlots();
  InputInitKeyHandlers();
  VarInitAssignOps();
  ExprInitOpTable(1);
  TextAppendBufferInit();
  // The font catalogue is built when text first needs it (FontCatalog).
  AppBindCommands();
  int major = 0, minor = 0;
  char letter = 0;
  gRun.direct_x_version = SysProbeDirectXVersion(&major, &minor, &letter) == 0 ? major : 0;
}

int AppProbeBinResource() {
  PlatExeResources res = PlatReadExeResources(gPaths.exe_path_host);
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
  SysLoadSibling(kLibWebp, nullptr, nullptr);
  return 0;
}

int SysDisableComposition() { return PlatDisableComposition(); }

void AppClearTable() { SaveClearMemBlocks(); }

int AppLaunchProcess(const std::vector<std::string>& argv) { return PlatSpawn(argv) < 0 ? -1 : 0; }

void AppCreateObjectTrees() {
  ObjRootNodes n{};
  ObjCreateRoots(&n);
  // The payload records belong to the subsystems of the trees.
  if (gObjTrees.layer_root) LayerAttachRootRecords(gObjTrees.layer_root, n.w0);
  if (gObjTrees.task_root) VmAttachRootTasks(gObjTrees.task_root, n.main_group, n.system);
  if (gObjTrees.sound_root) SndAttachRootRecords(gObjTrees.sound_root, n.s0);
  if (gObjTrees.menu_root) MenuAttachRootRecords(gObjTrees.menu_root, n.m0);
  if (ObjectNode* w0 = ObjFindByPath(gObjTrees.layer_root, "W0", 1)) LayerMarkGroupDirty(w0);
}

void AppStartHelperThread() {
  if (gGameConfig.script_thread) AppStartFrameThread();
}

// ---- Start-up: the engine's steps, in their order ---------------------------------
// The numbers are the order markers of the whole start-up; each step function
// holds a run of them.

StartResult AppStartSettings() {
  AppCopyCommandWords();  // 1
  AppReadSettings();      // 2
  AppSetupSaveFolder();
  SpanInitKernels();                                       // 3
  SysReadCaps();                                           // 4
  if (AppInitScrambleTables() != 0) return kStartStopped;  // 6
  return kStartGoOn;
}

StartResult AppStartCommandWords() {
  if (SameWordNoCase(gRun.command_words[1], "/tvcfg")) {  // 7
    std::string program = PlatHostPath(gPaths.exe_dir + "エンジン設定.exe"_sj);
    if (PlatSpawn({program, "/tvcfg"}) < 0) {
      gRun.startup_error = "cannot start the settings program " + program + ": " + std::strerror(errno);
      return kStartStopped;
    }
    return kStartDone;
  }
  if (SameWordNoCase(gRun.command_words[1], "/info")) {  // 8
    ErrSetDialogTitle("License Information");
    ErrReport(kErrLicenseNotice, 1);
    return kStartDone;
  }
  return kStartGoOn;
}

StartResult AppStartLibraries() {
  if (LoadLibraryWithMessages(kLibDeflate, true))  // 9
    ReportMissingEntries(kLibDeflate, 2);
  if (LoadLibraryWithMessages(kLibPng, true))  // 10
    ReportMissingEntries(kLibPng, 3);
  bool block_compressor_loaded = false;
  if (AnyBlockCompressionSwitch()) {  // 11
    block_compressor_loaded = LoadLibraryWithMessages(kLibBlockCompressor, true);
    if (block_compressor_loaded) ReportMissingEntries(kLibBlockCompressor, 3);  // the length bound is silent
  }
  if (PackBuildIndex() != 0) return kStartStopped;                                    // 12
  if (AnyBlockCompressionSwitch() && !block_compressor_loaded) return kStartStopped;  // 13
  return kStartGoOn;
}

// A second start finds the running instance through a socket that its lasting
// lock guards (the instance lock in a packaged run, the folder lock otherwise),
// so the socket is made only once that lock is held for the run: a start that
// will hand over never touches the running instance's socket.
StartResult AppStartFolderLock() {
  if (gPackage.appended_archive) {  // 14
    PlatInstanceListen(gPaths.instance_name);
    return kStartGoOn;
  }
  int h = PlatNamedLockAcquire(gPaths.folder_instance_name);
  if (h == kLockFailed) return LockCannotBeMade();
  if (h < 0) {
    // Another engine runs this game folder: it comes to the front instead.
    AppActivatePreviousInstance(gPaths.instance_name);
    AppReleaseMutexes();
    return kStartDone;
  }
  gRun.startup_mutexes[kMutexFolder] = h;
  AppReleaseMutex(kMutexInstance);
  PlatInstanceListen(gPaths.instance_name);
  return kStartGoOn;
}

StartResult AppStartProject() {
  gPaths.project_dir = gPaths.exe_dir;  // 15
  if (!gPackage.packaged_mode && DbgLinkCompiler() != 0) return kStartStopped;
  AppInitGlobalTables();            // 16
  SysFolderWriteTest();             // 17
  int bin = AppProbeBinResource();  // 18
  if (bin == -1 || bin > 4) {
    ShowMessageBox(nullptr, "IDR miss.");
    return kStartStopped;
  }
  return kStartGoOn;
}

StartResult AppStartGameConfig() {
  // A folder that cannot hold the game configuration is told as such, not as a
  // missing file.
  if (!gPackage.packaged_mode && gLinked.count == 0 && !FolderMayHoldGame(gPaths.exe_dir_host)) {
    gRun.startup_error = "no game in " + gPaths.exe_dir_host + " (no tvbin folder, no .tpf archive, no pac folder)";
    return kStartStopped;
  }
  // 19: no common controls to initialise.
  if (WinAllocContexts() != 0) return kStartStopped;        // 20
  if (ScriptLoadConfig() != 0) return kStartStopped;        // 21
  if (gSettings.composition_off && gCaps.os_version >= 65)  // 22
    SysDisableComposition();
  return kStartGoOn;
}

StartResult AppStartScreen() {
  WindowContext* w0 = gWinRecords.windows[0];  // 23
  if (gPackage.screen_saver_mode) {
    w0->client_width = gCaps.desktop_width;
    w0->client_height = gCaps.desktop_height;
  }
  gRender.display_width = w0->client_width;
  gRender.display_height = w0->client_height;
  if (gRender.display_width > gCaps.desktop_width || gRender.display_height > gCaps.desktop_height) {
    gRender.display_width = gCaps.desktop_width / 2;
    gRender.display_height = gCaps.desktop_height / 2;
  }

  // 24: both failures report with the stop flag and start-up goes on; the main
  // loop then runs no frame.
  if (gRender.display_width > 8192) {
    ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj, gRender.display_width, gRender.display_height);
    ErrReport(kErrOutOfMemory, 1);
    std::free(gRender.screen_buffer);
    gRender.screen_buffer = nullptr;
    gRender.screen_width = gRender.screen_height = 0;
  } else {
    size_t w = static_cast<size_t>(gRender.display_width < 0 ? 0 : gRender.display_width);
    size_t h = static_cast<size_t>(gRender.display_height < 0 ? 0 : gRender.display_height);
    void* p = std::realloc(gRender.screen_buffer, 4 * w + 4 * w * h + 4);
    if (!p) {
      std::free(gRender.screen_buffer);
      gRender.screen_buffer = nullptr;
      gRender.screen_width = gRender.screen_height = 0;
      ErrReportF(kErrLoadNoMemory, 1, {"screen"});
    } else {
      gRender.screen_buffer = static_cast<uint8_t*>(p);
      gRender.screen_width = static_cast<int>(w);
      gRender.screen_height = static_cast<int>(h);
    }
  }
  return kStartGoOn;
}

StartResult AppStartMainWindow() {
  WinInitContext(0, gGameConfig.caption);  // 25
  gWinRecords.object_ids[0] = 1;
  if (WinCreate(0, 1, gPaths.instance_name.c_str(), gGameConfig.caption) == 0) {  // 26
    ShowMessageBox("エラー"_sj, "%s", "ウィンドウが生成できませんでした。"_sj);
    return kStartStopped;
  }
  // 27, 28: the cursor stays shown; no input method to detach.
  SysInitTimerPeriod();                             // 29
  gScreen.full_screen_depth = gCaps.desktop_depth;  // 30
  // Full screen keeps the monitor's mode unless a real mode change is asked for.
  if (const char* v = std::getenv("TALVEN_FULLSCREEN_MODE_CHANGE"); v && std::strcmp(v, "1") == 0)
    gScreen.mode_change = 1;
  WinCreateMenuStrip();  // 31
  AppCreateObjectTrees();
  return kStartGoOn;
}

StartResult AppStartSound() {
  if (!gGameConfig.sound_on) return kStartGoOn;  // 32
  if (SndCreateDevice() == 1) {
    gGameConfig.sound_on = 1;
  } else if (gGameConfig.sound_on == 2) {
    // The device opener has shown why no device opened.
    gGameConfig.sound_on = 0;
    gRun.startup_error = "the game needs sound and no sound device could be opened";
    return kStartStopped;
  } else {
    gGameConfig.sound_on = 0;
  }
  return kStartGoOn;
}

StartResult AppStartDevices() {
  // 33: the joysticks are listed by the first frame that polls them
  // (InputPollJoysticks), not here.
  gFrameClock.current_time = 0;  // 34
  gRun.start_time = PlatGetLocalTime();
  // 35: the middleware has no Linux form; loading it reports it missing.
  EmoteLoadLibrary();
  if (gEmote.loaded) {
    gDrawing.gpu_drawing = 1;
    gDrawing.present_with_gpu = 0;
    if (gDrawing.cpu_scale_filter > 1) gDrawing.cpu_scale_filter = 1;
    gScreen.full_screen_search = 0;
  }
  if (gCaps.os_version >= 80)  // 36
    SysLoadSibling(kLibTouch, nullptr, nullptr);
  SysLoadImageCodecDll();                                                      // 37
  if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) SysWriteEnvReport();  // 38
  return kStartGoOn;
}

StartResult AppStartScripts() {
  if (ScriptStart() != 0) {  // 39
    AppRequestQuit();
    return kStartNoScripts;
  }
  return kStartGoOn;
}

StartResult AppStartThreads() {
  ComposeWorkerStart();                      // 40
  if (SndInit() != 0) return kStartStopped;  // 41
  AppStartHelperThread();                    // 42
  ScreenSetMode(0);                          // 43
  uint32_t now = PlatTimeMs();               // 44
  // The timers run from here: a stopped timer would read its stop time (none
  // yet) minus its start.
  for (ScriptTimer& t : gPause.timers) t = ScriptTimer{now, 1, 0};
  AppClearTable();  // 45
  return kStartGoOn;
}

StartResult AppStartGpu() {
  if (!gDrawing.gpu_drawing && !gDrawing.present_with_gpu) return kStartGoOn;  // 46
  int r = GpuInit();
  if (r == 1 || r == -1) {
    gDrawing.draw_mode = 0;
    gDrawing.cpu_scale_filter = 1;
    gDrawing.gpu_drawing = 0;
    gDrawing.present_with_gpu = 0;
    if (r == -1) {
      gRun.quit_flag = 1;
      return kStartStopped;
    }
    ShowMessageBox("", "%s", "GPU描画が出来ませんでした。CPU描画に移行します。"_sj);
  }
  return kStartGoOn;  // 47
}

namespace {
StartResult RunEngineSteps() {
  using Step = StartResult (*)();
  static constexpr Step kSteps[] = {
      AppStartSettings,   AppStartCommandWords, AppStartLibraries,  AppStartFolderLock, AppStartProject,
      AppStartGameConfig, AppStartScreen,       AppStartMainWindow, AppStartSound,      AppStartDevices,
      AppStartScripts,    AppStartThreads,      AppStartGpu,
  };
  for (Step step : kSteps) {
    StartResult r = step();
    if (r != kStartGoOn) return r;
  }
  return kStartGoOn;
}
}  // namespace

int AppInitEngine() {
  StartResult r = RunEngineSteps();
  return r == kStartDone ? -1 : static_cast<int>(r);
}

StartResult AppStartEngine() {
  PlatSetWindowProc(&WinProc);
  return RunEngineSteps();
}

void AppShutdownBody() {
  // A loop that ended without the quit flag (window closed, signal) must not
  // leave the threads running while we wait for them.
  gRun.quit_flag = 1;
  if (gRun.sound_thread_state != 255) {
    for (;;) {
      uint8_t state;
      {
        std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
        state = gRun.sound_thread_state;
      }
      if (state != 0) break;
      PlatServeMainRequests();  // the thread may be waiting on a desktop call
      PlatSleepMs(1);
    }
  }
  SndJoinThread();
  if (gRun.frame_thread_state != 255) {
    for (;;) {
      uint8_t state;
      {
        std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
        state = gRun.frame_thread_state;
      }
      if (state == 9) break;
      PlatServeMainRequests();
      PlatSleepMs(1);
    }
    AppJoinFrameThread();
  }
  gRun.quit_flag = 1;
  ComposeWorkerStopAll();
  if (gEmote.loaded) GpuReleasePlayers();
  if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) {
    GpuReleaseRenderTargets();
    GpuReleaseTextures();
  }
  MovieDShowClose();
  MovieMciClose();
  if (gMovie.theora.playing) {
    MovieTheoraClose();
    gMovie.theora.playing = 0;
    gMovie.theora.target = nullptr;
  }
  if (gGameConfig.sound_on) SndReleaseDevice();
  MenuDestroyAll();
  if (gScreen.full_screen && ScreenToWindowed(0) == 0) {
    gScreen.full_screen = 0;
    gScreen.maximised = 0;
  }
  AppEndTimerPeriod();
  TextFreeSlots();
  SaveFreeBuffers(-1);
  MovieFlashRelease();
  MovieFlashDestroyHost();
  EmoteFreeLibrary();
  SysFreeSibling(kLibTouch);
  SysFreeSibling(kLibBlockCompressor);
  SysFreeSibling(kLibPng);
  SysFreeSibling(kLibDeflate);
  SysFreeSibling(kLibWebp);
  SysFreeSibling(kLibMovie);  // loaded by the first window movie (closed above)
}

void AppShutdown() { AppShutdownBody(); }

// ---- Start-up: the process's steps ----------------------------------------------

void AppStartProcess(const AppLaunch& launch) {
  AppResetState();
  gRun.launch = launch;
  PlatInit();
  // Every box of the run, the first start-up message included, is the engine's own.
  PlatSetMessageBoxDrawer(&WinBoxShow);
}

StartResult AppStartSingleInstance() {
  int guard = PlatNamedLockAcquire(kGuardMutexName);  // 1
  if (guard == kLockFailed) return LockCannotBeMade();
  if (guard < 0) return kStartDone;  // another engine is starting this very moment
  gRun.startup_mutexes[kMutexGuard] = guard;
  AppSetupPaths();                                        // 2
  int inst = PlatNamedLockAcquire(gPaths.instance_name);  // 3
  if (inst < 0) {
    if (inst == kLockFailed) return LockCannotBeMade();
    AppActivatePreviousInstance(gPaths.instance_name);
    AppReleaseMutexes();
    return kStartDone;
  }
  gRun.startup_mutexes[kMutexInstance] = inst;
  AppReleaseMutex(kMutexGuard);  // 4
  return kStartGoOn;
}

StartResult AppStartGameFolder() {
  if (!PlatSetCurrentDirHost(gPaths.exe_dir_host)) {  // 5
    gRun.startup_error = "cannot enter the game folder " + gPaths.exe_dir_host + ": " + std::strerror(errno);
    return kStartStopped;
  }
  if (AppCheckAppendedPackage() < 0) {  // 6
    gRun.startup_error = "the executable is damaged: its package record names no package";
    return kStartStopped;
  }
  if (gPackage.screen_saver_mode && AppScreenSaverCommandLine() != 0)  // 7
    return kStartDone;
  return kStartGoOn;
}

int AppStartExitStatus(StartResult r) {
  if (r == kStartDone) return kExitOk;
  if (r != kStartGoOn || gRun.quit_flag) return kExitFailure;
  return kExitOk;
}

namespace {
// A message of the engine on one line: its line breaks (and the blank lines
// between its parts) become single blanks.
std::string OneLineMessage(const std::string& sjis) {
  std::string out;
  for (char c : PlatSjisToUtf8(sjis)) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
}  // namespace

void AppReportStartFailure(const char* program) {
  // A step that knows more than a message box says it; otherwise the engine's
  // own message, the text of the box that told the player.
  std::string why = gRun.startup_error;
  if (why.empty()) why = OneLineMessage(PlatLastMessage());
  if (why.empty()) why = "start-up failed";
  std::fprintf(stderr, "%s: %s\n", program, why.c_str());
  std::fflush(stderr);
}

namespace {
// The display went away under the game (or its screen-saver preview): it ended
// as on a quit signal, its threads joined, and the run failed. What failed on
// the way followed from it: this is the one line said.
bool ReportedDisplayLost() {
  if (!PlatDisplayLost()) return false;
  std::fprintf(stderr, "talven: the connection to the display was lost\n");
  return true;
}
}  // namespace

int AppMain(const AppLaunch& launch) {
  AppStartProcess(launch);
  StartResult r = AppStartSingleInstance();       // 1-4
  if (r == kStartGoOn) r = AppStartGameFolder();  // 5-7
  if (r != kStartGoOn) {
    AppReleaseMutexes();
    if (ReportedDisplayLost()) return kExitFailure;
    if (r != kStartDone) AppReportStartFailure("talven");
    return AppStartExitStatus(r);
  }
  // 8. A run that a quit signal does not end is ended at once.
  PlatQuitWatch watch;
  watch.on_quit = AppQuitOnSignal;
  watch.ended_text = "talven: the game did not end after the quit signal: ended at once\n";
  PlatStartQuitWatch(watch);
  r = AppStartEngine();  // 9
  // How start-up ended decides the exit status; a stop reported while starting
  // counts as a failure even though start-up went on.
  gRun.exit_code = AppStartExitStatus(r);
  if (gRun.exit_code != kExitOk && !PlatDisplayLost()) AppReportStartFailure("talven");
  if (r == kStartGoOn) {
    // A start-up that went on with the quit flag set still has to end.
    if (gRun.quit_flag) AppRequestQuit();
    AppMainLoop();
  }
  AppShutdown();  // 10
  AppReleaseMutexes();
  PlatShutdown();
  PlatStopQuitWatch();
  if (ReportedDisplayLost()) gRun.exit_code = kExitFailure;
  if (gRun.restart_request && AppLaunchProcess(gRun.launch.restart_argv) != 0) {  // 11
    const char* exe = gRun.launch.restart_argv.empty() ? "" : gRun.launch.restart_argv[0].c_str();
    std::fprintf(stderr, "talven: cannot restart %s: %s\n", exe, std::strerror(errno));
    gRun.exit_code = kExitFailure;
  }
  return gRun.exit_code;  // 12
}

void AppResetState() {
  // The workers first: nothing may run while the records go.
  WorkerResetState();
  AppReleaseMutexes();
  gGlobalTablesDone = false;     // the run state they set goes with the reset
  ScriptResetCommandHandlers();  // bound again with the tables
  // The trees first: their payloads point into the script machine's records.
  // The layer records go before the nodes that hold them and the windows.
  ImageResetState();
  TextResetState();
  // The sound thread ends and the sound records go before their nodes.
  SndResetState();
  ObjDestroyRoots();
  ScriptFreeAll();
  VmResetState();
  PlanResetOptions();
  gTextAppend = TextAppendBuffer{};
  PackReset();
  SrcResetState();
  FilesResetState();
  WinResetState();
  PlatResetWindows();
  InputResetState();
  gScreen = ScreenState{};
  DesktopResetState();
  PlatDesktopReset();
  PlatTrayReset();
  MenuResetState();
  WinBoxResetState();
  SysCommandResetState();
  std::free(gRender.screen_buffer);
  RenderResetState();
  MediaResetState();
  SettingsResetState();
  RunStateReset();
  AppResetFrameClock();
  ErrResetState();
  PlatForgetLastMessage();
  LogResetState();
}
