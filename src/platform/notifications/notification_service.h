#pragma once
// The notification backend of one world. Until a platform installs its own, notifications are
// recorded and not delivered; the first one scheduled says so in the log.
#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "engine/scene/world_system.h"
#include "platform/notifications/notification_backend.h"

namespace kx::platform {

class NotificationService : public WorldSystem {
 public:
  explicit NotificationService(World&) : backend_(std::make_unique<RecordingNotificationBackend>()) {}

  NotificationBackend& Backend() { return *backend_; }
  void SetBackend(std::unique_ptr<NotificationBackend> backend) {
    if (backend) backend_ = std::move(backend);
    warned_ = false;
  }
  // The recording backend when it is the one installed, else null.
  RecordingNotificationBackend* Recording() { return dynamic_cast<RecordingNotificationBackend*>(backend_.get()); }

  void Schedule(const NotificationChannel& channel, const ScheduledNotification& notification) {
    backend_->RegisterChannel(channel);
    backend_->Schedule(notification);
    if (!warned_ && Recording()) {
      warned_ = true;
      Log::Info("Notifications: no delivery service on this platform; reminders are recorded only");
    }
  }
  void CancelAll() { backend_->CancelAll(); }

 private:
  std::unique_ptr<NotificationBackend> backend_;
  bool warned_ = false;
};

}  // namespace kx::platform
