// The one road by which the script machine reads its files.
#include "platform/file_io.h"
#include "script/script_tables.h"

int ScriptReadFile(const char* name, std::vector<uint8_t>* out) {
  out->clear();
  int r = PlatReadWholeFile(name, out);
  if (r == 0) return 0;
  out->clear();
  if (r == -1 && !PlatFileExists(name)) return -1;
  return -2;
}
