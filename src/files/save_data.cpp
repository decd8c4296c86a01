// Save data: entries are staged one DNO at a time, then written together into a
// save file or a memory save block; the load command reads one DNO back.
//
// A save file is always written whole: the new image is built from the kept
// records and the staged entries and replaces the old file through a temporary
// file, so a failure or a crash at any moment leaves the old or the new file.
// A load checks the whole entry (sizes, decompression, every element against its
// variable) before it changes anything.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/compress.h"
#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/object_tree.h"
#include "core/settings.h"
#include "files/files.h"
#include "image/image.h"
#include "image/layer.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/var_store.h"

// Holds the staged entries indexed by DNO, the raw serialization scratch buffer and the memory
// save blocks, shared by staging, writing and loading.
SaveState gSave;

// A negative value frees every staged entry. Otherwise which is zero-based, so 0 frees DNO 1, and
// values at or past kSaveSlotCount are ignored.
void SaveFreeBuffers(int which) {
  if (which < 0) {
    // Swapping with an empty vector releases the capacity as well, which clear would keep.
    for (auto& entry : gSave.staged) std::vector<uint8_t>().swap(entry);
    return;
  }
  if (static_cast<uint32_t>(which) < kSaveSlotCount) std::vector<uint8_t>().swap(gSave.staged[which + 1]);
}

void SaveClearMemBlocks() {
  for (auto& block : gSave.mem_blocks) block = SaveMemBlock{};
}

// Unlike SaveFreeBuffers(-1), this also drops the scratch buffer and the memory blocks.
void SaveResetState() {
  for (auto& entry : gSave.staged) std::vector<uint8_t>().swap(entry);
  std::vector<uint8_t>().swap(gSave.raw);
  SaveClearMemBlocks();
}

