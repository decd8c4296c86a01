// The array and text edit command: resizing, inserting into and deleting from a
// one-dimensional array, re-initialising groups of global variables, and the
// text edits (substring, width and case) on text variables.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "script/cmd_args.h"
#include "script/command_table.h"
#include "script/script_format.h"
#include "script/sjis_convert.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {

namespace arg_ids = arg::array_edit;

// An argument whose position is 0 reads as 0.
int64_t ArgInt(int id) {
  int p = VmArgPos(id);
  return p ? gArgs.ints[p] : 0;
}

bool IsText(uint32_t id) {
  const VariableRecord* rec = VarRecord(id);
  return rec && rec->type == kVarText;
}

int EditText(int op, uint32_t id, int64_t element, uint32_t out_id, int64_t out_element) {
  // Both the source and the output must be text variables.
  if (!IsText(id) || !IsText(out_id)) return ErrReportScript(kErrNotTextVariable, 1);
  const char* source = VarStringElementPtr(id, element);
  // The source text is copied before anything is written, so the output may be the same element as
  // the source; a null element reads as the empty text.
  std::string text = source ? source : "";
  std::string result;
  switch (op) {
    case arg_ids::kSubstr: {
      // SjisSubstring returns 1 for a bad start and 2 for a bad length. Each is reported as its
      // own script error, and nothing is written.
      int r = SjisSubstring(text, ArgInt(arg_ids::kFrom), ArgInt(arg_ids::kLength), &result);
      if (r == 1) return ErrReportScript(kErrSubstringStart, 1);
      if (r == 2) return ErrReportScript(kErrSubstringLength, 1);
      break;
    }
    case arg_ids::kTofull: result = SjisToFullWidth(text); break;
    case arg_ids::kTohalf: result = SjisToHalfWidth(text); break;
    case arg_ids::kUpper:
      result = text;
      SjisUpperAscii(result);
      break;
    case arg_ids::kUpperwide:
      result = text;
      SjisUpperWide(result);
      break;
    case arg_ids::kLower:
      result = text;
      SjisLowerAscii(result);
      break;
    // Only kLowerwide reaches this case, since CmdArrayEdit passes only the seven ops of kTextOps.
    default:
      result = text;
      SjisLowerWide(result);
      break;
  }
  VarSetStringElement(out_id, out_element, result.c_str());
  return 0;
}

bool OneDimensional(const VariableRecord* rec) {
  // Accepts integer, real or text variables (types kVarInt to kVarText) with one dimension whose
  // size equals the element count.
  return rec && rec->type >= kVarInt && rec->type <= kVarText && rec->dimension_count == 1 &&
         rec->element_count == rec->dimensions[0];
}

