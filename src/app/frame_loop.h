// The main loop, the frame step and the frame limiter.
#pragma once
#include "core/frame_clock.h"

int AppFrameStep();
int AppFrameLimiter();
void MenuBarAutoShow();
// Main thread: drain window messages, then one frame per pass while running.
void AppMainLoop();
void AppDrainMessages();
// One turn of a wait that keeps the window served (a modal loop, a wait for a
// program): on the main thread a quit signal is taken and the waiting messages
// are handled (at once while no frame runs elsewhere, as in a loop the waiting
// frame thread handed over, else through the frame gate); the frame thread
// instead lets go of the gate for a moment so that the main thread can.
void AppModalStep();
// The frame thread: started when the game configuration asks for it.
void AppStartFrameThread();
void AppJoinFrameThread();