namespace {
// Because this is nonzero, Pack compresses variable records with the block compressor. Every other
// kind goes through zlib.
constexpr uint32_t kSnpVarRecord = 1;  // variable records use the block compressor

// Used only for the type-mismatch message. Record types 1 and 2 are the numeric ones, and any
// other value is named string.
const char* TypeName(uint32_t type) {
  switch (type) {
    case 1: return "int";
    case 2: return "double";
    default: return "string";
  }
}

// Header plus packed bytes of a raw record, compressed by kind.
int Pack(uint8_t kind, uint16_t var_id, const std::vector<uint8_t>& raw, std::vector<uint8_t>* entry) {
  // The header records the uncompressed size now. The packed size is filled in after compression.
  SaveEntryHeader h;
  h.kind = kind;
  h.var_id = var_id;
  h.raw = static_cast<uint32_t>(raw.size());
  if (kind == kSaveKindVariable && kSnpVarRecord) {
    // Makes room for the block compressor's worst case, and packed then receives the real length.
    size_t packed = BlockCompressedLengthEntry(raw.size());
    entry->assign(kSaveEntryHeaderBytes + packed, 0);
    if (BlockCompressEntry(raw.data(), raw.size(), entry->data() + kSaveEntryHeaderBytes, &packed) != 0 ||
        packed > UINT32_MAX) {
      ShowMessageBox("", "%s", "圧縮エラー."_sj);
      return -1;
    }
    h.packed = static_cast<uint32_t>(packed);
  } else {
    // The zlib output bound is raw + raw/8 + 64, so 800 raw bytes get 964 bytes of room. packed is
    // both input and output.
    uint32_t packed = static_cast<uint32_t>(raw.size() + raw.size() / 8 + 64);
    entry->assign(kSaveEntryHeaderBytes + packed, 0);
    // Level 9 is the strongest. The call writes the actual compressed length back into packed.
    if (ZlibCompressEntry(entry->data() + kSaveEntryHeaderBytes, &packed, raw.data(), static_cast<uint32_t>(raw.size()),
                          9) != 0) {
      ShowMessageBox("", "%s", "圧縮エラー."_sj);
      return -1;
    }
    h.packed = packed;
  }
  // The entry is trimmed to its real size and the spare capacity dropped, since staged entries can
  // stay in memory across commands.
  entry->resize(kSaveEntryHeaderBytes + h.packed);
  entry->shrink_to_fit();
  SavePutEntryHeader(entry->data(), h);
  return 0;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

// The variable record of a whole variable or one element into gSave.raw.
int SerializeVariable(uint32_t var_id, bool whole, int64_t element) {
  // Types 1, 2 and 3 are read below from ints, reals and texts. Any other type, or an id past
  // kMaxVariableId, is reported as no variable.
  const VariableRecord* v = VarRecord(var_id);
  if (!v || v->type < 1 || v->type > 3 || var_id > kMaxVariableId) {
    ErrReportScript(kErrNoVariable, 1);
    return -1;
  }
  // What cannot be loaded back is not saved.
  if (whole && (v->dimension_count < 0 || static_cast<uint32_t>(v->dimension_count) > kSaveMaxDimensions)) {
    ErrReportScript(kErrSaveDimCount, 1);
    return -1;
  }
  if (!whole && (element < 0 || element >= v->element_count)) {
    ErrReportScript(kErrIndexRange, 1);
    return -1;
  }
  // A single element is saved as a record of its own with 0 dimensions, so it can only be loaded
  // back into one element.
  const int64_t first = whole ? 0 : element;
  const int64_t count = whole ? v->element_count : 1;
  std::vector<uint8_t>& out = gSave.raw;
  out.clear();
  // The record is the type, the dimension count, each dimension size, the data byte count, then
  // the data. A whole one-dimensional int array of 3 elements gives 4 + 4 + 4 + 4 + 24 = 40 bytes.
  PutU32(out, v->type);
  PutU32(out, whole ? static_cast<uint32_t>(v->dimension_count) : 0);
  if (whole)
    for (int i = 0; i < v->dimension_count; ++i) PutU32(out, v->dimensions[i]);
  // The data byte count is known only after the strings are walked, so a placeholder is written
  // here and patched at the end.
  const size_t count_at = out.size();
  PutU32(out, 0);
  uint64_t data = 0;
  if (v->type == 3) {
    for (int64_t i = first; i < first + count; ++i) {
      // A missing text array or element is saved as an empty string.
      const char* text = v->texts && v->texts[i] ? v->texts[i] : "";
      const size_t length = std::strlen(text);
      // Each string costs its 4-byte length plus its bytes, with no terminator. Both the single
      // string and the running total are capped.
      data += 4 + length;
      if (length > kSaveMaxStringBytes || data > kSaveMaxDataBytes) {
        ErrReportScript(kErrSaveDataSize, 1);
        return -1;
      }
      PutU32(out, static_cast<uint32_t>(length));
      out.insert(out.end(), text, text + length);
    }
  } else {
    // Ints and doubles take 8 bytes each and are copied straight from the value array.
    data = static_cast<uint64_t>(count) * 8;
    if (data > kSaveMaxDataBytes) {
      ErrReportScript(kErrSaveDataSize, 1);
      return -1;
    }
    const uint8_t* values = v->type == 1 ? reinterpret_cast<const uint8_t*>(v->ints + first)
                                         : reinterpret_cast<const uint8_t*>(v->reals + first);
    out.insert(out.end(), values, values + data);
  }
  const uint32_t data32 = static_cast<uint32_t>(data);
  std::memcpy(out.data() + count_at, &data32, 4);
  return 0;
}

// A DNO holds one staged entry at a time. It must be written or freed before it can be staged
// again.
bool Stageable(uint32_t dno) {
  if (dno < 1 || dno > kSaveSlotCount) {
    SaveReportOutOfRange(kSlotSaveData, arg::save_data::kDno, dno, 1, kSaveSlotCount);
    return false;
  }
  if (!gSave.staged[dno].empty()) {
    ErrReportScriptF(kErrSaveDnoStaged, 1, {static_cast<int64_t>(dno)});
    return false;
  }
  return true;
}
}  // namespace

int SaveReportOutOfRange(int slot, int id, int64_t value, int64_t lo, int64_t hi) {
  return ErrReportScriptF(kErrArgOutOfRange, 1,
                          {CommandName(slot), CommandArgName(slot, id), static_cast<long long>(value),
                           static_cast<long long>(lo), static_cast<long long>(hi)});
}

int SaveEncodeVariable(uint32_t var_id, bool whole, int64_t element, std::vector<uint8_t>* entry) {
  if (SerializeVariable(var_id, whole, element) != 0) return -1;
  return Pack(kSaveKindVariable, static_cast<uint16_t>(var_id), gSave.raw, entry);
}

// A layer without pixels is still saved, as its record with 0 pixel bytes.
int SaveEncodeLayer(const LayerRecord& record, std::vector<uint8_t>* entry) {
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
  const bool has = LayerRecordPixels(&record, &pixels, &width, &height, &stride) && width > 0 && height > 0;
  const uint64_t pixel_bytes = has ? uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
  // The cap is checked before anything is reserved, so an oversized picture costs no allocation.
  if (pixel_bytes > kSaveCgMaxPixelBytes) {
    ErrReportScript(kErrSaveDataSize, 1);
    return -1;
  }
  std::vector<uint8_t>& out = gSave.raw;
  out.clear();
  // The entry is the record byte count, the pixel byte count, the encoded layer record, then the
  // rows.
  out.reserve(8 + kSaveCgRecordBytes + pixel_bytes);
  PutU32(out, kSaveCgRecordBytes);
  PutU32(out, static_cast<uint32_t>(pixel_bytes));
  out.resize(8 + kSaveCgRecordBytes);
  LayerRecordEncode(record, out.data() + 8);
  for (int y = 0; has && y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Only width x 4 bytes of each row are kept, without any stride padding. A 10 x 2 picture
    // stores 80 pixel bytes.
    out.insert(out.end(), row, row + static_cast<size_t>(width) * 4);
  }
  return Pack(kSaveKindLayer, 0, out, entry);
}

int SaveStageVariable(uint32_t dno, uint32_t var_id, bool whole, int64_t element) {
  if (!Stageable(dno)) return -1;
  std::vector<uint8_t> entry;
  if (SaveEncodeVariable(var_id, whole, element, &entry) != 0) return -1;
  // The entry is staged only after encoding succeeds, so a failure leaves the DNO free.
  gSave.staged[dno] = std::move(entry);
  return 0;
}

int SaveStageLayer(uint32_t dno, ObjectNode* node) {
  if (!Stageable(dno)) return -1;
  // A null node or a node without a payload is reported as a layer that was not found, with an
  // empty name.
  auto* record = node ? static_cast<LayerRecord*>(node->payload) : nullptr;
  if (!record) {
    ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(kSlotSaveData), ""});
    return -1;
  }
  std::vector<uint8_t> entry;
  if (SaveEncodeLayer(*record, &entry) != 0) return -1;
  gSave.staged[dno] = std::move(entry);
  return 0;
}

