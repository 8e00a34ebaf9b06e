// Desktop reminders over a private session bus: a small server in the test stands for the
// user's service manager (systemd1) and the notification service, and records what the game
// asks. Leaving schedules exactly the two timers, coming back and starting stop them, and an
// elapsed timer's command shows the notification. Skipped without libdbus or dbus-daemon.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/notifications/notification_service.h"
#include "rewards/notification_manager.h"
#include "support/test_world.h"

#ifdef KALVEX_HAS_DBUS
#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/desktop/session_bus_notifications.h"

extern char** environ;

namespace {

using kx::platform::SessionBusNotifications;

// A bus of our own, gone with the test.
struct PrivateBus {
  // On any failure the address stays empty, which is what NEED_BUS looks at to skip the test.
  PrivateBus() {
    if (std::system("command -v dbus-daemon > /dev/null 2>&1") != 0) return;
    std::string config = dir.File("bus.conf");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the daemon reads it. The policy lets any client own any name, which the capture
    // server needs to claim the two service names.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << dir.path
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    // With --fork the command returns once the daemon runs in the background. Address and pid both
    // go to standard output, one line each, and are read in that order below.
    std::string command = "dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address = line;
    if (std::fgets(line, sizeof line, out)) pid = std::atoi(line);
    pclose(out);
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  }
  ~PrivateBus() {
    // A pid of 0 means no daemon was started, and kill(0, ...) would signal the test's own process
    // group. The folder with the socket is a member, so it is removed only after this body.
    if (pid > 0) kill(pid, SIGTERM);
  }
  kxtest::TempDir dir;
  std::string address;
  int pid = 0;
};

// One recorded unit: the calendar comes from the timer's properties, path and argv from the
// service started with it. Seeded units have only a name.
struct Unit {
  std::string name, calendar, path;
  std::vector<std::string> argv;
};
struct Shown {
  std::string app, summary, body;
  // Stays -1 when the notification carried no urgency byte, which keeps that apart from the real
  // value 0.
  int urgency = -1;
};

// Stands for systemd1 and the notification service on the bus.
class CaptureServer {
 public:
  CaptureServer(const std::string& address, std::vector<std::string> seeded, bool serviceManager = true) {
    DBusError err;
    dbus_error_init(&err);
    // A private connection is not shared with other libdbus users in this process, such as the
    // game under test, and may be closed here.
    conn_ = dbus_connection_open_private(address.c_str(), &err);
    if (conn_ && !dbus_bus_register(conn_, &err)) conn_ = nullptr;
    dbus_error_free(&err);
    if (!conn_) return;
    // Registering on a bus makes libdbus end the process when the connection drops; the test must
    // survive that.
    dbus_connection_set_exit_on_disconnect(conn_, FALSE);
    // Both names are requested before the constructor returns, so a game created after the server
    // finds them owned. Without the service manager, calls to systemd1 have no receiver.
    if (serviceManager) dbus_bus_request_name(conn_, "org.freedesktop.systemd1", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
    dbus_bus_request_name(conn_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
    for (auto& n : seeded) units_.push_back({n, "", "", {}});
    // Started last, once the names and seeded units are in place; from here on the lists are
    // shared and need the lock.
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread has to be joined before the connection it uses is closed, and a private connection
  // has to be closed before its last reference goes. Serve sees the flag after a wait of at most
  // about 20 ms.
  ~CaptureServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (conn_) {
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    }
  }
  bool Ok() const { return conn_ != nullptr; }
  std::vector<Unit> Units() {
    // Returns a copy taken under the lock. Handle records a call before its reply is sent, so a
    // caller that has its reply will find the effect here.
    std::lock_guard<std::mutex> l(m_);
    return units_;
  }
  std::vector<std::string> Stopped() {
    std::lock_guard<std::mutex> l(m_);
    return stopped_;
  }
  std::vector<Shown> ShownNotifications() {
    std::lock_guard<std::mutex> l(m_);
    return shown_;
  }

 private:
  // Reads one argument and steps past it, so calls in a row walk through a message. An argument of
  // another type gives an empty string but is stepped over as well. The text is copied because
  // libdbus keeps ownership of the original.
  static std::string Str(DBusMessageIter* it) {
    const char* s = nullptr;
    if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(it, &s);
    dbus_message_iter_next(it);
    return s ? s : "";
  }
  // ExecStart a(sasb) inside a variant: the first command.
  static void ReadExec(DBusMessageIter* variant, Unit& u) {
    DBusMessageIter array, entry, args;
    dbus_message_iter_recurse(variant, &array);
    // An empty array has no struct to enter; path and argv then stay empty.
    if (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_STRUCT) return;
    dbus_message_iter_recurse(&array, &entry);
    u.path = Str(&entry);
    dbus_message_iter_recurse(&entry, &args);
    while (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) u.argv.push_back(Str(&args));
  }
  // Properties a(sv): OnCalendar and ExecStart are kept.
  static void ReadProperties(DBusMessageIter* props, Unit& u) {
    // Works on an iterator of its own and leaves the caller's on the property array, so the caller
    // has to step past it.
    DBusMessageIter entry;
    dbus_message_iter_recurse(props, &entry);
    while (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRUCT) {
      DBusMessageIter kv, variant;
      dbus_message_iter_recurse(&entry, &kv);
      std::string key = Str(&kv);
      dbus_message_iter_recurse(&kv, &variant);
      if (key == "TimersCalendar") {
        DBusMessageIter array, pair;
        dbus_message_iter_recurse(&variant, &array);
        dbus_message_iter_recurse(&array, &pair);
        // The value is an array of string pairs. The first string, the kind of timer setting, is
        // read only to reach the calendar expression after it.
        Str(&pair);
        u.calendar = Str(&pair);
      } else if (key == "ExecStart") {
        ReadExec(&variant, u);
      }
      dbus_message_iter_next(&entry);
    }
  }
  // Answers one method call and records what it asked, under the lock throughout. The caller owns
  // the returned message and must release it.
  DBusMessage* Handle(DBusMessage* msg) {
    std::lock_guard<std::mutex> l(m_);
    DBusMessageIter it;
    dbus_message_iter_init(msg, &it);
    auto job = [&] {
      DBusMessage* r = dbus_message_new_method_return(msg);
      const char* path = "/org/freedesktop/systemd1/job/1";
      dbus_message_append_args(r, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
      return r;
    };
    // The arguments are name, mode, the timer's properties and an array of auxiliary units. The
    // first auxiliary unit is the service the timer starts, and its command is stored in the same
    // Unit as the timer's calendar.
    if (dbus_message_is_method_call(msg, "org.freedesktop.systemd1.Manager", "StartTransientUnit")) {
      Unit u;
      u.name = Str(&it);
      Str(&it);  // mode
      ReadProperties(&it, u);
      // ReadProperties did not move this iterator; without the step the auxiliary units would
      // never be reached.
      dbus_message_iter_next(&it);
      DBusMessageIter aux, service;
      dbus_message_iter_recurse(&it, &aux);
      if (dbus_message_iter_get_arg_type(&aux) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&aux, &service);
        Str(&service);
        ReadProperties(&service, u);
      }
      // Appended without looking for the same name, so a timer scheduled twice would show up in
      // the counts.
      units_.push_back(u);
      return job();
    }
    // The patterns in the call are not read; the filter is fixed to the game's own timers.
    // "kalvex-reminder-1-1-1.timer" is listed, "backup.timer" is not.
    if (dbus_message_is_method_call(msg, "org.freedesktop.systemd1.Manager", "ListUnitsByPatterns")) {
      DBusMessage* r = dbus_message_new_method_return(msg);
      DBusMessageIter out, array;
      dbus_message_iter_init_append(r, &out);
      dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ssssssouso)", &array);
      for (const Unit& u : units_) {
        // The size check keeps size() - 6 from wrapping round on a short name.
        bool match = u.name.rfind("kalvex-reminder-", 0) == 0 && u.name.size() > 6 && u.name.compare(u.name.size() - 6, 6, ".timer") == 0;
        if (!match) continue;
        DBusMessageIter s;
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &s);
        const char* name = u.name.c_str();
        const char* text = "x";
        const char* path = "/org/freedesktop/systemd1/unit/x";
        dbus_uint32_t zero = 0;
        // Ten fields in the order of the signature (ssssssouso): six strings, a path, a number, a
        // string, a path. Only the name carries information, the others are fillers of the right
        // type.
        for (const char* v : {name, text, text, text, text, text}) dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &v);
        dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_append_basic(&s, DBUS_TYPE_UINT32, &zero);
        dbus_message_iter_append_basic(&s, DBUS_TYPE_STRING, &text);
        dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(&array, &s);
      }
      dbus_message_iter_close_container(&out, &array);
      return r;
    }
    if (dbus_message_is_method_call(msg, "org.freedesktop.systemd1.Manager", "StopUnit")) {
      std::string name = Str(&it);
      // Noted even when no such unit exists, and the answer is a job either way.
      stopped_.push_back(name);
      for (auto u = units_.begin(); u != units_.end(); ++u)
        if (u->name == name) {
          units_.erase(u);
          // Erasing invalidates the iterator, so the loop has to end here.
          break;
        }
      return job();
    }
    if (dbus_message_is_method_call(msg, "org.freedesktop.Notifications", "Notify")) {
      // The arguments are read strictly in Notify's order: app, replaced id, icon, summary, body,
      // actions, hints. Those that are not strings are skipped with a plain step.
      Shown s;
      s.app = Str(&it);
      dbus_message_iter_next(&it);  // replaces id
      Str(&it);                     // icon
      s.summary = Str(&it);
      s.body = Str(&it);
      dbus_message_iter_next(&it);  // actions
      DBusMessageIter hints;
      dbus_message_iter_recurse(&it, &hints);
      while (dbus_message_iter_get_arg_type(&hints) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter kv, v;
        dbus_message_iter_recurse(&hints, &kv);
        std::string key = Str(&kv);
        dbus_message_iter_recurse(&kv, &v);
        if (key == "urgency" && dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BYTE) {
          unsigned char b = 0;
          dbus_message_iter_get_basic(&v, &b);
          s.urgency = b;
        }
        dbus_message_iter_next(&hints);
      }
      shown_.push_back(s);
      DBusMessage* r = dbus_message_new_method_return(msg);
      dbus_uint32_t id = 7;
      dbus_message_append_args(r, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
      return r;
    }
    // An unknown call still gets an answer, so its sender does not wait until a timeout.
    return dbus_message_new_error(msg, DBUS_ERROR_UNKNOWN_METHOD, "not here");
  }
  void Serve() {
    while (!stop_) {
      // Waits at most 20 ms for traffic, so the stop flag is looked at regularly even on a silent
      // bus.
      dbus_connection_read_write(conn_, 20);
      while (DBusMessage* msg = dbus_connection_pop_message(conn_)) {
        // Signals from the bus itself, such as the one for an acquired name, get no reply and are
        // just released.
        if (dbus_message_get_type(msg) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
          DBusMessage* reply = Handle(msg);
          dbus_connection_send(conn_, reply, nullptr);
          // Sending takes its own reference, so the one from Handle is given up here.
          dbus_message_unref(reply);
          dbus_connection_flush(conn_);
        }
        dbus_message_unref(msg);
      }
    }
  }

