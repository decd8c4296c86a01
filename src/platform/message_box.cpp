#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/sjis_text.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
std::mutex gBoxLock;
std::deque<int> gQueuedAnswers;
std::vector<PlatShownBox> gShown;
std::string gLastMessage;
PlatBoxDrawer gDrawer = nullptr;

// The buttons of a box as the engine draws them (Shift-JIS; "&" marks the
// key that presses one).
std::vector<PlatBoxButtonSpec> DrawnButtons(unsigned flags) {
  switch (flags & 0xF) {
    case kMbOkCancel: return {{kIdOk, "OK"}, {kIdCancel, "キャンセル"_sj}};
    case kMbYesNo: return {{kIdYes, "はい(&Y)"_sj}, {kIdNo, "いいえ(&N)"_sj}};
    case kMbYesNoCancel: return {{kIdYes, "はい(&Y)"_sj}, {kIdNo, "いいえ(&N)"_sj}, {kIdCancel, "キャンセル"_sj}};
    default: return {{kIdOk, "OK"}};
  }
}

// The buttons of a box, in order.
std::vector<std::pair<int, const char*>> Buttons(unsigned flags) {
  switch (flags & 0xF) {
    case kMbOkCancel: return {{kIdOk, "OK"}, {kIdCancel, "Cancel"}};
    case kMbYesNo:
      return {{kIdYes, reinterpret_cast<const char*>(u8"はい")}, {kIdNo, reinterpret_cast<const char*>(u8"いいえ")}};
    case kMbYesNoCancel:
      return {{kIdYes, reinterpret_cast<const char*>(u8"はい")},
              {kIdNo, reinterpret_cast<const char*>(u8"いいえ")},
              {kIdCancel, reinterpret_cast<const char*>(u8"キャンセル")}};
    default: return {{kIdOk, "OK"}};
  }
}

// The default button's answer: the first unless the flags name the second or third.
int DefaultAnswer(unsigned flags) {
  const auto buttons = Buttons(flags);
  size_t i = (flags & kMbDefButton3) ? 2 : (flags & kMbDefButton2) ? 1 : 0;
  if (i >= buttons.size()) i = 0;
  return buttons[i].first;
}

// The answer of closing the box without a button: Cancel where there is one,
// No on a yes/no box, else OK.
int EscapeAnswer(unsigned flags) {
  switch (flags & 0xF) {
    case kMbOkCancel:
    case kMbYesNoCancel: return kIdCancel;
    case kMbYesNo: return kIdNo;
    default: return kIdOk;
  }
}

// Ends the processes that show a box: children of this one that were not
// there before it (each ended only once), and reaps them.
void EndBoxProcesses(const std::vector<int>& before, std::vector<int>* ended) {
  for (int pid : PlatChildProcesses()) {
    if (std::find(before.begin(), before.end(), pid) != before.end() ||
        std::find(ended->begin(), ended->end(), pid) != ended->end())
      continue;
    kill(pid, SIGKILL);
    ended->push_back(pid);
  }
}

// The desktop's box; -1 when the desktop cannot show one. The box library shows
// it from a process of its own (a helper program, or a fork of this one) and
// waits for it, and the process does not end on our quit signal: a watcher
// ends it when a quit signal comes, and the answer is then escape_id.
int ShowDesktopBox(const SDL_MessageBoxData& data, int escape_id) {
  if (PlatQuitSignalPending()) return escape_id;
  const std::vector<int> before = PlatChildProcesses();
  std::vector<int> ended;
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  std::thread watcher([&] {
    std::unique_lock<std::mutex> hold(lock);
    while (!done) {
      // A box the library tries next, after the first one failed, is ended too.
      if (PlatQuitSignalPending()) EndBoxProcesses(before, &ended);
      wake.wait_for(hold, std::chrono::milliseconds(20));
    }
  });
  int pressed = -1;
  int rc = -1;
  // SDL talks to the display around its box (the cursor shown, the focused
  // window raised again): a display lost there leaves the call here, with the
  // watcher still joined below, and the box takes the escape answer.
  PlatOnDisplay([&] { rc = SDL_ShowMessageBox(&data, &pressed); });
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  wake.notify_all();
  watcher.join();
  if (PlatQuitSignalPending()) {
    // The library may have stopped waiting at the signal itself.
    EndBoxProcesses(before, &ended);
    for (int pid : ended) waitpid(pid, nullptr, 0);
    return escape_id;
  }
  if (rc != 0) return -1;
  return pressed < 0 ? escape_id : pressed;
}

int SdlBox(const std::string& caption, const std::string& text, unsigned flags) {
  const auto buttons = Buttons(flags);
  const int default_id = DefaultAnswer(flags), escape_id = EscapeAnswer(flags);
  std::vector<SDL_MessageBoxButtonData> data_buttons;
  for (const auto& [id, label] : buttons) {
    Uint32 f = 0;
    if (id == default_id) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (id == escape_id) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data_buttons.push_back({f, id, label});
  }
  SDL_MessageBoxData data{};
  unsigned icon = flags & 0xF0;
  data.flags = icon == kMbIconError     ? SDL_MESSAGEBOX_ERROR
               : icon == kMbIconWarning ? SDL_MESSAGEBOX_WARNING
                                        : SDL_MESSAGEBOX_INFORMATION;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.buttons = data_buttons.data();
  data.numbuttons = static_cast<int>(data_buttons.size());
  return ShowDesktopBox(data, escape_id);
}
}  // namespace

