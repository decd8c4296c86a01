// Theora movies into a layer: the movie library decodes into a frame buffer of
// ours through the row table, and each frame step copies the current frame into
// the target layer at 30 frames per second (the clock is in the frame step).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "common/theora_codec.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/siblings.h"
#include "core/window_context.h"
#include "image/layer.h"
#include "media/media.h"
#include "media/movie_internal.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "resource/source_locator.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {
TheoraPlayback& T() { return gMovie.theora; }

template <typename F>
F Entry(size_t i) {
  return reinterpret_cast<F>(gTheoraEntries[i]);
}

// ---- Callbacks handed to the library ----------------------------------------------------
// Reads past the file give nothing.
uint32_t ReadCallback(const uint8_t* data, uint8_t* destination, uint32_t position, uint32_t count) {
  if (!data || !destination || data != T().file_data || position >= T().file_size) return 0;
  const uint32_t n = std::min(count, T().file_size - position);
  std::memcpy(destination, data + position, n);
  return n;
}

uint32_t SizeCallback() { return T().file_size; }

// Rows outside the frame give nothing.
uint8_t* RowCallback(void*, int i) {
  if (!T().rows || i < 0 || i >= T().height) return nullptr;
  return T().rows[i];
}

int FrameSizeCallback(void*, int width, int height) {
  if (width == T().width && height == T().height) return 0;
  return MovieTheoraAllocFrame(width, height);
}

void FreeFrame() {
  std::free(T().rows);
  std::free(T().frame_buffer);
  T().rows = nullptr;
  T().frame_buffer = nullptr;
}

bool LibraryComplete() {
  for (size_t e : {kThMCreate, kThMFree, kThMLoad, kThMDecodeFrame, kThMSetVReverse, kThMTotalFrame, kThWCreate,
                   kThWFree, kThWLoad})
    if (!gTheoraEntries[e]) return false;
  return true;
}

// Unloads any earlier library and loads it again: true when every entry the
// engine calls is there.
bool LoadLibrary() {
  SysFreeOptionalModule();
  if (!SysLoadSibling(kLibTheora, nullptr, nullptr)) return false;
  if (LibraryComplete()) return true;
  SysFreeOptionalModule();
  return false;
}

// Frees the decoder state and the file but leaves the library as it is.
void ReleaseMovie() {
  TheoraPlayback& t = T();
  if (t.movie) {
    if (auto f = Entry<TheoraFreeFn>(kThMFree)) f(t.movie);
  }
  if (t.audio) {
    if (auto f = Entry<TheoraFreeFn>(kThWFree)) f(t.audio);
  }
  t.movie = nullptr;
  t.audio = nullptr;
  FreeFrame();
  t.width = t.height = 0;
  std::free(t.file_data);
  t.file_data = nullptr;
  t.file_size = 0;
}

// Argument id applied to current by its operator, saturated to 32 bits; fallback when absent.
int UpdatedSize(const CmdArgs& args, int id, int64_t current, int64_t fallback, bool* given) {
  *given = args.Has(id);
  if (!*given) return static_cast<int>(fallback);
  return static_cast<int>(std::clamp<int64_t>(VmApplyOp(args.Op(id), current, args.Int(id)), INT32_MIN, INT32_MAX));
}
}  // namespace

int MovieTheoraAllocFrame(int width, int height) {
  TheoraPlayback& t = T();
  std::free(t.rows);
  t.rows = nullptr;
  t.width = width;
  t.height = height;
  if (height < 1) return 0;
  // Sizes outside 1..8192 are refused before any allocation.
  if (width < 1 || width > kTheoraMaxSide || height > kTheoraMaxSide) {
    t.width = t.height = 0;
    return -1;
  }
  const size_t line = static_cast<size_t>(width) * 4;
  // The new buffers exist before the old one goes, so a failure keeps nothing dangling.
  // With room after the last row for the converter's whole-block writes.
  auto* buffer = static_cast<uint8_t*>(std::malloc(line * static_cast<size_t>(height) + kConvertSlack));
  auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(height)));
  if (!buffer || !rows) {
    std::free(buffer);
    std::free(rows);
    t.width = t.height = 0;
    ShowMessageBox("", "メモリ確保失敗. OGV_SX = %d, OGV_SY = %d"_sj, width, height);
    return -1;
  }
  std::memset(buffer, 0, line * static_cast<size_t>(height) + kConvertSlack);
  for (int i = 0; i < height; ++i) rows[i] = buffer + line * static_cast<size_t>(i);
  std::free(t.frame_buffer);
  t.frame_buffer = buffer;
  t.rows = rows;
  return 0;
}

int MovieTheoraPlayback(const char* file) {
  if (!LoadLibrary()) {
    ShowMessageBox("", "%s", "DLLの読み込みに失敗しました。"_sj);
    return -1;
  }
  ReleaseMovie();
  if (MovieTheoraAllocFrame(1, 1) != 0) {
    SysFreeOptionalModule();
    return -1;
  }
  SourceItem item;
  const int found = SrcLocate(&item, file, 0);
  int r = 0;
  if (found < 0) r = ErrReportF(kErrFileRead, 1, {file});
  else if (found == 0) r = ErrReportF(kErrFileMissing, 1, {file});
  else if (SrcLoadItem(&item, file) != 0) r = -1;
  if (r != 0) {
    std::free(item.data);
    ReleaseMovie();
    SysFreeOptionalModule();
    return -1;
  }
  return MovieTheoraStartBytes(item.data, item.size);
}