  DBusConnection* conn_ = nullptr;
  std::thread thread_;
  // Atomic because the destructor sets it while the server thread reads it without the mutex.
  std::atomic<bool> stop_{false};
  // Guards the three lists below, which the server thread fills and the test thread reads.
  std::mutex m_;
  std::vector<Unit> units_;
  std::vector<std::string> stopped_;
  std::vector<Shown> shown_;
};

struct DesktopGame {
  explicit DesktopGame(const std::string& address) {
    tw.clock.SetLocalOffsetHours(3.0);  // 2026-01-01 03:00 local, 00:00 UTC
    // On failure the reason is left in error, and neither a backend nor a manager is set up.
    auto backend = SessionBusNotifications::Connect(address, &error);
    if (!backend) return;
    // The backend goes in before the manager is created, so that what the manager does on starting
    // already reaches this bus.
    tw->System<kx::platform::NotificationService>().SetBackend(std::move(backend));
    tw->CreateObject("NotificationManager")->AddComponent<NotificationManager>();
  }
  kxtest::TestWorld tw;
  std::string error;
};

// A macro, not a function, because GTEST_SKIP returns from the function it stands in, which has to
// be the test itself.
#define NEED_BUS(bus)                                                   \
  if ((bus).address.empty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)"

std::vector<std::string> Names(const std::vector<Unit>& units) {
  std::vector<std::string> out;
  for (const auto& u : units) out.push_back(u.name);
  return out;
}

}  // namespace