int SaveStageClass(uint32_t dno, uint8_t scope, uint8_t type) {
  if (!Stageable(dno)) return -1;
  std::vector<uint8_t> run;
  uint64_t raw_sum = 0;
  std::vector<uint8_t> sub;
  // Every variable with an id from 1 below the table size and up to kMaxVariableId, whose type and
  // flags match, is saved whole. Each sub-entry keeps its own header and compressed bytes.
  for (uint32_t id = 1; id < gVars.count && id <= kMaxVariableId; ++id) {
    const VariableRecord* v = gVars.table[id];
    if (!v || v->type != type || v->flags != scope) continue;
    if (SaveEncodeVariable(id, true, 0, &sub) != 0) return -1;
    // The 32-bit value at offset 8 of each sub-entry header is summed as the list's raw size.
    raw_sum += LoadU32(sub.data() + 8);
    run.insert(run.end(), sub.begin(), sub.end());
    // Both totals must still fit the 32-bit header fields once the outer header is added.
    if (run.size() > UINT32_MAX - kSaveEntryHeaderBytes || raw_sum > UINT32_MAX) {
      ErrReportScript(kErrSaveDataSize, 1);
      return -1;
    }
  }
  // The list is not compressed again: packed is the length of the concatenated sub-entries. When
  // no variable matches, the entry is a bare header.
  SaveEntryHeader h;
  h.kind = kSaveKindList;
  h.packed = static_cast<uint32_t>(run.size());
  h.raw = static_cast<uint32_t>(raw_sum);
  std::vector<uint8_t> entry(kSaveEntryHeaderBytes);
  SavePutEntryHeader(entry.data(), h);
  entry.insert(entry.end(), run.begin(), run.end());
  gSave.staged[dno] = std::move(entry);
  return 0;
}

int SavePackMemStore() {
  // Packing replaces what DNO 1024 held: the copy is of the blocks as they are now.
  std::vector<uint8_t> entry(kSaveEntryHeaderBytes);
  uint64_t raw_sum = 0;
  for (const SaveMemBlock& block : gSave.mem_blocks) {
    const uint32_t raw = static_cast<uint32_t>(block.data.size());
    uint32_t packed = 0;
    const size_t at = entry.size();
    entry.resize(at + 8);
    if (raw > 0) {
      packed = raw + raw / 8 + 64;
      entry.resize(at + 8 + packed);
      // Level 1, the fastest zlib level.
      if (ZlibCompressEntry(entry.data() + at + 8, &packed, block.data.data(), raw, 1) != 0) {
        ShowMessageBox("", "%s", "圧縮エラー."_sj);
        return -1;
      }
      entry.resize(at + 8 + packed);
    }
    std::memcpy(entry.data() + at, &raw, 4);
    std::memcpy(entry.data() + at + 4, &packed, 4);
    // The raw size counts each block plus its 8-byte prefix, so blocks of 100 and 0 bytes give
    // 116.
    raw_sum += uint64_t{raw} + 8;
  }
  if (entry.size() > UINT32_MAX || raw_sum > UINT32_MAX) {
    ShowMessageBox("", "%s", "圧縮エラー."_sj);
    return -1;
  }
  SaveEntryHeader h;
  // The entry uses the variable kind. SaveLoad tells it apart with SaveIsMemStore on its DNO and
  // header.
  h.kind = kSaveKindVariable;
  h.packed = static_cast<uint32_t>(entry.size() - kSaveEntryHeaderBytes);
  h.raw = static_cast<uint32_t>(raw_sum);
  SavePutEntryHeader(entry.data(), h);
  // This overwrites the DNO without the Stageable check.
  gSave.staged[kSaveMemStoreDno] = std::move(entry);
  return 0;
}

