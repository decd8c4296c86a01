// Window movies: one player (media/movie_player.h) under the two front ends the
// settings choose between. The front end still decides the rectangle
// arithmetic, the volume curve, the errors and the completion message; either
// way the pictures are painted into window 0 at the rectangle after the engine's
// own present (the frame step does not compose while a movie plays), and the
// sound is a stream of the mixer whose played samples are the movie's clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/layer.h"
#include "media/media.h"
#include "media/movie_internal.h"
#include "media/movie_player.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "platform/sound_out.h"
#include "render/render.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {
constexpr uint32_t kStreamFrames = kPlatSoundRate;  // one second of stereo 16-bit
constexpr uint32_t kStreamBytes = kStreamFrames * 4;
constexpr uint32_t kLeadFrames = kPlatSoundRate / 2;  // written ahead of the play cursor
constexpr uint32_t kMaxDryMs = 1000;                  // longest wait for sound that does not come

MovieState& S() { return gMovie; }

int64_t Clamp32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// ---- The sound stream ------------------------------------------------------------------
// Writes up to `frames` frames of the movie's sound and raises the stream's mark
// by what was written: the mixer never plays past it, so when the decoder falls
// behind the sound pauses instead of being padded with silence, and the clock
// (the played samples) pauses with it: pictures and sound stay together. Once
// the file has no more sound the rest is the movie's silent tail, which counts.
// The first fill, and every fill under a virtual clock, waits for the decoder:
// the sound starts with the pictures, and a run on the virtual clock hears the
// same sound every time.
void StreamWrite(uint32_t frames, bool wait) {
  MovieState& s = S();
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, 0);
  size_t n = MoviePlayerTakeSound(s.player, samples.data(), frames, wait);
  if (n < frames) {
    const uint32_t now = PlatTimeMs();
    if (MoviePlayerSoundFinished(s.player)) {
      n = frames;
    } else if (n == 0 && s.sound_written <= s.sound_played) {
      // Dry: a decoder that brings nothing for long (a file whose sound lies far
      // behind its pictures) must not hold the movie for ever.
      if (!s.sound_dry_since) s.sound_dry_since = now ? now : 1;
      if (static_cast<uint32_t>(now - s.sound_dry_since) >= kMaxDryMs) n = frames;
    }
  }
  if (n) s.sound_dry_since = 0;
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  if (!PlatSoundLock(s.sound, s.sound_cursor, frames * 4, &p1, &n1, &p2, &n2)) return;
  std::memcpy(p1, samples.data(), n1);
  if (p2 && n2) std::memcpy(p2, reinterpret_cast<uint8_t*>(samples.data()) + n1, n2);
  PlatSoundUnlock(s.sound);
  s.sound_cursor = static_cast<uint32_t>((s.sound_cursor + n * 4) % kStreamBytes);
  s.sound_written += n;
  PlatSoundSetStreamMark(s.sound, s.sound_written);
}

void StreamUpdate() {
  MovieState& s = S();
  if (!s.sound) return;
  uint32_t play = 0, write = 0;
  PlatSoundGetPosition(s.sound, &play, &write);
  s.sound_played += ((play + kStreamBytes - s.sound_last_play) % kStreamBytes) / 4;
  s.sound_last_play = play;
  const PlatSoundStreamStats stats = PlatSoundStreamStatsOf(s.sound);
  s.sound_underruns = stats.underruns;
  s.sound_silent_frames = stats.silent_frames;
  if (s.paused) return;
  const uint64_t ahead = s.sound_written > s.sound_played ? s.sound_written - s.sound_played : 0;
  if (ahead < kLeadFrames) StreamWrite(static_cast<uint32_t>(kLeadFrames - ahead), PlatClockIsVirtual());
}

void StreamClose() {
  MovieState& s = S();
  if (s.sound) PlatSoundReleaseBuffer(s.sound);
  s.sound = nullptr;
  s.sound_cursor = s.sound_last_play = 0;
  s.sound_played = 0;
  s.sound_written = 0;
  s.sound_dry_since = 0;
}

