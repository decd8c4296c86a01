/*
 * Scans Shift-JIS text for CSV fields, lines, command-line style arguments and wildcard names. A
 * lead byte and its trail byte are treated as one character, so a trail byte equal to a comma,
 * quote, backslash or line end never acts as one. CsvFields and CsvCountFields share ScanCsv,
 * which walks the text once and reports fields, commas and line ends through callbacks. The other
 * functions scan on their own and return new strings.
 */
#include "files/text_files.h"

#include "common/sjis.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A lead byte counts as double-byte only when a trail byte follows it. A lead byte at the very end
// is treated as a single byte.
bool IsLead(std::string_view t, size_t i) { return SjisIsLead(static_cast<uint8_t>(t[i])) && i + 1 < t.size(); }

// One pass over a CSV text, calling field(start, end) for every stored field and
// line(had_comma, had_content) at every line end.
template <class Field, class Line, class Comma>
void ScanCsv(std::string_view t, Field field, Line line, Comma comma) {
  // start is the first byte of the current field. at_start stays true while only blanks have been
  // seen since the last comma or line start, so leading blanks move start forward.
  size_t start = 0;
  bool at_start = true, dq = false, sq = false, had_comma = false, had_content = false;
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (IsLead(t, i)) {
      at_start = false;
      had_content = true;
      i += 2;
      continue;
    }
    if (c == '\r' || c == '\n') {
      line(start, i, had_comma, had_content);
      // CR LF is consumed as one line end, so "a\r\n" calls line once. Text after the last line
      // end is never reported.
      i += c == '\r' && i + 1 < t.size() && t[i + 1] == '\n' ? 2 : 1;
      start = i;
      at_start = true;
      // Quote state is reset at each line end, so an unclosed quote never spans lines.
      dq = sq = had_comma = had_content = false;
      continue;
    }
    if (c == '"' || c == '\'') {
      (c == '"' ? dq : sq) = !(c == '"' ? dq : sq);
      at_start = false;
    } else if (IsBlank(c) && at_start) {
      start = i + 1;
    } else if (c == ',' && !dq && !sq) {
      field(start, i);
      comma();
      had_comma = true;
      start = i + 1;
      at_start = true;
    } else {
      at_start = false;
      had_content = true;
    }
    ++i;
  }
}
}  // namespace

std::vector<std::string> CsvFields(std::string_view text) {
  std::vector<std::string> out;
  ScanCsv(
      text, [&](size_t s, size_t e) { out.emplace_back(text.substr(s, e - s)); },
      [&](size_t s, size_t e, bool had_comma, bool had_content) {
        // At a line end, the text after the last comma is stored only if the line held a comma. A
        // line of only blanks or quotes stores one empty field, and a comma-less line with content
        // stores nothing.
        if (had_comma) out.emplace_back(text.substr(s, e - s));
        else if (!had_content) out.emplace_back();
      },
      [] {});
  return out;
}

int64_t CsvCountFields(std::string_view text) {
  int64_t count = 0;
  ScanCsv(
      text, [](size_t, size_t) {},
      [&](size_t, size_t, bool had_comma, bool had_content) {
        // "a,b" followed by CR LF counts 2, one for the comma and one for the line. A blank line
        // counts 0, although CsvFields stores an empty field for it.
        if (had_comma || had_content) ++count;
      },
      [&] { ++count; });
  return count;
}

std::vector<std::string> TextLines(std::string_view t) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < t.size();) {
    if (IsLead(t, i)) {
      current.append(t.substr(i, 2));
      i += 2;
      continue;
    }
    const char c = t[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      i += c == '\r' && i + 1 < t.size() && t[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    current += c;
    ++i;
  }
  // A last line without an end is kept only if it is non-empty, so "a\nb" gives two lines while
  // "a\n" gives one.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::vector<std::string> SplitParameters(std::string_view t) {
  std::vector<std::string> out;
  std::string current;
  // in_arg records that an argument has begun, so a bare "" still yields one empty argument.
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (IsLead(t, i)) {
      current.append(t.substr(i, 2));
      in_arg = true;
      // The loop's own ++i skips the trail byte.
      ++i;
    } else if (c == '\\' && i + 1 < t.size() && (t[i + 1] == '"' || t[i + 1] == '\\')) {
      current += t[++i];
      in_arg = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_arg = true;
    } else if (IsBlank(c) && !quoted) {
      if (in_arg) out.push_back(std::move(current));
      current.clear();
      in_arg = false;
    } else {
      current += c;
      in_arg = true;
    }
  }
  if (in_arg) out.push_back(std::move(current));
  return out;
}

namespace {
// Characters: a double-byte character is one.
size_t CharLength(std::string_view t, size_t i) { return IsLead(t, i) ? 2 : 1; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameChar(std::string_view a, size_t i, size_t la, std::string_view b, size_t j, size_t lb) {
  if (la != lb) return false;
  if (la == 1) return Lower(a[i]) == Lower(b[j]);
  return a.substr(i, la) == b.substr(j, lb);
}
}  // namespace

bool WildcardMatch(std::string_view p, std::string_view n) {
  // The match is greedy with one backtrack point. star_i is the last '*' seen and star_j is the
  // name position it currently covers up to. On a mismatch, the star takes one more name character
  // and matching resumes after the star. For "*.txt" against "a.txt", the first mismatch moves
  // star_j to 1, and then the rest matches.
  size_t i = 0, j = 0, star_i = std::string_view::npos, star_j = 0;
  while (j < n.size()) {
    if (i < p.size() && p[i] == '*') {
      star_i = i++;
      star_j = j;
      continue;
    }
    const size_t lj = CharLength(n, j);
    if (i < p.size()) {
      const size_t li = CharLength(p, i);
      // '?' takes one name character of either width. Other characters must have the same width;
      // single-byte ones are compared ignoring ASCII case, and double-byte ones byte for byte.
      if ((p[i] == '?' && li == 1) || SameChar(p, i, li, n, j, lj)) {
        i += li;
        j += lj;
        continue;
      }
    }
    if (star_i == std::string_view::npos) return false;
    i = star_i + 1;
    // star_j advances by the width of the name character, so a double-byte character is never
    // split.
    star_j += CharLength(n, star_j);
    j = star_j;
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}
