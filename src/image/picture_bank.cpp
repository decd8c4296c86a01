// Picture banks: a file of many JPEG pictures, each with an optional JPEG mask,
// loaded whole and attached to a layer (slot 109), shown entry by entry in that
// layer, dropped (slot 110) and asked about (slot 111).
//
// The file: 32 header bytes (N at 8, the alpha flag at 12, three values of the
// writing tool at 16, 20 and 24), then N entry offsets, N colour lengths and N
// mask lengths (u32 little endian each); every part is scrambled with the
// picture-bank key stream from its own first byte. Every table value is
// checked against the file before the bank replaces the layer's old one, and a
// part is unscrambled into a scratch copy when it is shown, so entries that
// share bytes still decode.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/chosen_values.h"
#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "image/layer.h"
#include "image/picture.h"
#include "image/text.h"
#include "resource/source_locator.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"

std::string LayerCommandName(const CmdArgs& args, int name_id, int num_id);

namespace {
enum BankField { kBankCount, kBankAlpha, kBankHead1, kBankHead2, kBankHead3 };

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

// Entry i's table values.
struct BankEntry {
  uint32_t offset, colour, mask;
};
BankEntry EntryAt(const uint8_t* bytes, uint32_t n, uint32_t i) {
  const uint8_t* t = bytes + kBankHeaderSize;
  return {U32(t + 4 * size_t{i}), U32(t + 4 * (size_t{n} + i)), U32(t + 4 * (2 * size_t{n} + i))};
}

// A part unscrambled into its own buffer.
std::vector<uint8_t> Unscramble(const uint8_t* part, uint32_t length) {
  std::vector<uint8_t> out(part, part + length);
  for (size_t k = 0; k < out.size(); ++k) out[k] ^= PicBankKeyByte(k & 15);
  return out;
}

void DropBank(LayerRecord* r) {
  if (!r->aux) return;
  std::free(r->aux->block);
  std::free(r->aux);
  r->aux = nullptr;
}
}  // namespace

int BankAttach(ObjectNode* node, uint8_t* bytes, size_t size, const char* name) {
  LayerRecord* r = Rec(node);
  if (!r) return -1;
  if (size < kBankHeaderSize) return ErrReportF(kErrBadFile, 1, {name});
  const uint32_t n = U32(bytes + 8);
  const uint32_t alpha = U32(bytes + 12);
  const uint64_t tables_end = kBankHeaderSize + 12 * uint64_t{n};
  if (tables_end > size) return ErrReportF(kErrBadFile, 1, {name});
  for (uint32_t i = 0; i < n; ++i) {
    const BankEntry e = EntryAt(bytes, n, i);
    const uint64_t end = uint64_t{e.offset} + e.colour + (alpha == 1 ? e.mask : 0);
    if (end > size) return ErrReportF(kErrBadFile, 1, {name});
  }
  auto* aux = static_cast<LayerAuxRecord*>(std::calloc(1, sizeof(LayerAuxRecord)));
  if (!aux) return ErrReport(kErrOutOfMemory, 1);
  DropBank(r);
  aux->fields[kBankCount] = n;
  aux->fields[kBankAlpha] = alpha;
  aux->fields[kBankHead1] = U32(bytes + 16);
  aux->fields[kBankHead2] = U32(bytes + 20);
  aux->fields[kBankHead3] = U32(bytes + 24);
  aux->block = bytes;
  r->aux = aux;
  return 0;
}

void BankShowEntry(ObjectNode* node, int64_t index) {
  LayerRecord* r = Rec(node);
  if (!r || !r->aux || !r->aux->block) return;
  const uint32_t n = r->aux->fields[kBankCount];
  if (n == 0) return;
  const uint32_t i = index < 0 ? 0 : index >= n ? n - 1 : static_cast<uint32_t>(index);
  const auto* bytes = static_cast<const uint8_t*>(r->aux->block);
  const BankEntry e = EntryAt(bytes, n, i);
  const bool masked = r->aux->fields[kBankAlpha] == 1;
  const char* name = node->name ? node->name : "";
  const std::vector<uint8_t> colour = Unscramble(bytes + e.offset, e.colour);
  DecodedPicture picture;
  // A damaged picture leaves the layer as it was; the script goes on. One too
  // wide for a layer has been refused with the size box and 100010 (stop).
  if (const int r = CgJpegDecodeBytes(colour.data(), colour.size(), name, &picture, true); r != 0) {
    if (r != kJpegTooWide) ErrReport(kErrJpegDecode, 0);
    return;
  }
  if (masked) {
    const std::vector<uint8_t> mask_bytes = Unscramble(bytes + e.offset + e.colour, e.mask);
    DecodedPicture mask;
    if (CgJpegDecodeBytes(mask_bytes.data(), mask_bytes.size(), name, &mask) == 0) {
      // A mask of another size is written over the rows and columns both have.
      const int32_t w = std::min(mask.width, picture.width), h = std::min(mask.height, picture.height);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* dst = picture.block + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 4;
        const uint8_t* src = mask.block + static_cast<size_t>(y) * static_cast<size_t>(mask.width) * 4;
        for (int32_t x = 0; x < w; ++x) dst[4 * x + 3] = src[4 * x];
      }
      CgDiscardDecoded(&mask);
    } else {
      ErrReport(kErrJpegDecode, 0);
    }
  }
  CgCommitDecoded(r, &picture);
  r->alpha_flag = masked ? 1 : 0;
  if (masked) CgFillTransparent(r);
  std::free(r->toned_copy);
  r->toned_copy = nullptr;
  LayerMarkDirty(node);
}