void StreamOpen() {
  MovieState& s = S();
  StreamClose();
  if (!MoviePlayerHasSound(s.player)) return;
  if (PlatSoundIsOpen()) s.sound = PlatSoundCreateBuffer(PlatSoundFormat{2, 16, kPlatSoundRate, 4}, kStreamBytes);
  if (!s.sound) {
    // No output to play the sound on (no device opened, or no buffer): the
    // movie keeps time by the clock and ends with its pictures. Sound left in
    // the player would hold its end for ever (nothing takes it) and, past a
    // few seconds, stop its reader.
    MoviePlayerDropSound(s.player);
    return;
  }
  s.sound_underruns = s.sound_silent_frames = 0;
  uint32_t play = 0, write = 0;
  PlatSoundGetPosition(s.sound, &play, &write);
  s.sound_last_play = play;
  s.sound_cursor = write;
  StreamWrite(kLeadFrames, true);
  PlatSoundPlay(s.sound);
}

void ApplyVolume() {
  MovieState& s = S();
  if (!s.sound) return;
  PlatSoundSetVolume(s.sound, s.device_open ? MovieMciVolumeDb(s.volume) : MovieGraphVolumeDb(s.volume));
}

// ---- One open movie ---------------------------------------------------------------------
void ClosePlayer() {
  MovieState& s = S();
  // The engine's picture is presented whole again where the movie was.
  if (s.player) {
    gDrawing.redraw_pending = 1;
    if (const WindowContext* c = gWinRecords.windows[0]; c && c->root) LayerMarkDirty(c->root);
  }
  StreamClose();
  MoviePlayerClose(s.player);
  s.player = nullptr;
  s.paused = 0;
}

bool OpenPlayer(const std::string& file, const MovieRect& rect) {
  MovieState& s = S();
  ClosePlayer();
  const int w = static_cast<int>(std::clamp<int64_t>(rect.width, 1, 8192));
  const int h = static_cast<int>(std::clamp<int64_t>(rect.height, 1, 8192));
  // The player's library loads with the first movie; without it nothing plays,
  // after the message the engine gives for a movie library it cannot load.
  if (!MoviePlayerLibraryLoad()) {
    ShowMessageBox("", "%s", "DLLの読み込みに失敗しました。"_sj);
    return false;
  }
  // The player's library opens the movie by its path itself: it is handed the
  // very plain file opened here (a FIFO of the name would hold its open for ever).
  const int handle = PlatFileOpenRead(file);
  if (handle < 0) return false;
  std::string why;
  s.player = MoviePlayerOpen(PlatFileHandlePath(handle), w, h, &why);
  PlatFileClose(handle);
  if (!s.player) return false;
  ++s.serial;
  s.paint_x = static_cast<int32_t>(Clamp32(rect.x));
  s.paint_y = static_cast<int32_t>(Clamp32(rect.y));
  s.paint_w = w;
  s.paint_h = h;
  s.clock_start = PlatTimeMs();
  StreamOpen();
  return true;
}

void PausePlayer() {
  MovieState& s = S();
  if (!s.player || s.paused) return;
  StreamUpdate();
  s.paused_at = static_cast<uint32_t>(MovieWindowTime());
  s.paused = 1;
  if (s.sound) PlatSoundStop(s.sound);
}

void Replace() {
  MovieState& s = S();
  if (!s.player) return;
  const MovieRect r = MovieComputeRect(MovieCurrentRectInput(), s.x, s.y, s.width, s.height);
  // The pictures keep the size they were opened with; the place follows the window.
  s.paint_x = static_cast<int32_t>(Clamp32(r.x));
  s.paint_y = static_cast<int32_t>(Clamp32(r.y));
}

// ---- Arguments ---------------------------------------------------------------------------
int32_t UpdateInt(const CmdArgs& args, int id, int32_t current) {
  if (!args.Has(id)) return current;
  return static_cast<int32_t>(Clamp32(VmApplyOp(args.Op(id), current, args.Int(id))));
}

