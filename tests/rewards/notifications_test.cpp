// Reminder notifications through the recording backend: leaving schedules the two reminders
// at UTC instants, returning and starting cancel them.
#include <gtest/gtest.h>

#include "platform/notifications/notification_service.h"
#include "rewards/notification_manager.h"
#include "support/test_world.h"

namespace {

using kx::platform::RecordingNotificationBackend;
using kx::platform::ScheduledNotification;
constexpr std::int64_t kDay = 24LL * 3600 * kx::kTicksPerSecond;

// A world with one notification manager and a backend that records instead of showing. The backend
// is filled and installed before the manager is added, so the manager's start-up finds the old
// reminders to cancel.
struct Game {
  Game() {
    // With local time three hours off UTC, an instant computed from local time would miss the
    // expected value by three hours.
    tw.clock.SetLocalOffsetHours(3.0);
    auto backend = std::make_unique<RecordingNotificationBackend>();
    // Left over from the last run: a scheduler outside the process still holds them.
    backend->Schedule({"simple_notification", "old", "old", 1});
    backend->Schedule({"simple_notification", "old", "old", 2});
    // The service takes ownership here, so later access goes through Backend().
    tw->System<kx::platform::NotificationService>().SetBackend(std::move(backend));
    tw->CreateObject("NotificationManager")->AddComponent<NotificationManager>();
  }
  RecordingNotificationBackend& Backend() { return *tw->System<kx::platform::NotificationService>().Recording(); }
  std::vector<ScheduledNotification> Pending() { return Backend().Pending(); }
  kxtest::TestWorld tw;
};

TEST(Notifications, StartUpCancelsWhatTheLastRunLeft) {
  Game g;
  EXPECT_TRUE(g.Pending().empty());
}

// The clock does not advance between reading utcNow and pausing, which allows exact comparison:
// the reminders are due 2 and 7 days later, in that order.
TEST(Notifications, PausingSchedulesTheTwoRemindersAtUtcInstants) {
  Game g;
  std::int64_t utcNow = g.tw.clock.UtcTicks();
  g.tw->SetApplicationPaused(true);
  auto pending = g.Pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0], (ScheduledNotification{"simple_notification", "Your reward is ready!", "Daily Reward awaits you!", utcNow + 2 * kDay}));
  EXPECT_EQ(pending[1], (ScheduledNotification{"simple_notification", "Kalvex", "Build new weapons", utcNow + 7 * kDay}));
  ASSERT_EQ(g.Backend().Channels().size(), 1u);
  EXPECT_EQ(g.Backend().Channels()[0], (kx::platform::NotificationChannel{"simple_notification", "Default Channel", 2, "Generic notifications"}));
}

TEST(Notifications, ResumingCancelsAndLeavingAgainSchedulesExactlyTwo) {
  Game g;
  // The sequence ends with a resume, so nothing may be left. The pause after it then has to
  // schedule afresh.
  for (bool pause : {true, false, true, false}) g.tw->SetApplicationPaused(pause);
  EXPECT_TRUE(g.Pending().empty());
  g.tw->SetApplicationPaused(true);
  EXPECT_EQ(g.Pending().size(), 2u);
  g.tw->SetApplicationPaused(true);  // a second pause without a resume: no duplicates
  EXPECT_EQ(g.Pending().size(), 2u);
}

// If both managers reacted to the pause, two reminders each could leave four.
TEST(Notifications, ASecondManagerDoesNotScheduleTwice) {
  Game g;
  g.tw->CreateObject("Copy")->AddComponent<NotificationManager>();
  // One step lets the world deal with the added copy before the pause arrives.
  g.tw.Step();
  g.tw->SetApplicationPaused(true);
  EXPECT_EQ(g.Pending().size(), 2u);
}

}  // namespace
