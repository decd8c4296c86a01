// The real engine on an X server of a test's own: the server (optionally with
// a window manager), a connection of the test's own to find the engine's
// windows and read what they show, and a fixture that compiles a game, starts
// the engine on it and waits for what it writes.
#pragma once
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "wait_limits.h"

extern char** environ;

namespace desktop_x {
namespace fs = std::filesystem;

inline const std::string kTalven = std::string(TV_BINARY_DIR) + "/talven";
inline const std::string kTools = TV_TOOLS_DIR;
inline const char* const kXvfb = "/usr/bin/Xvfb";
inline const char* const kXdotool = "/usr/bin/xdotool";
inline const char* const kOpenbox = "/usr/bin/openbox";

inline bool Executable(const char* path) { return access(path, X_OK) == 0; }

inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

inline bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A window's picture as the X server has it: 0xRRGGBB per pixel, rows top-down.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
  int Count(uint32_t rgb) const {
    int n = 0;
    for (uint32_t p : px) n += p == rgb;
    return n;
  }
  // Written as a PNG under $TV_SHOT_DIR (when set), for a person to look at.
  void Keep(const std::string& name) const {
    const char* dir = std::getenv("TV_SHOT_DIR");
    if (!dir || px.empty()) return;
    std::vector<uint8_t> rgb;
    rgb.reserve(px.size() * 3);
    for (uint32_t p : px) {
      rgb.push_back(static_cast<uint8_t>(p >> 16));
      rgb.push_back(static_cast<uint8_t>(p >> 8));
      rgb.push_back(static_cast<uint8_t>(p));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, (fs::path(dir) / (name + ".png")).c_str(), 0, rgb.data(), 0, nullptr);
  }
};

// An X server for one test (and a window manager on it when asked), and a
// connection of the test's own.
class PrivateX {
 public:
  ~PrivateX() {
    if (x_) {
      const WaitLimit limit = Talk();
      XCloseDisplay(x_);
    }
    // Asked to end, the server may sleep on (see EndProcess): it is killed
    // when it has not ended in a few seconds.
    if (wm_pid_ > 0) EndProcess(wm_pid_, "the window manager");
    if (pid_ > 0) EndProcess(pid_, "the X server");
  }

  // A call that waits for the server's answer runs inside this: a server that
  // never answers ends the test program, reporting where it and the server are.
  WaitLimit Talk() const {
    return WaitLimit("an answer of the test's X server " + display + " (Xvfb, process " + std::to_string(pid_) + ")");
  }

