// The system command (slot 116): about forty small services chosen by a function
// number (version, debug output, files and folders, registry deletions, disk
// space, pickers, the edit box and the text dialog, window 0's visibility, the
// script-timer pause, the line tokenizer and a few switches).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CmdArgs;

inline constexpr int64_t kEngineVersionNumber = 502;
inline constexpr size_t kSysTextBuffer = 1024;    // each text input
inline constexpr size_t kSysPathBuffer = 521;     // picker paths and listed names
inline constexpr size_t kSysListMax = 8192;       // names one listing keeps
inline constexpr size_t kSysEditLimit = 256;      // characters of the edit box and the dialog
inline constexpr size_t kSysEditRead = 261;       // bytes the edit box's text is read with
inline constexpr size_t kSysDialogResult = 4096;  // bytes of the dialog's result

// The edit box laid over window 0 (drawn by the engine; text from text input).
struct SysEditBox {
  bool exists = false;
  int64_t x = 0, y = 0, width = 0, height = 0;
  std::string text;
  bool focused = false;
};

// The free-text dialog while it is open: a box in the middle of window 0 that
// takes the typed text; Enter ends it with OK, Escape with Cancel.
struct SysTextDialog {
  bool open = false;
  std::string text;
  int done = 0;           // 0 open, 1 OK, 2 Cancel
  bool selected = false;  // the text as given is selected: typing replaces it
};

struct SystemCommandState {
  SysEditBox edit;
  SysTextDialog dialog;
  // The input method's text not yet committed, shown after the text of the
  // control that takes the typing (the open dialog, else the focused box).
  std::string composing;
  // Serves the window while the dialog is open (one turn of a modal wait, set
  // at start-up); without one the dialog cannot be shown and is cancelled.
  void (*wait_step)() = nullptr;
  std::string dialog_text;    // the free-text dialog's last result
  uint8_t dialog_result = 0;  // 1 = OK
  uint8_t pause_running = 0;  // the modal pause began
  uint32_t pause_start = 0;
};
extern SystemCommandState gSystemCmd;

struct WindowContext;
// A typed character for the edit box (Shift-JIS code; 8 deletes the last one):
// true when the box took it.
bool SysEditBoxChar(uint64_t code);
// The input method's text being composed for the dialog or the focused edit
// box (empty: none): true when one of them took it.
bool SysEditBoxCompose(const std::string& composing);
// A key pressed while the free-text dialog is open: Delete takes its selected
// text, the caret's keys leave the text unselected.
void SysTextDialogKey(uint64_t vk);
// Paints the edit box over window 0's picture (after the picture was presented).
void SysEditBoxPaint(WindowContext* c);

int CmdSystem(const CmdArgs& args);
void SysRegisterCommands();
void SysCommandResetState();

// Registry deletions go through this one function: kind 0 deletes value `name`
// of `key` under the current user's root, 1 deletes sub key `name` of `key` under
// the machine root, 2 deletes `key` itself under the machine root. 0, or -1 when
// nothing was deleted.
int SysRegistryDelete(int kind, const std::string& key, const std::string& name);

// Pieces with rules of their own, for the tests.
// Copies at most max_bytes - 1 bytes of text, never splitting a character.
std::string SysBoundedText(const char* text, size_t max_bytes);
// Lists folder entries (names ending "/" for folders), sorted case-insensitively;
// sets *cut when more than kSysListMax matched (the first kSysListMax stay).
std::vector<std::string> SysListFiles(const std::string& folder, const std::string& extension, bool folders, bool* cut);
// The line tokenizer: tokens and their kinds; *in_comment carries the block
// comment state from one line to the next.
struct SysToken {
  std::string text;
  int kind;
};
std::vector<SysToken> SysTokenizeLine(const std::string& line, bool* in_comment);
