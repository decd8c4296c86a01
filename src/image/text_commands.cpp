// The text style command (slot 26), the text query command (slot 27) and the
// text append command (slot 108).
#include <algorithm>
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "image/text.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_tables.h"
#include "script/expr.h"
#include "script/script_format.h"
#include "script/text_buffer.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {
// A face number k (1-based) checked against the catalogue: 0, or -1 after the report.
int CheckFaceNumber(int slot, int id, int64_t k) {
  // The names are taken before either check so that both reports can name the command and its face
  // argument.
  const char* command = CommandName(slot);
  const char* name = CommandArgName(slot, id);
  // Face numbers are 1-based: 0 or a negative number is reported with 1 as the minimum.
  if (k < 1) return ErrReportScriptF(kErrArgBelowMinimum, 1, {command, name, static_cast<long long>(k), 1});
  // A number equal to FontCount() passes, since it maps to the last catalogue index, FontCount() -
  // 1.
  if (k > FontCount())
    return ErrReportScriptF(kErrArgAboveCount, 1, {command, name, static_cast<long long>(k), FontCount()});
  return 0;
}
}  // namespace

// Each numeric field is set through the argument's operator and the current value. Only after all
// of them are applied is the size pair held to 0..kTextSizeLimit.
int CmdTextStyle(const CmdArgs& args) {
  namespace a = arg::text_style;
  if (args.Decode(kSlotTextStyle)) return -1;
  // Slots outside 0..7 do not exist: such a value leaves the current slot.
  if (args.Has(a::kSlot)) FontSelectSlot(static_cast<int>(args.Int(a::kSlot)));
  TextSlot& s = gText.slots[gText.current];
  if (args.Has(a::kFace)) {
    const int64_t k = args.Int(a::kFace);
    if (CheckFaceNumber(kSlotTextStyle, a::kFace, k) != 0) return -1;
    // The slot stores the face 0-based; for example, face number 3 becomes index 2.
    s.face = static_cast<int>(k - 1);
  }
  if (args.Has(a::kFacename)) FontSelectByName(args.Text(a::kFacename));
  // Gives VmApplyOpClamp the argument's operator, the slot's current value, the argument's number
  // and the bounds, and returns its result.
  auto apply = [&args](int id, int64_t current, int64_t lo, int64_t hi) {
    return VmApplyOpClamp(args.Op(id), current, args.Int(id), lo, hi);
  };
  // Smooth takes no operator and no bounds: the number is only narrowed to a byte.
  if (args.Has(a::kSmooth)) s.smooth = static_cast<uint8_t>(args.Int(a::kSmooth));
  if (args.Has(a::kColor)) s.color1 = static_cast<uint32_t>(apply(a::kColor, s.color1, 0, 0xFFFFFF));
  if (args.Has(a::kColor2)) {
    // -1 (same as colour 1) is kept as given; the operators work on the colour.
    const int64_t current = s.color2 == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(s.color2);
    s.color2 = static_cast<uint32_t>(apply(a::kColor2, current, 0, 0xFFFFFF));
  }
  if (args.Has(a::kDirection)) s.direction = static_cast<uint8_t>(apply(a::kDirection, s.direction, 0, 8));
  if (args.Has(a::kOrientation)) s.orientation = static_cast<uint8_t>(apply(a::kOrientation, s.orientation, 0, 8));
  if (args.Has(a::kInkonly)) s.ink_only = static_cast<uint8_t>(apply(a::kInkonly, s.ink_only, 0, 1));
  if (args.Has(a::kSize)) s.font_size = static_cast<int32_t>(apply(a::kSize, s.font_size, 0, kTextSizeLimit));
  if (args.Has(a::kHeight)) s.drawn_height = static_cast<int32_t>(apply(a::kHeight, s.drawn_height, 0, kTextSizeLimit));
  if (args.Has(a::kBold)) s.bold = static_cast<uint8_t>(apply(a::kBold, s.bold, 0, 1));
  // A stored value outside the limits (an operator's "set") is held to them, so
  // that no drawing ever sees a size it cannot render.
  s.font_size = std::clamp(s.font_size, 0, kTextSizeLimit);
  s.drawn_height = std::clamp(s.drawn_height, 0, kTextSizeLimit);
  // Only slot 0's style reaches the append buffer. The query command reads that buffer, so styling
  // slot 3 leaves the values the query reports unchanged.
  if (gText.current == 0) {
    gTextAppend.font_size = s.font_size;
    gTextAppend.drawn_height = s.drawn_height;
    gTextAppend.color1 = s.color1;
    gTextAppend.color2 = s.color2;
    gTextAppend.direction = s.direction;
    gTextAppend.orientation = s.orientation;
    gTextAppend.bold = s.bold;
    gTextAppend.ink_only = s.ink_only;
    gTextAppend.smooth = s.smooth;
  }
  return 0;
}

