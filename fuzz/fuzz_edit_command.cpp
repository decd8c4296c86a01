// Fuzz harness over the image-edit command as a script runs it: the input
// becomes one or more compiled image-edit commands, each with its own set of
// arguments (which ones are present, integers from extremes to negatives,
// short layer names), and every one goes through the argument decoder and the
// command's handler on small layers: one without a picture, 1 x 1, 3 x 5,
// 8 x 8, a group with a child, and names of layers that do not exist. The
// command table comes from the command schema, so the decoder sees the modes
// and checks a compiled game gives it. Only the sizes of new pictures are
// folded small (the resampled size, and the rectangle where it is the canvas
// margins); every other value reaches the command as it came. The tables and
// the object tree are made once; each input makes its layers and removes
// every layer under W0.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/run_state.h"
#include "fuzz_support.h"
#include "core/object_tree.h"
#include "image/layer.h"
#include "render/blend_tables.h"
#include "render/image_edit.h"
#include "render/span_kernels.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_schema.h"
#include "script/script_format.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {
namespace a = arg::edit_cg;

// The command table of slots 0..kSlotEditCg as the schema describes them.
struct Table {
  std::vector<const char*> names;
  std::vector<uint8_t> counts;
  std::vector<std::vector<const char*>> arg_names;
  std::vector<std::vector<uint8_t>> modes, checks;
  std::vector<const char**> name_ptrs;
  std::vector<const uint8_t*> mode_ptrs, check_ptrs;

  Table() {
    const int n = kSlotEditCg + 1;
    names.resize(n);
    counts.resize(n);
    arg_names.resize(n);
    modes.resize(n);
    checks.resize(n);
    for (int s = 0; s < n; ++s) {
      const CommandSchema& c = SchemaCommand(s);
      names[s] = c.name.c_str();
      counts[s] = static_cast<uint8_t>(c.args.size());
      for (const ArgSchema& arg : c.args) {
        arg_names[s].push_back(arg.name.c_str());
        modes[s].push_back(arg.mode);
        checks[s].push_back(arg.check);
      }
      // Never empty, so that data() is a valid pointer.
      arg_names[s].push_back(nullptr);
      modes[s].push_back(0);
      checks[s].push_back(0);
    }
    for (int s = 0; s < n; ++s) {
      name_ptrs.push_back(arg_names[s].data());
      mode_ptrs.push_back(modes[s].data());
      check_ptrs.push_back(checks[s].data());
    }
  }
  void Install() {
    gTables.command_count = static_cast<uint32_t>(names.size());
    gTables.command_names = names.data();
    gTables.arg_counts = counts.data();
    gTables.arg_names = name_ptrs.data();
    gTables.arg_modes = mode_ptrs.data();
    gTables.arg_checks = check_ptrs.data();
  }
};

// Reads the input byte by byte; 0 once it is used up.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
};

// Numbers the operations treat specially: limits of the value checks, of the
// picture sizes, of 32 and 64 bits, angles, and the small sizes of the layers.
constexpr int64_t kValues[] = {0,
                               1,
                               -1,
                               2,
                               3,
                               4,
                               5,
                               7,
                               8,
                               9,
                               15,
                               16,
                               17,
                               31,
                               33,
                               63,
                               64,
                               90,
                               99,
                               100,
                               101,
                               127,
                               128,
                               180,
                               255,
                               256,
                               257,
                               270,
                               360,
                               400,
                               500,
                               511,
                               512,
                               513,
                               800,
                               1000,
                               -2,
                               -3,
                               -5,
                               -8,
                               -90,
                               -100,
                               -256,
                               -257,
                               -1000,
                               0x7FFF,
                               0x8000,
                               0xFFFF,
                               0x10000,
                               0xFFFFFF,
                               0x1000000,
                               8191,
                               8192,
                               8193,
                               819200,
                               INT32_MAX,
                               INT32_MIN,
                               int64_t{UINT32_MAX},
                               int64_t{1} << 32,
                               -(int64_t{1} << 32) + 5,
                               (int64_t{1} << 32) + 3,
                               INT64_MAX,
                               INT64_MIN,
                               INT64_MIN + 1};
constexpr size_t kValueCount = sizeof kValues / sizeof kValues[0];

