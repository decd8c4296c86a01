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
// program): on the main thread the waiting messages are handled and a quit
// signal is taken; the frame thread instead lets go of the frame gate for a
// moment so that the main thread can handle them. On the main thread it must
// be called only while no frame runs elsewhere: from a frame of the main
// thread, or from a loop the waiting frame thread handed to it.
void AppModalStep();
// The frame thread: started when the game configuration asks for it.
void AppStartFrameThread();
void AppJoinFrameThread();