int SaveFilePath(const char* name, std::string* path) {
  std::string n = name ? name : "";
  // The name is lowercased and forward slashes become backslashes before any check.
  SjisToLower(n);
  SjisReplaceChar(n, '/', '\\');
  // The 32-byte limit applies before .sd is added.
  if (n.size() > 32) {
    ErrReportScriptF(kErrSaveNameLong, 1, {n});
    return -1;
  }
  bool has_separator = false;
  for (size_t i = 0; i < n.size(); ++i) {
    // The second byte of a Shift JIS double-byte character is skipped. It can have a backslash's
    // value but is not a separator.
    if (SjisIsLead(static_cast<uint8_t>(n[i]))) {
      ++i;
      continue;
    }
    if (n[i] == '\\') has_separator = true;
  }
  if (has_separator) {
    ErrReportScriptF(kErrSaveNameFolder, 1, {n});
    return -1;
  }
  // .sd is added unless the name already ends in it, so Data becomes data.sd while save.sd stays
  // as it is.
  if (n.size() < 3 || SjisCompareNoCase(std::string_view(n).substr(n.size() - 3), ".sd") != 0) n += ".sd";
  *path = gSettings.save_folder + n;
  return 0;
}

int SaveWriteMemBlock(int64_t block) {
  if (block < 0 || block >= kSaveMemBlockCount) {
    SaveReportOutOfRange(kSlotSaveData, arg::save_data::kBlock, block, 0, kSaveMemBlockCount - 1);
    return -1;
  }
  std::vector<uint8_t> image;
  // The image is built from the staged entries alone, with no old image, so whatever the block
  // held before is discarded.
  if (!SaveBuildImage(nullptr, 0, nullptr, gSave.staged, kSaveSlotCount, &image)) {
    ErrReportScript(kErrOutOfMemory, 1);
    return -1;
  }
  SaveMemBlock& b = gSave.mem_blocks[block];
  // Capacity below kSaveMemBlockMinBytes is raised to that or to the image size, whichever is
  // larger.
  if (b.data.capacity() < kSaveMemBlockMinBytes) b.data.reserve(std::max<size_t>(kSaveMemBlockMinBytes, image.size()));
  b.data.assign(image.begin(), image.end());
  b.cursor = 0;
  // Staged entries are freed only after the block holds the new image.
  SaveFreeBuffers(-1);
  return 0;
}

int SaveWriteFile(const char* name) {
  std::string path;
  if (SaveFilePath(name, &path) != 0) return -1;
  // An empty save folder setting means nothing can be written. ENOENT and the stored reason go
  // into the report.
  if (gSettings.save_folder.empty()) {
    ErrReportScriptF(kErrSaveOpenWrite, 1, {path, ENOENT, gSettings.no_save_folder_why});
    return -1;  // the staged entries stay staged
  }
  std::vector<uint8_t> old;
  // The old file is read whole, capped at UINT32_MAX bytes, so that its kept records can go into
  // the new image.
  const int read = PlatReadWholeFile(path, &old, UINT32_MAX);
  const int read_error = errno;  // why it could not be read (a folder or a FIFO there, say)
  SaveDirectory dir;
  bool have_old = false;
  if (read == 0 && !old.empty()) {  // a file of 0 bytes (a crash, a full disk) is an empty save file
    // A file that is not a save file of this version is left untouched, and nothing is written.
    switch (SaveParseHeader(old.data(), old.size(), old.size(), &dir)) {
      case kSaveOk: have_old = true; break;
      case kSaveBadVersion: ErrReportScriptF(kErrSaveVersion, 1, {path}); return -1;
      default: ErrReportScriptF(kErrSaveMagic, 1, {path}); return -1;
    }
  } else if (read != 0 && PlatPathKind(path) != 0) {
    ErrReportScriptF(kErrSaveOpenWrite, 1, {path, read_error, std::strerror(read_error)});
    return -1;
  }
  std::vector<uint8_t> image;
  // The new image is built from the old image and its directory, when there is one, together with
  // the staged entries.
  if (!SaveBuildImage(have_old ? old.data() : nullptr, old.size(), have_old ? &dir : nullptr, gSave.staged,
                      kSaveSlotCount, &image)) {
    ErrReportScriptF(kErrSaveMagic, 1, {path});
    return -1;
  }
  // The old image is released before the write, so both copies are not held during it.
  std::vector<uint8_t>().swap(old);
  PlatMakeDirs(gSettings.save_folder);
  if (PlatWriteFileAtomic(path, image.data(), image.size()) != 0) {
    const int err = errno;
    ErrReportScriptF(kErrSaveOpenWrite, 1, {path, err, std::strerror(err)});
    return -1;  // the staged entries stay staged
  }
  // Staged entries are freed only after a successful write, so a failed save can be retried with
  // them.
  SaveFreeBuffers(-1);
  return 0;
}

