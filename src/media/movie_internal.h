// Movie internals shared by the window movie, the Theora movie and the tests.
#pragma once
#include <cstdint>
#include <string>

class CmdArgs;

// ---- Window movies -------------------------------------------------------------
// Where a movie of logical rectangle (x, y, w, h) is shown inside window 0's
// client area. 64-bit arithmetic; a client size of 0 leaves the rectangle
// unscaled (and is taken as 1 in the fit computation).
struct MovieRectInput {
  uint8_t direct_show = 1;
  uint8_t fit_mode = 1;
  int64_t display_width = 0, display_height = 0;  // the displayed picture's size
  int64_t offset_x = 0, offset_y = 0;             // where it starts in the client area
  int64_t drawing_width = 0, drawing_height = 0;  // the window's drawing size (fit mode 2)
  int64_t client_width = 0, client_height = 0;    // window 0's logical size
};
struct MovieRect {
  int64_t x, y, width, height;
};
MovieRect MovieComputeRect(const MovieRectInput& in, int64_t x, int64_t y, int64_t w, int64_t h);
// The inputs as window 0 and presentation hold them now.
MovieRectInput MovieCurrentRectInput();
// Volume curves in hundredths of a decibel for a script volume (below 0 is
// silence, above 256 full): the MCI front end's level (0..1000) and the graph's.
int MovieMciLevel(int64_t volume);
int32_t MovieMciVolumeDb(int64_t volume);
int32_t MovieGraphVolumeDb(int64_t volume);
// File-kind probe of a file (engine path): 0 cannot be opened, 1 MPEG-1 system
// stream, 2 MPEG-2 program stream, 255 anything else (files of fewer than five bytes too).
int MovieProbeFile(const std::string& engine_path);
// The movie time now in ms (the mixer's played samples, or the clock).
int64_t MovieWindowTime();
// A missing width or height takes window 0's client size.
void MovieDefaultSize(bool width_given, bool height_given);
// The front ends' operations.
int MovieMciOpen(const std::string& file, const MovieRect& rect);
int MovieDirectShowGraph(const std::string& file, const MovieRect& rect, int64_t volume);

// ---- Theora movies -------------------------------------------------------------
int MovieTheoraAllocFrame(int width, int height);
int MovieTheoraPlayback(const char* file);
// With the library loaded: takes the movie file (malloc'd; owned from here on)
// and loads it: 0, or -1 with everything closed.
int MovieTheoraStartBytes(uint8_t* data, uint32_t size);
int64_t MovieTheoraAudioPosition();
int CmdTheoraPlay(const CmdArgs& args);
int CmdTheoraClose(const CmdArgs& args);
