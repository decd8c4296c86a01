#include <SDL.h>

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/message_box.h"
#include "platform/platform.h"

namespace {
std::mutex gBoxLock;
std::deque<int> gQueuedAnswers;
std::vector<PlatShownBox> gShown;

int DefaultAnswer(unsigned flags) {
  switch (flags & 0xF) {
    case kMbYesNo: return kIdYes;
    default: return kIdOk;
  }
}

int SdlBox(const std::string& caption, const std::string& text, unsigned flags) {
  SDL_MessageBoxButtonData ok_buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdOk, "OK"}};
  SDL_MessageBoxButtonData okcancel_buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, "OK"},
                                                 {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"}};
  SDL_MessageBoxButtonData yesno_buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, reinterpret_cast<const char*>(u8"はい")},
                                              {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, reinterpret_cast<const char*>(u8"いいえ")}};
  SDL_MessageBoxData data{};
  unsigned icon = flags & 0xF0;
  data.flags = icon == kMbIconError     ? SDL_MESSAGEBOX_ERROR
               : icon == kMbIconWarning ? SDL_MESSAGEBOX_WARNING
                                        : SDL_MESSAGEBOX_INFORMATION;
  data.title = caption.c_str();
  data.message = text.c_str();
  switch (flags & 0xF) {
    case kMbYesNo:
      data.buttons = yesno_buttons;
      data.numbuttons = 2;
      break;
    case kMbOkCancel:
      data.buttons = okcancel_buttons;
      data.numbuttons = 2;
      break;
    default:
      data.buttons = ok_buttons;
      data.numbuttons = 1;
  }
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
  return pressed < 0 ? (data.numbuttons == 1 ? kIdOk : data.buttons[1].buttonid) : pressed;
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
    if (!gQueuedAnswers.empty()) {
      queued = gQueuedAnswers.front();
      gQueuedAnswers.pop_front();
    }
  }
  if (!PlatIsHeadless() && !queued && PlatVideoAvailable()) {
    int r = SdlBox(cap8, body8, flags);
    if (r > 0) return r;
  }
  // Headless, or no display to show a box on: the box goes to standard error.
  std::fprintf(stderr, "[%s]\n%s\n", cap8.c_str(), body8.c_str());
  std::fflush(stderr);
  return queued ? queued : DefaultAnswer(flags);
}

int PlatMessageBoxButtons(const char* caption, const char* text, const PlatBoxButton* buttons, int count,
                          int default_id, int escape_id) {
  PLAT_ON_MAIN_RESULT(int, PlatMessageBoxButtons(caption, text, buttons, count, default_id, escape_id))
  std::string cap = caption ? caption : "";
  std::string body = text ? text : "";
  std::string cap8 = PlatSjisToUtf8(cap), body8 = PlatSjisToUtf8(body);
  int queued = 0;
  {
    std::lock_guard<std::mutex> lock(gBoxLock);
    gShown.push_back({cap, body, kMbSystemModal});
    if (!gQueuedAnswers.empty()) {
      queued = gQueuedAnswers.front();
      gQueuedAnswers.pop_front();
    }
  }
  if (!PlatIsHeadless() && !queued && PlatVideoAvailable() && count > 0) {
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
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.title = cap8.c_str();
    data.message = body8.c_str();
    data.buttons = data_buttons.data();
    data.numbuttons = count;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed < 0 ? escape_id : pressed;
  }
  std::fprintf(stderr, "[%s]\n%s\n", cap8.c_str(), body8.c_str());
  std::fflush(stderr);
  return queued ? queued : escape_id;
}

void PlatMessageBoxQueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(gBoxLock);
  gQueuedAnswers.push_back(answer);
}

std::vector<PlatShownBox> PlatMessageBoxTakeLog() {
  std::lock_guard<std::mutex> lock(gBoxLock);
  std::vector<PlatShownBox> out;
  out.swap(gShown);
  return out;
}