// ---- Loading ------------------------------------------------------------------------------
namespace {
// A save image on disk or in memory, read by position.
struct Source {
  const uint8_t* mem = nullptr;
  int handle = -1;
  uint64_t size = 0;
  // Closes the file handle on every return from SaveLoad that opened one.
  ~Source() {
    if (handle >= 0) PlatFileClose(handle);
  }
  bool Read(uint64_t at, void* out, size_t n) const {
    // After at <= size, the test is written as n > size - at so that at + n is never computed and
    // cannot overflow.
    if (at > size || n > size - at) return false;
    if (n == 0) return true;  // an entry of no packed bytes has no buffer to copy into
    if (mem) {
      std::memcpy(out, mem + at, n);
      return true;
    }
    // A short read counts as failure.
    return PlatFileReadAt(handle, at, out, n) == static_cast<int64_t>(n);
  }
};

// One variable record, decompressed and checked in itself.
struct VarData {
  // The decompressed record.
  std::vector<uint8_t> raw;
  uint32_t type = 0;
  uint32_t dims = 0;
  uint32_t sizes[kSaveMaxDimensions] = {};
  // Offset in raw where the data area starts, after the type, dimension count, sizes and data byte
  // count.
  size_t data_at = 0;
  uint32_t data_bytes = 0;
};

struct LoadContext {
  std::string name;  // for messages: the path or "(mem)"
};

// Reports the save as damaged under the context name and returns -1 for the caller to pass on.
int ReportDamaged(const LoadContext& c) {
  ErrReportScriptF(kErrSaveMagic, 1, {c.name});
  return -1;
}

int UnpackVar(const LoadContext& c, const SaveEntryHeader& h, const uint8_t* packed, VarData* out) {
  size_t claimed = 0;
  // The length the compressed stream claims must equal the header's raw size and stay within
  // kSaveVarRecordMaxRaw. Both are checked before anything is allocated.
  if (BlockUncompressedLengthEntry(packed, h.packed, &claimed) != 0 || claimed != h.raw ||
      claimed > kSaveVarRecordMaxRaw) {
    ShowMessageBox("", "%s", "Snp Uncompress Error.");
    return -1;
  }
  out->raw.resize(claimed);
  size_t length = claimed;
  // The decompressed length must match the claim exactly.
  if (BlockUncompressEntry(packed, h.packed, out->raw.data(), &length) != 0 || length != claimed) {
    ShowMessageBox("", "%s", "Snp Uncompress Error.");
    return -1;
  }
  ByteReader r(out->raw.data(), out->raw.size());
  out->type = r.U32();
  out->dims = r.U32();
  if (r.failed) return ReportDamaged(c);
  // The count is checked before the sizes loop so that sizes cannot be written past its end.
  if (out->dims > kSaveMaxDimensions) {
    ErrReportScript(kErrBadSnapshot, 1);
    return -1;
  }
  for (uint32_t i = 0; i < out->dims; ++i) out->sizes[i] = r.U32();
  out->data_bytes = r.U32();
  if (r.failed) return ReportDamaged(c);
  if (out->data_bytes > kSaveMaxDataBytes) {
    ErrReportScript(kErrSaveDataSize, 1);
    return -1;
  }
  // The data area must fill the rest of the record exactly, with no bytes left over.
  if (out->data_bytes != r.Remaining()) return ReportDamaged(c);
  out->data_at = r.pos;
  return 0;
}

// Checks a record against its variable without changing anything.
int CheckVar(const LoadContext& c, const VarData& d, uint32_t var_id, bool whole, int64_t element) {
  const VariableRecord* v = VarRecord(var_id);
  if (!v || v->type == 0) {
    ErrReportScript(kErrNoVariable, 1);
    return -1;
  }
  // A type outside 1 to 3 is reported as a bad snapshot. A valid but different type is reported by
  // name.
  if (d.type != v->type) {
    if (d.type < 1 || d.type > 3) ErrReportScript(kErrBadSnapshot, 1);
    else ErrReportScriptF(kErrSaveTypeMismatch, 1, {TypeName(d.type)});
    return -1;
  }
  // A whole load needs the variable's dimension count. An element load needs a record with 0
  // dimensions.
  if (whole ? d.dims != static_cast<uint32_t>(v->dimension_count) : d.dims != 0) {
    ErrReportScript(kErrSaveDimCount, 1);
    return -1;
  }
  for (uint32_t i = 0; whole && i < d.dims; ++i)
    if (d.sizes[i] != v->dimensions[i]) {
      ErrReportScript(kErrSaveDimSize, 1);
      return -1;
    }
  if (!whole && (element < 0 || element >= v->element_count)) {
    ErrReportScript(kErrIndexRange, 1);
    return -1;
  }
  const int64_t count = whole ? v->element_count : 1;
  if (d.type != 3) {
    // Numbers need exactly count x 8 bytes, so a whole int array of 5 elements needs 40.
    if (uint64_t{d.data_bytes} != static_cast<uint64_t>(count) * 8) return ReportDamaged(c);
    return 0;
  }
  ByteReader r(d.raw.data() + d.data_at, d.data_bytes);
  // Each string's length is read and its bytes skipped. A length over kSaveMaxStringBytes brings
  // up the warning box, and running past the end counts as damage.
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t length = r.U32();
    if (r.failed) return ReportDamaged(c);
    if (length > kSaveMaxStringBytes) {
      ShowMessageBox("",
                     "※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\nこのままこのセーブファイルを読み込むと、"
                     "予期せぬ動作をおこなう恐れがあります。\r\n読み込みを強制的に中断します。"_sj,
                     c.name.c_str());
      return -1;
    }
    if (!r.Skip(length)) return ReportDamaged(c);
  }
  // The data bytes must be used up by exactly count strings.
  if (r.Remaining() != 0) return ReportDamaged(c);
  return 0;
}

