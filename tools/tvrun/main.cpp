// tvrun --game GAME [--frames N] [--shot FILE.png [--window N]] [--middleware-double [--gpu-point-filter]] [WORD ...]
// [--var NAME ...]
//
// Runs a game headless on a virtual clock through the engine's own start-up, N
// frames (default 1) or until the engine quits, printing every error report and
// every command that is not available yet as it happens, then the values of the
// named variables, the message text and whether the engine quit; with --shot,
// the picture window N (default 0) last showed, as a PNG file.
// Exit status 0 when start-up succeeded (or a command word such as /info ended it
// as asked), 1 when it failed or a quit signal ended the run (then it also
// prints where each task stood), 2 for a command line it does not understand.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/error_report.h"
#include "app/frame_loop.h"
#include "platform/message_box.h"
#include "window/desktop.h"
#include "window/input.h"
#include "window/menu.h"
#include "window/window.h"
#include "core/window_context.h"
#include "media/emote_double.h"
#include "render/render.h"
#include "shot.h"
#include "script/text_buffer.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "script/command_table.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/task_places.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {

constexpr uint32_t kClockStart = 1000;

std::string Utf8(const char* sjis) { return PlatSjisToUtf8(sjis ? sjis : ""); }

// One line per report: newlines and backslashes are escaped.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// A report made while a task runs came from the command it runs, but many
// are made without the task's place (those of the layer command, for one), so
// the text alone does not say which of a script's lines stopped: " (at
// FILE:LINE)" names it, unless the text carries the place already.
std::string PlaceOfReport() {
  ErrScriptLocation where{nullptr, 1};
  if (ErrRecordedFile() || !VmErrLocation(&where) || !where.file) return "";
  return " (at " + Utf8(where.file) + ":" + std::to_string(where.line) + ")";
}

std::vector<std::string> gReports;
void OnReport(uint32_t code, uint8_t stop, const char* text) {
  char head[64];
  std::snprintf(head, sizeof head, "error %06u stop=%u ", code, static_cast<unsigned>(stop));
  gReports.push_back(head + OneLine(Utf8(text)) + PlaceOfReport());
  std::printf("%s\n", gReports.back().c_str());
  std::fflush(stdout);
}

struct Symbol {
  uint32_t id = 0;
  std::string type;
  std::vector<uint32_t> dims;
};

// The symbol file tvasm writes beside tvbin/, found as the engine finds a
// game's files: in its archives (so a game packed from tvasm's folder carries
// it), among the compiler link's files, or loose in the game folder. Read once.
const std::string& SymbolText() {
  static std::string text;
  static bool read = false;
  if (!read) {
    read = true;
    ErrQuietScope quiet;  // a game without the file is no error of the game's
    std::vector<uint8_t> bytes;
    if (ScriptReadFile("symbols.txt", &bytes) == 0) text.assign(bytes.begin(), bytes.end());
  }
  return text;
}

bool FindSymbol(const std::string& name, Symbol* out) {
  std::istringstream in(SymbolText());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind, n, type, scope;
    int script = 0;
    ls >> kind >> n;
    if (kind != "var" || n != name) continue;
    ls >> out->id >> type >> scope >> script;
    out->type = type;
    uint32_t d;
    while (ls >> d) out->dims.push_back(d);
    return true;
  }
  return false;
}

