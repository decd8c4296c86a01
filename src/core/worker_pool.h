// The worker threads: one per core (bounded by the settings), each with one job
// record. Work is never queued: a poster fills a record per worker, starts the
// workers one by one and then waits until all of them are done, so the workers
// only add parallelism inside one call of whoever posts (the compositor, the
// presentation stretches, the resampler, the picture decoders).
//
// The pool sits in core so that every layer above can post. Each subsystem
// registers the handlers of its own job kinds (WorkerSetHandler) before it
// posts them; a kind without a handler does nothing and reports done.
#pragma once
#include <cstdint>

inline constexpr int kWorkerMax = 64;

enum WorkerJobKind : uint32_t {
  kJobNone = 0,
  kJobStretchRows = 11,   // presentation, nearest neighbour
  kJobScaleRows = 21,     // presentation, bilinear
  kJobResampleRows = 41,  // resizing
  kJobTextureRows = 42,   // GPU texture upload (no work)
  kJobEditRows = 43,      // image-edit filters and operations, a band of lines each
  kJobPlainRows = 101,    // compositor blends
  kJobMaskRows = 102,
  kJobAlphaRows = 103,
  kJobMaskAlphaRows = 104,
  kJobBlendBatch = 105,  // several compositor blends, banded together
  kJobCgCopy = 1000,     // parts of the engine's own picture format
  kJobCgZlib = 1001,
  kJobCgBlock = 1002,
  kJobCgWebp = 1003,
};

// One worker's job. What a field means depends on the kind; the names follow
// the blend jobs, the others use the generic words.
struct WorkerJob {
  uint32_t worker_index = 0;  // set once when the pool starts
  uint32_t kind = kJobNone;
  uint32_t p[8] = {};  // parameters P1..P8
  uint32_t length_a = 0, first_row = 0, length_b = 0, end_row = 0;
  void* pointer_a = nullptr;
  const void* pointer_b = nullptr;
  int32_t span_width = 0, src_x = 0, src_y = 0, dst_x = 0, dst_y = 0;
  void* dst_record = nullptr;
  void* src_record = nullptr;
  void* mask_record = nullptr;
  const uint8_t* mask_pixels = nullptr;
};

using WorkerJobFn = void (*)(WorkerJob& job);

// Installs (or, with null, removes) the handler of a kind. Register before the
// first post of that kind, on the posting thread.
void WorkerSetHandler(uint32_t kind, WorkerJobFn fn);

// Starts count threads (clamped to 1..kWorkerMax); any running pool is stopped
// first. False when a thread could not be started (the pool then runs its jobs
// on the poster's thread).
bool WorkerStart(int count);
// Ends every worker on the pool's own stop flag and waits for them. Safe to
// call when nothing runs.
void WorkerStopAll();
// The number of job records a post fills (the worker count, at least 1).
int WorkerCount();
// True while worker threads run.
bool WorkerRunning();
// Job record i (0 <= i < kWorkerMax). The poster owns every record between posts.
WorkerJob& WorkerJobAt(int i);

// Runs jobs 0..count-1 and returns when all are done. Jobs beyond the running
// workers (or all of them when none run) run on the calling thread, so a post
// of two parts works with one worker too. One poster at a time.
void WorkerPost(int count);
// WorkerPost(WorkerCount()).
inline void WorkerPostAll() { WorkerPost(-1); }

// Runs jobs 0..count-1 and returns when all are done, the calling thread
// taking the last job itself while workers 0..count-2 run theirs (jobs
// beyond the running workers also run here). A post of one job wakes no one.
// The results are those of WorkerPost: which thread runs a job changes nothing
// it computes. One poster at a time.
void WorkerShare(int count);

// How many row bands work of this many pixels is worth: one per band size
// (WorkerSetBandPixels), at least 1 and at most WorkerCount(). Waking a worker
// and waiting for it costs tens of microseconds of processor time on both
// sides; a band smaller than that is cheaper done by the poster itself.
int WorkerBandsFor(int64_t pixels);
// The band size in pixels (a blend, clear or stretch of one pixel counts one);
// tests set 1 so that every post is split over all workers. Reset to the
// default by WorkerResetState.
inline constexpr int64_t kWorkerBandPixels = 256 * 1024;
void WorkerSetBandPixels(int64_t pixels);

// First row of band i of n over h rows: the bands tile [0, h) in order and a
// band may be empty.
inline int32_t WorkerBandStart(int32_t h, int i, int n) {
  return static_cast<int32_t>(static_cast<int64_t>(h) * i / n);
}

// Stops the pool and forgets the handlers and records (start-up and tests).
void WorkerResetState();
