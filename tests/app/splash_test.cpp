// The splash start-up's consent and advertising paths, and the game manager's hand-overs.
#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "app/game_manager.h"
#include "app/load_the_game.h"
#include "app/scene_loader.h"
#include "shell_fixture.h"
#include "engine/core/log.h"
#include "storage/pref_manager.h"

namespace {

using shelltest::Shell;

// Runs the splash until the menu's Continue shows; the app-open requests of that load.
int AppOpenRequestsOfTheSplash(Shell& s) {
  s->LoadScene("Splash");
  EXPECT_TRUE(s.StepUntil([&] { return s.Panel() && s.Panel()->ContinueShown(); }, 300));
  EXPECT_EQ(s.Scene(), "MainMenu");
  return AdsManager::Instance() ? AdsManager::Instance()->AppOpenRequests() : -1;
}

TEST(Splash, AnExplicitConsentIsKeptAndAnUnknownOneStaysUnknown) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"PERSONAL_CONSENT", "PERSONAL_CONSENT"},
      {"NON_PERSONAL_CONSENT_ONLY", "NON_PERSONAL_CONSENT_ONLY"},
      {"", "UNKNOWN"},
      {"AUTOMATIC_PERSONAL_CONSENT", "AUTOMATIC_PERSONAL_CONSENT"},
      {"garbage", "UNKNOWN"},
  };
  for (const auto& [stored, after] : cases) {
    kxtest::TempDir dir;
    Shell s(dir.path);
    if (*stored) s->Prefs().SetString(LoadTheGame::kConsentStateKey, stored);
    GameManager::SplashLoadDetails.forRevokeGdpr = false;
    EXPECT_GT(AppOpenRequestsOfTheSplash(s), 0) << stored;  // the first menu load may show one
    EXPECT_EQ(AdsManager::Instance()->InitCalls(), 1) << stored;
    EXPECT_EQ(LoadTheGame::StoredConsentState(), after) << stored;
    if (!*stored) {
      EXPECT_FALSE(s->Prefs().HasKey(LoadTheGame::kConsentStateKey));  // nothing assumed
    }
  }
}

TEST(Splash, ReenteredForConsentRevocationTheMenuLoadsWithoutAdvertisements) {
  Shell s;
  GameManager::SplashLoadDetails.forRevokeGdpr = true;
  EXPECT_EQ(AppOpenRequestsOfTheSplash(s), 0);
  s.Tap("Managers/SharedUI/LoadingPanel/Continue");
  EXPECT_EQ(AdsManager::Instance()->InterstitialRequests(), 0);
  GameManager::SplashLoadDetails.forRevokeGdpr = false;
}

TEST(GameManagerLoads, TheWorkshopGetsItsGunAndTimeScaleOneAndUnknownScenesAreRefused) {
  Shell s;
  s->LoadScene("MainMenu");
  s.Step();
  s->GetTime().SetTimeScale(0.0f);
  EXPECT_FALSE(GameManager::LoadScene("Nowhere", false));  // unknown, direct
  EXPECT_FALSE(GameManager::LoadScene("Nowhere", true));
  EXPECT_EQ(s.Scene(), "MainMenu");
  ASSERT_TRUE(GameManager::LoadBuildScene("MagazineRifle"));
  EXPECT_FLOAT_EQ(s->GetTime().TimeScale(), 1.0f);
  s.Step(2);
  EXPECT_EQ(s.Scene(), "Build");
  EXPECT_EQ(GameManager::BuildLoadGunDetails.gunId, "MagazineRifle");
  ASSERT_TRUE(GameManager::LoadSplashForGdpr(true));
  EXPECT_TRUE(GameManager::SplashLoadDetails.forRevokeGdpr);
  EXPECT_EQ(s.Panel()->Caption(), "Loading....   ");
  GameManager::SplashLoadDetails.forRevokeGdpr = false;
}

}  // namespace

namespace {

TEST(GameManagerLevels, RewardAmountsUseTheCurrentGroupAndNoneWritesNothing) {
  kxtest::TempDir dir;
  shelltest::Shell s(dir.path);
  s->LoadScene("MainMenu");
  s.Step();
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  kx::LogCapture log;
  EXPECT_EQ(gm->GetRewardedAmount(1), 0);
  EXPECT_FALSE(gm->SetRewardedAmountToLevel(50, 1));
  EXPECT_EQ(log.Count("Something Wrong"), 2u);
  gm->SetCurrentLevel(2, 3);
  EXPECT_TRUE(gm->SetRewardedAmountToLevel(50, 3));
  EXPECT_EQ(gm->GetRewardedAmount(3), 50);
  EXPECT_EQ(gm->GetRewardedAmount(3, 2), 50);
  EXPECT_EQ(gm->GetRewardedAmount(3, 1), 0);
}

}  // namespace
