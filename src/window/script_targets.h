// Writing a command's answer into the variable element a script named.
#pragma once
#include <cstdint>

// An answer number into an integer or floating element; an element outside the
// variable is left alone; a text variable is error 101140 (stop). 0 or -1.
int WinStoreAnswer(uint32_t var, int64_t element, int64_t value);
// "Nothing found": 0 into a number element (an element outside: ignored), the
// empty text into a text element.
void WinStoreMissing(uint32_t var, int64_t element);
