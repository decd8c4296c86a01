// CSV and text-file scanning, apart from the commands so that tables can test it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields a CSV text yields, in order (the text as read, "\r\n" appended by
// the caller). Quotes stay in the fields; blanks before a field are skipped; a
// line without a comma stores nothing unless it is blank (one empty field).
std::vector<std::string> CsvFields(std::string_view text);
// The field count: one per comma outside quotes and one per line that held a
// comma or anything but blanks and quotes.
int64_t CsvCountFields(std::string_view text);
// The lines of a text (ended by CR LF, a lone CR or a lone LF), without ends.
std::vector<std::string> TextLines(std::string_view text);
// Splits a parameter text into arguments: blanks separate, double quotes group,
// a backslash before a double quote or a backslash stands for that character,
// any other backslash is kept; double-byte characters are never split.
std::vector<std::string> SplitParameters(std::string_view text);
// Case-insensitive match of a name against a pattern with "*" and "?" (a
// double-byte character is one character).
bool WildcardMatch(std::string_view pattern, std::string_view name);
