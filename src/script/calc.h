// The computing commands' helpers: the random generator, the integer text parser,
// the frame-rate setter and the position computation.
#pragma once
#include <cstdint>

// The next 32-bit number of the MT19937 generator (seeded at start-up).
uint32_t VmRandNext();

// Integer expression over a text: + - * / % and brackets, 64-bit wrapping; a
// division or remainder by 0 keeps the left value.
int64_t ExprIntParse(const char* text);

// Stores the frame rate (a rate below 1 is refused: -1), moves the per-second
// counters to their last-second copies and stamps the frame clock.
int VmSetFrameRate(int64_t fps);

// The four-value computation: X, Y, SX, SY from A's integer elements and B's
// doubles, stored into B's elements 31..34. 0, or -1 after a report.
int VmComputeValue(uint32_t a, uint32_t b);
