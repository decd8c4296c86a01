/*
 * Reads, checks and writes save images at the byte level. SaveParseHeader validates the magic, the
 * version and the directory. SaveCheckRecordHead validates a record's 16-byte head, and
 * SaveCheckSubHeader validates a list's 12-byte sub-header, each against the bytes that remain.
 * SaveBuildImage writes a new image from an old one plus staged entries. Every reader returns a
 * SaveParseResult instead of trusting a size, and SaveBuildImage relies on SaveCheckRecordHead to
 * size each old record it copies. The record count and directory are filled in only after all
 * records are placed.
 */
#include "files/save_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/bytes.h"

// Writes the fields at byte offsets 0, 1, 2, 4 and 8, the same layout SaveGetEntryHeader reads
// back.
void SavePutEntryHeader(uint8_t* p, const SaveEntryHeader& h) {
  p[0] = h.kind;
  p[1] = h.flag;
  std::memcpy(p + 2, &h.var_id, 2);
  std::memcpy(p + 4, &h.packed, 4);
  std::memcpy(p + 8, &h.raw, 4);
}

SaveEntryHeader SaveGetEntryHeader(const uint8_t* p) {
  SaveEntryHeader h;
  h.kind = p[0];
  h.flag = p[1];
  h.var_id = LoadU16(p + 2);
  h.packed = LoadU32(p + 4);
  h.raw = LoadU32(p + 8);
  return h;
}

SaveParseResult SaveParseHeader(const uint8_t* head, size_t head_size, uint64_t image_size, SaveDirectory* dir) {
  // The magic test needs only 8 bytes, so a short file that is not a save reports kSaveBadMagic
  // rather than kSaveDamaged.
  if (head_size < 8 || image_size < 8 || std::memcmp(head, kSaveMagic, 4) != 0) return kSaveBadMagic;
  if (LoadU32(head + 4) != kSaveVersion) return kSaveBadVersion;
  // A short header counts as damage only once the magic and version match: both the given bytes
  // and the whole image must hold the 4112-byte header and directory.
  if (head_size < kSaveHeaderBytes || image_size < kSaveHeaderBytes) return kSaveDamaged;
  dir->count = LoadU32(head + 8);
  // The slot-count word at byte 12 must be 1024, so the offset of slot dno is the word at 12 +
  // 4*dno, filling bytes 16..4111.
  if (LoadU32(head + 12) != kSaveSlotCount) return kSaveDamaged;
  for (uint32_t dno = 1; dno <= kSaveSlotCount; ++dno) {
    const uint32_t at = LoadU32(head + 12 + 4 * dno);
    // A non-zero offset may not point into the header, and it must leave 16 bytes (the DNO word
    // plus the entry header) inside the image. With image_size 5000, the largest accepted offset
    // is 4984. The sum is widened to 64 bits so that it cannot wrap.
    if (at != 0 && (at < kSaveHeaderBytes || uint64_t{at} + 4 + kSaveEntryHeaderBytes > image_size))
      return kSaveDamaged;
    dir->offset[dno] = at;
  }
  return kSaveOk;
}

namespace {
// The largest raw size a kind may claim.
uint64_t RawLimit(uint8_t kind) {
  // Variable and layer kinds have fixed ceilings. Any other kind, which after the kind check can
  // only be a list, is bounded only by the 32-bit field.
  switch (kind) {
    case kSaveKindVariable: return kSaveVarRecordMaxRaw;
    case kSaveKindLayer: return kSaveCgRecordMaxRaw;
    default: return UINT32_MAX;  // a list: the sum of its sub-entries, each checked alone
  }
}
}  // namespace

SaveParseResult SaveCheckRecordHead(const uint8_t* head16, uint32_t dno, uint64_t offset, uint64_t image_size,
                                    SaveEntryHeader* header, uint64_t* packed_at) {
  // The first word of a record repeats its own DNO, so a directory that points at the wrong bytes
  // is caught here.
  if (LoadU32(head16) != dno) return kSaveDamaged;
  *header = SaveGetEntryHeader(head16 + 4);
  // The packed bytes start after the DNO word and the 12-byte header, so a record at offset 4112
  // has its data at 4128.
  const uint64_t start = offset + 4 + kSaveEntryHeaderBytes;
  // packed is compared with image_size - start only after start <= image_size holds, so the
  // subtraction cannot wrap.
  if (header->kind > kSaveKindList || start > image_size || header->packed > image_size - start) return kSaveDamaged;
  // The packed copy of the memory blocks states the sum of its blocks instead.
  if (!SaveIsMemStore(dno, *header) && header->raw > RawLimit(header->kind)) return kSaveDamaged;
  *packed_at = start;
  return kSaveOk;
}