// Layer names: the five made below, a path into the group, missing ones, the
// group named as a group, odd path forms and a long name.
const char* const kNames[] = {"e",   "p",       "r",     "s",  "g/",  "g/k", "g",  "x",  "",
                              "./s", "../W0/r", ":W0/p", "s/", "g/z", "y/z", "e.", "s s"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

const char* const kTexts[] = {"", "A", "ab c", "\x82\xa0", "\x82", "\x81\x40\x41"};
constexpr size_t kTextCount = sizeof kTexts / sizeof kTexts[0];

void Item(std::string* out, uint8_t op, const void* bytes, uint16_t n) {
  out->push_back(static_cast<char>(op));
  out->push_back(static_cast<char>(n & 0xFF));
  out->push_back(static_cast<char>(n >> 8));
  out->append(static_cast<const char*>(bytes), n);
}

void Number(std::string* out, int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) {
    const int32_t i = static_cast<int32_t>(v);
    Item(out, kExprInt, &i, 4);
  } else {
    Item(out, kExprLong, &v, 8);
  }
}

int64_t PickNumber(Reader& in) {
  const uint8_t sel = in.Byte();
  switch (sel >> 6) {
    case 0: return kValues[(sel & 63) % kValueCount];
    case 1: return static_cast<int64_t>(sel & 63) - 16;
    case 2: return static_cast<int32_t>(in.U32());
    default: return static_cast<int64_t>(uint64_t{in.U32()} << 32 | in.U32());
  }
}

// Picture sizes stay small so that a run is quick: a size within the accepted
// range is folded to at most 40 pixels; sizes outside it keep their value, so
// that the refusals are reached. An input marked huge keeps them all.
int64_t FoldSize(int id, int64_t v, bool huge) {
  if (huge) return v;
  const bool fine = id == a::kFw || id == a::kFh;
  const int64_t limit = fine ? int64_t{kCgMaxWidth} * 100 + 99 : kCgMaxWidth;
  if (v < 0 || v > limit) return v;
  return fine ? v % 4100 : v % 41;
}

// One argument of a command as the input picks it.
struct Pick {
  uint8_t id;
  const char* text;  // a string argument's text, else null
  int64_t value;
};

// The arguments of one command: ids in the order given, each once. Picture
// sizes are folded here; the rectangle waits until the whole command is known.
std::vector<Pick> ReadArgs(Reader& in, const Table& table, bool huge) {
  std::vector<Pick> picks;
  bool seen[256] = {};
  const uint8_t arg_limit = table.counts[kSlotEditCg];
  const int count = in.Byte() % 12 + 1;
  for (int i = 0; i < count; ++i) {
    const uint8_t id = static_cast<uint8_t>(in.Byte() % arg_limit);
    if (seen[id]) continue;
    seen[id] = true;
    if (table.modes[kSlotEditCg][id] == kArgString) {
      const uint8_t pick = in.Byte();
      picks.push_back({id, id == a::kText ? kTexts[pick % kTextCount] : kNames[pick % kNameCount], 0});
    } else {
      int64_t v = PickNumber(in);
      if (id == a::kW || id == a::kH || id == a::kFw || id == a::kFh) v = FoldSize(id, v, huge);
      picks.push_back({id, nullptr, v});
    }
  }
  return picks;
}

// Whether the command changes the canvas: it names the canvas operation and
// none that the command looks for before it (resampling, rotation, the
// filters, the operations between layers, trim). Then the rectangle is the
// margins, which make a picture size, and only then it is folded.
bool ChangesCanvas(const std::vector<Pick>& picks) {
  bool canvas = false;
  for (const Pick& p : picks) {
    if (p.id == a::kCanvas) canvas = true;
    if ((p.id >= a::kResample && p.id <= a::kTrim) || (p.id >= a::kBright && p.id <= a::kSwirl)) return false;
  }
  return canvas;
}

// The canvas margins of one axis, folded as a pair (fuzz::FoldMargins); a
// margin not given counts as 0.
void FoldMarginPair(std::vector<Pick>* picks, int first_id, int second_id, bool huge) {
  int64_t zero[2] = {0, 0};
  int64_t* first = &zero[0];
  int64_t* second = &zero[1];
  for (Pick& p : *picks) {
    if (p.id == first_id) first = &p.value;
    if (p.id == second_id) second = &p.value;
  }
  fuzz::FoldMargins(first, second, 48, huge);
}

