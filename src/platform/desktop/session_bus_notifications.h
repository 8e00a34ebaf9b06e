#pragma once
// Reminders on a Linux desktop that arrive after the game has quit. Each one is a transient
// timer of the user's service manager (systemd over the session bus); when it elapses the
// manager runs busctl, without a shell, to show the notification through the freedesktop
// notification service. Cancelling stops every "kalvex-reminder-*" timer, including those a
// previous run left. Without a session bus or a user service manager nothing is scheduled and
// the reason is logged once.
#include <memory>
#include <string>
#include <vector>

#include "platform/notifications/notification_backend.h"

struct DBusConnection;

namespace kx::platform {

class SessionBusNotifications : public NotificationBackend {
 public:
  static constexpr const char* kUnitPrefix = "kalvex-reminder-";

  // `address`: a bus address, or empty for the user's session bus. Null with the reason when
  // the bus cannot be reached.
  static std::unique_ptr<SessionBusNotifications> Connect(const std::string& address, std::string* error = nullptr);
  ~SessionBusNotifications() override;

  void RegisterChannel(const NotificationChannel& channel) override;
  void Schedule(const ScheduledNotification& notification) override;
  void CancelAll() override;
  std::vector<ScheduledNotification> Pending() const override { return pending_; }
  const char* Name() const override { return "session bus"; }

  // The OnCalendar expression of a UTC instant ("2026-12-27 09:04:26 UTC").
  static std::string CalendarFor(std::int64_t utcTicks);
  // Titles and texts are shown as given; control characters and over-long texts are refused.
  static bool IsShowableText(const std::string& text);
  // busctl's arguments that show the notification (argv[0] included).
  std::vector<std::string> NotifyCommand(const ScheduledNotification& n) const;

 private:
  explicit SessionBusNotifications(DBusConnection* bus) : bus_(bus) {}
  std::vector<std::string> ReminderUnits();
  void Fail(const std::string& what);

  DBusConnection* bus_;
  std::vector<NotificationChannel> channels_;
  std::vector<ScheduledNotification> pending_;
  std::string busctl_;
  int serial_ = 0;
  bool reported_ = false;
  bool broken_ = false;  // the service manager did not answer: no more calls this run
};

}  // namespace kx::platform
