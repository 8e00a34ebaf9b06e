#pragma once
// The operating system's local notifications: channels, notifications scheduled for a UTC
// instant, and cancelling every one of the application's notifications.
#include <cstdint>
#include <string>
#include <vector>

namespace kx::platform {

struct NotificationChannel {
  std::string id;
  std::string name;
  int importance = 2;  // the platform's low importance
  std::string description;
  bool operator==(const NotificationChannel&) const = default;
};

struct ScheduledNotification {
  std::string channelId;
  std::string title;
  std::string text;
  std::int64_t fireUtcTicks = 0;  // 100 ns ticks since 0001-01-01, UTC
  bool operator==(const ScheduledNotification&) const = default;
};

class NotificationBackend {
 public:
  virtual ~NotificationBackend() = default;
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  virtual void Schedule(const ScheduledNotification& notification) = 0;
  virtual void CancelAll() = 0;
  // What is pending as far as this process knows.
  virtual std::vector<ScheduledNotification> Pending() const = 0;
  virtual const char* Name() const = 0;
};

// Keeps the notifications in memory and delivers nothing: the headless runner, tests, and
// platforms that have no delivery service yet (logged once by the service).
class RecordingNotificationBackend : public NotificationBackend {
 public:
  void RegisterChannel(const NotificationChannel& channel) override {
    for (const auto& c : channels_)
      if (c.id == channel.id) return;
    channels_.push_back(channel);
  }
  void Schedule(const ScheduledNotification& notification) override { pending_.push_back(notification); }
  void CancelAll() override {
    pending_.clear();
    ++cancelCalls_;
  }
  std::vector<ScheduledNotification> Pending() const override { return pending_; }
  const char* Name() const override { return "recording"; }

  const std::vector<NotificationChannel>& Channels() const { return channels_; }
  int CancelCalls() const { return cancelCalls_; }

 private:
  std::vector<NotificationChannel> channels_;
  std::vector<ScheduledNotification> pending_;
  int cancelCalls_ = 0;
};

}  // namespace kx::platform