  // Starts the server; on a loaded machine a server that does not come up is
  // ended and another one started, a few times.
  bool Start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (StartOnce()) return true;
      EndServer();
    }
    return false;
  }

  bool StartOnce() {
    // Both ends above the descriptors the server is given, closed in it
    // except for the copy of the writing end that becomes its descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int& fd : fds) {
      const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
      close(fd);
      fd = high;
    }
    if (fds[0] < 0 || fds[1] < 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    // No reset when the last client goes: the server would run the keymap
    // compiler again just as the test ends it.
    std::vector<std::string> argv = {kXvfb,      "-displayfd", "3", "-nolisten",   "tcp",
                                     "-noreset", "-screen",    "0", screen + "x24"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kXvfb, &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    pid_ = pid;
    TrackProcess(pid);
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) return false;
    display = ":" + number.substr(0, number.find('\n'));
    XSetErrorHandler(IgnoreXErrors);
    WaitFor(
        [&] {
          const WaitLimit limit = Talk();
          return (x_ = XOpenDisplay(display.c_str())) != nullptr;
        },
        20000);
    return x_ != nullptr;
  }

  void EndServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    WaitExit(pid_, "the X server to end after SIGKILL", 10000);
    pid_ = -1;
  }

  // Starts the window manager and waits until it manages the screen.
  bool StartWindowManager() {
    wm_pid_ = StartProgram({kOpenbox, "--sm-disable"}, {"DISPLAY=" + display});
    if (wm_pid_ <= 0) return false;
    const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
    return WaitFor(
        [&] {
          const WaitLimit limit = Talk();
          Atom type = None;
          int format = 0;
          unsigned long n = 0, after = 0;
          unsigned char* data = nullptr;
          const bool has = XGetWindowProperty(x_, Root(), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                              &data) == Success &&
                           n == 1;
          if (data) XFree(data);
          return has;
        },
        20000);
  }

  Window Root() const { return DefaultRootWindow(x_); }

  // The window with this title (UTF-8), other than except, searched down the
  // whole tree, so that a window inside a window manager's frame is found too;
  // 0 when none.
  Window Find(const std::string& title, Window except = 0) const {
    const WaitLimit limit = Talk();
    return FindBelow(Root(), title, except, 0);
  }

  // The client area's top-left corner on the screen.
  bool ClientOrigin(Window w, int* x, int* y) const {
    const WaitLimit limit = Talk();
    Window child = 0;
    return w && XTranslateCoordinates(x_, w, Root(), 0, 0, x, y, &child);
  }
  // The top-left corner of the top-level window that holds w (a window
  // manager's frame, or w itself).
  bool FrameCorner(Window w, int* x, int* y) const {
    int width = 0, height = 0;
    return FrameRect(w, x, y, &width, &height);
  }
  // That window's corner and outer size, its border included.
  bool FrameRect(Window w, int* x, int* y, int* width, int* height) const {
    const WaitLimit limit = Talk();
    Window top = w;
    for (int depth = 0; depth < 16; ++depth) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x_, top, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_, top, &a)) return false;
    *x = a.x;
    *y = a.y;
    *width = a.width + 2 * a.border_width;
    *height = a.height + 2 * a.border_width;
    return true;
  }
  bool Size(Window w, int* width, int* height) const {
    const WaitLimit limit = Talk();
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(x_, w, &a)) return false;
    *width = a.width;
    *height = a.height;
    return true;
  }

  // What the window shows (an empty shot when it is not viewable), or the
  // part of it given.
  Shot Grab(Window w, int x = 0, int y = 0, int width = 0, int height = 0) const {
    const WaitLimit limit = Talk();
    Shot s;
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(x_, w, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0) return s;
    if (width <= 0) width = a.width - x;
    if (height <= 0) height = a.height - y;
    XImage* image =
        XGetImage(x_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return s;
    s.width = width;
    s.height = height;
    s.px.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) s.px[static_cast<size_t>(r) * width + c] = XGetPixel(image, c, r) & 0xFFFFFFu;
    XDestroyImage(image);
    return s;
  }

  // How many pixels of the window show exactly this colour (0xRRGGBB), in rows
  // top to bottom - 1 when given as fractions of the height.
  int Count(Window w, uint32_t rgb, double top = 0.0, double bottom = 1.0) const {
    const Shot s = Grab(w);
    int n = 0;
    for (int y = static_cast<int>(s.height * top); y < static_cast<int>(s.height * bottom); ++y)
      for (int x = 0; x < s.width; ++x) n += s.At(x, y) == rgb;
    return n;
  }

  // The window that has the keyboard (0: none).
  Window Focused() const {
    const WaitLimit limit = Talk();
    Window w = 0;
    int revert = 0;
    XGetInputFocus(x_, &w, &revert);
    return w == PointerRoot ? 0 : w;
  }
  // The client windows a window manager lists, bottom to top.
  std::vector<Window> Stacking() const {
    std::vector<Window> out;
    for (long v : Longs(Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) out.push_back(static_cast<Window>(v));
    return out;
  }
  // The names of an atom-list property (a window's type, its state, its
  // allowed actions).
  std::vector<std::string> AtomNames(Window w, const char* property) const {
    const WaitLimit limit = Talk();
    std::vector<std::string> out;
    for (long v : Longs(w, property, XA_ATOM)) {
      char* name = XGetAtomName(x_, static_cast<Atom>(v));
      if (!name) continue;
      out.push_back(name);
      XFree(name);
    }
    return out;
  }
  // A 32-bit property's values (of the given type; AnyPropertyType for any).
  std::vector<long> Longs(Window w, const char* property, Atom type) const {
    const WaitLimit limit = Talk();
    Atom got = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(x_, w, XInternAtom(x_, property, False), 0, 1024, False, type, &got, &format, &n, &after,
                           &data) == Success &&
        data && format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data) XFree(data);
    return out;
  }
  // The window a window says it belongs to (0: none).
  Window TransientFor(Window w) const {
    const WaitLimit limit = Talk();
    Window owner = 0;
    return XGetTransientForHint(x_, w, &owner) ? owner : 0;
  }
  // The smallest and largest sizes a window asks for (0 where it names none).
  void SizeLimits(Window w, int* min_w, int* min_h, int* max_w, int* max_h) const {
    const WaitLimit limit = Talk();
    XSizeHints hints{};
    long supplied = 0;
    *min_w = *min_h = *max_w = *max_h = 0;
    if (!XGetWMNormalHints(x_, w, &hints, &supplied)) return;
    if (hints.flags & PMinSize) *min_w = hints.min_width, *min_h = hints.min_height;
    if (hints.flags & PMaxSize) *max_w = hints.max_width, *max_h = hints.max_height;
  }
  // A plain window of another program (this test's own connection), shown.
  Window MakeWindow(const std::string& title, int x, int y, int width, int height) const {
    const WaitLimit limit = Talk();
    const Window w = XCreateSimpleWindow(x_, Root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                         0, 0, 0x808080);
    XStoreName(x_, w, title.c_str());
    XSelectInput(x_, w, ButtonPressMask);
    XMapWindow(x_, w);
    XFlush(x_);
    return w;
  }
  // Destroys a window as another program may (xdotool windowclose does this).
  void Destroy(Window w) const {
    const WaitLimit limit = Talk();
    XDestroyWindow(x_, w);
    XFlush(x_);
  }
  // From now on this connection places the top-level windows, as a window
  // manager does: a window that another program shows is mapped (and the
  // program hears that it is) only once Map is called for it. Moves and
  // sizes asked meanwhile are carried out as they come (MapRequested). With
  // announce, it also names itself the window manager on the root window,
  // as one does when it starts.
  void TakeMaps(bool announce = false) {
    const WaitLimit limit = Talk();
    XSelectInput(x_, Root(), SubstructureRedirectMask);
    if (announce) {
      const Window check = XCreateSimpleWindow(x_, Root(), -10, -10, 1, 1, 0, 0, 0);
      const Atom name = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
      for (const Window on : {check, Root()})
        XChangeProperty(x_, on, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                        1);
    }
    XSync(x_, False);
  }
  // A window that another program asked to show since the last call (0: none).
  Window MapRequested() {
    const WaitLimit limit = Talk();
    while (XPending(x_)) {
      XEvent e{};
      XNextEvent(x_, &e);
      if (e.type == MapRequest) return e.xmaprequest.window;
      if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = r.x;
        changes.y = r.y;
        changes.width = r.width;
        changes.height = r.height;
        changes.border_width = r.border_width;
        changes.sibling = r.above;
        changes.stack_mode = r.detail;
        XConfigureWindow(x_, r.window, static_cast<unsigned>(r.value_mask), &changes);
      }
    }
    return 0;
  }
  void Map(Window w) const {
    const WaitLimit limit = Talk();
    XMapWindow(x_, w);
    XFlush(x_);
  }
  std::string TitleOf(Window w) const {
    const WaitLimit limit = Talk();
    return Title(w);
  }

  // The server goes away under its clients (this test's connection is closed first).
  void LoseServer() {
    if (x_) {
      const WaitLimit limit = Talk();
      XCloseDisplay(x_);
    }
    x_ = nullptr;
    EndServer();
  }

  // The window manager's close: the request a desktop's close button sends.
  void Close(Window w) const {
    const WaitLimit limit = Talk();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &e);
    XFlush(x_);
  }

  std::string display;
  std::string screen = "1024x768";  // the server's screen, set before Start

 private:
  std::string Title(Window w) const {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    const Atom net_name = XInternAtom(x_, "_NET_WM_NAME", False), utf8 = XInternAtom(x_, "UTF8_STRING", False);
    if (XGetWindowProperty(x_, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data && format == 8)
      title.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(x_, w, &name) && name) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  Window FindBelow(Window w, const std::string& title, Window except, int depth) const {
    if (w != Root() && w != except && Title(w) == title) return w;
    if (depth > 4) return 0;
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(x_, w, &root_return, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindBelow(children[i], title, except, depth + 1);
    if (children) XFree(children);
    return found;
  }

  int pid_ = -1;
  int wm_pid_ = -1;
  Display* x_ = nullptr;
};

// A go-between on a display of its own for the connections a program makes to
// an X server: it passes everything on until the program sends its nth request
// of one kind (its major opcode; -1: of any kind), passes that one on too and
// then breaks every connection before the answer can come back, as a server
// that goes away at that very moment would. The program is then inside that
// request's call, waiting for its answer, however loaded the machine is.
class BreakingGoBetween {
 public:
  BreakingGoBetween(const std::string& server_display, int kind, int nth) : kind_(kind), left_(nth) {
    server_path_ = "/tmp/.X11-unix/X" + server_display.substr(1);
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 1000 + getpid() % 1000 * 8, tries = 0; listen_ >= 0 && tries < 4000; ++number, ++tries) {
      // A number no server holds (a server's lock file says so) and no other socket has.
      if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      if (!Bind(path)) continue;
      path_ = path;
      display = ":" + std::to_string(number);
      break;
    }
    if (display.empty() || listen(listen_, 8) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~BreakingGoBetween() {
    stop_ = true;
    JoinWithin(&thread_, "the go-between's thread to end");
    EndAll();
    if (!path_.empty()) unlink(path_.c_str());
  }
  bool Broke() const { return broke_; }

  std::string display;  // ":N" for the program; empty when the go-between could not start

 private:
  struct Link {
    int client = -1, server = -1;
    std::string pending;  // the client's bytes not yet passed on
    bool set_up = false;  // its connection set-up went by
    bool big_endian = false;
  };

  bool Bind(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Passes bytes on to one end; one that takes none for a long while, or the
  // go-between's own end, gives up (false).
  bool SendAll(int fd, const char* data, size_t size) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (size > 0) {
      const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
      if (stop_ || std::chrono::steady_clock::now() > end) return false;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 50);
    }
    return true;
  }
  uint32_t Word(const Link& link, size_t at, int bytes) const {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const auto b = static_cast<uint8_t>(link.pending[at + static_cast<size_t>(link.big_endian ? i : bytes - 1 - i)]);
      v = v << 8 | b;
    }
    return v;
  }
  // The length of the next whole unit the client sent (its set-up, or one
  // request), 0 while it is not all there; whether it is the one to break at.
  size_t NextUnit(Link* link, bool* breaks) {
    const std::string& b = link->pending;
    *breaks = false;
    if (!link->set_up) {
      if (b.size() < 12) return 0;
      link->big_endian = b[0] == 'B';
      const size_t total = 12 + (Word(*link, 6, 2) + 3) / 4 * 4 + (Word(*link, 8, 2) + 3) / 4 * 4;
      if (b.size() < total) return 0;
      link->set_up = true;
      return total;
    }
    if (b.size() < 4) return 0;
    size_t words = Word(*link, 2, 2);
    if (words == 0) {  // a big request: its length follows
      if (b.size() < 8) return 0;
      words = Word(*link, 4, 4);
    }
    const size_t total = words < 1 ? b.size() : words * 4;
    if (b.size() < total) return 0;
    *breaks = (kind_ < 0 || static_cast<uint8_t>(b[0]) == kind_) && --left_ == 0;
    return total;
  }
  // The client's bytes: passed on unit by unit; false once the break came.
  bool FromClient(Link* link, const char* data, size_t size) {
    link->pending.append(data, size);
    bool breaks = false;
    while (const size_t unit = NextUnit(link, &breaks)) {
      SendAll(link->server, link->pending.data(), unit);
      link->pending.erase(0, unit);
      if (breaks) return false;
    }
    return true;
  }
  void EndAll() {
    for (Link& link : links_) {
      if (link.client >= 0) close(link.client);
      if (link.server >= 0) close(link.server);
    }
    links_.clear();
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
  }
  // A connection to the server as the X library makes one: to its socket in
  // the abstract namespace, which only the living server holds, else to the
  // socket file (which a server that ends removes, even when another server
  // has taken the number meanwhile).
  int ConnectServer() const {
    for (const bool abstract : {true, false}) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return -1;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path + (abstract ? 1 : 0), server_path_.c_str(), sizeof address.sun_path - 2);
      const socklen_t size =
          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + server_path_.size() + 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), abstract ? size - 1 : size) == 0) return fd;
      close(fd);
    }
    return -1;
  }
  void Accept() {
    Link link;
    link.client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    link.server = ConnectServer();
    if (link.client < 0 || link.server < 0) {
      if (link.client >= 0) close(link.client);
      if (link.server >= 0) close(link.server);
      return;
    }
    links_.push_back(std::move(link));
  }
  void Run() {
    char buffer[65536];
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (const Link& link : links_) {
        fds.push_back({link.client, POLLIN, 0});
        fds.push_back({link.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (size_t k = 0; 2 * k + 2 < fds.size(); ++k) {
        Link& link = links_[k];
        if (fds[2 * k + 2].revents & (POLLIN | POLLHUP | POLLERR)) {  // the server's answers and events
          const ssize_t n = recv(link.server, buffer, sizeof buffer, 0);
          if (n <= 0 || !SendAll(link.client, buffer, static_cast<size_t>(n))) Drop(&link);
        }
        if (link.client >= 0 && (fds[2 * k + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = recv(link.client, buffer, sizeof buffer, 0);
          if (n <= 0) {
            Drop(&link);
          } else if (!FromClient(&link, buffer, static_cast<size_t>(n))) {
            broke_ = true;
            EndAll();
            return;
          }
        }
      }
      std::erase_if(links_, [](const Link& link) { return link.client < 0; });
      if (fds[0].revents & POLLIN) Accept();
    }
  }
  // A connection that one of its ends closed.
  static void Drop(Link* link) {
    if (link->client >= 0) close(link->client);
    if (link->server >= 0) close(link->server);
    link->client = link->server = -1;
  }

  const int kind_;
  int left_;
  std::string server_path_, path_;
  int listen_ = -1;
  std::vector<Link> links_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, broke_{false};
};

// A game compiled into a folder of the test's own and the engine started on
// it on the test's X server.
class DesktopGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Executable(kXvfb) || !Executable(kXdotool)) GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(x.Start()) << "the X server did not start";
  }
  void TearDown() override {
    if (!Ended()) {
      kill(pid, SIGKILL);
      WaitExit(pid, "the engine to end after SIGKILL", 10000);
    }
  }

  // The engine has ended (by itself, or at the thread checker's first report):
  // then the waits for the game give up at once. Its exit status is kept.
  bool Ended() {
    if (pid <= 0 || status != -1) return true;
    status = WaitProgram(pid, 0);
    return status != -1;
  }
  bool WaitForGame(const std::function<bool()>& done, int timeout_ms) {
    if (WaitFor([&] { return done() || Ended(); }, timeout_ms) || Ended()) return !Ended();
    // Where the engine is says why what the test waited for never came.
    ADD_FAILURE() << "a wait for the game ran out after " << timeout_ms / 1000
                  << " s with the engine still running:\n  " << ProcessReport(pid);
    return false;
  }

  fs::path Game() const { return dir.path / "game"; }

  // Compiles the game's script into the game folder.
  void Compile(const std::string& source) {
    WriteFile(dir.path / "main.tvs", source);
    std::string err;
    ASSERT_EQ(RunProgram({kTools + "/tvasm", "-o", Game().string(), (dir.path / "main.tvs").string()}, nullptr, &err),
              0)
        << err;
  }

  // The environment the engine runs in: this test's X server, SDL's windows
  // and a sound device that is no hardware, and the thread checker's settings.
  // Entries of more_env replace these (an entry without "=" removes one).
  std::vector<std::string> Env(const std::vector<std::string>& more_env) const {
    // Leaks are checked on the X server too; the checker's list of the
    // suppressions it used would only fill standard error.
    std::vector<std::string> env = {"DISPLAY=" + x.display,
                                    "TALVEN_PLATFORM=sdl",
                                    "XDG_RUNTIME_DIR=" + run.str(),
                                    "SDL_AUDIODRIVER=dummy",
                                    "TALVEN_SOUND=sdl",
                                    "ASAN_OPTIONS=detect_leaks=1:print_suppressions=0",
                                    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=" +
                                        std::string(TV_SOURCE_DIR) + "/tests/support/tsan.supp"};
    for (const std::string& m : more_env) {
      const std::string key = m.substr(0, m.find('='));
      std::erase_if(env, [&](const std::string& e) { return e.compare(0, key.size() + 1, key + "=") == 0; });
      env.push_back(m);
    }
    return env;
  }

  // The engine on this test's X server, with words after the game folder;
  // standard error is kept.
  void Start(const std::vector<std::string>& more_env = {}, const std::vector<std::string>& words = {}) {
    std::vector<std::string> argv = {kTalven, "--game", Game().string()};
    argv.insert(argv.end(), words.begin(), words.end());
    pid = StartProgram(argv, Env(more_env), Log());
    ASSERT_GT(pid, 0);
  }

  std::string Log() const { return (dir.path / "stderr").string(); }

  // The entry of Env for a run whose X server goes away under the engine: the
  // memory the X libraries and SDL held in the calls that the broken
  // connection left (by an exception) is not reported; the engine's is.
  static std::string LostDisplayLeaks() {
    return "LSAN_OPTIONS=suppressions=" + std::string(TV_SOURCE_DIR) + "/tests/support/lost_display_lsan.supp";
  }

  // xdotool against this test's X server.
  void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    EXPECT_EQ(RunProgram(argv, nullptr, &err, {"DISPLAY=" + x.display}), 0) << err;
  }
  // Gives the window the keyboard (there is no window manager to do it).
  void Focus(Window w) { Xdo({"windowfocus", "--sync", std::to_string(w)}); }

  // The window of this title once it shows something other than black.
  Window WaitForWindow(const std::string& title, int timeout_ms = 60000) {
    Window w = 0;
    EXPECT_TRUE(WaitForGame(
        [&] {
          w = x.Find(title);
          if (!w) return false;
          const Shot s = x.Grab(w);
          return !s.px.empty() && s.Count(0) < static_cast<int>(s.px.size());
        },
        timeout_ms))
        << "no window " << title << "\n"
        << ReadFile(Log());
    return w;
  }

  // The window of this caption once it shows some of the colour (the game's
  // background).
  Window WaitForPicture(const std::string& caption, uint32_t colour) {
    Window w = 0;
    EXPECT_TRUE(WaitForGame([&] { return (w = x.Find(caption)) != 0 && x.Count(w, colour) > 0; }, 60000))
        << "no window " << caption << "\n"
        << ReadFile(Log());
    return w;
  }
  // A file the game writes, once it holds a whole line.
  bool WaitForLine(const std::string& name, int timeout_ms = 60000) {
    return WaitForGame([&] { return Read(name).find('\n') != std::string::npos; }, timeout_ms);
  }
  // The window manager gives the window the keyboard, or without one the
  // test does.
  void Activate(Window w, bool wm) {
    if (wm) Xdo({"windowactivate", "--sync", std::to_string(w)});
    else Focus(w);
  }

  bool Exists(const std::string& name) const { return fs::exists(Game() / name); }
  std::string Read(const std::string& name) const { return ReadFile(Game() / name); }

  // Sends a quit signal once the engine takes it and waits for the end.
  int Quit(int timeout_ms) {
    EXPECT_TRUE(WaitUntilCatching(pid, SIGTERM, 20000));
    kill(pid, SIGTERM);
    return WaitEnd(timeout_ms);
  }
  // The engine's exit status once it ended within the time; else -1, and the
  // test fails with where the engine is, which is then killed.
  int WaitEnd(int timeout_ms) {
    if (status != -1 || pid <= 0) return status;
    status = WaitExit(pid, "the engine to end", timeout_ms);
    if (status == -1) pid = -1;  // killed and reaped
    return status;
  }

  void ExpectNoThreadReport() {
    const std::string log = ReadFile(Log());
    EXPECT_EQ(log.find("ThreadSanitizer"), std::string::npos) << log;
  }

  PrivateX x;
  TempDir dir;
  TempDir run;
  int pid = -1;
  int status = -1;  // the engine's exit status once it ended
};

}  // namespace desktop_x
