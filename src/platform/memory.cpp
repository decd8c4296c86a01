// Physical memory as the kernel reports it: total and available (what can be
// given to programs without swapping, MemAvailable), and the share in use.
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

PlatMemoryStatus PlatGetMemoryStatus() {
  PlatMemoryStatus status{};
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) status.total = kb * 1024;
      else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) status.available = kb * 1024;
    }
    std::fclose(f);
  }
  if (status.total == 0) {
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
      status.total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
      status.available = static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
    }
  }
  if (status.available > status.total) status.available = status.total;
  if (status.total) status.load = static_cast<uint32_t>((status.total - status.available) * 100 / status.total);
  return status;
}
