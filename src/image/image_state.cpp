// Shutdown of the text model: the faces and glyph rasters go with its state.
#include "image/image.h"
#include "image/text.h"

void TextFreeSlots() { TextResetState(); }