std::string EngineName(const char* text) {
  std::string name = text ? text : "";
  SjisToLower(name);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool CanOpen(const std::string& name) {
  const int h = PlatFileOpenRead(name);
  if (h < 0) return false;
  PlatFileClose(h);
  return true;
}

void StoreNumber(const CmdArgs& args, int result_pos, int64_t value) {
  VarSetNumberElement(args.VarIdAt(result_pos), args.VarIndexAt(result_pos), value);
}

int Probe(const CmdArgs& args, int id) { return MovieProbeFile(EngineName(args.Text(id))); }
}  // namespace

// ---- Rectangles, volumes, probe --------------------------------------------------------
MovieRect MovieComputeRect(const MovieRectInput& in, int64_t x, int64_t y, int64_t w, int64_t h) {
  int64_t dw = in.display_width, dh = in.display_height, ox = in.offset_x, oy = in.offset_y;
  const int64_t cw = in.client_width, ch = in.client_height;
  if (in.fit_mode == 2) {
    const int64_t cw1 = cw == 0 ? 1 : cw, ch1 = ch == 0 ? 1 : ch;
    if (in.drawing_width * ch1 / cw1 < in.drawing_height) {
      dw = in.drawing_width;
      dh = in.drawing_width * ch1 / cw1;
    } else {
      dw = in.drawing_height * cw1 / ch1;
      dh = in.drawing_height;
    }
    ox = (in.drawing_width - dw) / 2;
    oy = (in.drawing_height - dh) / 2;
  }
  MovieRect r{};
  r.width = cw ? w * dw / cw : w;
  r.height = ch ? h * dh / ch : h;
  if (in.direct_show) {
    const double fx = cw ? static_cast<double>(dw) / static_cast<double>(cw) : 1.0;
    const double fy = ch ? static_cast<double>(dh) / static_cast<double>(ch) : 1.0;
    r.x = static_cast<int64_t>(static_cast<double>(ox) + static_cast<double>(x) * fx);
    r.y = static_cast<int64_t>(static_cast<double>(oy) + static_cast<double>(y) * fy);
  } else {
    r.x = ox + x;
    r.y = oy + y;
  }
  return r;
}

MovieRectInput MovieCurrentRectInput() {
  MovieRectInput in;
  in.direct_show = S().use_direct_show;
  in.fit_mode = gRender.fit_mode;
  in.display_width = gRender.display_width;
  in.display_height = gRender.display_height;
  in.offset_x = gRender.picture_offset_x;
  in.offset_y = gRender.picture_offset_y;
  if (const WindowContext* c = gWinRecords.windows[0]) {
    in.client_width = c->client_width;
    in.client_height = c->client_height;
    in.drawing_width = static_cast<int64_t>(c->client_rect.right) - c->client_rect.left;
    in.drawing_height = static_cast<int64_t>(c->client_rect.bottom) - c->client_rect.top;
  }
  return in;
}

int MovieMciLevel(int64_t volume) { return static_cast<int>(std::clamp<int64_t>(volume, 0, 256) * 1000 / 256); }

int32_t MovieMciVolumeDb(int64_t volume) {
  const int level = MovieMciLevel(volume);
  if (level <= 0) return kPlatSoundSilence;
  return std::max<int32_t>(kPlatSoundSilence, static_cast<int32_t>(2000.0 * std::log10(level / 1000.0)));
}

int32_t MovieGraphVolumeDb(int64_t volume) {
  const int64_t v = std::clamp<int64_t>(volume, 0, 256);
  if (v == 0) return -10000;
  const int64_t db = static_cast<int64_t>(4000.0 * std::log10(static_cast<double>(v) / 256.0));
  return static_cast<int32_t>(std::clamp<int64_t>(db, -10000, 0));
}

int MovieProbeFile(const std::string& engine_path) {
  std::string head;
  if (PlatReadFilePrefix(engine_path, 5, &head) != 0) return 0;
  if (head.size() < 5) return 255;
  const auto* b = reinterpret_cast<const uint8_t*>(head.data());
  if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xBA) return 255;
  if ((b[4] & 0xF0) == 0x20) return 1;
  if ((b[4] & 0xC0) == 0x40) return 2;
  return 255;
}

