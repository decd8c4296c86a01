// The main loop, the frame step and the frame limiter.
#pragma once
#include "core/frame_clock.h"

int AppFrameStep();
int AppFrameLimiter();
void MenuBarAutoShow();
// Main thread: drain window messages, then one frame per pass while running.
void AppMainLoop();
void AppDrainMessages();
// The frame thread: started when the game configuration asks for it.
void AppStartFrameThread();
void AppJoinFrameThread();