TEST(DesktopReminders, LeavingSchedulesTwoUserTimersAndComingBackOrStartingStopsThem) {
  PrivateBus bus;
  NEED_BUS(bus);
  // The server must be up before the game, whose start-up already sends calls. Two names look like
  // timers of an earlier run; the third belongs to someone else and must survive.
  CaptureServer server(bus.address, {"kalvex-reminder-1-1-1.timer", "kalvex-reminder-2-1-2.timer", "backup.timer"});
  ASSERT_TRUE(server.Ok());
  DesktopGame game(bus.address);
  ASSERT_TRUE(game.error.empty()) << game.error;
  EXPECT_EQ(Names(server.Units()), (std::vector<std::string>{"backup.timer"})) << "start-up stops what the last run left, nothing else";

  game.tw->SetApplicationPaused(true);
  std::vector<Unit> units = server.Units();
  // The untouched backup.timer plus the two new timers, which are appended after it.
  ASSERT_EQ(units.size(), 3u);
  // The clock stands at 2026-01-01 00:00 UTC, so the reminders fall 2 and 7 days later. The
  // calendar is written in UTC and must not show the local 03:00.
  struct Expect {
    const char* calendar;
    const char* title;
    const char* text;
  } expected[] = {{"2026-01-03 00:00:00 UTC", "Your reward is ready!", "Daily Reward awaits you!"},
                  {"2026-01-08 00:00:00 UTC", "Kalvex", "Build new weapons"}};
  for (int i = 0; i < 2; ++i) {
    // Index 0 is backup.timer, hence the + 1.
    const Unit& u = units[static_cast<std::size_t>(i) + 1];
    SCOPED_TRACE(u.name);
    EXPECT_EQ(u.name.rfind("kalvex-reminder-", 0), 0u);
    EXPECT_EQ(u.name.substr(u.name.size() - 6), ".timer");
    EXPECT_EQ(u.calendar, expected[i].calendar);
    // Only the file name is compared, since the folder may differ between systems.
    EXPECT_EQ(u.path.substr(u.path.rfind('/') + 1), "busctl");
    // Index 13 is read below, so at least 14 arguments must exist.
    ASSERT_GE(u.argv.size(), 14u);
    EXPECT_EQ(u.argv[2], "--") << "no argument can be read as an option";
    EXPECT_EQ(u.argv[9], "Kalvex");
    // Positions 9, 12 and 13 are app, summary and body, in the order Handle reads them from
    // Notify, with the replaced id and the icon between them.
    EXPECT_EQ(u.argv[12], expected[i].title);
    EXPECT_EQ(u.argv[13], expected[i].text);
  }
  game.tw->SetApplicationPaused(true);  // twice without coming back: still two
  EXPECT_EQ(server.Units().size(), 3u);
  game.tw->SetApplicationPaused(false);
  EXPECT_EQ(Names(server.Units()), (std::vector<std::string>{"backup.timer"}));
  EXPECT_TRUE(game.tw->System<kx::platform::NotificationService>().Backend().Pending().empty());
}

