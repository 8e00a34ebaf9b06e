// The advertising manager against the house networks: rewarded completions, waterfalls, the
// banner block, the app-open schedule over launches, interstitial counters and consent.
#include "ads_fixture.h"

#include "engine/ads/ad_network.h"
#include "engine/scene/scene_object.h"
#include "storage/pref_manager.h"

namespace {

using adstest::Ads;
using Video = AdsManager::VideoType;

// Runs the ways a rewarded request can end, each with a fresh data folder and manager. The lists
// hold the expected calls in order: a whole watch gives true at the video's end and then false at
// the close, anything less gives a single false.
TEST(AdsRewarded, TheCompletionReachesItsCallerOnceAndOnlyAWholeWatchEarns) {
  enum class Way { Watched, ClosedAtSkip, PausedThrough, RewardedInterstitial, SecondRequestWhileShowing };
  struct Case {
    const char* name;
    Way way;
    std::vector<bool> reports;
  };
  const Case cases[] = {
      {"watched to the end, then closed", Way::Watched, {true, false}},
      {"closed as soon as the close button shows", Way::ClosedAtSkip, {false}},
      {"backgrounded for the length of the video", Way::PausedThrough, {false}},
      {"rewarded interstitial is never available", Way::RewardedInterstitial, {false}},
      {"a second request while one shows (a double tap)", Way::SecondRequestWhileShowing, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::TempDir dir;
    Ads a(dir.path);
    a.Start();
    // Steps run at 45 per second, so this waits at most 12 s for the load.
    ASSERT_TRUE(a.s.StepUntil([&] { return a.M()->IsRewardedPrimaryReady(); }, 45 * 12));
    std::vector<bool> reports;
    auto record = [&](bool earned) { reports.push_back(earned); };
    const std::string unit = a.M()->RewarededAdListID()[a.M()->WaterfallPositions().rewarded].AdUnitID;
    if (c.way == Way::RewardedInterstitial) {
      AdsManager::ShowAds(Video::RewardedInterstitial, record);
      EXPECT_FALSE(a.M()->ShowingAds());
      EXPECT_EQ(reports, c.reports);
      continue;
    }
    // Kept apart from reports, so that the double-tap case can tell the two callers' answers from
    // each other.
    std::vector<bool> first;
    AdsManager::ShowAds(Video::Rewarded, [&](bool earned) { first.push_back(earned); });
    ASSERT_NE(a.Overlay(), nullptr);
    EXPECT_TRUE(a.M()->ShowingAds());
    EXPECT_TRUE(a.M()->IsRewardedPrimaryReady()) << "the shown video stays the loaded object until it closes";
    if (c.way == Way::SecondRequestWhileShowing) {
      AdsManager::ShowAds(Video::Rewarded, record);
      EXPECT_EQ(reports, c.reports) << "answered at once";
      EXPECT_EQ(a.s->FindObjectsOfType<HouseAdOverlay>().size(), 1u) << "one advertisement";
      a.Seconds(16.0f);
      a.Overlay()->Close();
      EXPECT_EQ(first, (std::vector<bool>{true, false})) << "the first caller keeps its completion";
      continue;
    }
    if (c.way == Way::ClosedAtSkip) {
      ASSERT_TRUE(a.s.StepUntil([&] { return a.Overlay()->CloseShown(); }, 45 * 6));
      a.s.Tap("HouseAd/Screen/Close");
    } else if (c.way == Way::PausedThrough) {
      a.Seconds(2.0f);
      a.s->SetApplicationPaused(true);
      a.Seconds(30.0f);
      EXPECT_TRUE(first.empty());
      EXPECT_LT(a.Overlay()->Elapsed(), 2.1f) << "the video's clock stood still";
      a.s->SetApplicationPaused(false);
      // Makes about 8 s of play in all: enough for the close button, too little for the reward,
      // although 38 s have gone by.
      a.Seconds(6.0f);
      a.s.Tap("HouseAd/Screen/Close");
    } else {
      a.Seconds(14.5f);
      EXPECT_TRUE(first.empty()) << "no reward before the end";
      a.Seconds(1.0f);
      EXPECT_EQ(first, (std::vector<bool>{true}));
      a.s.Tap("HouseAd/Screen/Close");
    }
    EXPECT_EQ(first, c.reports);
    EXPECT_EQ(a.Overlay(), nullptr);
    EXPECT_FALSE(a.M()->ShowingAds());
    // The shown video is used up: the waterfall is back at its first unit, whose load has been
    // requested but has not arrived.
    EXPECT_FALSE(a.M()->IsRewardedPrimaryReady());
    EXPECT_EQ(a.M()->WaterfallPositions().rewarded, 0);
    EXPECT_EQ(a.Primary()->Requests().back().unit, a.M()->RewarededAdListID()[0].AdUnitID) << "a new load from the top";
    a.Seconds(2.0f);
    EXPECT_EQ(first, c.reports) << "nothing more arrives";
  }
}

// Takes the backup path once with a whole watch and once with an early close. Unlike the two calls
// of a watched primary video, the checked show gives one result, true or false.
TEST(AdsRewarded, TheBackupServesWhenThePrimaryListRunsDryAndASkipReportsFalse) {
  for (bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "skipped");
    kxtest::TempDir dir;
    Ads a(dir.path);
    a.Start();
    // Has to follow Start, which sets every unit of both networks to fill.
    a.FailAll(a.M()->RewarededAdListID(), a.Primary());
    ASSERT_TRUE(a.s.StepUntil([&] { return a.M()->IsBackupAdsRewardedAvaliable(); }, 45 * 15));
    EXPECT_FALSE(a.M()->IsRewardedPrimaryReady());
    EXPECT_TRUE(AdsManager::IsAdsAvaliable(Video::Rewarded));
    std::vector<bool> reports;
    AdsManager::ShowAds(Video::Rewarded, [&](bool earned) { reports.push_back(earned); });
    ASSERT_NE(a.Overlay(), nullptr);
    a.Seconds(watch ? 15.5f : 5.5f);
    a.s.Tap("HouseAd/Screen/Close");
    EXPECT_EQ(reports, std::vector<bool>{watch});
    EXPECT_FALSE(a.M()->ShowingAds()) << "the backup's close clears it, so app-open and banner are not blocked";
    // A manager destroyed while the backup is busy hears nothing more.
    AdsManager::ShowAds(Video::Rewarded, [&](bool earned) { reports.push_back(earned); });
    a.s->Destroy(&a.M()->Owner());
    // Longer than a video, so an end that falls after the manager is gone is covered, and so is
    // the close where an overlay is still open.
    a.Seconds(20.0f);
    if (HouseAdOverlay* o = a.Overlay()) o->Close();
    a.Seconds(1.0f);
    EXPECT_EQ(AdsManager::Instance(), nullptr);
  }
}

// Times the failure path: the handover to the backup within the last failure's callback, and a new
// pass down the primary list 60 s later.
TEST(AdsInterstitial, APrimaryListThatFailsHandsOverToTheBackupAtOnceAndRetriesAfterAMinute) {
  kxtest::TempDir dir;
  Ads a(dir.path);
  a.Start();
  a.FailAll(a.M()->InterstitialAdListID(), a.Primary());
  const auto& primary = a.M()->InterstitialAdListID();
  // -1 means that the last unit of the list has not failed yet. The callback then stores the
  // number of backup requests made by that moment, so a load put off to a later frame would leave
  // 0.
  int backupAtLastFailure = -1;
  a.Primary()->FailedToLoad.Add([&](const std::string& unit, int code, const std::string&) {
    EXPECT_GE(code, 3);
    EXPECT_LE(code, 5);
    if (unit == primary.back().AdUnitID) backupAtLastFailure = a.RequestsOf(a.Backup(), a.M()->InterstitialAdListID_BACKUP());
  });
  ASSERT_TRUE(a.s.StepUntil([&] { return backupAtLastFailure >= 0; }, 45 * 10));
  EXPECT_EQ(backupAtLastFailure, 1) << "the backup load is asked for in the same callback";
  EXPECT_EQ(a.RequestsOf(a.Primary(), primary[0].AdUnitID), 1);
  a.Seconds(59.0f);
  EXPECT_EQ(a.RequestsOf(a.Primary(), primary[0].AdUnitID), 1) << "not before 60 s";
  // 59 s and 1.5 s make 60.5 s, just past the retry.
  a.Seconds(1.5f);
  EXPECT_EQ(a.RequestsOf(a.Primary(), primary[0].AdUnitID), 2);
  EXPECT_TRUE(AdsManager::IsAdsAvaliable(Video::Interstitial)) << "the backup holds one";
}

// Follows the counter over scene loads: the fixture's own menu load is the first, and each
// returnToMenu adds two. The counter goes 2, 2, 1, 0: loads 2 and 3 leave it alone, load 5 takes
// one, and load 7 takes the last and shows the advertisement.
TEST(AdsInterstitial, MenuReturnsCountDownFromTheFifthSceneLoadAndKeepAMinuteApart) {
  kxtest::TempDir dir;
  Ads a(dir.path);
  a.Start();
  a.Seconds(8.0f);
  ASSERT_TRUE(a.M()->IsPrimaryInterstititalReady());
  PrefManager::SetInt(AdsManager::kInMainActivity, 2);
  auto returnToMenu = [&] {
    a.s->LoadScene("LevelChooser");
    a.s.Step(2);
    a.s->LoadScene("MainMenu");
    a.s.Step(2);
  };
  returnToMenu();  // scene loads 2 and 3: too early, the counter stays
  EXPECT_EQ(PrefManager::GetInt(AdsManager::kInMainActivity), 2);
  returnToMenu();  // load 5
  EXPECT_EQ(PrefManager::GetInt(AdsManager::kInMainActivity), 1);
  EXPECT_FALSE(a.M()->ShowingAds());
  returnToMenu();
  EXPECT_TRUE(a.M()->ShowingAds()) << "the counter reached 0: the cover fades in";
  EXPECT_LE(PrefManager::UtcNow().Ticks - AdsManager::StoredTime(AdsManager::kLastInterstitalShowedTime).Ticks, kx::kTicksPerSecond)
      << "stamped in UTC";
  int left = PrefManager::GetInt(AdsManager::kInMainActivity);
  EXPECT_GE(left, 3);
  EXPECT_LE(left, 5);
  ASSERT_TRUE(a.s.CloseAdvertisement(45 * 3));
  EXPECT_FALSE(a.M()->ShowingAds());
  // Counted down to 0 again within 55 s of the last one: nothing.
  PrefManager::SetInt(AdsManager::kInMainActivity, 1);
  a.Seconds(20.0f);
  returnToMenu();
  a.s.Step(3);
  EXPECT_FALSE(a.M()->ShowingAds());
  // The next day the counter is where it was left, and the interval has passed.
  PrefManager::SetInt(AdsManager::kInMainActivity, 1);
  // With the 20 s before, at least 60 s have passed since the last show, beyond the 55 s limit.
  a.Seconds(40.0f);
  returnToMenu();
  EXPECT_TRUE(a.M()->ShowingAds());
}

// One data folder serves three launches: the destructor of Ads saves the preferences at the end of
// each round, after a continue too, and the next fixture counts on from them. The clock starts a
// day later each time. Launches 1 and 2 must not even request an app-open ad; launch 3 loads and
// shows one.
TEST(AdsAppOpen, NoneInTheFirstTwoLaunchesThenTheTopUnitAndTheCountersReArm) {
  kxtest::TempDir dir;
  for (int launch = 1; launch <= 3; ++launch) {
    SCOPED_TRACE(launch);
    Ads a(dir.path, "NON_PERSONAL_CONSENT_ONLY", 3600.0 * 24 * launch);
    a.Start();
    a.Seconds(3.0f);
    EXPECT_EQ(PrefManager::GetInt(Constants::GAME_START_COUNT), launch);
    int requests = a.RequestsOf(a.Primary(), a.M()->AppOpenListID());
    if (launch < 3) {
      EXPECT_EQ(requests, 0);
      EXPECT_FALSE(a.M()->TryShowAppOpenOnStart());
      continue;
    }
    ASSERT_GE(requests, 1);
    // The front of the request log shows that the top app-open unit was asked for before anything
    // else on this network.
    EXPECT_EQ(a.Primary()->Requests().front().unit, a.M()->AppOpenListID()[0].AdUnitID);
    ASSERT_TRUE(a.M()->IsAppOpenAdAvailable());
    EXPECT_TRUE(a.M()->TryShowAppOpenOnStart());
    // Showing an app-open ad also sets two counters anew, one to exactly 3 and the menu-return
    // counter to a value from 3 to 5.
    EXPECT_EQ(PrefManager::GetInt(AdsManager::kGameOverLeft), 3);
    int left = PrefManager::GetInt(AdsManager::kInMainActivity);
    EXPECT_TRUE(left >= 3 && left <= 5) << left;
    // "Continue to game" after 3 s dismisses it and stamps the time; none again within 80 s.
    ASSERT_NE(a.Overlay(), nullptr);
    a.Seconds(3.2f);
    a.s.Tap("HouseAd/Screen/Cta");
    EXPECT_EQ(a.Overlay(), nullptr);
    EXPECT_EQ(AdsManager::StoredTime(AdsManager::kLastTimeAOShowed), PrefManager::UtcNow());
    a.Seconds(5.0f);
    a.s->SetApplicationPaused(true);
    a.s->SetApplicationPaused(false);
    EXPECT_EQ(a.Overlay(), nullptr) << "within 80 s";
    // At least 85 s since the stamp now, so the interval no longer holds an ad back and the links
    // flag alone explains the next absence.
    a.Seconds(80.0f);
    AdsManager::VisitingMyLinks = true;  // back from one of the game's links
    a.s->SetApplicationPaused(true);
    a.s->SetApplicationPaused(false);
    EXPECT_EQ(a.Overlay(), nullptr);
    EXPECT_FALSE(AdsManager::VisitingMyLinks) << "the return consumed it";
    a.s->SetApplicationPaused(true);
    a.s->SetApplicationPaused(false);
    EXPECT_NE(a.Overlay(), nullptr) << "the following return shows one";
  }
}

// The first block taps the banner three times and saves the preferences as it ends; the loop then
// restarts on the same folder at two later times.
TEST(AdsBanner, TheThirdTapBlocksItForThreeHoursAcrossRestarts) {
  kxtest::TempDir dir;
  {
    Ads a(dir.path);
    a.Start();
    a.Seconds(8.0f);
    int raised = 0;
    AdsManager::OnBannerShowUpdate.Add([&] { ++raised; });
    a.s->LoadScene("MainMenu");  // a qualifying scene change shows the loaded banner
    a.s.Step(2);
    ASSERT_TRUE(a.M()->IsBannerShowing());
    EXPECT_NEAR(a.M()->BannerHeight(), 0.08f, 1e-6f);
    for (int tap = 1; tap <= 3; ++tap) {
      a.M()->ShowBanner();
      a.s.Step(2);
      ASSERT_TRUE(a.M()->IsBannerShowing()) << tap;
      // Reset before each tap, so the check after the loop counts just what the third one raised.
      raised = 0;
      a.s.Tap("HouseBanner/Strip");
      a.s.Step(2);
      EXPECT_EQ(a.M()->BanerClickCont(), tap);
    }
    EXPECT_FALSE(a.M()->IsBannerShowing());
    EXPECT_GE(raised, 1);
    EXPECT_GT(AdsManager::StoredTime(AdsManager::kShowTimeBanner).Ticks, 0);
    EXPECT_LE(PrefManager::UtcNow().Ticks - AdsManager::StoredTime(AdsManager::kShowTimeBanner).Ticks, 2 * kx::kTicksPerSecond);
    // The event is static and the lambda refers to the local raised, so the listener has to go
    // before this scope ends.
    AdsManager::OnBannerShowUpdate.RemoveAll();
  }
  for (double later : {3600.0, 10830.0}) {  // from the first run's start, which blocked ~10 s in
    SCOPED_TRACE(later);
    Ads a(dir.path, "NON_PERSONAL_CONSENT_ONLY", later);
    a.Start();
    a.Seconds(8.0f);
    a.s->LoadScene("MainMenu");
    a.s.Step(2);
    // The block begins about 10 s in and lasts 10800 s, so it ends near 10810 s: a start at 3600 s
    // is still inside it, one at 10830 s is past it.
    bool blocked = later < 10800.0;
    // While blocked, the banner is not even requested, rather than loaded and kept hidden.
    EXPECT_EQ(a.RequestsOf(a.Primary(), a.M()->BannerPrimaryListID()) == 0, blocked);
    EXPECT_EQ(a.M()->IsBannerShowing(), !blocked);
  }
}

// Takes several consent values through the same steps. Unrecognised text counts as no permission,
// so its requests carry npa just like those of the non-personal setting.
TEST(AdsConsent, EveryRequestFollowsTheConsentAndARevokeDropsPersonalisedAds) {
  struct Case {
    const char* consent;
    bool npa;
  };
  const Case cases[] = {{"", true}, {"garbage", true}, {"NON_PERSONAL_CONSENT_ONLY", true}, {"PERSONAL_CONSENT", false}, {"AUTOMATIC_PERSONAL_CONSENT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.consent);
    kxtest::TempDir dir;
    Ads a(dir.path, c.consent);
    a.Start();
    // With the primary rewarded list dry, the manager has to load from the backup, which gives the
    // later revoke something to drop.
    a.FailAll(a.M()->RewarededAdListID(), a.Primary());
    a.Seconds(12.0f);
    ASSERT_FALSE(a.Primary()->Requests().empty());
    for (const auto& r : a.Primary()->Requests()) EXPECT_EQ(r.npa, c.npa) << r.unit;
    EXPECT_EQ(a.Backup()->PersonalisationAllowed(), !c.npa);
    ASSERT_TRUE(a.M()->IsBackupAdsRewardedAvaliable());
    a.M()->OnRevokeConsent();
    EXPECT_FALSE(a.Backup()->PersonalisationAllowed()) << "the backup hears the revoke";
    EXPECT_FALSE(a.Primary()->PersonalisationAllowed());
    // Expected in every case of the table, also where the ads were loaded without personalisation.
    for (const auto& u : a.M()->RewarededAdListID_BACKUP()) EXPECT_FALSE(a.Backup()->IsLoaded(u.AdUnitID));
    EXPECT_FALSE(AdsManager::IsAdsAvaliable(Video::Rewarded));
  }
}

// Checks first that a rewarded video is available, then cuts the network and asks again with no
// frame in between, so reachability has to be read at the moment of the question.
// WorkshopUnlockFlow asks the same question and would answer NoAds.
TEST(AdsNetwork, WithTheNetworkUnreachableNothingIsAvailableAndTheUnlockGetsNoAds) {
  kxtest::TempDir dir;
  Ads a(dir.path);
  a.Start();
  a.Seconds(8.0f);
  ASSERT_TRUE(AdsManager::IsAdsAvaliable(Video::Rewarded));
  adstest::Service(*a.s).SetReachable(false);
  for (Video v : {Video::Rewarded, Video::Interstitial}) EXPECT_FALSE(AdsManager::IsAdsAvaliable(v));
  std::vector<bool> reports;
  AdsManager::ShowAds(Video::Rewarded, [&](bool e) { reports.push_back(e); });
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(a.M()->ShowingAds());
}

// Loads and shows on the network directly, below the manager, to pin the rule that the network
// itself keeps.
TEST(AdsNetwork, APersonalisedAdIsNeverShownOnceConsentNoLongerAllowsIt) {
  kxtest::TempDir dir;
  Ads a(dir.path, "PERSONAL_CONSENT");
  HouseAdNetwork* net = nullptr;
  a.M()->Init();
  net = a.Primary();
  net->SetFillForAll(1.0f);
  // Written before the load, since the choice of a personalised ad draws on it.
  a.s->Prefs().SetString("LastOrCurrentSelectGunId1.0", "MagazineRifle");
  const std::string unit = a.M()->RewarededAdListID()[3].AdUnitID;
  std::vector<int> failures;
  net->FailedToShow.Add([&](const std::string&, int code, const std::string&) { failures.push_back(code); });
  net->Load(kx::ads::AdFormat::Rewarded, unit, {});
  a.Seconds(2.0f);
  ASSERT_TRUE(net->IsLoaded(unit));
  EXPECT_TRUE(net->LoadedPersonalised(unit)) << "ranked by the player's last gun";
  net->SetPersonalisationAllowed(false);
  EXPECT_FALSE(net->IsLoaded(unit));
  net->Show(unit);
  EXPECT_EQ(failures, std::vector<int>{kx::ads::kShowNotLoaded});
  EXPECT_EQ(a.Overlay(), nullptr);
}

}  // namespace

#include "app/game_manager.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "gun/gun.h"

namespace {

// Follows the banner flag to its two users in the workshop, the placeholder and the camera. A fill
// of 0 gives the round without a banner.
TEST(AdsBanner, AShownBannerRaisesItsEventAndTheWorkshopCameraMakesRoomForIt) {
  for (bool banner : {false, true}) {
    SCOPED_TRACE(banner ? "banner" : "no banner");
    kxtest::TempDir dir;
    adstest::Ads a(dir.path);
    a.Start(banner ? 1.0f : 0.0f);
    a.Seconds(8.0f);
    int raised = 0;
    auto id = AdsManager::OnBannerShowUpdate.Add([&] { ++raised; });
    ASSERT_TRUE(GameManager::LoadBuildScene("MagazineRifle"));
    ASSERT_TRUE(a.s.StepUntil([&] { return Build::LevelManager::Instance() && Build::LevelManager::Instance()->Initialized(); }));
    a.s.Step(3);
    // Removed by id and not with RemoveAll, because the workshop's UIManager listens to this event
    // too and its placeholder is checked below.
    AdsManager::OnBannerShowUpdate.Remove(id);
    EXPECT_GE(raised, 1) << "every write of the flag is raised, shown or not";
    EXPECT_EQ(a.M()->IsBannerShowing(), banner);
    EXPECT_NEAR(a.M()->BannerHeight(), banner ? 0.08f : 0.0f, 1e-6f);
    EXPECT_EQ(a.s.At("WorkshopUI/Banner")->ActiveSelf(), banner) << "the banner placeholder follows";
    kx::Camera* cam = kx::Camera::Main(*a.s);
    ::Gun* gun = Build::LevelManager::Instance()->Gun();
    ASSERT_TRUE(cam && gun);
    // A value of 0 here would make the two rounds expect the same camera size.
    ASSERT_GT(gun->CameraFovWhenBanner(), 0.0f);
    float B = banner ? gun->CameraFovWhenBanner() : 0.0f;
    // Compared with the game's own formula, so the test pins what goes into it: the gun's banner
    // value or 0, and the camera's pixel size and aspect.
    EXPECT_FLOAT_EQ(cam->orthographicSize,
                    Build::LevelManager::CameraSizeFor(gun->CameraFov(), B, cam->PixelHeight(), cam->PixelWidth(), cam->Aspect()));
  }
}

}  // namespace

namespace {

// The manager starts a show that fails before ShowAds returns. That failure has to reach this
// caller as a single false, and the showing flag must not stay set, or it would hold up app-open
// ads and the banner.
TEST(AdsRewarded, AShowThatFailsInsideTheShowAnswersThisCallerAndFreesTheManager) {
  kxtest::TempDir dir;
  adstest::Ads a(dir.path, "PERSONAL_CONSENT");
  a.s->Prefs().SetString("LastOrCurrentSelectGunId1.0", "MagazineRifle");
  a.Start();
  ASSERT_TRUE(a.s.StepUntil([&] { return a.M()->IsRewardedPrimaryReady(); }, 45 * 12));
  // The network drops the video (chosen as personalised) without the manager hearing of it:
  // its show fails from inside the show call.
  a.Primary()->SetPersonalisationAllowed(false);
  std::vector<bool> reports;
  AdsManager::ShowAds(Video::Rewarded, [&](bool earned) { reports.push_back(earned); });
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(a.M()->ShowingAds());
  a.Seconds(20.0f);
  EXPECT_EQ(reports, std::vector<bool>{false}) << "once";
}

}  // namespace

namespace {

// A revoke 3 s into the video counts like an early close: the overlay goes and the caller gets one
// false.
TEST(AdsConsent, ARevokeWhileAVideoShowsEndsItWithoutAReward) {
  kxtest::TempDir dir;
  adstest::Ads a(dir.path, "PERSONAL_CONSENT");
  a.Start();
  ASSERT_TRUE(a.s.StepUntil([&] { return a.M()->IsRewardedPrimaryReady(); }, 45 * 12));
  std::vector<bool> reports;
  AdsManager::ShowAds(Video::Rewarded, [&](bool earned) { reports.push_back(earned); });
  ASSERT_NE(a.Overlay(), nullptr);
  a.Seconds(3.0f);
  a.M()->OnRevokeConsent();
  a.s.Step(2);
  EXPECT_EQ(a.Overlay(), nullptr);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(a.M()->ShowingAds());
  // Together with the first 3 s this passes the video's length, so a reward still timed from its
  // start would show up here.
  a.Seconds(15.0f);
  EXPECT_EQ(reports, std::vector<bool>{false});
}

}  // namespace
