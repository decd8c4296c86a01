// What the sanitizer runtimes of the checked builds are told before they
// start. Each hook is read only by the runtime that knows it; a build without
// that runtime never calls it.

// The desktop's message bus library keeps a block for the life of the process,
// which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// The address checker keeps no record of the thread-local blocks of libraries
// loaded at run time. It would size each block by the layout of a C library
// far older than ours: a block that happens to begin 16 bytes into a page has
// the allocator's own header read as that layout's size and start, and the
// leak check at the end of the run dies scanning from that start (status 1,
// "LeakSanitizer has encountered a fatal error"). The GL driver that draws
// SDL's windows on the processor gives the main thread such a block (its
// shader compiler's thread-locals), so about one run in a hundred on that path
// ended so. Nothing is lost: on our C library the record sizes every other
// block at nothing, and the blocks come from the loader's calls to malloc,
// which the leak check counts as reachable and scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