TEST(DesktopReminders, AnElapsedTimerShowsTheReminderThroughTheNotificationService) {
  PrivateBus bus;
  NEED_BUS(bus);
  CaptureServer server(bus.address, {});
  ASSERT_TRUE(server.Ok());
  DesktopGame game(bus.address);
  game.tw->SetApplicationPaused(true);
  std::vector<Unit> units = server.Units();
  ASSERT_EQ(units.size(), 2u);
  // What the service manager runs when the timer elapses, on this bus.
  std::string env = "DBUS_SESSION_BUS_ADDRESS=" + bus.address;
  // The child gets this one variable and nothing else, so it cannot pick up the address of the
  // user's real session bus.
  std::vector<char*> envp{env.data(), nullptr};
  std::vector<char*> argv;
  // The pointers lead into the strings of the local copy of units, which lives until the end of
  // the test. The list has to end with a null pointer.
  for (auto& a : units[0].argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, units[0].path.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  // The command has to finish first: only then is its notification sure to be recorded when the
  // list is read.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto shown = server.ShownNotifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app, "Kalvex");
  EXPECT_EQ(shown[0].summary, "Your reward is ready!");
  EXPECT_EQ(shown[0].body, "Daily Reward awaits you!");
  EXPECT_EQ(shown[0].urgency, 0) << "the channel's low importance";
}

TEST(DesktopReminders, TextsThatCannotBeShownAsTheyAreAreRefused) {
  // Refused are a leading dash, which a command could take for an option, control characters and
  // bytes that are not valid UTF-8. Shell characters pass, as does an empty text.
  for (const char* bad : {"-h", "--user", "two\nlines", "tab\there", "bad \xff utf-8", "bell\x07"})
    EXPECT_FALSE(SessionBusNotifications::IsShowableText(bad)) << bad;
  for (const char* good : {"Your reward is ready!", "Kalvex", "Daily Reward awaits you!", "caf\xc3\xa9 $(id) ; `x`", ""})
    EXPECT_TRUE(SessionBusNotifications::IsShowableText(good)) << good;
  EXPECT_FALSE(SessionBusNotifications::IsShowableText(std::string(300, 'a')));

  // The checks above need no bus and come first, so they run even where the rest is skipped.
  PrivateBus bus;
  NEED_BUS(bus);
  CaptureServer server(bus.address, {});
  DesktopGame game(bus.address);
  auto& service = game.tw->System<kx::platform::NotificationService>();
  // One bad field is enough: here the title starts with a dash, in the next call the text holds a
  // line break.
  service.Schedule({"simple_notification", "Default Channel", 2, "Generic notifications"}, {"simple_notification", "-h", "x", 1});
  service.Schedule({"simple_notification", "Default Channel", 2, "Generic notifications"}, {"simple_notification", "x", "a\nb", 1});
  // A refused reminder must neither reach the service manager nor be kept as pending.
  EXPECT_TRUE(server.Units().empty());
  EXPECT_TRUE(service.Backend().Pending().empty());
}

TEST(DesktopReminders, WithoutAServiceManagerOrABusNothingIsScheduled) {
  std::string error;
  // An unreachable bus gives no backend and a filled error text; this part runs without
  // dbus-daemon too.
  EXPECT_EQ(SessionBusNotifications::Connect("unix:path=/nonexistent/kalvex-bus", &error), nullptr);
  EXPECT_FALSE(error.empty());

  PrivateBus bus;
  NEED_BUS(bus);
  // With false the server claims only the notification name, so nobody answers for systemd1.
  CaptureServer notificationsOnly(bus.address, {}, false);
  DesktopGame game(bus.address);
  // Connecting needs just the bus: a missing service manager is not an error at this point.
  ASSERT_TRUE(game.error.empty()) << game.error;
  game.tw->SetApplicationPaused(true);
  game.tw->SetApplicationPaused(false);
  EXPECT_TRUE(game.tw->System<kx::platform::NotificationService>().Backend().Pending().empty());
}

#else
// Keeps a visible skipped test in builds without the library, where the real ones are compiled
// out.
TEST(DesktopReminders, NeedLibdbus) { GTEST_SKIP() << "built without libdbus-1 (Debian package libdbus-1-dev): desktop reminders are off"; }
#endif
