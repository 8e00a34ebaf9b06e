#pragma once
// Reminders in the browser through the Notification API. The page asks for permission once,
// on the player's first tap or key press (never unprompted); without permission nothing is
// scheduled. Reminders are timers of the page, so they arrive while the tab stays open.
#include <vector>

#include "platform/notifications/notification_backend.h"

namespace kx::web {

class WebNotifications : public platform::NotificationBackend {
 public:
  WebNotifications();
  void RegisterChannel(const platform::NotificationChannel& channel) override;
  void Schedule(const platform::ScheduledNotification& notification) override;
  void CancelAll() override;
  std::vector<platform::ScheduledNotification> Pending() const override { return pending_; }
  const char* Name() const override { return "browser"; }

 private:
  std::vector<platform::ScheduledNotification> pending_;
  bool warned_ = false;
};

}  // namespace kx::web
