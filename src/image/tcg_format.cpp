// The engine's own compressed picture format (".tcg"): a 56-byte header and the
// picture's bytes in two parts, each packed by itself (stored, deflate, the
// block compressor, or a WebP picture of its rows) and stored as packed, from
// offset 56 on. The two parts are independent jobs so that two render workers
// can unpack them at once.
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "image/layer.h"
#include "core/worker_pool.h"
#include "image/picture.h"
#include "platform/message_box.h"

namespace {
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

int TcgRunPartJob(TcgPartJob* job) {
  job->status = 1;
  if (job->unpacked == 0) return job->status = 0;
  switch (job->kind - kTcgJobKindBase) {
    case kTcgMethodStored:
      if (job->packed != job->unpacked) return job->status;
      std::memcpy(job->dest, job->source, job->unpacked);
      return job->status = 0;
    case kTcgMethodDeflate: {
      if (!gZlibUncompress) return job->status;
      uint32_t length = job->unpacked;
      if (gZlibUncompress(job->dest, &length, job->source, job->packed) != 0 || length != job->unpacked)
        return job->status;
      return job->status = 0;
    }
    case kTcgMethodBlock: {
      if (!gBlockUncompress || !gBlockUncompressedLength) return job->status;
      // The block compressor writes its declared length; it must be the part's.
      size_t declared = 0;
      if (gBlockUncompressedLength(job->source, job->packed, &declared) != 0 || declared != job->unpacked)
        return job->status;
      size_t length = job->unpacked;
      if (gBlockUncompress(job->source, job->packed, job->dest, &length) != 0 || length != job->unpacked)
        return job->status;
      return job->status = 0;
    }
    case kTcgMethodWebp: {
      auto info = reinterpret_cast<WebpInfoFn>(gWebpEntries[1]);
      auto decode = reinterpret_cast<WebpDecodeFn>(gWebpEntries[2]);
      if (!info || !decode) return job->status;
      int w = 0, h = 0;
      if (info(job->source, job->packed, &w, &h) != 0 || w != job->width || h != job->rows ||
          static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 != job->unpacked)
        return job->status;
      return job->status = decode(job->source, job->dest, job->packed, w, h) == 0 ? 0 : 1;
    }
    default: return job->status;
  }
}

namespace {
// The worker side: each part job is one worker job of its own kind.
void RunPartOnWorker(WorkerJob& job) { TcgRunPartJob(static_cast<TcgPartJob*>(job.pointer_a)); }

// Gives part i to worker i and waits for all of them; with fewer workers than
// parts the rest run on this thread (the pool's rule), so no part is skipped.
void RunPartsOnWorkers(TcgPartJob* jobs, int count) {
  if (count > kWorkerMax) count = kWorkerMax;
  for (int i = 0; i < count; ++i) {
    WorkerJob& w = WorkerJobAt(i);
    w.kind = static_cast<uint32_t>(jobs[i].kind);
    w.pointer_a = &jobs[i];
  }
  WorkerPost(count);
}
}  // namespace

void TcgUseWorkers() {
  for (uint32_t kind : {kJobCgCopy, kJobCgZlib, kJobCgBlock, kJobCgWebp}) WorkerSetHandler(kind, RunPartOnWorker);
  gLayers.tcg_part_runner = RunPartsOnWorkers;
}

void TcgRunPartJobs(TcgPartJob* jobs, int count) {
  // Each part is a job of its own kind over its own ranges: the render workers'
  // runner gives job i to worker i and waits for both; without it the parts run
  // one after the other here. Either way every job's status is set.
  if (gLayers.tcg_part_runner) {
    gLayers.tcg_part_runner(jobs, count);
    return;
  }
  for (int i = 0; i < count; ++i) TcgRunPartJob(&jobs[i]);
}

int CgTcgDecodeBytes(uint8_t* bytes, size_t size, const char* path, DecodedPicture* out) {
  *out = DecodedPicture{};
  if (size < kTcgHeaderSize || std::memcmp(bytes, "TCG", 4) != 0) {
    ShowMessageBox("", "%s", "File Check Error.");
    return -1;
  }
  const int32_t width = static_cast<int32_t>(U32(bytes + 4));
  const int32_t height = static_cast<int32_t>(U32(bytes + 8));
  const uint32_t method = U32(bytes + 16);
  if (width > 8192 || height > 8192) return ErrReportScriptF(kErrPictureTooLarge, 1, {path});
  if (method > kTcgMethodWebp || width < 1 || height < 1) {
    ShowMessageBox("", "%s", "File Check Error.");
    return -1;
  }
  const uint64_t picture = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  uint64_t unpacked1 = U32(bytes + 32), packed1 = U32(bytes + 36);
  uint64_t unpacked2 = U32(bytes + 48), packed2 = U32(bytes + 52);
  if (method == kTcgMethodStored) {
    // One stored run of the whole picture.
    unpacked1 = packed1 = picture;
    unpacked2 = packed2 = 0;
  }
  const uint64_t available = size - kTcgHeaderSize;
  // The parts must fill the picture exactly and lie inside the file; WebP parts
  // are whole rows.
  if (unpacked1 + unpacked2 != picture || packed1 > available || packed2 > available - packed1 ||
      (method == kTcgMethodWebp && unpacked1 % (static_cast<uint64_t>(width) * 4) != 0)) {
    ShowMessageBox("", "%s", "File Check Error.");
    return -1;
  }
  if (method == kTcgMethodWebp && (!gWebpEntries[1] || !gWebpEntries[2])) {
    ShowMessageBox("", "%s", "WebP の読込に対応していません。"_sj);
    return -1;
  }
  out->block = CgAllocPixels(nullptr, width, height, path);
  if (!out->block) return -1;
  out->width = width;
  out->height = height;
  const int32_t rows1 = static_cast<int32_t>(unpacked1 / (static_cast<uint64_t>(width) * 4));
  TcgPartJob jobs[2] = {
      {kTcgJobKindBase + static_cast<int>(method), bytes + kTcgHeaderSize, static_cast<uint32_t>(packed1), out->block,
       static_cast<uint32_t>(unpacked1), width, rows1, 0},
      {kTcgJobKindBase + static_cast<int>(method), bytes + kTcgHeaderSize + packed1, static_cast<uint32_t>(packed2),
       out->block + unpacked1, static_cast<uint32_t>(unpacked2), width, height - rows1, 0},
  };
  TcgRunPartJobs(jobs, 2);
  for (int i = 0; i < 2; ++i) {
    if (jobs[i].status != 0) {
      ShowMessageBox("", "Uncompress Status Error %d.", i + 1);
      CgDiscardDecoded(out);
      return -1;
    }
  }
  out->alpha = 1;
  return 0;
}
