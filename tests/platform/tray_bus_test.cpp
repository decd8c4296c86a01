// The notification icon against a host on a real message bus: a private session
// bus with a small stand-in for the desktop's StatusNotifierWatcher. The icon
// registers, its properties are readable over the bus, the host's clicks reach
// window 0 as tray messages, and removing the icon takes it off the bus.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/sjis_text.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/tray.h"
#include "wait_limits.h"

// The message bus library keeps a block for the life of the process, and takes
// its own locks (the shared bus table's and a connection's) in either order.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libdbus-1.so\n"; }

namespace {
using Clock = std::chrono::steady_clock;

// A private session bus daemon: its address, or empty when it cannot start.
class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The daemon ends with the test, and keeps none of its output streams.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      const std::string print = "--print-address=" + std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", print.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    TrackProcess(pid_);
    // The daemon prints its address as one line once it listens.
    {
      const WaitLimit limit("the message bus daemon's address");
      char c;
      while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    }
    close(fds[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_, "the message bus daemon to end after SIGTERM", 30000);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

DBusConnection* Connect(const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
  if (c && !dbus_bus_register(c, &err)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  dbus_error_free(&err);
  if (c) dbus_connection_set_exit_on_disconnect(c, FALSE);
  return c;
}

void Release(DBusConnection* c) {
  if (!c) return;
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

// The desktop's watcher: takes registrations and sees items leave the bus.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address) : connection_(Connect(address)) {
    if (!connection_) return;
    DBusError err;
    dbus_error_init(&err);
    const int got =
        dbus_bus_request_name(connection_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    dbus_bus_add_match(connection_,
                       "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                       "member='NameOwnerChanged'",
                       &err);
    ready_ = got == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && !dbus_error_is_set(&err);
    dbus_error_free(&err);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeWatcher() {
    stop_ = true;
    JoinWithin(&thread_, "the watcher's thread to end");
    Release(connection_);
  }
  bool ready() const { return ready_; }
  std::vector<std::string> registered() {
    std::lock_guard<std::mutex> lock(lock_);
    return registered_;
  }
  std::vector<std::string> gone() {
    std::lock_guard<std::mutex> lock(lock_);
    return gone_;
  }

 private:
  void Serve() {
    while (!stop_) {
      dbus_connection_read_write(connection_, 10);
      while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
        const char* service = nullptr;
        if (dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem") &&
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID)) {
          {
            std::lock_guard<std::mutex> lock(lock_);
            registered_.push_back(service);
          }
          DBusMessage* reply = dbus_message_new_method_return(m);
          dbus_connection_send(connection_, reply, nullptr);
          dbus_message_unref(reply);
        } else if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
          const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
          if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner, DBUS_TYPE_STRING,
                                    &new_owner, DBUS_TYPE_INVALID) &&
              !*new_owner) {
            std::lock_guard<std::mutex> lock(lock_);
            gone_.push_back(name);
          }
        }
        dbus_message_unref(m);
      }
      dbus_connection_flush(connection_);
    }
  }

  DBusConnection* connection_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> registered_, gone_;
  std::thread thread_;
};

// Calls a method of the item from the test's own connection while the engine
// serves its side of the bus; the reply (null on timeout), to be unreferenced.
DBusMessage* CallItem(DBusConnection* client, DBusMessage* call) {
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(client, call, &pending, 3000) || !pending) return nullptr;
  const auto until = Clock::now() + std::chrono::seconds(3);
  while (!dbus_pending_call_get_completed(pending) && Clock::now() < until) {
    PlatTrayPump();
    dbus_connection_read_write_dispatch(client, 5);  // a reply completes its call when dispatched
  }
  if (!dbus_pending_call_get_completed(pending)) {
    dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
    return nullptr;
  }
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  dbus_pending_call_unref(pending);
  return reply;
}

DBusMessage* GetProperty(DBusConnection* client, const std::string& service, const char* name) {
  DBusMessage* call =
      dbus_message_new_method_call(service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
  const char* iface = "org.kde.StatusNotifierItem";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusMessage* reply = CallItem(client, call);
  dbus_message_unref(call);
  return reply;
}

// A string property, or "<error>".
std::string StringProperty(DBusConnection* client, const std::string& service, const char* name) {
  DBusMessage* reply = GetProperty(client, service, name);
  std::string value = "<error>";
  DBusMessageIter it, v;
  if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &it) &&
      dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&it, &v);
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
      const char* s = nullptr;
      dbus_message_iter_get_basic(&v, &s);
      value = s;
    }
  }
  if (reply) dbus_message_unref(reply);
  return value;
}