int CmdTextQuery(const CmdArgs& args) {
  namespace a = arg::text_query;
  if (args.Decode(kSlotTextQuery)) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  // Without a result variable every answer below is still computed, but nothing is written and the
  // command returns 0.
  const bool target = args.Target(a::kResult, &var, &element);
  auto number = [&](int64_t v) {
    if (target) VarSetNumberElement(var, element, v);
    return 0;
  };
  const TextAppendBuffer& t = gTextAppend;
  // The properties are tested in this fixed order, and the first one present is the only one
  // answered.
  if (args.Has(a::kSmooth)) return number(t.smooth);
  if (args.Has(a::kColor)) return number(t.color1);
  if (args.Has(a::kColor2)) return number(t.color2 == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(t.color2));
  if (args.Has(a::kDirection)) return number(t.direction);
  if (args.Has(a::kOrientation)) return number(t.orientation);
  if (args.Has(a::kInkonly)) return number(t.ink_only);
  if (args.Has(a::kSize)) return number(t.font_size);
  if (args.Has(a::kHeight)) return number(t.drawn_height);
  if (args.Has(a::kBold)) return number(t.bold);
  if (args.Has(a::kCount) && args.Int(a::kCount) == 1) return number(FontCount());
  if (args.Has(a::kZero)) return number(0);
  if (args.Has(a::kWidth) || args.Has(a::kCheight)) {
    // A missing or empty text gives 0 without rendering anything.
    if (!args.Has(a::kText) || !*args.Text(a::kText)) return number(0);
    int length = 0;
    // Only the first character of the text is measured; its byte length is not used.
    const uint16_t code = SjisCharAt(args.Text(a::kText), &length);
    const GlyphRaster* g = TextRenderRun(code, t.font_size, t.drawn_height, t.bold, t.smooth);
    // TextRenderRun returns null after it has already reported the face error, so the command
    // fails without writing a result.
    if (!g) return -1;
    return number(args.Has(a::kWidth) ? g->width : g->height);
  }
  const bool name = args.Has(a::kFacename) && args.Int(a::kFacename) == 1;
  const bool script = args.Has(a::kFacescript) && args.Int(a::kFacescript) == 1;
  if (name || script) {
    // With no face given, the current slot's face is made 1-based here so that it goes through the
    // same check as a given number.
    const int64_t k = args.Has(a::kFace) ? args.Int(a::kFace) : FontSlotFace(gText.current) + 1;
    if (CheckFaceNumber(kSlotTextQuery, a::kFace, k) != 0) return -1;
    // When both flags are set the name is returned and the script flag is ignored.
    if (!name) return number(FontScriptFlagAt(static_cast<int>(k - 1)));
    if (target) VarSetStringElement(var, element, FontNameAt(static_cast<int>(k - 1)));
    return 0;
  }
  return number(0);
}

// ---- Text append ----------------------------------------------------------------------------------
namespace {
// The text of a literal item (delimiter, text, delimiter) with its escapes, its
// length from the item itself; false when the expression is no literal.
bool LiteralText(const uint8_t* expr, uint32_t length, std::string* out) {
  if (!expr || length < kExprItemHeader || expr[0] != kExprString) return false;
  // The item's length is stored in bytes 1 and 2, low byte first, and must fit in what follows the
  // header.
  const uint32_t n = static_cast<uint32_t>(expr[1] | expr[2] << 8);
  if (n > length - kExprItemHeader) return false;
  const uint8_t* p = expr + kExprItemHeader;
  out->clear();
  if (n == 0) return true;
  // The first byte is the delimiter. Copying stops at the next delimiter or after n bytes,
  // whichever comes first.
  const uint8_t delimiter = p[0];
  for (uint32_t i = 1; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == delimiter) break;
    // A lead byte and its trail byte are copied together, so a trail byte equal to a backslash or
    // to the delimiter is never taken as an escape or as the end.
    if (SjisIsLead(c) && i + 1 < n) {
      out->push_back(static_cast<char>(c));
      out->push_back(static_cast<char>(p[++i]));
    } else if (c == '\\' && i + 1 < n) {
      const uint8_t e = p[++i];
      // Only \n and \t are translated; any other escaped byte is kept as itself, so \" gives ".
      out->push_back(e == 'n' ? '\n' : e == 't' ? '\t' : static_cast<char>(e));
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  return true;
}
}  // namespace

int TextAppendBytes(const char* text, size_t length) {
  TextAppendBuffer& t = gTextAppend;
  // The check runs before the copy, so a text that does not fit appends nothing. Keeping two bytes
  // below the buffer size leaves room for the terminator.
  if (t.text_length + length > static_cast<size_t>(kTextBufferSize - 2)) return ErrReport(kErrTextFull, 1);
  std::memcpy(t.text + t.text_length, text, length);
  t.text_length += static_cast<uint32_t>(length);
  t.text[t.text_length] = '\0';
  // One kind entry is written per character: '2' for a lead and trail pair and '1' otherwise. For
  // example, lead, trail, 'A' gives "21".
  for (size_t i = 0; i < length && t.kind_count < static_cast<uint32_t>(kTextBufferSize - 1);) {
    // A lead byte at the very end has no partner: it is a character of one byte.
    const bool pair = SjisIsLead(static_cast<uint8_t>(text[i])) && i + 1 < length;
    t.kinds[t.kind_count++] = pair ? '2' : '1';
    i += pair ? 2 : 1;
  }
  t.kinds[t.kind_count] = '\0';
  return 0;
}

int CmdTextAppend(const CmdArgs& args) {
  namespace a = arg::text_append;
  if (args.Decode(kSlotTextAppend)) return -1;
  const int p = args.Pos(a::kText);
  // A position of 0 means there is no text argument: nothing is appended and the command succeeds.
  if (!p) return 0;
  std::string text;
  if (!LiteralText(args.RawAt(p), args.LengthAt(p), &text)) {
    // Not a plain literal: the expression's text value.
    char buffer[kExprTextSize];
    // With no raw expression the text is left empty, and appending 0 bytes succeeds.
    const uint32_t n = args.RawAt(p) ? ExprEvalStringInto(buffer, args.RawAt(p), args.LengthAt(p)) : 0;
    text.assign(buffer, n);
  }
  // The append has already reported its error, so here it only becomes the command's -1.
  return TextAppendBytes(text.data(), text.size()) != 0 ? -1 : 0;
}

void TextRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotTextStyle, CmdTextStyle},
      {kSlotTextQuery, CmdTextQuery},
      {kSlotTextAppend, CmdTextAppend},
  };
  ScriptBindCommands(kBindings);
}