// Stores a checked record.
int ApplyVar(const VarData& d, uint32_t var_id, bool whole, int64_t element) {
  VariableRecord* v = VarRecord(var_id);
  const int64_t first = whole ? 0 : element;
  const int64_t count = whole ? v->element_count : 1;
  const uint8_t* data = d.raw.data() + d.data_at;
  if (d.type == 1) {
    std::memcpy(v->ints + first, data, static_cast<size_t>(count) * 8);
    return 0;
  }
  if (d.type == 2) {
    std::memcpy(v->reals + first, data, static_cast<size_t>(count) * 8);
    return 0;
  }
  size_t at = 0;
  for (int64_t i = 0; i < count; ++i) {
    // The lengths were checked by CheckVar. Each string is passed with its length, with no
    // terminator needed.
    const uint32_t length = LoadU32(data + at);
    if (VarSetStringArrayElement(var_id, first + i, reinterpret_cast<const char*>(data + at + 4), length) < 0)
      return -1;
    at += 4 + length;
  }
  return 0;
}

int RestoreCg(const LoadContext& c, const SaveEntryHeader& h, const uint8_t* packed, ObjectNode* node) {
  std::vector<uint8_t> raw(h.raw);
  uint32_t length = h.raw;
  // Fewer than 8 raw bytes cannot hold the two leading counts, so such entries are refused before
  // decompression.
  if (h.raw < 8 || ZlibUncompressEntry(raw.data(), &length, packed, h.packed) != 0 || length != h.raw) {
    ShowMessageBox("", "%s", "Uncompress Error.");
    return -1;
  }
  ByteReader r(raw.data(), raw.size());
  if (r.U32() != kSaveCgRecordBytes) {
    ErrReportScriptF(kErrSaveCgRecord, 1, {c.name});
    return -1;
  }
  const uint32_t pixel_bytes = r.U32();
  LayerRecord saved;
  const uint8_t* stored = r.Take(kSaveCgRecordBytes);
  // The pixel byte count must equal exactly the bytes left after the record.
  if (!stored || !LayerRecordDecode(stored, kSaveCgRecordBytes, &saved) || r.Remaining() != pixel_bytes)
    return ReportDamaged(c);
  auto* record = static_cast<LayerRecord*>(node->payload);
  if (!record) return ReportDamaged(c);
  // The picture's size decides first: a side of 0 or below (with or without
  // pixel bytes) is damage like any other, and the layer stays as it was.
  const int32_t w = saved.width, hgt = saved.height;
  // For example, a 3 x 2 picture needs 4 x 3 x 2 = 24 pixel bytes.
  if (w < 1 || hgt < 1 || hgt > 32767 ||
      uint64_t{pixel_bytes} != uint64_t{4} * static_cast<uint64_t>(w) * static_cast<uint64_t>(hgt)) {
    if (w > kCgMaxWidth) {  // the allocator shows the size message
      CgAllocPixels(nullptr, w, hgt, nullptr);
      return -1;
    }
    return ReportDamaged(c);
  }
  // The layer is changed only after allocation succeeds, so a failure here returns -1 with the
  // layer as it was.
  uint8_t* block = CgAllocPixels(nullptr, w, hgt, nullptr);
  if (!block) return -1;
  // Exactly pixel_bytes remain, as checked above.
  std::memcpy(block, r.Take(pixel_bytes), pixel_bytes);
  CgReplacePixels(record, block, w, hgt);
  LayerMarkDirty(node);
  gFrameClock.reference_time = PlatTimeMs();  // the load's time is not counted as lateness
  return 0;
}