int64_t MovieWindowTime() {
  const MovieState& s = S();
  if (s.paused) return s.paused_at;
  if (s.sound) return static_cast<int64_t>(s.sound_played * 1000 / kPlatSoundRate);
  return static_cast<int64_t>(static_cast<uint32_t>(PlatTimeMs() - s.clock_start));
}

void MovieDefaultSize(bool width_given, bool height_given) {
  const WindowContext* c = gWinRecords.windows[0];
  if (!width_given) S().width = c ? c->client_width : 0;
  if (!height_given) S().height = c ? c->client_height : 0;
}

// ---- The MCI front end ------------------------------------------------------------------
int MovieMciOpen(const std::string& file, const MovieRect& rect) {
  MovieMciClose();
  if (!OpenPlayer(file, rect)) return 0;
  S().device_open = 1;
  return 1;
}

void MovieMciClose() {
  if (!S().device_open) return;
  ClosePlayer();
  S().device_open = 0;
}

bool MovieMciDeviceOpen() { return S().device_open != 0; }

void MovieMciPlace() {
  if (S().device_open) Replace();
}

bool MovieMciNotifyIsCurrent(int64_t serial) { return S().device_open && serial == S().serial; }

// ---- The graph front end --------------------------------------------------------------------
int MovieDirectShowGraph(const std::string& file, const MovieRect& rect, int64_t volume) {
  if (file.empty()) return -1;
  MovieDShowClose();
  if (!OpenPlayer(file, rect)) return -2;
  S().graph_open = 1;
  S().volume = volume;
  ApplyVolume();
  return 0;
}

void MovieDShowClose() {
  if (!S().graph_open) return;
  ClosePlayer();
  S().graph_open = 0;
}

bool MovieGraphPlaying() { return S().graph_open && S().playing; }

void MovieDShowPlaceJump() {
  if (S().graph_open) Replace();
}

bool MovieDShowPollEnd() {
  MovieState& s = S();
  std::vector<uint32_t> events;
  events.swap(s.graph_events);
  for (uint32_t serial : events) {
    // Only the end of the open movie counts; an earlier movie's is consumed.
    if (s.graph_open && serial == s.serial) {
      MovieDShowClose();
      return true;
    }
  }
  return false;
}

// ---- Each frame ------------------------------------------------------------------------------
void MovieWindowTick() {
  MovieState& s = S();
  if (!s.player || s.paused) return;
  StreamUpdate();
  const int64_t now = MovieWindowTime();
  bool changed = false;
  const uint8_t* picture = MoviePlayerFrameAt(s.player, now, &changed, PlatClockIsVirtual());
  const WindowContext* c = gWinRecords.windows[0];
  if (picture && changed && c && c->handle >= 0)
    PlatWindowPaint(c->handle, s.paint_x, s.paint_y, s.paint_w, s.paint_h, picture, static_cast<size_t>(s.paint_w) * 4);
  if (s.ended_serial != s.serial && MoviePlayerEnded(s.player, now)) {
    s.ended_serial = s.serial;
    if (s.graph_open) {
      s.graph_events.push_back(s.serial);
      PlatPost(0, kWmMovieEvent, 0, s.serial);
    } else if (s.device_open) {
      PlatPost(0, kWmMovieNotify, 1, s.serial);
    }
  }
}