void EncodeArgs(std::vector<Pick> picks, bool huge, std::string* expr, std::vector<uint8_t>* records) {
  if (ChangesCanvas(picks)) {
    FoldMarginPair(&picks, a::kX1, a::kX2, huge);
    FoldMarginPair(&picks, a::kY1, a::kY2, huge);
  }
  for (const Pick& p : picks) {
    const uint32_t offset = static_cast<uint32_t>(expr->size());
    if (p.text) {
      const std::string quoted = std::string("\"") + p.text + "\"";
      Item(expr, kExprString, quoted.data(), static_cast<uint16_t>(quoted.size()));
    } else {
      Number(expr, p.value);
    }
    const uint32_t length = static_cast<uint32_t>(expr->size()) - offset;
    uint8_t rec[kArgRecordSize] = {};
    rec[kArgOffId] = p.id;
    rec[kArgOffType] = kValueInt;
    std::memcpy(rec + kArgOffLength, &length, 4);
    std::memcpy(rec + kArgOffOffset, &offset, 4);
    records->insert(records->end(), rec, rec + kArgRecordSize);
  }
}

ObjectNode* Layer(const char* path, uint8_t kind, int w, int h, uint32_t seed) {
  ObjectNode* node = ObjCreateChild(gObjTrees.layer_root, path, kind, 1);
  LayerRecord* r = node ? ObjAttachNewLayer(node) : nullptr;
  if (!r) std::abort();
  if (w > 0) {
    if (CgResize(r, w, h, path) != 0) std::abort();
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 4; ++i)
      r->pixels[i] = static_cast<uint8_t>(seed = seed * 1103515245u + 12345u);
  }
  return node;
}

// Every layer keeps a sane picture: a block it owns is at least one pixel
// each way, at most kCgMaxWidth wide and within the block limit (a picture
// may be taller than it is allowed to be wide).
void Check(const ObjectNode* n) {
  for (; n; n = n->next_sibling) {
    if (const auto* r = static_cast<const LayerRecord*>(n->payload)) {
      if (r->owned_block && (r->alloc_width < 1 || r->alloc_height < 1 || r->alloc_width > kCgMaxWidth ||
                             int64_t{r->alloc_width} * r->alloc_height > (int64_t{1} << 28)))
        std::abort();
    }
    Check(n->first_child);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Table table;
  static const bool ready = (fuzz::Headless(), BlendInitAlphaTables(), BlendInitTables(), SpanInstall(kSpanSetIsse),
                             AppCreateObjectTrees(), table.Install(), true);
  (void)ready;
  const bool huge = fuzz::TakeHugeMark(&data, &size);
  ImageEditResetState();  // the shuffle's numbers start alike for every input
  Layer("W0/e", kObjGroup, 0, 0, 1);
  Layer("W0/p", kObjGroup, 1, 1, 2);
  Layer("W0/r", kObjGroup, 3, 5, 3);
  Layer("W0/s", kObjGroup, 8, 8, 4);
  Layer("W0/g", kObjGroup, 0, 0, 5);
  Layer("W0/g/k", kObjLeaf, 2, 2, 6);

  Reader in{data, size};
  for (int command = 0; command < 6 && in.n; ++command) {
    std::string expr;
    std::vector<uint8_t> records;
    EncodeArgs(ReadArgs(in, table, huge), huge, &expr, &records);

    ScriptRecord script{};
    script.expr_block = reinterpret_cast<uint8_t*>(expr.data());
    script.expr_size = static_cast<uint32_t>(expr.size());
    script.command_count = 1;
    uint8_t arg_count = static_cast<uint8_t>(records.size() / kArgRecordSize);
    uint8_t* arg_ptr = records.data();
    TaskRecord task{};
    task.arg_counts = &arg_count;
    task.arg_ptrs = &arg_ptr;
    task.expr_block = script.expr_block;
    task.command_count = 1;
    task.script_record = &script;
    gVm.current_task = &task;
    gVm.instruction = 0;
    const CmdArgs args(&gArgs);
    CmdEditCg(args);
    gVm.current_task = nullptr;
    Check(gObjTrees.layer_root);
  }
  ObjectNode* w0 = ObjFindByPath(gObjTrees.layer_root, "W0", 1);
  while (w0 && w0->first_child) LayerRemove(w0->first_child);
  gRun.quit_flag = 0;
  fuzz::DropBoxes();
  return 0;
}
