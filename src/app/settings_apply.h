// The engine settings wired into the subsystems: each value acts on the flag of
// the subsystem it steers, and the system's capabilities size the workers.
#pragma once
#include <cstdint>

#include "core/settings.h"

// Reads tvcfg.dat and applies it; a missing file sets nothing.
int AppReadSettings();
// Applies the 32 values of an engine settings file (tests call it directly).
void AppApplySettings(const uint32_t values[kSettingsValueCount]);
// Reads the processor count and the display, and sizes the worker pool.
int SysReadCaps();