int MovieTheoraStartBytes(uint8_t* data, uint32_t size) {
  TheoraPlayback& t = T();
  std::free(t.file_data);
  t.file_data = data;
  t.file_size = size;
  if (!t.frame_buffer && MovieTheoraAllocFrame(1, 1) != 0) {
    MovieTheoraClose();
    return -1;
  }
  t.movie = Entry<TheoraCreateFn>(kThMCreate)();
  if (t.movie) Entry<TheoraSetFlagFn>(kThMSetVReverse)(t.movie, 1);
  if (!t.movie || Entry<TheoraMovieLoadFn>(kThMLoad)(t.movie, t.file_data, ReadCallback, SizeCallback, t.frame_buffer,
                                                     RowCallback, FrameSizeCallback, 0) != 1) {
    // A file the library cannot read leaves the engine idle.
    MovieTheoraClose();
    return -1;
  }
  t.audio = Entry<TheoraCreateFn>(kThWCreate)();
  if (t.audio) Entry<TheoraWaveLoadFn>(kThWLoad)(t.audio, t.file_data, ReadCallback, SizeCallback);
  const int total = Entry<TheoraCountFn>(kThMTotalFrame)(t.movie);
  t.frame_count = total > 0 ? static_cast<uint32_t>(total) : 0;
  return 0;
}

void MovieTheoraFrame(ObjectNode* layer) {
  TheoraPlayback& t = T();
  // Nothing decodes without a library and a movie.
  auto decode = Entry<TheoraDecodeFrameFn>(kThMDecodeFrame);
  if (!t.movie || !decode) return;
  if (decode(t.movie, static_cast<int>(std::min<uint32_t>(t.frame, INT32_MAX))) != 1) return;
  // A released target is forgotten: the movie goes on with nothing copied.
  auto* record = layer ? static_cast<LayerRecord*>(layer->payload) : nullptr;
  if (!record || !record->pixels || !t.frame_buffer) return;
  // Only the rectangle the frame and the layer share, at the layer's stride.
  const int w = std::min(t.width, record->width), h = std::min(t.height, record->height);
  if (w < 1 || h < 1) return;
  const size_t src_line = static_cast<size_t>(t.width) * 4, dst_line = static_cast<size_t>(record->width) * 4;
  for (int i = 0; i < h; ++i)
    std::memcpy(record->pixels + dst_line * static_cast<size_t>(i), t.frame_buffer + src_line * static_cast<size_t>(i),
                static_cast<size_t>(w) * 4);
  LayerMarkDirty(layer);
}

void MovieTheoraClose() {
  ReleaseMovie();
  SysFreeOptionalModule();
}

void MovieTheoraForgetLayer(ObjectNode* node) {
  if (node && T().target == node) T().target = nullptr;
}

int64_t MovieTheoraAudioPosition() {
  auto now = Entry<TheoraWavePositionFn>(kThWNowSample);
  return T().audio && now ? now(T().audio) : 0;
}

int CmdTheoraPlay(const CmdArgs& args) {
  if (args.Decode(kSlotTheoraPlay)) return -1;
  namespace a = arg::theora_play;
  ObjectNode* layer = nullptr;
  if (args.Has(a::kName)) {
    std::string path = args.Text(a::kName);
    if (args.Has(a::kNum)) path += "." + std::to_string(args.Int(a::kNum));
    std::string full;
    if (ObjNormalizePath(&full, path.c_str(), gObjTrees.layer_base_path, 0) >= 0)
      layer = ObjFindByPath(gObjTrees.layer_root, full.c_str(), 0);
    if (!layer) return ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(kSlotTheoraPlay), path}), -1;
  }
  bool w_given = false, h_given = false;
  gMovie.width = UpdatedSize(args, a::kW, gMovie.width, gMovie.width, &w_given);
  gMovie.height = UpdatedSize(args, a::kH, gMovie.height, gMovie.height, &h_given);
  if (!args.Has(a::kFile)) return 0;
  std::string file = args.Text(a::kFile);
  SjisToLower(file);
  std::replace(file.begin(), file.end(), '/', '\\');
  MovieDefaultSize(w_given, h_given);
  const int handle = PlatFileOpenRead(file);
  if (handle < 0) return 0;
  PlatFileClose(handle);
  // Without a layer to receive the frames nothing starts.
  if (!layer) return 0;
  // A second start ends the first movie.
  if (T().playing || T().movie) {
    MovieTheoraClose();
    T().playing = 0;
    T().target = nullptr;
  }
  if (MovieTheoraPlayback(file.c_str()) != 0) {
    T().playing = 0;
    T().target = nullptr;
    return 0;
  }
  T().target = layer;
  T().frame = 0;
  T().elapsed = 0;
  T().start_time = PlatTimeMs();
  MovieTheoraFrame(layer);
  T().playing = 1;
  return 0;
}

int CmdTheoraClose(const CmdArgs& args) {
  if (args.Decode(kSlotTheoraClose)) return -1;
  MovieTheoraClose();
  T().target = nullptr;
  T().playing = 0;
  return 0;
}