// Gives the array new storage of count elements: the first elements keep their
// values, new ones are 0, 0.0 or the empty text. 0, or -1 after 100010.
int VarArrayMoveElements(VariableRecord* rec, int64_t count) {
  // keep is the smaller of the new and the old count. Resizing 5 elements to 3 keeps elements
  // 0..2; resizing 5 to 8 keeps 0..4, and elements 5..7 start zeroed.
  int64_t keep = count < rec->element_count ? count : rec->element_count;
  size_t n = static_cast<size_t>(count);
  switch (rec->type) {
    case kVarInt: {
      auto* fresh = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
      if (!fresh) return ErrReport(kErrOutOfMemory, 1);
      if (keep) std::memcpy(fresh, rec->ints, static_cast<size_t>(keep) * sizeof(int64_t));
      std::free(rec->ints);
      rec->ints = fresh;
      break;
    }
    case kVarReal: {
      auto* fresh = static_cast<double*>(std::calloc(n, sizeof(double)));
      if (!fresh) return ErrReport(kErrOutOfMemory, 1);
      if (keep) std::memcpy(fresh, rec->reals, static_cast<size_t>(keep) * sizeof(double));
      std::free(rec->reals);
      rec->reals = fresh;
      break;
    }
    default: {
      // Each new text element gets its own one-byte empty buffer with capacity 1. If any
      // allocation fails, everything allocated here is freed and the array is left unchanged.
      auto** texts = static_cast<char**>(std::calloc(n, sizeof(char*)));
      auto* caps = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
      bool ok = texts && caps;
      for (int64_t i = keep; ok && i < count; ++i) {
        texts[i] = static_cast<char*>(std::calloc(1, 1));
        caps[i] = 1;
        ok = texts[i] != nullptr;
      }
      if (!ok) {
        if (texts)
          for (int64_t i = keep; i < count; ++i) std::free(texts[i]);
        std::free(texts);
        std::free(caps);
        return ErrReport(kErrOutOfMemory, 1);
      }
      for (int64_t i = 0; i < keep; ++i) {
        texts[i] = rec->texts[i];
        caps[i] = rec->text_capacities[i];
      }
      // Buffers of dropped elements are freed; kept buffers move to the new table without being
      // copied.
      for (int64_t i = keep; i < rec->element_count; ++i) std::free(rec->texts[i]);
      std::free(rec->texts);
      std::free(rec->text_capacities);
      rec->texts = texts;
      rec->text_capacities = caps;
      break;
    }
  }
  // dimensions[0] is kept equal to element_count, which OneDimensional requires for later edits.
  rec->element_count = count;
  rec->dimensions[0] = static_cast<uint32_t>(count);
  return 0;
}

// Insert: elements at..last move one place towards the end (the last value is
// dropped) and element `at` becomes 0, 0.0 or the empty text.
void InsertElement(VariableRecord* rec, int64_t at) {
  int64_t last = rec->element_count - 1;
  // n = last - at elements move. With 5 elements and at = 1, elements 1..3 move to 2..4 and the
  // old element 4 is dropped. The caller keeps at within 0..last.
  size_t n = static_cast<size_t>(last - at);
  switch (rec->type) {
    case kVarInt:
      std::memmove(&rec->ints[at + 1], &rec->ints[at], n * sizeof(int64_t));
      rec->ints[at] = 0;
      break;
    case kVarReal:
      std::memmove(&rec->reals[at + 1], &rec->reals[at], n * sizeof(double));
      rec->reals[at] = 0.0;
      break;
    default: {
      // The buffers move with their capacities; the dropped one becomes the new element.
      char* buffer = rec->texts[last];
      uint32_t capacity = rec->text_capacities[last];
      std::memmove(&rec->texts[at + 1], &rec->texts[at], n * sizeof(char*));
      std::memmove(&rec->text_capacities[at + 1], &rec->text_capacities[at], n * sizeof(uint32_t));
      rec->texts[at] = buffer;
      rec->text_capacities[at] = capacity;
      // Reusing the dropped buffer means no allocation is needed, so insertion cannot fail.
      buffer[0] = '\0';
      break;
    }
  }
}

// Delete: elements after `at` move one place towards the start; the last
// element keeps its value.
int DeleteElement(uint32_t id, VariableRecord* rec, int64_t at) {
  int64_t last = rec->element_count - 1;
  // With 5 elements and at = 1, elements 2..4 move to 1..3. When at is the last element, n is 0
  // and nothing changes.
  size_t n = static_cast<size_t>(last - at);
  switch (rec->type) {
    case kVarInt: std::memmove(&rec->ints[at], &rec->ints[at + 1], n * sizeof(int64_t)); return 0;
    case kVarReal: std::memmove(&rec->reals[at], &rec->reals[at + 1], n * sizeof(double)); return 0;
    default: {
      if (n == 0) return 0;
      char* buffer = rec->texts[at];
      uint32_t capacity = rec->text_capacities[at];
      std::memmove(&rec->texts[at], &rec->texts[at + 1], n * sizeof(char*));
      std::memmove(&rec->text_capacities[at], &rec->text_capacities[at + 1], n * sizeof(uint32_t));
      rec->texts[last] = buffer;
      rec->text_capacities[last] = capacity;
      buffer[0] = '\0';
      // After the shift the old last text sits at last - 1. Writing it into the cleared buffer
      // gives the last element its old value, as in the numeric cases. The result of the write
      // becomes the command's result.
      return VarSetStringElement(id, last, rec->texts[last - 1]);
    }
  }
}

