// Shared between the files of the platform layer only.
#pragma once
#include <SDL.h>

// Translates one SDL event into window messages (posted to the queue).
void PlatTranslateSdlEvent(const SDL_Event& event);
// Checks the instance socket for a second start asking us to come to the front.
void PlatPollInstanceSocket();
// Reaps programs we started that have ended.
void PlatReapChildren();
// The engine window of an SDL window id; -1 when none.
int PlatWindowFromSdlId(uint32_t sdl_id);
// Moves windows being dragged by the mouse.
void PlatPumpWindowDrags();
