// A locked part through the screens: Tap To Unlock, the confirmation, the rewarded house video,
// then unlocked and equipped; refusals, no ads offline, and a double tap on "Yes".
#include "workshop_screens_fixture.h"

#include "support/house_ads.h"

#include "storage/data_manager.h"
#include "ui/workshop/workshop_unlock_flow.h"

using screenstest::Screens;

namespace {
// YesTwice taps "Yes" again while the pop-up is hiding; Offline makes the ad service unreachable
// before the part is tapped.
enum class Answer { Yes, No, YesTwice, Offline };
}

// Each case gets its own Screens and goes the whole way by touch: open the slot, move to the
// locked tile, tap the action button, answer the pop-up, and wait out a possible video. The checks
// after the wait are shared, so a refusal is also given the time in which a wrong unlock would
// show.
TEST(UnlockFlowE2E, LockedBarrelOutcomes) {
  struct Case {
    const char* name;
    Answer answer;
    const char* popUpTitle;  // after the tap on the action button
    int videos;
    bool unlocked;
  };
  const Case cases[] = {
      {"yes", Answer::Yes, "Locked", 1, true},
      {"no", Answer::No, "Locked", 0, false},
      {"yes twice during the hide", Answer::YesTwice, "Locked", 1, true},
      {"offline", Answer::Offline, "No Ads", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screens s;
    ASSERT_TRUE(adstest::StartWithRewarded(s.W(), [&] { s.Step(); }));
    // Reachability is cut only after the ads have started, so this case tests a lost connection
    // and not a service that never ran.
    if (c.answer == Answer::Offline) adstest::Service(s.W()).SetReachable(false);
    s.EnterBuildMode();
    s.TapSlot("Barrel");
    ItemablePartBuilder* barrel = s.Slot("Barrel");
    // Index 2 means the same barrel as item, as tile and as the slot's Selected().
    const std::string id = barrel->GetItem(2)->Id();
    ASSERT_TRUE(barrel->GetItem(2)->Locked());
    s.TapAt(s.Tile(2));  // navigate to the locked tile
    // The first tap only moves the list to the tile; the action button is read once the list has
    // had time to settle there.
    s.Step(60);
    ASSERT_EQ(s.State()["build"]["list"]["action"], "Tap To Unlock");
    s.TapAt(s.ActionButton());
    s.Step(20);
    nlohmann::json st = s.State();
    EXPECT_EQ(st["popUp"]["title"], c.popUpTitle);
    EXPECT_EQ(st["popUp"]["state"], "Show");
    // While the pop-up is up, taps below it do nothing.
    s.TapAt(s.At("WorkshopUI/BuildPanel/BackOrFinish"));
    // A tap that got through to BackOrFinish would have taken the open slot's undo entry away.
    EXPECT_EQ(s.State()["undoDepth"], 1);
    if (c.answer == Answer::Offline) {
      s.TapAt(s.PopUpButton(0));  // "Ok"
    } else {
      // Button 0 refuses and button 1 accepts.
      s.TapAt(s.PopUpButton(c.answer == Answer::No ? 0 : 1));
      // Falls in the hide that the first "Yes" started; it must not ask for a second video, so the
      // case still expects one.
      if (c.answer == Answer::YesTwice) s.TapAt(s.PopUpButton(1));
    }
    s.Step(16 * 32 + 20);  // the video (15 s) and the hide
    auto* flow = s.W().FindObjectOfType<WorkshopUnlockFlow>();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->VideosRequested(), c.videos);
    EXPECT_EQ(s.State()["popUp"]["state"], "Hide");
    EXPECT_EQ(barrel->GetItem(2)->Locked(), !c.unlocked);
    // The stored flag reads the other way round from its key: 1 means the item has been unlocked,
    // and 0 is also the default for an item never touched.
    EXPECT_EQ(DataManager::GetInt("locked_" + id, 0), c.unlocked ? 1 : 0);
    EXPECT_EQ(barrel->Selected() == 2, c.unlocked) << "unlocked means equipped";
    if (c.unlocked) {
      EXPECT_TRUE(s.List()->equippedAndNonEquippedGos[0]->ActiveSelf()) << "the equipped marker shows";
    }
  }
}

TEST(UnlockFlowE2E, RewardedVideoReportsRewardThenClose) {
  Screens s;
  ASSERT_TRUE(adstest::StartWithRewarded(s.W(), [&] { s.Step(); }));
  std::vector<bool> reports;
  ASSERT_TRUE(AdsManager::IsAdsAvaliable(AdsManager::VideoType::Rewarded));
  EXPECT_FALSE(AdsManager::IsAdsAvaliable(AdsManager::VideoType::RewardedInterstitial));
  AdsManager::ShowAds(AdsManager::VideoType::Rewarded, [&](bool earned) { reports.push_back(earned); });
  // This callback stores the negated result, so the single true below comes from the refused
  // second request (false, negated) and not from the first video, which has not reported yet.
  AdsManager::ShowAds(AdsManager::VideoType::Rewarded, [&](bool earned) { reports.push_back(!earned); });
  EXPECT_EQ(reports, (std::vector<bool>{true})) << "one video at a time: the second request gets false at once";
  reports.clear();
  s.Step(16 * 32);
  ASSERT_NE(adstest::Overlay(s.W()), nullptr);
  // The overlay stays up after the video has run its time; the closing false arrives only once it
  // is closed, after the true for the reward.
  adstest::Overlay(s.W())->Close();
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  adstest::Service(s.W()).SetReachable(false);
  // With the service unreachable the answer is an immediate false, with no frame stepped in
  // between.
  AdsManager::ShowAds(AdsManager::VideoType::Rewarded, [&](bool earned) { reports.push_back(earned); });
  EXPECT_EQ(reports, (std::vector<bool>{true, false, false}));
}
