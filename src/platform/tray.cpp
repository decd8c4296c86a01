// The notification icon as a StatusNotifierItem on the session bus: the item
// registers with the desktop's StatusNotifierWatcher; its properties give the
// tip and the icon's pixels, and the host's clicks come back as tray messages
// for window 0 (a left click raises the window, the context menu opens the
// engine's own popup of menu set 2). No bus or no watcher: no host.
#include "platform/tray.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <mutex>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/platform.h"

namespace {
// The one object path the item answers on: Register exports the handler here, and Signal sends its
// change signals from the same path, so the two must stay equal.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr uint64_t kTrayIconId = 123;
constexpr int64_t kTrayLButtonDown = 513;
constexpr int64_t kTrayRButtonUp = 517;

// Guards gTray and gBus. PlatTrayPump holds it while OnMessage runs from dispatch, so the handler
// reads gBus under the same lock as the code that changes it.
std::mutex gTrayLock;
PlatTrayState gTray;

// A null connection means the item is not registered; Register and Disconnect switch between the
// two states.
struct Bus {
  DBusConnection* connection = nullptr;
  std::string name;
  std::string tip;            // UTF-8
  std::vector<uint8_t> argb;  // the icon in network byte order, or empty
  int side = 0;
};
Bus gBus;

void AppendVariantString(DBusMessageIter* it, const char* value) {
  DBusMessageIter v;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "s", &v);
  dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &value);
  dbus_message_iter_close_container(it, &v);
}

// a(iiay): the icon's pixels, or an empty list for the desktop's generic icon.
void AppendPixmaps(DBusMessageIter* it) {
  // Only square icons are kept, so side is sent as both width and height. For example, side 16
  // gives 16·16·4 = 1024 bytes.
  DBusMessageIter list, entry, bytes;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(iiay)", &list);
  if (!gBus.argb.empty()) {
    dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &entry);
    const dbus_int32_t side = gBus.side;
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &side);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &side);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "y", &bytes);
    const uint8_t* data = gBus.argb.data();
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(gBus.argb.size()));
    dbus_message_iter_close_container(&entry, &bytes);
    dbus_message_iter_close_container(&list, &entry);
  }
  dbus_message_iter_close_container(it, &list);
}

// One property as a variant; false for a name the item does not have.
bool AppendProperty(DBusMessageIter* it, const std::string& name) {
  // The comma operator appends the value first and then returns true. IconName is empty when
  // pixels were given, so the pixmap is the icon; without pixels, the named icon is used and the
  // pixmap list is empty.
  if (name == "Category") return AppendVariantString(it, "ApplicationStatus"), true;
  if (name == "Id") return AppendVariantString(it, "talven"), true;
  if (name == "Title") return AppendVariantString(it, gBus.tip.c_str()), true;
  if (name == "Status") return AppendVariantString(it, "Active"), true;
  if (name == "IconName") return AppendVariantString(it, gBus.argb.empty() ? "applications-games" : ""), true;
  DBusMessageIter v;
  if (name == "IconPixmap") {
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "a(iiay)", &v);
    AppendPixmaps(&v);
    dbus_message_iter_close_container(it, &v);
    return true;
  }
  if (name == "ItemIsMenu") {
    const dbus_bool_t no = FALSE;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "b", &v);
    dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &no);
    dbus_message_iter_close_container(it, &v);
    return true;
  }
  if (name == "ToolTip") {
    // The tooltip struct has an icon name (empty), the pixmaps, a title (the tip) and a
    // description (empty).
    DBusMessageIter s;
    const char* empty = "";
    const char* tip = gBus.tip.c_str();
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &s);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &empty);
    AppendPixmaps(&s);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &tip);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &empty);
    dbus_message_iter_close_container(&v, &s);
    dbus_message_iter_close_container(it, &v);
    return true;
  }
  return false;
}

