#include "core/window_context.h"

WindowContext* gWindows[kWindowCount] = {};
uint32_t gWindowObjectIds[kWindowCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
uint8_t gWinResizable = 0;
uint8_t gWinFrameKind = 1;
WindowEvents gWindowEvents{};
std::vector<std::string> gDroppedFiles;
