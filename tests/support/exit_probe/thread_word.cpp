// A library loaded at run time with one thread-local word: every thread that
// touches it gets a block of its own, which the C library allocates with
// malloc at the first touch.
namespace {
thread_local void* tWord = nullptr;
}

extern "C" __attribute__((visibility("default"))) void** ThreadWord() { return &tWord; }
