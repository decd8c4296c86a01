// A movie window for Flash movies: the play, close and query commands over a
// small host interface. This platform has no Flash player: without a host the
// commands keep their state and create nothing (total frames 0, no message).
#pragma once
#include <cstdint>
#include <string>

class CmdArgs;

// What hosts the player control in a child window of window 0 (tests fill it).
struct FlashHost {
  int (*create_window)(int left, int top, int width, int height) = nullptr;  // handle, 0 none
  void (*move_window)(int window, int left, int top, int width, int height) = nullptr;
  void (*destroy_window)(int window) = nullptr;
  // Loads and plays the movie in the window; false when the control cannot be
  // made (nothing to release then). The total frame count goes to *frames.
  bool (*create_control)(int window, const char* utf8_path, int* frames) = nullptr;
  void (*release_control)() = nullptr;
  int (*current_frame)() = nullptr;
  bool (*playing)() = nullptr;
  // A root variable's integer value; false when missing or not an integer.
  bool (*get_variable)(const char* utf8_name, int64_t* value) = nullptr;
};

inline constexpr size_t kFlashFileNameSize = 261;
struct FlashState {
  int window = 0;
  uint8_t created = 0;
  int32_t total_frames = 0;
  int32_t user_value = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::string file;
  int uses = 0;  // successful control creations not yet released
  const FlashHost* host = nullptr;
};
extern FlashState gFlash;
void FlashResetState();

int MovieFlashCreate(int window, const char* utf8_path);
void MovieFlashRelease();
int32_t MovieFlashFrame();
int MovieFlashIsPlaying();
int64_t MovieFlashGetVariable(const char* name);
void MovieFlashPlace();
void MovieFlashDestroyHost();
int CmdFlashOpen(const CmdArgs& args);
int CmdFlashClose(const CmdArgs& args);
int CmdFlashQuery(const CmdArgs& args);
void FlashRegisterCommands();
