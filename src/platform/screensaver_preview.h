// The screen saver's preview: a child window inside the window the desktop's
// screen-saver settings give by its X11 id, showing the preview picture.
#pragma once
#include <cstdint>

#include "common/preview_picture.h"

// Shows the picture (black where it has none, all black when it is empty) in a
// child of parent until that window goes or a quit is requested: 0. -1 when the
// child cannot be made (no X display, or a parent id that names no window); an
// X error never ends the process.
int PlatScreenSaverPreview(uint64_t parent, const PreviewPicture& picture);