SaveParseResult SaveCheckSubHeader(const uint8_t* head12, uint64_t room, SaveEntryHeader* header) {
  // room is the number of list bytes left. The header must fit before it is read, which also keeps
  // room - 12 below from wrapping.
  if (room < kSaveEntryHeaderBytes) return kSaveDamaged;
  *header = SaveGetEntryHeader(head12);
  // Inside a list, only variable entries with a non-zero id are accepted, each under the variable
  // ceiling, and their packed bytes must fit after the header.
  if (header->kind != kSaveKindVariable || header->var_id == 0 || header->raw > kSaveVarRecordMaxRaw ||
      header->packed > room - kSaveEntryHeaderBytes)
    return kSaveDamaged;
  return kSaveOk;
}

bool SaveBuildImage(const uint8_t* old_image, size_t old_size, const SaveDirectory* old_dir,
                    const std::vector<uint8_t>* entries, uint32_t last_dno, std::vector<uint8_t>* out) {
  // The old records in file order.
  std::vector<std::pair<uint32_t, uint32_t>> kept;  // offset, dno
  // With no old image or no old directory, nothing is kept and the new image holds only staged
  // entries.
  if (old_image && old_dir) {
    for (uint32_t dno = 1; dno <= kSaveSlotCount; ++dno)
      if (old_dir->offset[dno]) kept.emplace_back(old_dir->offset[dno], dno);
    // Sorting the (offset, dno) pairs puts the old records in file order, which is the order they
    // are rewritten in.
    std::sort(kept.begin(), kept.end());
  }
  ByteWriter w;
  w.Bytes(kSaveMagic, 4);
  w.U32(kSaveVersion);
  // The count word and the 1024 directory words start as zeros and are patched at the end, once
  // every new offset is known.
  w.U32(0);
  w.U32(kSaveSlotCount);
  w.Zeros(4 * kSaveSlotCount);
  uint32_t directory[kSaveSlotCount + 1] = {};
  uint32_t count = 0;
  auto put = [&](uint32_t dno, const uint8_t* entry, size_t length) {
    // Directory offsets are 32-bit, so no record may start beyond UINT32_MAX.
    if (w.out.size() > UINT32_MAX) return false;
    directory[dno] = static_cast<uint32_t>(w.out.size());
    w.U32(dno);
    w.Bytes(entry, length);
    ++count;
    return true;
  };
  for (const auto& [at, dno] : kept) {
    // A staged entry with the same DNO is written in the old record's place instead of the old
    // record.
    if (dno <= last_dno && !entries[dno].empty()) {
      if (!put(dno, entries[dno].data(), entries[dno].size())) return false;
      continue;
    }
    SaveEntryHeader h;
    uint64_t packed_at = 0;
    // Each kept record is checked again: its 16-byte head must lie inside the old image and name
    // its DNO. Only its header and packed bytes are copied, because put writes the DNO word
    // itself.
    if (uint64_t{at} + 16 > old_size ||
        SaveCheckRecordHead(old_image + at, dno, at, old_size, &h, &packed_at) != kSaveOk)
      return false;
    if (!put(dno, old_image + at + 4, kSaveEntryHeaderBytes + size_t{h.packed})) return false;
  }
  for (uint32_t dno = 1; dno <= last_dno; ++dno) {
    // A non-zero directory[dno] means the first pass already placed this entry as a replacement,
    // so it is not written twice.
    if (entries[dno].empty() || directory[dno]) continue;
    if (!put(dno, entries[dno].data(), entries[dno].size())) return false;
  }
  // The whole image must stay within 32-bit sizes before the count and directory are patched.
  if (w.out.size() > UINT32_MAX) return false;
  w.PatchU32(8, count);
  for (uint32_t dno = 1; dno <= kSaveSlotCount; ++dno) w.PatchU32(12 + 4 * dno, directory[dno]);
  *out = std::move(w.out);
  return true;
}