// ---- Commands ---------------------------------------------------------------------------------
namespace {
// The command's layer: null when the name is not given, or after 101250 when it
// does not exist (*failed is then set).
ObjectNode* CommandLayer(const CmdArgs& args, int slot, int name_id, int num_id, bool* failed) {
  *failed = false;
  if (!args.Has(name_id)) return nullptr;
  std::string path;
  if (ObjNormalizePath(&path, LayerCommandName(args, name_id, num_id).c_str(), gObjTrees.layer_base_path, 0) < 0) {
    *failed = true;
    return nullptr;
  }
  ObjectNode* node = ObjFindByPath(gObjTrees.layer_root, path.c_str(), 0);
  if (!node || !node->payload) {
    *failed = true;
    ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(slot), path});
    return nullptr;
  }
  return node;
}

int LoadBankFile(ObjectNode* node, const char* file) {
  std::string name = file;
  SjisToLower(name);
  SjisReplaceChar(name, '/', '\\');
  SourceItem item;
  if (CgFetchFile(&item, name.c_str(), 1) != 0) return ErrReportScriptF(kErrFileRead, 1, {name});
  if (BankAttach(node, item.data, item.size, name.c_str()) != 0) {
    std::free(item.data);
    return -1;
  }
  return 0;
}
}  // namespace

int CmdLoadFileToObject(const CmdArgs& args) {
  namespace a = arg::load_file_to_object;
  if (args.Decode(kSlotLoadFileToObject)) return -1;
  bool failed = false;
  ObjectNode* node = CommandLayer(args, kSlotLoadFileToObject, a::kName, a::kNum, &failed);
  if (!node) return failed ? -1 : 0;
  if (args.Has(a::kFile)) {
    if (LoadBankFile(node, args.Text(a::kFile)) != 0) return -1;
  }
  if (args.Has(a::kIndex)) BankShowEntry(node, args.Int(a::kIndex));
  return 0;
}

int CmdObjectOp(const CmdArgs& args) {
  namespace a = arg::object_op;
  if (args.Decode(kSlotObjectOp)) return -1;
  bool failed = false;
  ObjectNode* node = CommandLayer(args, kSlotObjectOp, a::kName, a::kNum, &failed);
  if (!node) return failed ? -1 : 0;
  DropBank(Rec(node));
  return 0;
}

int CmdObjectGetProps(const CmdArgs& args) {
  namespace a = arg::object_get_props;
  if (args.Decode(kSlotObjectGetProps)) return -1;
  bool failed = false;
  ObjectNode* node = CommandLayer(args, kSlotObjectGetProps, a::kName, a::kNum, &failed);
  if (!node) return failed ? -1 : 0;
  uint32_t var = 0;
  int64_t element = 0;
  if (!args.Target(a::kResult, &var, &element)) return 0;
  const LayerAuxRecord* bank = Rec(node)->aux;
  // Without a bank the target gets 0; with one, the first selector given picks
  // the value, and without a selector nothing is stored.
  if (!bank) {
    VarSetNumberElement(var, element, 0);
    return 0;
  }
  const int ids[] = {a::kCount, a::kHead1, a::kHead2, a::kHead3};
  const BankField fields[] = {kBankCount, kBankHead1, kBankHead2, kBankHead3};
  for (int k = 0; k < 4; ++k) {
    if (!args.Has(ids[k])) continue;
    VarSetNumberElement(var, element, bank->fields[fields[k]]);
    break;
  }
  return 0;
}

void BankRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotLoadFileToObject, CmdLoadFileToObject},
      {kSlotObjectOp, CmdObjectOp},
      {kSlotObjectGetProps, CmdObjectGetProps},
  };
  ScriptBindCommands(kBindings);
}