// Each message to kItemPath comes here. NOT_YET_HANDLED leaves the message to libdbus; HANDLED
// means a reply was sent or could not be built.
DBusHandlerResult OnMessage(DBusConnection* connection, DBusMessage* msg, void*) {
  const char* member = dbus_message_get_member(msg);
  const char* iface = dbus_message_get_interface(msg);
  if (!member || !iface) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const std::string m = member, i = iface;
  DBusMessage* reply = nullptr;
  if (i == "org.freedesktop.DBus.Properties" && (m == "Get" || m == "GetAll")) {
    const char* asked_iface = nullptr;
    const char* prop = nullptr;
    const bool one = m == "Get";
    const bool ok = one ? dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &asked_iface, DBUS_TYPE_STRING, &prop,
                                                DBUS_TYPE_INVALID)
                        : dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &asked_iface, DBUS_TYPE_INVALID);
    if (!ok) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    reply = dbus_message_new_method_return(msg);
    DBusMessageIter it;
    dbus_message_iter_init_append(reply, &it);
    if (one) {
      // A name AppendProperty does not know turns the prepared return into an UnknownProperty
      // error that names the property.
      if (!AppendProperty(&it, prop)) {
        dbus_message_unref(reply);
        reply = dbus_message_new_error(msg, DBUS_ERROR_UNKNOWN_PROPERTY, prop);
      }
    } else {
      DBusMessageIter dict, entry;
      dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
      // Each name here must be one AppendProperty accepts. Otherwise a dict entry would be closed
      // with a key and no value.
      for (const char* name :
           {"Category", "Id", "Title", "Status", "IconName", "IconPixmap", "ItemIsMenu", "ToolTip"}) {
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        AppendProperty(&entry, name);
        dbus_message_iter_close_container(&dict, &entry);
      }
      dbus_message_iter_close_container(&it, &dict);
    }
  } else if (i == kItemInterface && (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu")) {
    // Activate and SecondaryActivate post the left-button value, and ContextMenu posts the
    // right-button value. The icon id goes in wparam.
    PlatPost(0, kWmTrayIcon, kTrayIconId, m == "ContextMenu" ? kTrayRButtonUp : kTrayLButtonDown);
    reply = dbus_message_new_method_return(msg);
  } else {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // Building the reply may fail and leave it null. The call still counts as handled, with nothing
  // sent.
  if (reply) {
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

// A private connection must be closed before its last unref. Resetting the pointer makes the next
// Register connect anew.
void Disconnect() {
  if (!gBus.connection) return;
  dbus_connection_close(gBus.connection);
  dbus_connection_unref(gBus.connection);
  gBus.connection = nullptr;
}

// Connects and registers with the watcher; false without a bus or a watcher.
bool Register() {
  // Already connected: the earlier registration stands, and the watcher is not asked again.
  if (gBus.connection) return true;
  DBusError err;
  dbus_error_init(&err);
  // A private connection, so closing it in Disconnect leaves any shared session connection in the
  // process open.
  gBus.connection = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (!gBus.connection) {
    dbus_error_free(&err);
    return false;
  }
  // Bus connections exit the process on disconnect by default; a lost session bus should only lose
  // the icon.
  dbus_connection_set_exit_on_disconnect(gBus.connection, FALSE);
  // For example, pid 4321 gives "org.kde.StatusNotifierItem-4321-1".
  gBus.name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  static const DBusObjectPathVTable kTable = {nullptr, OnMessage, nullptr, nullptr, nullptr, nullptr};
  dbus_bus_request_name(gBus.connection, gBus.name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  // The result of the name request is not checked. The error is freed here so it is unset again
  // before the watcher call reuses it.
  dbus_error_free(&err);
  if (!dbus_connection_register_object_path(gBus.connection, kItemPath, &kTable, nullptr)) {
    Disconnect();
    return false;
  }
  DBusMessage* call = dbus_message_new_method_call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                   "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem");
  const char* name = gBus.name.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  // Waits up to 1000 ms. An error reply or a timeout means there is no watcher, so the connection
  // is dropped and the call returns false.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(gBus.connection, call, 1000, &err);
  dbus_message_unref(call);
  if (!reply) {
    dbus_error_free(&err);
    Disconnect();
    return false;
  }
  dbus_message_unref(reply);
  return true;
}

void Signal(const char* member) {
  DBusMessage* s = dbus_message_new_signal(kItemPath, kItemInterface, member);
  if (!s) return;
  dbus_connection_send(gBus.connection, s, nullptr);
  dbus_message_unref(s);
  // Flushed now because the queue is otherwise only served when PlatTrayPump runs.
  dbus_connection_flush(gBus.connection);
}
}  // namespace

// Called under the tray's lock.
bool PlatTrayShowOnBus(const std::string& tip, const uint8_t* pixels, int width, int height) {
  // The bus carries UTF-8, and the engine's tip is Shift-JIS.
  gBus.tip = PlatSjisToUtf8(tip);
  gBus.argb.clear();
  gBus.side = 0;
  // Only a non-empty square image is kept. For example, 32×32 gives side 32 and 4096 bytes, while
  // 32×16 leaves argb empty and falls back to the named icon.
  if (pixels && width > 0 && width == height) {
    // Blue, green, red, alpha to alpha, red, green, blue.
    gBus.side = width;
    gBus.argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Each 4-byte pixel is reversed: input bytes B,G,R,A become A,R,G,B.
    for (size_t p = 0; p < gBus.argb.size(); p += 4) {
      gBus.argb[p] = pixels[p + 3];
      gBus.argb[p + 1] = pixels[p + 2];
      gBus.argb[p + 2] = pixels[p + 1];
      gBus.argb[p + 3] = pixels[p];
    }
  }
  // The change signals go out only when an existing registration is being updated. A first
  // registration sends none.
  const bool was = gBus.connection != nullptr;
  if (!Register()) return false;
  if (was) {
    Signal("NewIcon");
    Signal("NewToolTip");
    Signal("NewTitle");
  }
  return true;
}

// The backend decides whether a host takes the icon. The record changes only on success, and
// updates counts each successful show.
bool PlatTrayShow(const std::string& tip, const uint8_t* pixels, int width, int height) {
  std::lock_guard<std::mutex> lock(gTrayLock);
  if (!PlatBackendNow().show_tray_icon(tip, pixels, width, height)) return false;
  gTray.shown = true;
  gTray.tip = tip;
  // Sizes are recorded as 0 when there are no pixels, which matches the engine's-own-icon case in
  // PlatTrayState.
  gTray.width = pixels ? width : 0;
  gTray.height = pixels ? height : 0;
  ++gTray.updates;
  return true;
}

void PlatTrayRemove() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  // The tip and size stay in the record; only shown is cleared.
  gTray.shown = false;
  // Closing the connection gives up the item's name: the watcher drops it.
  Disconnect();
}

void PlatTrayPump() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  if (!gBus.connection) return;
  // A timeout of 0 moves whatever bytes are ready without blocking. Dispatch then runs until the
  // queue is empty, and each message reaches OnMessage.
  dbus_connection_read_write(gBus.connection, 0);
  while (dbus_connection_dispatch(gBus.connection) == DBUS_DISPATCH_DATA_REMAINS) {
  }
}

PlatTrayState PlatTrayGetState() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  // A copy taken under the lock, so the caller reads a consistent record.
  return gTray;
}

void PlatTrayReset() {
  std::lock_guard<std::mutex> lock(gTrayLock);
  Disconnect();
  gTray = PlatTrayState{};
  // Back to the starting state: no connection, an empty record, and a headless host present again.
  PlatTraySetHeadlessHost(true);
}