// The ratio check in ReadMemStore allows at most this many output bytes per stored byte.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Every block is inflated and checked before any is replaced.
int ReadMemStore(const LoadContext& c, const uint8_t* packed, uint32_t size) {
  // Blocks are filled in a local copy, so a damaged store leaves gSave.mem_blocks as they were.
  std::vector<std::vector<uint8_t>> blocks(kSaveMemBlockCount);
  ByteReader r(packed, size);
  for (auto& block : blocks) {
    const uint32_t raw = r.U32();
    const uint32_t stored = r.U32();
    // A block larger than kSaveMemBlockMaxBytes, or an empty block with stored bytes, counts as
    // damage.
    if (r.failed || raw > kSaveMemBlockMaxBytes || (raw == 0 && stored != 0)) return ReportDamaged(c);
    const uint8_t* bytes = r.Take(stored);
    if (!bytes) return ReportDamaged(c);
    // An empty block stays an empty vector.
    if (raw == 0) continue;
    // Deflate gives at most 1032 bytes per stored byte: a block that claims
    // more is damaged, and is refused before its size is taken from the heap.
    if (raw > uint64_t{stored} * kDeflateMaxRatio) {
      ShowMessageBox("", "%s", "Load Error.");
      return -1;
    }
    block.resize(raw);
    uint32_t length = raw;
    // The inflated length must match the claimed size exactly.
    if (ZlibUncompressEntry(block.data(), &length, bytes, stored) != 0 || length != raw) {
      ShowMessageBox("", "%s", "Load Error.");
      return -1;
    }
  }
  // Only after every block checks out are they moved into place, each with its cursor back at 0.
  for (uint32_t i = 0; i < kSaveMemBlockCount; ++i) {
    SaveMemBlock& b = gSave.mem_blocks[i];
    b.data = std::move(blocks[i]);
    b.cursor = 0;
  }
  return 0;
}
}  // namespace

