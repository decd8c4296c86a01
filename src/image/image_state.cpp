// Entry points of the text and font model, present but empty until text and
// fonts land.
#include "image/image.h"

void FontInitCatalog() {}
void TextFreeSlots() {}
