/*
 * Turns reminders into transient systemd timers over a private D-Bus connection. Connect opens the
 * bus and looks for busctl; Schedule checks the texts, builds one StartTransientUnit message from
 * nested Writers and blocks for the reply. CancelAll learns from the manager, through
 * ReminderUnits, which timers exist and stops them one by one. A failed schedule or listing ends
 * in Fail, whose broken_ flag stops further scheduling and listing for this object. A channel has
 * to be registered before Schedule for its importance to count, because the command is fixed at
 * that moment.
 */
#ifdef KALVEX_HAS_DBUS
#include "platform/desktop/session_bus_notifications.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "engine/core/log.h"

namespace kx::platform {

namespace {

constexpr int kCallTimeoutMs = 1500;
constexpr std::int64_t kTicksPerSecond = 10000000LL;
constexpr std::int64_t kUnixEpochSeconds = 62135596800LL;  // 0001-01-01 to 1970-01-01

// Writers for the message's arguments.
struct Writer {
  DBusMessageIter* it;
  void Str(const std::string& s) const {
    // libdbus takes the address of the value, so for a string it wants a pointer to the char
    // pointer.
    const char* p = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
  }
  void Bool(bool b) const {
    // A D-Bus boolean is read as a 32-bit dbus_bool_t; passing the address of a C++ bool would
    // make libdbus read past it.
    dbus_bool_t v = b ? TRUE : FALSE;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &v);
  }
  template <class F>
  void Container(int type, const char* signature, F&& fill) const {
    // While sub is open the parent iterator must not be appended to, so fill gets a Writer on sub
    // and the container is closed before returning.
    DBusMessageIter sub;
    dbus_message_iter_open_container(it, type, signature, &sub);
    fill(Writer{&sub});
    dbus_message_iter_close_container(it, &sub);
  }
  // One (sv) entry of a property array.
  template <class F>
  void Property(const char* name, const char* signature, F&& value) const {
    // Structs take a null signature in libdbus, their fields define it; variants and arrays must
    // name theirs up front.
    Container(DBUS_TYPE_STRUCT, nullptr, [&](Writer s) {
      s.Str(name);
      s.Container(DBUS_TYPE_VARIANT, signature, value);
    });
  }
};

// The path found becomes the program of the timer's service, so it is absolute. Empty when neither
// place has an executable busctl, which Schedule reports through Fail.
std::string BusctlPath() {
  for (const char* p : {"/usr/bin/busctl", "/bin/busctl"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

}  // namespace

std::unique_ptr<SessionBusNotifications> SessionBusNotifications::Connect(const std::string& address, std::string* error) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* bus = nullptr;
  if (address.empty()) {
    // Private connections are used because the destructor closes this one, which libdbus forbids
    // for shared connections.
    bus = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  } else {
    bus = dbus_connection_open_private(address.c_str(), &err);
    // A connection opened by address has not yet said hello to the bus and must be registered
    // before it can send; dbus_bus_get_private does that itself.
    if (bus && !dbus_bus_register(bus, &err)) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
      bus = nullptr;
    }
  }
  if (!bus) {
    if (error) *error = err.message ? err.message : "no session bus";
    dbus_error_free(&err);
    return nullptr;
  }
  // libdbus by default ends the process when a bus connection from dbus_bus_get_private drops;
  // losing the bus must not close the game.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  std::unique_ptr<SessionBusNotifications> n(new SessionBusNotifications(bus));
  n->busctl_ = BusctlPath();
  return n;
}

SessionBusNotifications::~SessionBusNotifications() {
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

void SessionBusNotifications::Fail(const std::string& what) {
  // Later calls would only wait for the same answer: the game's frame must not stall on them.
  broken_ = true;
  if (reported_) return;
  reported_ = true;
  Log::Warning("Notifications: " + what + "; reminders are off for this run");
}

bool SessionBusNotifications::IsShowableText(const std::string& text) {
  // The limit is 256 bytes, not characters. The NUL test comes before the UTF-8 check, which would
  // see only the part up to the first NUL. Empty text passes.
  if (text.size() > 256 || text.find('\0') != std::string::npos || (!text.empty() && text[0] == '-') || !dbus_validate_utf8(text.c_str(), nullptr)) return false;
  // Unsigned, so UTF-8 bytes from 0x80 up are not taken for negative control codes. Newlines and
  // tabs are refused.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Fractions of a second are dropped. Ticks 621355968000000000 give 62135596800 - 62135596800 = 0,
// hence "1970-01-01 00:00:00 UTC".
std::string SessionBusNotifications::CalendarFor(std::int64_t utcTicks) {
  std::time_t t = static_cast<std::time_t>(utcTicks / kTicksPerSecond - kUnixEpochSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return text;
}

void SessionBusNotifications::RegisterChannel(const NotificationChannel& channel) {
  // The first registration of an id wins; later ones with the same id change nothing.
  for (const auto& c : channels_)
    if (c.id == channel.id) return;
  channels_.push_back(channel);
}

std::vector<std::string> SessionBusNotifications::NotifyCommand(const ScheduledNotification& n) const {
  // An unregistered channel counts as importance 2 and so gets urgency "0"; importance 3 gives
  // "1".
  int importance = 2;
  for (const auto& c : channels_)
    if (c.id == n.channelId) importance = c.importance;
  // Android's low importance (2 and below) is the low urgency here; anything above is normal.
  std::string urgency = importance <= 2 ? "0" : "1";
  // "--" ends busctl's options, so "-1" and the texts are always arguments.
  return {"busctl", "--user", "--", "call", "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
          "Notify", "susssasa{sv}i", "Kalvex", "0", "kalvex", n.title, n.text, "0", "2", "desktop-entry", "s", "kalvex", "urgency", "y", urgency,
          "-1"};
}

void SessionBusNotifications::Schedule(const ScheduledNotification& n) {
  if (!IsShowableText(n.title) || !IsShowableText(n.text)) {
    Log::Warning("Notifications: refused a reminder whose text cannot be shown as it is");
    return;
  }
  if (busctl_.empty()) return Fail("busctl is not installed");
  if (broken_) return;
  std::int64_t seconds = n.fireUtcTicks / kTicksPerSecond - kUnixEpochSeconds;
  // Second, process id and serial keep names apart, even for two reminders due in the same second.
  // The prefix is what ReminderUnits searches for.
  std::string unit = std::string(kUnitPrefix) + std::to_string(seconds) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
  DBusMessage* m = dbus_message_new_method_call("org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                                "StartTransientUnit");
  DBusMessageIter root;
  dbus_message_iter_init_append(m, &root);
  Writer w{&root};
  w.Str(unit + ".timer");
  w.Str("fail");
  w.Container(DBUS_TYPE_ARRAY, "(sv)", [&](Writer props) {
    props.Property("Description", "s", [&](Writer v) { v.Str("Kalvex reminder: " + n.title); });
    props.Property("TimersCalendar", "a(ss)", [&](Writer v) {
      v.Container(DBUS_TYPE_ARRAY, "(ss)", [&](Writer a) {
        a.Container(DBUS_TYPE_STRUCT, nullptr, [&](Writer s) {
          s.Str("OnCalendar");
          s.Str(CalendarFor(n.fireUtcTicks));
        });
      });
    });
    // An elapsed timer is unloaded instead of staying listed as a finished unit.
    props.Property("RemainAfterElapse", "b", [](Writer v) { v.Bool(false); });
  });
  std::vector<std::string> argv = NotifyCommand(n);
  // The auxiliary service shares the timer's base name, which is how systemd pairs a timer with
  // the unit it starts.
  w.Container(DBUS_TYPE_ARRAY, "(sa(sv))", [&](Writer aux) {
    aux.Container(DBUS_TYPE_STRUCT, nullptr, [&](Writer service) {
      service.Str(unit + ".service");
      service.Container(DBUS_TYPE_ARRAY, "(sv)", [&](Writer props) {
        props.Property("Description", "s", [&](Writer v) { v.Str("Kalvex reminder: " + n.title); });
        // Lets the manager unload the service even after busctl failed, so failed units do not
        // pile up.
        props.Property("CollectMode", "s", [](Writer v) { v.Str("inactive-or-failed"); });
        props.Property("ExecStart", "a(sasb)", [&](Writer v) {
          v.Container(DBUS_TYPE_ARRAY, "(sasb)", [&](Writer a) {
            a.Container(DBUS_TYPE_STRUCT, nullptr, [&](Writer s) {
              s.Str(busctl_);
              s.Container(DBUS_TYPE_ARRAY, "s", [&](Writer args) {
                for (const auto& arg : argv) args.Str(arg);
              });
              s.Bool(false);
            });
          });
        });
      });
    });
  });
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallTimeoutMs, &err);
  dbus_message_unref(m);
  if (!reply) {
    Fail(std::string("the user service manager cannot keep timers (") + (err.message ? err.message : "no reply") + ")");
    dbus_error_free(&err);
    return;
  }
  dbus_message_unref(reply);
  // Reached only once the manager has accepted the timer, so refused reminders never show up in
  // Pending.
  pending_.push_back(n);
}

std::vector<std::string> SessionBusNotifications::ReminderUnits() {
  std::vector<std::string> units;
  if (broken_) return units;
  DBusMessage* m = dbus_message_new_method_call("org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                                "ListUnitsByPatterns");
  DBusMessageIter root;
  dbus_message_iter_init_append(m, &root);
  Writer w{&root};
  // The first array filters by unit state; left empty, it matches units in any state.
  w.Container(DBUS_TYPE_ARRAY, "s", [](Writer) {});
  w.Container(DBUS_TYPE_ARRAY, "s", [](Writer a) { a.Str(std::string(kUnitPrefix) + "*.timer"); });
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallTimeoutMs, &err);
  dbus_message_unref(m);
  if (!reply) {
    Fail(std::string("the user service manager cannot be asked (") + (err.message ? err.message : "no reply") + ")");
    dbus_error_free(&err);
    return units;
  }
  DBusMessageIter it, array;
  if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&it, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
      DBusMessageIter fields;
      dbus_message_iter_recurse(&array, &fields);
      // The unit name is the first field of each struct; the remaining fields are skipped.
      if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&fields, &name);
        std::string unit = name ? name : "";
        if (unit.rfind(kUnitPrefix, 0) == 0) units.push_back(unit);
      }
      dbus_message_iter_next(&array);
    }
  }
  dbus_message_unref(reply);
  return units;
}

// Works from the manager's list rather than pending_, which knows nothing of earlier runs. A timer
// that will not stop is logged and the loop goes on to the next.
void SessionBusNotifications::CancelAll() {
  pending_.clear();
  for (const std::string& unit : ReminderUnits()) {
    DBusMessage* m = dbus_message_new_method_call("org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                                  "StopUnit");
    DBusMessageIter root;
    dbus_message_iter_init_append(m, &root);
    Writer w{&root};
    w.Str(unit);
    w.Str("replace");
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallTimeoutMs, &err);
    dbus_message_unref(m);
    if (reply) dbus_message_unref(reply);
    else Log::Warning("Notifications: cannot stop " + unit + ": " + (err.message ? err.message : "no reply"));
    dbus_error_free(&err);
  }
}

}  // namespace kx::platform
#endif
