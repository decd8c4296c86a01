// A harness with a planted crash: any input that begins with "P!" aborts.
// libFuzzer finds it within a second from an empty corpus (it traces the
// comparisons), so the fuzz pass of ./test.sh runs it first and insists that
// the pass fails and names the input it left: a pass that cannot fail would
// hide every real finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'P' && data[1] == '!') std::abort();
  return 0;
}
