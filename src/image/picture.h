// Picture loading: the decoders of every picture type, the engine's own
// compressed format and the layer commands that load, query and release layers.
#pragma once
#include <cstddef>
#include <cstdint>

class CmdArgs;

struct SourceItem;
struct LayerRecord;
struct ObjectNode;

// ---- Decoded pictures -------------------------------------------------------------------
// A decoder builds the whole picture apart from the record and commits it only
// when it succeeded, so a failed load leaves the layer as it was.
struct GifFrameTable;
struct DecodedPicture {
  uint8_t* block = nullptr;  // CgAllocPixels block of width x height
  int32_t width = 0, height = 0;
  uint8_t alpha = 0;
  GifFrameTable* frames = nullptr;  // GIF only
};
// Frees what a decoded picture still owns.
void CgDiscardDecoded(DecodedPicture* picture);
// Installs the picture in the record (block, size, allocated size, alpha flag,
// GIF frames); the picture is left empty.
void CgCommitDecoded(LayerRecord* record, DecodedPicture* picture);

// ---- File bytes ---------------------------------------------------------------------------
// Reads the file of item (locate 0) or first finds path in the sources (locate 1:
// 104060 when missing, 104010 on a locator error). 0 with item->data and size
// set (the caller frees data), or -1 after a report.
int CgFetchFile(SourceItem* item, const char* path, int locate);

// ---- Decoders over a file image ------------------------------------------------------------
// Each decodes bytes[0, size) of the file named path: 0 with *out filled, else
// non-zero (the decoder's own reports made, *out empty).
int CgBmpDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out);
int CgPngDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out);
// JPEG: bank_sizes makes a picture wider than 8192 go through the picture
// allocator's rule (its size box and 100010 with stop) instead of 100091, as a
// picture-bank entry is shown; the result is then kJpegTooWide.
inline constexpr int kJpegTooWide = -4;
int CgJpegDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out,
                      bool bank_sizes = false);
int CgGifDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out);
int CgWebpDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out);
// The engine's own format.
int CgTcgDecodeBytes(uint8_t* bytes, size_t size, const char* path, DecodedPicture* out);
// By type code (kTypeBmp ...): what the load switch does after reading the file,
// without the switch's own reports. -1 for a type without a decoder.
int CgDecodeBytesByType(uint8_t type_code, uint8_t* bytes, size_t size, const char* path, DecodedPicture* out);

// ---- Decoders over a located item (the load switch's entries) --------------------------------
int CgDecodeBmp(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodePng(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodeJpegFile(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodeGif(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodeWebp(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodePsdHeader(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodeEmote(SourceItem* item, LayerRecord* record, const char* path);
int CgDecodeTcg(SourceItem* item, LayerRecord* record, const char* path);

// ---- GIF frames ---------------------------------------------------------------------------
inline constexpr int kGifMaxFrames = 8192;
// Indices kept over all frames of one picture; later frames are skipped.
inline constexpr size_t kGifFrameBudget = size_t{256} << 20;
struct GifFrame {
  int32_t left, top, width, height;
  int32_t disposal, transparent_flag, delay, transparent_index, loop_count;
  uint8_t palette[256 * 3];  // R, G, B
  uint8_t* indices;          // width x height, rows top-down
};
struct GifFrameTable {
  GifFrame* frames[kGifMaxFrames];
  int count;
};
// Draws frame n of the record's table into its picture: row r of the frame at
// top + r, column c at left + c, clipped to the picture.
void CgGifRenderFrame(LayerRecord* record, int n);
void CgGifRenderFrameInto(const GifFrame& frame, uint8_t* pixels, int32_t width, int32_t height);
void CgGifFreeFrames(GifFrameTable* table);

// ---- The engine's own format -----------------------------------------------------------------
inline constexpr size_t kTcgHeaderSize = 56;
inline constexpr uint32_t kTcgMethodStored = 0, kTcgMethodDeflate = 1, kTcgMethodBlock = 2, kTcgMethodWebp = 3;
inline constexpr int kTcgJobKindBase = 1000;  // worker job kind = base + method
// One part's unpacking: the worker job of kind kTcgJobKindBase + method.
struct TcgPartJob {
  int kind;
  uint8_t* source;    // the part's packed bytes
  uint32_t packed;    // their count
  uint8_t* dest;      // where the part's pixels start
  uint32_t unpacked;  // bytes the part must yield
  int32_t width;      // picture width (WebP parts)
  int32_t rows;       // rows of this part (WebP parts)
  int status;         // 0 done, else the failure
};
// Unpacks one part; the job's status is also the result. Safe to run on any
// thread: it touches only its own source and destination ranges.
int TcgRunPartJob(TcgPartJob* job);
// Every part job of a picture: through gLayers.tcg_part_runner when one is
// installed (the render workers), else one after the other on this thread.
void TcgRunPartJobs(TcgPartJob* jobs, int count);
// Registers the part jobs with the worker pool and posts the parts of every later
// picture to the workers (start-up, once the workers run).
void TcgUseWorkers();

// ---- The layer model's commands --------------------------------------------------------------
void ImageRegisterCommands();
int CmdLoadCg(const CmdArgs& args);
int CmdReleaseCg(const CmdArgs& args);
int CmdQueryLayer(const CmdArgs& args);
int CgLoadNamed(LayerRecord* record, const char* name);
int CgLoadFile(LayerRecord* record, const char* name);
// The transparent fill that ends a load of a picture of the type (every pixel of
// alpha 0 becomes grey with alpha 0); a JPEG's decoder writes alpha 255 into
// every pixel, so there it has nothing to do and is left out.
void CgFillAfterLoad(LayerRecord* record, uint8_t type_code);
LayerRecord* LayerCreateBlank(const char* path, int32_t width, int32_t height, int64_t priority);
void LayerReleaseImage(ObjectNode* node);
void LayerReleaseTree(ObjectNode* node);
ObjectNode* LayerNthChild(ObjectNode* node, int64_t n);
int64_t CgReadPixel(ObjectNode* node, int64_t x, int64_t y, int mode);
