// The trace hook: diagnostic lines (device progress, renderer errors, the
// environment report) are handed here and deliberately shown nowhere.
#pragma once

inline void LogTrace(int /*channel*/, const char* /*format*/, ...) {}
