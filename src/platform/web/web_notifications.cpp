/*
 * Hands reminders from C++ to JavaScript in the page. The constructor creates a record on Module
 * that holds timer ids and shown notifications; Schedule adds to it and CancelAll empties it.
 * Where the browser has no Notification API the record is never made, and the scripts that need it
 * return without doing anything. On the C++ side pending_ lists what was handed to the page since
 * the last CancelAll.
 */
#include "platform/web/web_notifications.h"

#include <emscripten.h>

#include "engine/core/log.h"

// The permission prompt waits for a gesture of the player (browsers ignore or penalise any
// other), and is asked for at most once a page.
EM_JS(void, kx_web_notifications_init, (), {
  if (typeof Notification === "undefined" || Module.kalvexReminders) return;
  Module.kalvexReminders = { timers: [], shown: [] };
  if (Module.kalvexAskNotifications === false) return;
  var ask = function () {
    // Both listeners go at the first gesture, whichever kind it was, so a tap followed by a key
    // press does not ask twice.
    window.removeEventListener("pointerup", ask, true);
    window.removeEventListener("keyup", ask, true);
    try {
      if (Notification.permission === "default") Notification.requestPermission().catch(function () {});
    } catch (e) {}
  };
  window.addEventListener("pointerup", ask, true);
  window.addEventListener("keyup", ask, true);
});

EM_JS(int, kx_web_notifications_allowed, (), {
  return typeof Notification !== "undefined" && Notification.permission === "granted" ? 1 : 0;
});

// `delayMs` from now; a page timer holds at most about 24 days.
EM_JS(void, kx_web_notifications_schedule, (const char* title, const char* text, double delayMs), {
  var r = Module.kalvexReminders;
  if (!r) return;
  var t = UTF8ToString(title), b = UTF8ToString(text);
  var id = setTimeout(function () {
    // A newer notification with the same tag, and so the same title, replaces the older one.
    try { r.shown.push(new Notification(t, { body: b, tag: "kalvex-" + t })); } catch (e) {}
  }, Math.max(0, Math.min(delayMs, 2147483647)));
  r.timers.push(id);
});

EM_JS(void, kx_web_notifications_cancel, (), {
  var r = Module.kalvexReminders;
  if (!r) return;
  r.timers.forEach(function (id) { clearTimeout(id); });
  r.shown.forEach(function (n) { try { n.close(); } catch (e) {} });
  r.timers = [];
  r.shown = [];
});

EM_JS(double, kx_web_now_unix_ms, (), { return Date.now(); });

namespace kx::web {

namespace {
constexpr std::int64_t kTicksPerMs = 10000LL;
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;  // 0001-01-01 to 1970-01-01
}  // namespace

WebNotifications::WebNotifications() { kx_web_notifications_init(); }

void WebNotifications::RegisterChannel(const platform::NotificationChannel&) {}

void WebNotifications::Schedule(const platform::ScheduledNotification& n) {
  if (!kx_web_notifications_allowed()) {
    // Logged once per object, however many reminders are turned down.
    if (!warned_) Log::Info("Notifications: the browser has not allowed notifications; no reminder is set");
    warned_ = true;
    return;
  }
  // Ticks are 100 ns long: 621355968010000000 is 10000000 ticks after the Unix epoch, which gives
  // 1000 ms. A time already past makes the delay negative, and the script raises it to 0.
  double fireMs = static_cast<double>((n.fireUtcTicks - kUnixEpochTicks) / kTicksPerMs);
  kx_web_notifications_schedule(n.title.c_str(), n.text.c_str(), fireMs - kx_web_now_unix_ms());
  pending_.push_back(n);
}

void WebNotifications::CancelAll() {
  kx_web_notifications_cancel();
  pending_.clear();
}

}  // namespace kx::web