int PlatMessageBox(const char* caption, const char* text, unsigned flags) {
  PLAT_ON_MAIN_RESULT(int, PlatMessageBox(caption, text, flags))
  std::string cap = caption ? caption : "";
  std::string body = text ? text : "";
  std::string cap8 = PlatSjisToUtf8(cap), body8 = PlatSjisToUtf8(body);
  int queued = 0;
  {
    std::lock_guard<std::mutex> lock(gBoxLock);
    gShown.push_back({cap, body, flags});
    gLastMessage = body;
    if (!gQueuedAnswers.empty()) {
      queued = gQueuedAnswers.front();
      gQueuedAnswers.pop_front();
    }
  }
  // A box asked for once the display went away (before the box, or while it
  // was up) is shown nowhere: the engine is ending, as after a quit signal.
  if (!queued && PlatDisplayLost()) return EscapeAnswer(flags);
  if (!queued && PlatVideoAvailable()) {
    // A box asked for after a quit signal is not shown: the engine is ending.
    if (PlatQuitSignalPending()) return EscapeAnswer(flags);
    // The engine draws the box in a window of its own with its own text
    // drawing; the desktop's box only when it cannot (no face to draw with).
    if (gDrawer) {
      PlatBoxRequest request{cap, body, DrawnButtons(flags), DefaultAnswer(flags), EscapeAnswer(flags), flags & 0xF0};
      const int r = gDrawer(request);
      if (r > 0) return r;
      if (PlatDisplayLost()) return EscapeAnswer(flags);
    }
    const int r = SdlBox(cap8, body8, flags);
    if (r > 0) return r;
  }
  // Headless, or no display to show a box on: the box goes to standard error.
  std::fprintf(stderr, "[%s]\n%s\n", cap8.c_str(), body8.c_str());
  std::fflush(stderr);
  return queued ? queued : DefaultAnswer(flags);
}

int PlatMessageBoxButtons(const char* caption, const char* text, const PlatBoxButton* buttons, int count,
                          int default_id, int escape_id, unsigned icon) {
  PLAT_ON_MAIN_RESULT(int, PlatMessageBoxButtons(caption, text, buttons, count, default_id, escape_id, icon))
  std::string cap = caption ? caption : "";
  std::string body = text ? text : "";
  std::string cap8 = PlatSjisToUtf8(cap), body8 = PlatSjisToUtf8(body);
  int queued = 0;
  {
    std::lock_guard<std::mutex> lock(gBoxLock);
    gShown.push_back({cap, body, kMbSystemModal});
    gLastMessage = body;
    if (!gQueuedAnswers.empty()) {
      queued = gQueuedAnswers.front();
      gQueuedAnswers.pop_front();
    }
  }
  if (!queued && PlatDisplayLost()) return escape_id;
  if (!queued && PlatVideoAvailable() && count > 0) {
    if (PlatQuitSignalPending()) return escape_id;
    if (gDrawer) {
      PlatBoxRequest request{cap, body, {}, default_id, escape_id, icon & 0xF0};
      for (int i = 0; i < count; ++i)
        request.buttons.push_back({buttons[i].id, buttons[i].text ? buttons[i].text : ""});
      const int r = gDrawer(request);
      if (r > 0) return r;
      if (PlatDisplayLost()) return escape_id;
    }
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(PlatSjisToUtf8(buttons[i].text ? buttons[i].text : ""));
    std::vector<SDL_MessageBoxButtonData> data_buttons;
    for (int i = 0; i < count; ++i) {
      Uint32 flags = 0;
      if (buttons[i].id == default_id) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i].id == escape_id) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data_buttons.push_back({flags, buttons[i].id, texts[static_cast<size_t>(i)].c_str()});
    }
    SDL_MessageBoxData data{};
    data.flags = (icon & 0xF0) == kMbIconError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.title = cap8.c_str();
    data.message = body8.c_str();
    data.buttons = data_buttons.data();
    data.numbuttons = count;
    const int r = ShowDesktopBox(data, escape_id);
    if (r >= 0) return r;
  }
  std::fprintf(stderr, "[%s]\n%s\n", cap8.c_str(), body8.c_str());
  std::fflush(stderr);
  return queued ? queued : escape_id;
}

void PlatSetMessageBoxDrawer(PlatBoxDrawer drawer) { gDrawer = drawer; }

void PlatMessageBoxQueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(gBoxLock);
  gQueuedAnswers.push_back(answer);
}

void PlatNoteMessage(std::string_view text) {
  std::lock_guard<std::mutex> lock(gBoxLock);
  gLastMessage = text;
}

std::string PlatLastMessage() {
  std::lock_guard<std::mutex> lock(gBoxLock);
  return gLastMessage;
}

void PlatForgetLastMessage() {
  std::lock_guard<std::mutex> lock(gBoxLock);
  gLastMessage.clear();
}

std::vector<PlatShownBox> PlatMessageBoxTakeLog() {
  std::lock_guard<std::mutex> lock(gBoxLock);
  std::vector<PlatShownBox> out;
  out.swap(gShown);
  return out;
}