uint32_t Mask(int first_id) {
  // Bit i is set when argument first_id + i is given. For example, kInt1 and kInt1 + 2 given
  // yields 0b101 = 5, so the four arguments of each group must have consecutive ids.
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (VmArgPos(first_id + i)) mask |= 1u << i;
  return mask;
}

}  // namespace

int CmdArrayEdit(const CmdArgs& args) {
  // Arguments that cannot be decoded end the command with -1.
  if (args.Decode(kSlotArrayEdit)) return -1;
  // Without a variable only the re-initialisation has something to work on.
  // A literal in either place names no variable: nothing is read or written there.
  uint32_t id = UINT32_MAX;
  int64_t element = 0;
  VmArgTarget(arg_ids::kVar, &id, &element);
  uint32_t out_id = id;
  int64_t out_element = element;
  // Without a result argument, a text edit writes back into the source element.
  if (VmArgPos(arg_ids::kResult) && !VmArgTarget(arg_ids::kResult, &out_id, &out_element)) {
    out_id = UINT32_MAX;
    out_element = 0;
  }

  static const int kTextOps[] = {arg_ids::kSubstr,    arg_ids::kTofull, arg_ids::kTohalf,   arg_ids::kUpper,
                                 arg_ids::kUpperwide, arg_ids::kLower,  arg_ids::kLowerwide};
  // Text ops come first: the first one given runs and the command returns, so resize, insert,
  // delete and re-initialisation are skipped in that call.
  for (int op : kTextOps)
    if (VmArgPos(op)) return EditText(op, id, element, out_id, out_element);

  VariableRecord* rec = VarRecord(id);
  if (int p = VmArgPos(arg_ids::kResize)) {
    if (!OneDimensional(rec)) {
      ShowMessageBox("", "%s", "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"_sj);
      return -1;
    }
    // VmApplyOp combines the current element count with the argument's value by the argument's
    // operator.
    int64_t size = VmApplyOp(gArgs.ops[p], rec->element_count, gArgs.ints[p]);
    if (size < 1) {
      ShowMessageBox("", "%s", "変更後の配列サイズが不正です。"_sj);
      return -1;
    }
    if (size > kMaxElements) return ErrReportScriptF(kErrElementLimit, 1, {static_cast<long long>(kMaxElements)});
    // An unchanged size skips the reallocation. Insert and delete below see the count after this
    // resize.
    if (size != rec->element_count && VarArrayMoveElements(rec, size) != 0) return -1;
  }
  if (int p = VmArgPos(arg_ids::kInsert)) {
    if (!OneDimensional(rec)) {
      ShowMessageBox("", "%s", "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"_sj);
      return -1;
    }
    int64_t at = gArgs.ints[p];
    // A position outside the array changes nothing, as any write outside it.
    if (at >= 0 && at < rec->element_count) InsertElement(rec, at);
  }
  if (int p = VmArgPos(arg_ids::kDelete)) {
    if (!OneDimensional(rec)) {
      ShowMessageBox("", "%s", "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"_sj);
      return -1;
    }
    int64_t at = gArgs.ints[p];
    if (at >= 0 && at < rec->element_count && DeleteElement(id, rec, at) != 0) return -1;
  }
  if (VmArgPos(arg_ids::kReinit)) {
    // Scope -1 is passed with one mask each for the integer, real and text groups given.
    if (VarReinitScope(-1, Mask(arg_ids::kInt1), Mask(arg_ids::kReal1), Mask(arg_ids::kText1)) != 0)
      return ErrReportScript(kErrReinitFailed, 1);
  }
  return 0;
}