struct Pixmap {
  int width = -1, height = -1;
  int bytes = -1;
};
// The first picture of IconPixmap.
Pixmap IconPixmap(DBusConnection* client, const std::string& service) {
  Pixmap p;
  DBusMessage* reply = GetProperty(client, service, "IconPixmap");
  DBusMessageIter it, v, list, entry, data;
  if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&it, &v);
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_ARRAY) {
      dbus_message_iter_recurse(&v, &list);
      if (dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&list, &entry);
        dbus_int32_t w = 0, h = 0;
        dbus_message_iter_get_basic(&entry, &w);
        dbus_message_iter_next(&entry);
        dbus_message_iter_get_basic(&entry, &h);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &data);
        const uint8_t* bytes = nullptr;
        int n = 0;
        dbus_message_iter_get_fixed_array(&data, &bytes, &n);
        p = {w, h, n};
      }
    }
  }
  if (reply) dbus_message_unref(reply);
  return p;
}

// Calls Activate or ContextMenu (x, y) on the item: true when it answered.
bool Click(DBusConnection* client, const std::string& service, const char* method) {
  DBusMessage* call =
      dbus_message_new_method_call(service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method);
  const dbus_int32_t x = 10, y = 20;
  dbus_message_append_args(call, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
  DBusMessage* reply = CallItem(client, call);
  dbus_message_unref(call);
  const bool ok = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
  if (reply) dbus_message_unref(reply);
  return ok;
}

// Keeps the session bus address of the test's environment and restores it.
struct BusAddressScope {
  std::string saved;
  bool had = false;
  explicit BusAddressScope(const std::string& address) {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      had = true;
      saved = a;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~BusAddressScope() {
    if (had) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
};

// The icon speaks to the bus only outside headless runs; the messages it posts
// are read back through the headless queue.
struct DesktopBackendScope {
  DesktopBackendScope() { PlatSetBackend(PlatBackend::kSdl); }
  ~DesktopBackendScope() { PlatSetBackend(PlatBackend::kHeadless); }
};

TEST(TrayBus, RegistersAnswersClicksAndLeavesTheBus) {
  PlatSetBackend(PlatBackend::kHeadless);
  PlatTrayReset();
  PlatClearMessages();
  PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
  BusAddressScope scope(bus.address());
  FakeWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.ready());
  DBusConnection* client = Connect(bus.address());
  ASSERT_NE(client, nullptr);

  std::vector<uint8_t> pixels(16 * 16 * 4, 0x80);
  {
    DesktopBackendScope desktop;
    ASSERT_TRUE(PlatTrayShow("ゲーム"_sj, pixels.data(), 16, 16));
  }
  EXPECT_TRUE(PlatTrayGetState().shown);
  const std::vector<std::string> registered = watcher.registered();
  ASSERT_EQ(registered.size(), 1u);
  const std::string service = registered[0];

  EXPECT_EQ(StringProperty(client, service, "Id"), "talven");
  EXPECT_EQ(StringProperty(client, service, "Title"), reinterpret_cast<const char*>(u8"ゲーム"));
  EXPECT_EQ(StringProperty(client, service, "NoSuchProperty"), "<error>");
  const Pixmap icon = IconPixmap(client, service);
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  EXPECT_EQ(icon.bytes, 16 * 16 * 4);

  // A left click and the context menu come to window 0 as tray messages of
  // icon 123: the left button down, the right button up.
  struct Case {
    const char* method;
    int64_t mouse;
  };
  for (const Case& c : {Case{"Activate", 513}, Case{"ContextMenu", 517}}) {
    ASSERT_TRUE(Click(client, service, c.method)) << c.method;
    PlatMessage m;
    ASSERT_TRUE(PlatPeekMessage()) << c.method;
    ASSERT_TRUE(PlatGetMessage(&m));
    EXPECT_EQ(m.window, 0) << c.method;
    EXPECT_EQ(m.message, static_cast<uint32_t>(kWmTrayIcon)) << c.method;
    EXPECT_EQ(m.wparam, 123u) << c.method;
    EXPECT_EQ(m.lparam, c.mouse) << c.method;
  }

  // Removing the icon gives up its name: the watcher sees it leave.
  {
    DesktopBackendScope desktop;
    PlatTrayRemove();
  }
  EXPECT_FALSE(PlatTrayGetState().shown);
  const auto until = Clock::now() + std::chrono::seconds(3);
  bool left = false;
  while (!left && Clock::now() < until) {
    for (const std::string& name : watcher.gone()) left = left || name == service;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(left);
  Release(client);
  PlatTrayReset();
}

// Without a watcher on the bus no desktop hosts the icon: showing it fails and
// nothing counts as shown.
TEST(TrayBus, NoWatcherMeansNoHost) {
  PlatSetBackend(PlatBackend::kHeadless);
  PlatTrayReset();
  PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot start here";
  BusAddressScope scope(bus.address());
  {
    DesktopBackendScope desktop;
    EXPECT_FALSE(PlatTrayShow("tip", nullptr, 0, 0));
  }
  EXPECT_FALSE(PlatTrayGetState().shown);
  PlatTrayReset();
}
}  // namespace
