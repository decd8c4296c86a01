// tvasm: compiles script sources into the compiled script files and the seven
// table files of tvbin\, plus a symbol file for the test runner.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One error-text entry of tve.tbn.
struct ErrorTextEntry {
  uint32_t code;
  const char* text;  // Shift-JIS, printf-style
};
// The project's error texts, in code order.
const std::vector<ErrorTextEntry>& AsmErrorTexts();
// The 37 texts of the C runtime's error numbers 0..36 (tvc.tbn).
extern const char* const kRuntimeErrorTexts[37];

// Compiles the sources (one script each, numbered in the given order) into
// out_dir/tvbin/ and out_dir/symbols.txt. Returns 0, or 1 after printing a source
// error "FILE:LINE: message" to standard error.
int AsmCompile(const std::vector<std::string>& sources, const std::string& out_dir);
