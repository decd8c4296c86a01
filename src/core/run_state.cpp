#include "core/run_state.h"

#include "core/window_context.h"
#include "platform/messages.h"

std::string gExePath, gExeDir, gExeDirHost, gExePathHost, gInstanceName, gFolderInstanceName, gProjectDir,
    gAppDataDir, gDocumentsDir;
int gStartupMutexes[3] = {-1, -1, -1};
uint32_t gPackageOffset = 0;
uint32_t gExeFileSize = 0;
uint32_t gPackageBase = 0;
uint8_t gPackagedMode = 0;
uint8_t gAppendedArchive = 0;
uint8_t gScreenSaverMode = 0;
int gCommandWordCount = 0;
std::string gCommandWords[9];
std::atomic<uint8_t> gRunFlag{1};
std::atomic<uint8_t> gQuitFlag{0};
uint8_t gRestartRequest = 0;
std::atomic<uint8_t> gSoundThreadState{255};
std::atomic<uint8_t> gFrameThreadState{255};
int gExitCode = 0;
AppLaunch gLaunch;
char gSaveValueName[16] = "";
PlatLocalTime gStartTime{};
uint8_t gSoundOn = 0;
uint8_t gScriptThreadFlag = 0;
uint8_t gDebugFlag = 0;
char gGameCaption[129] = "";
int gDirectXVersion = 0;
std::atomic<uint32_t> gWorkerWaiting{1};

void AppRequestQuit() {
  gQuitFlag = 1;
  if (gWindows[0]) gWindows[0]->close_mode = 2;
  PlatPost(0, kWmClose);
}

uint8_t gGpuDrawing = 0;
uint8_t gPresentWithGpu = 0;
uint8_t gGpuOnly = 0;
uint8_t gDrawMode = 0;
uint8_t gCpuScaleFilter = 0;
uint8_t gGpuResetPending = 0;
uint8_t gRedrawPending = 0;
