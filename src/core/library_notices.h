// The licence notices of the libraries talven uses, in one list: the text that
// "/info" shows is built from it, and a test compares it with the libraries
// the executable names as needed in its dynamic section (and those it loads on
// demand), so that a library linked in later cannot go without its notice.
#pragma once
#include <span>
#include <string>

struct LibraryNotice {
  const char* name;
  const char* copyright;
  const char* terms;
  // The shared objects it stands for: each a file-name prefix ("libz.so" for
  // "libz.so.1"); null-terminated.
  const char* const* files;
};
std::span<const LibraryNotice> LibraryNotices();
// Shared objects that need no notice of their own: the C library and the
// compiler's runtime (GCC's runtime library exception, the sanitizers' runtime
// of the test builds). File-name prefixes.
std::span<const char* const> LibrariesWithoutNotice();
// Shared objects talven loads on demand (through the movie libraries it loads
// with dlopen) rather than names as needed; each must have a notice too.
// File-name prefixes.
std::span<const char* const> LibrariesLoadedOnDemand();
// The notice that stands for a shared object's file name, or null.
const LibraryNotice* LibraryNoticeFor(const std::string& file);
// The text of "/info": a heading and each notice (Shift-JIS).
const std::string& LibraryNoticeText();
