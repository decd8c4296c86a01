// The compiler link's records: the input is what a compiler puts into the
// files block (a u32 file count, then the block's bytes), walked as a
// development run walks its copy. Every entry must lie inside the block with
// its name ended inside its field; the entries then serve as the linked-file
// source, and each is found by its name and read as a load reads it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "resource/compiler_link.h"
#include "resource/source_locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::Headless(), true);
  (void)ready;
  if (size < 4) return 0;
  uint32_t count;
  std::memcpy(&count, data, 4);
  // A block of exactly the rest of the input, so that a read past it is caught.
  std::vector<uint8_t> block(data + 4, data + size);
  std::vector<LinkedFileEntry> entries;
  if (LinkParseFiles(block.data(), block.size(), count, &entries) == 0) {
    if (entries.size() != count) std::abort();
    const uint8_t* begin = block.data();
    const uint8_t* end = begin + block.size();
    for (const LinkedFileEntry& e : entries) {
      const auto* name = reinterpret_cast<const uint8_t*>(e.name);
      if (name < begin || name >= end || e.data < begin || e.data > end || e.size > static_cast<size_t>(end - e.data) ||
          !std::memchr(name, 0, static_cast<size_t>(end - name)))
        std::abort();
    }
    gLinked.entries = entries.data();
    gLinked.count = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size() && i < 16; ++i) {
      SourceItem item;
      if (SrcLinkedFind(&item, entries[i].name) > 0 && ItemLoadLinked(&item, entries[i].name) == 0) {
        if (item.size != entries[item.linked_index].size) std::abort();
        std::free(item.data);
      }
    }
    SourceItem item;
    if (SrcLinkedFind(&item, "tvbin\\tvt.tbn") > 0 && ItemLoadLinked(&item, "tvbin\\tvt.tbn") == 0)
      std::free(item.data);
    gLinked = LinkedFiles{};
  }
  fuzz::DropBoxes();
  return 0;
}