std::string ElementText(uint32_t id, int64_t e) {
  const VariableRecord* rec = VarRecord(id);
  char buf[64];
  if (!rec || rec->type == 0) return "(none)";
  if (rec->type == kVarText) {
    const char* s = VarStringElementPtr(id, e);
    return "\"" + OneLine(Utf8(s)) + "\"";
  }
  if (rec->type == kVarReal) {
    std::snprintf(buf, sizeof buf, "%.17g", VarGetFloatElement(id, e));
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%" PRId64, VarGetIntElement(id, e));
  return buf;
}

// NAME prints every element; NAME[i, j] one element.
void PrintVariable(const std::string& spec) {
  std::string name = spec;
  std::vector<int64_t> index;
  size_t br = spec.find('[');
  if (br != std::string::npos) {
    name = spec.substr(0, br);
    std::string list = spec.substr(br + 1);
    if (!list.empty() && list.back() == ']') list.pop_back();
    std::istringstream ls(list);
    std::string part;
    while (std::getline(ls, part, ',')) index.push_back(std::strtoll(part.c_str(), nullptr, 10));
  }
  Symbol sym;
  if (!FindSymbol(name, &sym)) {
    std::printf("var %s = (unknown)\n", spec.c_str());
    return;
  }
  const VariableRecord* rec = VarRecord(sym.id);
  if (!rec || rec->type == 0) {
    std::printf("var %s = (none)\n", spec.c_str());
    return;
  }
  if (br != std::string::npos) {
    int64_t flat = 0;
    bool ok = index.size() == static_cast<size_t>(rec->dimension_count);
    for (size_t j = 0; ok && j < index.size(); ++j) {
      if (index[j] < 0 || index[j] >= rec->dimensions[j]) ok = false;
      else flat = flat * rec->dimensions[j] + index[j];
    }
    std::printf("var %s = %s\n", spec.c_str(), ok ? ElementText(sym.id, flat).c_str() : "(out of range)");
    return;
  }
  std::string all;
  for (int64_t e = 0; e < rec->element_count; ++e) {
    if (e) all += ", ";
    all += ElementText(sym.id, e);
  }
  std::printf("var %s = %s\n", spec.c_str(), all.c_str());
}

constexpr char kUsage[] =
    "usage: tvrun --game GAME [--frames N] [--shot FILE.png [--window N]] [--middleware-double "
    "[--gpu-point-filter]]\n"
    "             [--answer ok|cancel|yes|no ...] [--input TEXT ...] [--choose ID ...] [WORD ...] [--var "
    "NAME ...]\n"
    "  -h, --help  print this help and exit\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// A whole decimal number in lo..hi: false for anything else ("abc", "3x", "").
bool WholeNumber(const char* text, long long lo, long long hi, long long* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The picture of the window --shot asks for, kept after every frame while the
// window is shown: a game that quits (halt) closes its windows, and the shot
// is what the window last showed before that.
struct ShotKept {
  int window = 0;
  bool wanted = false;
  bool ever_open = false;
  bool kept = false;
  ShotPicture picture;

  void Update() {
    if (!wanted) return;
    const WindowContext* c = gWinRecords.windows[window];
    if (!c || c->handle < 0) return;
    ever_open = true;
    if (PlatWindowIsVisible(c->handle) && ShotKeep(c->handle, &picture)) kept = true;
  }
  // Why there is no picture to write.
  std::string Missing(bool quit) const {
    const std::string name = "window " + std::to_string(window);
    if (!ever_open) return name + " is not open";
    if (quit)
      return name + " showed no picture before the game quit (the frame that quits, as with halt, is not drawn: " +
             "let the game wait a frame before it quits)";
    return name + " has shown no picture (it is hidden, or has not been drawn yet)";
  }
};

// After a quit signal: where each task stands, so that the author finds the
// script that did not let the game end.
void PrintTaskPlaces() {
  std::printf("quit signal\n");
  for (const VmTaskPlace& p : VmTaskPlaces())
    std::printf("task %s at %s:%u\n", Utf8(p.path.c_str()).c_str(), Utf8(p.file.c_str()).c_str(), p.line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  AppLaunch launch;
  launch.words.push_back(argc > 0 ? argv[0] : "tvrun");
  long frames = 1;
  std::vector<std::string> vars;
  std::string shot;
  long shot_window = 0;
  bool middleware_double = false;
  bool point_filter = false;
  // Headless answers, in turn: message boxes, input dialogs, popup menus.
  std::vector<int> answers;
  std::vector<std::string> inputs;
  std::vector<uint32_t> choices;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--game" && i + 1 < argc) {
      launch.game_dir_host = argv[++i];
    } else if (a == "--frames" && i + 1 < argc) {
      long long n = 0;
      if (!WholeNumber(argv[++i], 0, LONG_MAX, &n)) return Usage();
      frames = static_cast<long>(n);
    } else if (a == "--shot" && i + 1 < argc) {
      shot = argv[++i];
    } else if (a == "--window" && i + 1 < argc) {
      long long n = 0;
      if (!WholeNumber(argv[++i], 0, kWindowCount - 1, &n)) return Usage();
      shot_window = static_cast<long>(n);
    } else if (a == "--middleware-double") {
      middleware_double = true;
    } else if (a == "--gpu-point-filter") {
      point_filter = true;
    } else if (a == "--answer" && i + 1 < argc) {
      const std::string v = argv[++i];
      const int id = v == "ok" ? kIdOk : v == "cancel" ? kIdCancel : v == "yes" ? kIdYes : v == "no" ? kIdNo : 0;
      if (!id) return Usage();
      answers.push_back(id);
    } else if (a == "--input" && i + 1 < argc) {
      std::string sjis;
      if (!PlatUtf8ToSjis(argv[++i], &sjis)) return Usage();
      inputs.push_back(sjis);
    } else if (a == "--choose" && i + 1 < argc) {
      long long id = 0;
      if (!WholeNumber(argv[++i], 0, UINT32_MAX, &id)) return Usage();
      choices.push_back(static_cast<uint32_t>(id));
    } else if (a == "--var") {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) vars.push_back(argv[++i]);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      launch.words.push_back(a);
    }
  }
  if (launch.game_dir_host.empty()) return Usage();
  // The engine makes the game folder the current one.
  std::error_code ec;
  std::filesystem::path game_abs = std::filesystem::absolute(launch.game_dir_host, ec);
  if (!ec) launch.game_dir_host = game_abs.string();
  // So is the shot's path: relative to the folder tvrun started in.
  const std::string shot_shown = shot;
  if (!shot.empty()) {
    const std::filesystem::path shot_abs = std::filesystem::absolute(shot, ec);
    if (!ec) shot = shot_abs.string();
  }
  launch.restart_argv = launch.words;

  setenv("TALVEN_PLATFORM", "headless", 1);
  PlatClockUseVirtual(true);
  PlatClockSet(kClockStart);

  // The engine's own start-up steps, up to the main loop; the reports are ours
  // from the first step on.
  AppStartProcess(launch);
  ErrSetReportHook(OnReport);
  ScriptSetNotAvailableHook([](int slot, const char* name) {
    std::printf("not available: %s (slot %d)\n", PlatSjisToUtf8(name).c_str(), slot);
    std::fflush(stdout);
  });
  StartResult r = AppStartSingleInstance();
  if (r == kStartGoOn) r = AppStartGameFolder();
  if (r != kStartGoOn) {
    // Before the engine: nothing ran, so there is nothing to print. Even a
    // normal end here (another engine holds the game) leaves no run to show.
    AppReleaseMutexes();
    if (r == kStartDone) gRun.startup_error = "another engine is starting or runs this game";
    AppReportStartFailure("tvrun");
    return kExitFailure;
  }
  // A quit signal (SIGTERM, SIGINT: Ctrl+C) ends the run as it ends talven's:
  // the first stops the frames at the next command, so that a script that
  // never waits ends too, and tvrun then says where each task stands; a run
  // that does not end a few seconds later, or a second signal, ends at once.
  PlatQuitWatch watch;
  watch.on_quit = AppQuitOnSignal;
  watch.ended_text = "tvrun: the game did not end after the quit signal: ended at once\n";
  PlatStartQuitWatch(watch);
  bool quit = false;
  long ran = 0;
  // The stand-in middleware switches the GPU drawing path on, as a machine with
  // the middleware would.
  if (middleware_double) EmoteDoubleInstall();
  r = AppStartEngine();
  // The symbols are read where the engine found the game's files at start-up:
  // the game may make another folder current (system func=32) before they are
  // printed.
  if (!vars.empty()) SymbolText();
  // The settings fix linear filtering; point filtering makes the GPU frame of
  // whole-pixel layers comparable with the CPU compositor byte for byte.
  if (point_filter) gRender.sampler_filters[0] = gRender.sampler_filters[1] = 0;
  for (int id : answers) PlatMessageBoxQueueAnswer(id);
  for (const std::string& t : inputs) gDesktop.queued_inputs.push_back(t);
  for (uint32_t id : choices) gMenu.queued_choices.push_back(id);
  const int status = AppStartExitStatus(r);
  if (status != kExitOk) AppReportStartFailure("tvrun");
  if (r != kStartGoOn || gRun.quit_flag) quit = true;
  // Frames on the main thread, each advancing the clock by the frame length
  // (the limiter sleeps it out on the virtual clock).
  ShotKept kept;
  kept.window = static_cast<int>(shot_window);
  kept.wanted = !shot.empty();
  AppDrainMessages();
  kept.Update();
  gRun.frames_begun = 1;
  if (PlatQuitSignalSeen()) gRun.quit_flag = 1;  // one that came while the engine started
  while (!quit && ran < frames) {
    if (!gRun.run_flag || gRun.quit_flag) {
      quit = true;
      break;
    }
    if (gGameConfig.script_thread) {
      // The frames run on their own thread: wait for them.
      const uint64_t before = gFrameState.step_counter.load();
      while (gFrameState.step_counter == before && gRun.run_flag && !gRun.quit_flag) {
        PlatServeMainRequests();
        AppDrainMessages();  // only while the frame thread lets go of the gate
        PlatYieldThread();   // the frame thread alone moves the clock
      }
    } else {
      InputSample();
      if (AppFrameStep() == 1) quit = true;
    }
    ++ran;
    AppDrainMessages();
    kept.Update();
  }
  if (gRun.quit_flag || !gRun.run_flag) quit = true;
  for (const std::string& v : vars) PrintVariable(v);
  if (middleware_double)
    std::printf("middleware calls %zu faults %d gpu %d\n", gEmoteDouble.log.size(), gEmoteDouble.faults,
                static_cast<int>(gDrawing.gpu_drawing));
  std::printf("text \"%s\"\n", OneLine(Utf8(gTextAppend.text)).c_str());
  std::printf("frames %ld\n", ran);
  std::printf("clock %u\n", PlatTimeMs() - kClockStart);
  std::printf("quit %s\n", quit ? "yes" : "no");
  int result = status;
  if (!shot.empty()) {
    // The picture of the last frame: its paint message is dispatched first.
    AppDrainMessages();
    kept.Update();
    std::string error = kept.Missing(quit);
    if (kept.kept && ShotWritePicture(kept.picture, shot, &error) == 0) {
      std::printf("shot %s\n", shot_shown.c_str());
    } else {
      std::fprintf(stderr, "tvrun: no shot: %s\n", error.c_str());
      if (result == kExitOk) result = kExitFailure;
    }
  }
  std::fflush(stdout);
  AppRequestQuit();
  AppShutdown();
  // The frames have stopped for good (their thread, if any, has ended): where
  // the tasks stand is read safely now.
  if (PlatQuitSignalSeen()) {
    PrintTaskPlaces();
    result = kExitFailure;
  }
  AppReleaseMutexes();
  PlatShutdown();
  PlatStopQuitWatch();
  return result;
}
