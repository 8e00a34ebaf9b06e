// The daily-reward calendar across application starts under a moved device clock.
#include <gtest/gtest.h>

#include "calendar_fixture.h"
#include "storage/pref_manager.h"

namespace {

using rewardtest::Device;
using rewardtest::kDay;
using rewardtest::kHour;
using rewardtest::Start;

// Walks one reward from waiting to collected within a single start. Collecting is what unlocks the
// gun: G1 is still locked while its reward waits, and a second collection returns false.
TEST(DailyRewards, FirstStartUnlocksDayOneAndWritesLastOpened) {
  Device device({1, 2, 3});
  Start s(device);
  EXPECT_EQ(s.Today(), 1);
  EXPECT_TRUE(PrefManager::HasKey(GameRewardManager::kLastOpenedKey));
  EXPECT_EQ(GameRewardManager::DaysLeftToUnlock(*s.Reward(1)), 0);  // unlocked: no countdown
  // Counted from the unlocked day 1, so day 3 is 3 - 1 = 2 days away.
  EXPECT_EQ(GameRewardManager::DaysLeftToUnlock(*s.Reward(3)), 2);
  EXPECT_FALSE(s.GunUnlocked("G1"));
  EXPECT_TRUE(GameRewardManager::CollectTodayReward());
  EXPECT_TRUE(s.GunUnlocked("G1"));
  EXPECT_TRUE(s.Reward(1)->Collected());
  EXPECT_EQ(s.Today(), 0);
  EXPECT_FALSE(GameRewardManager::CollectTodayReward());  // nothing waits: nothing changes
}

// Each block is one application start, so the waiting time has to come from stored values and not
// from objects kept in memory.
TEST(DailyRewards, TheNextRewardWaitsForTwentyFourHoursAfterTheCollection) {
  Device device({1, 2, 3});
  { Start s(device); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  // 23 hours and 59 minutes, one minute short of the limit. The next step adds that minute and
  // lands on exactly 24 hours, which must already count as a full day.
  device.utc += 23 * kHour + 59 * 60 * kx::kTicksPerSecond;
  { Start s(device); EXPECT_EQ(s.Today(), 0); }
  device.utc += 60 * kx::kTicksPerSecond;
  {
    Start s(device);
    EXPECT_EQ(s.Today(), 2);
    EXPECT_TRUE(GameRewardManager::IsRewardLocked(*s.Reward(3)));
  }
  { Start s(device); EXPECT_EQ(s.Today(), 2); }  // still waiting after a restart
}

// The wait is the difference between neighbouring calendar days: day 5 follows day 2, so it opens
// 5 - 2 = 3 days after day 2 was collected.
TEST(DailyRewards, AGapInTheCalendarNeedsItsWholeDaysAndMissedDaysUnlockOnlyOne) {
  Device device({1, 2, 5});
  {
    Start s(device);
    EXPECT_EQ(GameRewardManager::DaysLeftToUnlock(*s.Reward(5)), 4);
    ASSERT_TRUE(GameRewardManager::CollectTodayReward());
  }
  device.utc += kDay;
  { Start s(device); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  // 71 hours after the collection, still an hour short of the three days.
  device.utc += 3 * kDay - kHour;
  { Start s(device); EXPECT_EQ(s.Today(), 0); }
  device.utc += kHour;
  { Start s(device); EXPECT_EQ(s.Today(), 5); }

  Device late({1, 2, 3});
  { Start s(late); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  // Ten days would cover the waits of both remaining rewards, yet only day 2 may open. The second
  // pass shows that another start without a collection does not open day 3 either.
  late.utc += 10 * kDay;
  for (int i = 0; i < 2; ++i) {
    Start s(late);
    EXPECT_EQ(s.Today(), 2);
    EXPECT_TRUE(GameRewardManager::IsRewardLocked(*s.Reward(3)));
  }
}

// Counting from the stored time would mean a wait of 5 + 1 = 6 days. The expected result is one
// day after the start that saw the earlier clock.
TEST(DailyRewards, AClockMovedBackWaitsAtMostTheRewardsDaysFromThen) {
  Device device({1, 2, 3});
  { Start s(device); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  device.utc -= 5 * kDay;  // the clock is set back: "LastOpened" lies in the future
  { Start s(device); EXPECT_EQ(s.Today(), 0); }
  device.utc += kDay;
  { Start s(device); EXPECT_EQ(s.Today(), 2); }
}

// Day 3 would open at real + 31 days if the collection made under the wrong clock still counted.
// It opens at real + 2 days instead, one day after the first start with the corrected clock.
TEST(DailyRewards, AClockMovedForwardUnlocksOnceAndMovingItBackDoesNotBlock) {
  Device device({1, 2, 3});
  { Start s(device); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  std::int64_t real = device.utc;
  device.utc = real + 30 * kDay;
  { Start s(device); EXPECT_EQ(s.Today(), 2); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  device.utc = real + kDay;  // back to the true time: the collection lies in the future
  { Start s(device); EXPECT_EQ(s.Today(), 0); }
  device.utc = real + 2 * kDay;
  { Start s(device); EXPECT_EQ(s.Today(), 3); }
}

// Going from +2 to -5 hours sets the local clock back by 7 hours. After 24 hours of UTC only 17
// local hours have passed, so 7 more are needed.
TEST(DailyRewards, DaysAreTwentyFourHourPeriodsOfLocalTime) {
  Device device({1, 2});
  device.localOffsetHours = 2.0;
  { Start s(device); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); }
  device.localOffsetHours = -5.0;  // flying west: seven hours later by the local clock
  device.utc += kDay;
  { Start s(device); EXPECT_EQ(s.Today(), 0); }
  device.utc += 7 * kHour;
  { Start s(device); EXPECT_EQ(s.Today(), 2); }
}

TEST(DailyRewards, ADamagedLastOpenedIsRewrittenAndTheCatalogueStillStarts) {
  // The bad text is stored after the collection, so that collecting cannot replace it before the
  // next start reads it.
  Device device({1, 2});
  { Start s(device); ASSERT_TRUE(GameRewardManager::CollectTodayReward()); PrefManager::SetString("LastOpened", "12ab"); }
  device.utc += 3 * kDay;
  {
    Start s(device);
    EXPECT_TRUE(ResourceManager::Initialized());
    // The three days that passed are lost with the damaged time: the wait for day 2 begins again
    // at this start and ends a day later.
    EXPECT_EQ(s.Today(), 0);  // treated as absent: written now
    EXPECT_NO_THROW(PrefManager::GetTime(GameRewardManager::kLastOpenedKey));
  }
  device.utc += kDay;
  { Start s(device); EXPECT_EQ(s.Today(), 2); }
}

// A reward whose gun does not exist must still be collectable and end up marked, or it would stay
// as today's reward and hold up day 2.
TEST(DailyRewards, ARewardNamingAnUnknownGunIsLoggedAndMarkedCollected) {
  Device device({1, 2});
  device.content.Write("rewards/daily_rewards.json",
                       "{\"_dailyRewards\": [{\"_day\": 1, \"_gunID\": \"Gone\"}, {\"_day\": 2, \"_gunID\": \"G2\"}]}");
  Start s(device);
  ASSERT_EQ(s.Today(), 1);
  EXPECT_TRUE(GameRewardManager::CollectTodayReward());
  EXPECT_TRUE(s.Reward(1)->Collected());
}

// A calendar with one day covers the end of the list: the waiting reward still counts as today's,
// and once it is collected there is neither a current nor a future one.
TEST(DailyRewards, TheLastRewardWaitingShowsNoCountdownAndAllCollectedLeavesNothing) {
  Device device({1});
  Start s(device);
  EXPECT_EQ(GameRewardManager::DaysLeftToUnlock(*s.Reward(1)), 0);
  EXPECT_TRUE(s.manager->HasTodayOrFutureRewards());
  ASSERT_TRUE(GameRewardManager::CollectTodayReward());
  EXPECT_FALSE(s.manager->HasTodayOrFutureRewards());
  EXPECT_EQ(s.Today(), 0);
}

}  // namespace