int SaveLoad(const char* name, int64_t block, uint32_t dno, const SaveLoadTarget& target) {
  LoadContext c;
  Source src;
  if (dno < 1 || dno > kSaveSlotCount) {
    SaveReportOutOfRange(kSlotLoadData, arg::load_data::kDno, dno, 1, kSaveSlotCount);
    return -1;
  }
  // No name means a memory block. Its number is checked, and its bytes are read in place.
  if (!name) {
    if (block < 0 || block >= kSaveMemBlockCount) {
      SaveReportOutOfRange(kSlotLoadData, arg::load_data::kBlock, block, 0, kSaveMemBlockCount - 1);
      return -1;
    }
    c.name = "(mem)";
    src.mem = gSave.mem_blocks[block].data.data();
    src.size = gSave.mem_blocks[block].data.size();
  } else {
    if (SaveFilePath(name, &c.name) != 0) return -1;
    // With no save folder setting the file is not opened, and the open-read error is reported.
    src.handle = gSettings.save_folder.empty() ? -1 : PlatFileOpenRead(c.name);
    // Files over UINT32_MAX bytes are refused like files that cannot be opened, because directory
    // offsets are 32-bit.
    if (src.handle < 0 || (src.size = static_cast<uint64_t>(PlatFileHandleSize(src.handle))) > UINT32_MAX) {
      ErrReportScriptF(kErrSaveOpenRead, 1, {c.name});
      return -1;
    }
  }
  // Only up to kSaveHeaderBytes are read, fewer for a short file. The parser is also given the
  // full size.
  std::vector<uint8_t> head(std::min<uint64_t>(src.size, kSaveHeaderBytes));
  SaveDirectory dir;
  if (!src.Read(0, head.data(), head.size())) return ReportDamaged(c);
  switch (SaveParseHeader(head.data(), head.size(), src.size, &dir)) {
    case kSaveOk: break;
    case kSaveBadVersion: ErrReportScriptF(kErrSaveVersion, 1, {c.name}); return -1;
    case kSaveBadMagic: ErrReportScriptF(kErrSaveMagic, 1, {c.name}); return -1;
    default: return ReportDamaged(c);
  }
  // An offset of 0 marks an empty slot. It is reported, yet the command returns 0.
  const uint32_t at = dir.offset[dno];
  if (at == 0) {
    ErrReportScriptF(kErrSaveEmptySlot, 1, {static_cast<int64_t>(dno)});
    return 0;
  }
  uint8_t record_head[16];
  SaveEntryHeader h;
  uint64_t packed_at = 0;
  // The 16-byte record head is checked against the DNO, its offset and the file size. This gives
  // the header and where the packed bytes start.
  if (!src.Read(at, record_head, sizeof record_head) ||
      SaveCheckRecordHead(record_head, dno, at, src.size, &h, &packed_at) != kSaveOk)
    return ReportDamaged(c);
  std::vector<uint8_t> packed;
  // h.packed comes from the save image. An allocation failure is reported with the header's values
  // rather than ending the program.
  try {
    packed.resize(h.packed);
  } catch (const std::bad_alloc&) {
    ShowMessageBox("", "[Load]メモリ不足エラーです。VAL_ID=%d :%u, %u"_sj, h.var_id, h.packed, h.raw);
    return -1;
  }
  if (!src.Read(packed_at, packed.data(), packed.size())) return ReportDamaged(c);

  // The memory store is restored into the blocks whatever the target arguments say.
  if (SaveIsMemStore(dno, h)) return ReadMemStore(c, packed.data(), h.packed);

  // Every sub-entry is unpacked and checked before any variable changes, so a damaged list changes
  // nothing.
  if (h.kind == kSaveKindList) {
    struct Sub {
      uint16_t id;
      VarData data;
    };
    std::vector<Sub> subs;
    size_t pos = 0;
    while (pos < packed.size()) {
      SaveEntryHeader sh;
      // Each sub-header is checked against the bytes that remain after it.
      if (SaveCheckSubHeader(packed.data() + pos, packed.size() - pos, &sh) != kSaveOk) return ReportDamaged(c);
      Sub s{sh.var_id, {}};
      if (UnpackVar(c, sh, packed.data() + pos + kSaveEntryHeaderBytes, &s.data) != 0) return -1;
      if (CheckVar(c, s.data, sh.var_id, true, 0) != 0) return -1;
      subs.push_back(std::move(s));
      pos += kSaveEntryHeaderBytes + sh.packed;
    }
    for (const Sub& s : subs)
      if (ApplyVar(s.data, s.id, true, 0) != 0) return -1;
    return -1;  // a list ends the task's turn: what it changed is seen from the next frame
  }
  // Without a layer target, the entry must be a single variable record.
  if (!target.layer) {
    if (h.kind == kSaveKindLayer) {
      ErrReportScriptF(kErrSaveLayerEntry, 1, {static_cast<int64_t>(dno)});
      return -1;
    }
    VarData d;
    // The entry is unpacked before the variable argument is checked, so a damaged entry is
    // reported as damage first.
    if (UnpackVar(c, h, packed.data(), &d) != 0) return -1;
    if (!target.has_var) {
      ErrReportScript(kErrNoVariable, 1);
      return -1;
    }
    if (CheckVar(c, d, target.var_id, target.whole, target.element) != 0) return -1;
    return ApplyVar(d, target.var_id, target.whole, target.element) == 0 ? 0 : -1;
  }
  // A layer target needs a layer entry.
  if (h.kind != kSaveKindLayer) {
    ErrReportScriptF(kErrSaveVarEntry, 1, {static_cast<int64_t>(dno)});
    return -1;
  }
  return RestoreCg(c, h, packed.data(), target.layer);
}
