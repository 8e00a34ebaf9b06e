/*
 * Schedules reminders through the platform's notification service when the application is paused,
 * and clears them at start, on pause and on resume. The static methods find the live manager
 * through Instance and reach the service and clock through its world, so without a manager they do
 * nothing.
 */
#include "rewards/notification_manager.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/world.h"
#include "platform/notifications/notification_service.h"

KX_REGISTER_COMPONENT(NotificationManager);

namespace {
// Ticks are 100 ns long: 86,400 seconds times 10,000,000 ticks.
constexpr std::int64_t kTicksPerDay = 864000000000LL;

kx::platform::NotificationService* Service() {
  NotificationManager* self = NotificationManager::Instance();
  return self ? &self->GetWorld().System<kx::platform::NotificationService>() : nullptr;
}
}  // namespace

void NotificationManager::ScheduleNotification(const std::string& title, const std::string& message, DateTime date) {
  NotificationManager* self = Instance();
  kx::platform::NotificationService* service = Service();
  if (!self || !service) return;
  kx::Clock& clock = self->GetWorld().GetClock();
  // The offset to add to a local time to get UTC. Two hours ahead of UTC it is minus two hours, so
  // 10:00 local is scheduled for 08:00.
  std::int64_t localToUtc = clock.UtcTicks() - clock.LocalTicks();
  service->Schedule({kChannelId, kChannelName, kChannelImportance, kChannelDescription},
                    {kChannelId, title, message, date.Ticks + localToUtc});
}

void NotificationManager::CancelAllNotification() {
  if (kx::platform::NotificationService* service = Service()) service->CancelAll();
}

void NotificationManager::OnInit() {
  Singleton<NotificationManager>::OnInit();
  CancelAllNotification();  // reminders left by the last run must not fire while the game is open
}

void NotificationManager::OnApplicationPause(bool pause) {
  // Scheduling and cancelling go through Instance, so a manager that is not the current one stays
  // out of it.
  if (Instance() != this) return;
  // Runs for pause and resume alike. On pause it must come before the two calls below, or it would
  // remove the reminders they add.
  CancelAllNotification();
  if (!pause) return;
  DateTime now{GetWorld().GetClock().LocalTicks()};
  ScheduleNotification("Your reward is ready!", "Daily Reward awaits you!", DateTime{now.Ticks + 2 * kTicksPerDay});
  ScheduleNotification("Kalvex", "Build new weapons", DateTime{now.Ticks + 7 * kTicksPerDay});
}

void NotificationManager::DumpState(nlohmann::json& state) const {
  nlohmann::json pending = nlohmann::json::array();
  // Reads the backend's own pending list, so the dump shows what is queued there; times are in UTC
  // ticks.
  for (const auto& n : GetWorld().System<kx::platform::NotificationService>().Backend().Pending())
    pending.push_back({{"channel", n.channelId}, {"title", n.title}, {"text", n.text}, {"fireUtcTicks", n.fireUtcTicks}});
  state["pending"] = pending;
}
