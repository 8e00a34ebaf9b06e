#pragma once
// Reminders when the player leaves: the daily reward after two days and the workshop after a
// week. Leaving again replaces them; coming back, and every start, cancels them all.
#include <string>

#include "core/singleton.h"
#include "storage/pref_manager.h"

class NotificationManager : public Singleton<NotificationManager> {
  KX_COMPONENT(NotificationManager)
 public:
  static constexpr const char* kChannelId = "simple_notification";
  static constexpr const char* kChannelName = "Default Channel";
  static constexpr int kChannelImportance = 2;
  static constexpr const char* kChannelDescription = "Generic notifications";

  // Fires at the UTC instant of the local date given.
  static void ScheduleNotification(const std::string& title, const std::string& message, DateTime date);
  static void CancelAllNotification();

  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnInit() override;
  void OnApplicationPause(bool pause) override;
};