// ---- Commands ------------------------------------------------------------------------------
namespace {
int CmdMoviePlay(const CmdArgs& args) {
  if (args.Decode(kSlotMoviePlay)) return -1;
  namespace a = arg::movie_play;
  MovieState& s = S();
  s.x = UpdateInt(args, a::kX, s.x);
  s.y = UpdateInt(args, a::kY, s.y);
  s.width = UpdateInt(args, a::kW, s.width);
  s.height = UpdateInt(args, a::kH, s.height);
  if (args.Has(a::kFile)) {
    const std::string name = EngineName(args.Text(a::kFile));
    if (!args.Has(a::kX)) s.x = 0;
    if (!args.Has(a::kY)) s.y = 0;
    MovieDefaultSize(args.Has(a::kW), args.Has(a::kH));
    if (!CanOpen(name)) return 0;
    s.file = name;
    s.playing = 0;
  }
  if (args.Has(a::kVolume)) {
    s.volume = args.Int(a::kVolume);
    ApplyVolume();
  }
  if (!args.Has(a::kPlay)) return 0;
  const int64_t play = args.Int(a::kPlay);
  if (play == 1) {
    const MovieRect rect = MovieComputeRect(MovieCurrentRectInput(), s.x, s.y, s.width, s.height);
    if (!s.use_direct_show) {
      s.device_open = static_cast<uint8_t>(MovieMciOpen(s.file, rect));
      ApplyVolume();
      // A movie that did not open is not playing: a script waiting for its end would wait for ever.
      s.playing = s.device_open;
      return 0;
    }
    const int r = MovieDirectShowGraph(s.file, rect, s.volume);
    if (r == 0) {
      s.playing = 1;
      return 0;
    }
    if (r == -1) ErrReportScriptF(kErrMovieNoFile, 0, {});
    else ErrReportScriptF(kErrMovieGraph, 0, {s.file});
    return -1;
  }
  if (play == 0) {
    PausePlayer();
    s.playing = 0;
  }
  return 0;
}

int CmdMovieStop(const CmdArgs& args) {
  if (args.Decode(kSlotMovieStop)) return -1;
  MovieState& s = S();
  if (s.use_direct_show) MovieDShowClose();
  else MovieMciClose();
  s.file.clear();
  s.playing = 0;
  s.volume = 256;
  s.device_open = 0;
  return 0;
}

int CmdMovieQuery(const CmdArgs& args) {
  if (args.Decode(kSlotMovieQuery)) return -1;
  namespace a = arg::movie_query;
  const int rp = args.Pos(a::kResult);
  if (!rp) return 0;
  const MovieState& s = S();
  if (args.Has(a::kPlaying)) StoreNumber(args, rp, s.playing);
  else if (args.Has(a::kX)) StoreNumber(args, rp, s.x);
  else if (args.Has(a::kY)) StoreNumber(args, rp, s.y);
  else if (args.Has(a::kW)) StoreNumber(args, rp, s.width);
  else if (args.Has(a::kH)) StoreNumber(args, rp, s.height);
  else if (args.Has(a::kVolume)) StoreNumber(args, rp, s.volume);
  else if (args.Has(a::kProbe)) StoreNumber(args, rp, Probe(args, a::kProbe));
  return 0;
}

int CmdMovieQueryEx(const CmdArgs& args) {
  if (args.Decode(kSlotMovieQueryEx)) return -1;
  namespace a = arg::movie_query_ex;
  const int rp = args.Pos(a::kResult);
  if (!rp) return 0;
  const MovieState& s = S();
  if (args.Has(a::kPlaying)) StoreNumber(args, rp, s.playing);
  else if (args.Has(a::kPosition)) StoreNumber(args, rp, MovieTheoraAudioPosition());
  else if (args.Has(a::kOther)) StoreNumber(args, rp, s.height);  // the movie height, as this selector always gave
  else if (args.Has(a::kVolume)) StoreNumber(args, rp, s.volume);
  else if (args.Has(a::kProbe)) StoreNumber(args, rp, Probe(args, a::kProbe));
  return 0;
}

int CmdMovie76(const CmdArgs& args) {
  if (args.Decode(kSlotMovie76)) return -1;
  return 0;
}
}  // namespace

void MovieRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotMoviePlay, CmdMoviePlay},   {kSlotMovieStop, CmdMovieStop},     {kSlotMovieQuery, CmdMovieQuery},
      {kSlotTheoraPlay, CmdTheoraPlay}, {kSlotTheoraClose, CmdTheoraClose}, {kSlotMovieQueryEx, CmdMovieQueryEx},
      {kSlotMovie76, CmdMovie76},
  };
  ScriptBindCommands(kBindings);
}
