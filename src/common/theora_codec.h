// The movie library behind the Theora movies: an Ogg Theora decoder over libogg
// and libtheora, built as a shared object of its own (kTheoraModuleFile) that
// the engine loads when a Theora movie starts and reaches through 24 entries
// bound by name. The engine hands it the file through callbacks and receives
// 32-bit frames (bytes blue, green, red, alpha 255) in rows of its own buffer.
#pragma once
#include <cstddef>
#include <cstdint>

// Callbacks the engine supplies.
// Copies up to count bytes from data + position into destination; bytes copied.
using TheoraReadFn = uint32_t (*)(const uint8_t* data, uint8_t* destination, uint32_t position, uint32_t count);
// The file size in bytes.
using TheoraSizeFn = uint32_t (*)();
// Row i of the frame buffer (null when i is outside the frame); the buffer has
// kConvertSlack bytes after its last row.
using TheoraRowFn = uint8_t* (*)(void* movie, int row);
// The frame size is known (or changed): 0 when the engine made room for it, -1 when not.
using TheoraFrameSizeFn = int (*)(void* movie, int width, int height);

// Entries, in the library's order.
using TheoraCreateFn = void* (*)();
using TheoraFreeFn = void (*)(void* handle);
using TheoraInitFn = int (*)(void* handle);
// 1 when the headers were read and the engine took the frame size, else 0.
using TheoraMovieLoadFn = int (*)(void* movie, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size,
                                  uint8_t* frame_buffer, TheoraRowFn row, TheoraFrameSizeFn frame_size, int flags);
using TheoraExistsFn = int (*)(void* handle);
// 1 when frame `index` was decoded into the rows; 0 when it is the frame already
// shown, lies past the end or could not be decoded.
using TheoraDecodeFrameFn = int (*)(void* movie, int index);
// 1 (the default): rows top-down; 0: bottom-up.
using TheoraSetFlagFn = void (*)(void* movie, int value);
using TheoraCountFn = int (*)(void* handle);
using TheoraMovieInfoFn = int (*)(void* movie, int* width, int* height, int* frames_per_1000_seconds);
using TheoraCommentFn = const char* (*)(void* handle);
using TheoraWaveLoadFn = int (*)(void* wave, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size);
using TheoraWaveDecodeFn = int (*)(void* wave, int16_t* out, int frames);
using TheoraWavePositionFn = int64_t (*)(void* wave);
using TheoraWaveInfoFn = int (*)(void* wave, int* channels, int* rate);

enum TheoraEntry : size_t {
  kThMCreate,
  kThMFree,
  kThMInit,
  kThMLoad,
  kThMExists,
  kThMDecodeFrame,
  kThMSetVReverse,
  kThMSetDecodeMode,
  kThMNowFrame,
  kThMTotalFrame,
  kThMTotalTime,
  kThMInfo,
  kThMComment,
  kThWCreate,
  kThWFree,
  kThWInit,
  kThWLoad,
  kThWExists,
  kThWDecodeSample,
  kThWNowSample,
  kThWTotalSample,
  kThWTotalTime,
  kThWInfo,
  kThWComment,
  kThEntryCount
};

inline constexpr const char* kTheoraEntryNames[kThEntryCount] = {
    "theoralib_m_create",      "theoralib_m_free",        "theoralib_m_init",         "theoralib_m_load",
    "theoralib_m_exists",      "theoralib_m_decodeframe", "theoralib_m_setvrevers",   "theoralib_m_setdecodemode",
    "theoralib_m_nowframe",    "theoralib_m_totalframe",  "theoralib_m_totaltime",    "theoralib_m_info",
    "theoralib_m_comment",     "theoralib_w_create",      "theoralib_w_free",         "theoralib_w_init",
    "theoralib_w_load",        "theoralib_w_exists",      "theoralib_w_decodesample", "theoralib_w_nowsample",
    "theoralib_w_totalsample", "theoralib_w_totaltime",   "theoralib_w_info",         "theoralib_w_comment"};

// The shared object that holds the library (beside the executable).
inline constexpr char kTheoraModuleFile[] = "talven-theora.so";

// Largest frame side the library accepts.
inline constexpr int kTheoraMaxSide = 8192;
// The pixel converter (libswscale) writes whole blocks of pixels and so may
// write up to 60 bytes past the end of a picture (a 1- or 2-pixel-wide one
// most of all). Rows handed to the library lie in one block with at least this
// many bytes after the last row; the library's own buffers keep the same room.
inline constexpr size_t kConvertSlack = 256;
