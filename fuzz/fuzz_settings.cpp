// The engine settings reader: any file image, applied as start-up applies it.
#include <cstddef>
#include <cstdint>

#include "app/settings_apply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t values[kSettingsValueCount];
  AppParseSettings(data, size, values);
  AppApplySettings(values);
  return 0;
}
