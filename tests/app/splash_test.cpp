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

// Runs the splash under different stored consent values and checks when the dialog asks, when
// advertising starts and what is stored afterwards. Further tests call the game manager's scene
// loads and reward amounts directly. The load details are static members of GameManager and so
// outlive a Shell, which is why tests set the revocation flag before loading the splash and clear
// it when they are done.
constexpr const char* kDialog = "Managers/ConsentDialog";

// Runs the splash until the menu's Continue shows, answering the consent dialog with the given
// button when it asks; the app-open requests of that load.
int AppOpenRequestsOfTheSplash(Shell& s, const char* answer = "No") {
  s->LoadScene("Splash");
  // The condition does more than look: it taps the answer while the dialog is open, and a tap
  // steps two frames itself. The limit therefore counts checks, not exact frames.
  EXPECT_TRUE(s.StepUntil([&] {
    if (kx::SceneObject* d = s.At(kDialog); d && d->ActiveSelf()) s.Tap(std::string(kDialog) + "/Window/Buttons/" + answer);
    return s.Panel() && s.Panel()->ContinueShown();
  }, 400));
  EXPECT_EQ(s.Scene(), "MainMenu");
  // -1 stands for a missing manager, so it cannot pass for a load that made no requests.
  return AdsManager::Instance() ? AdsManager::Instance()->AppOpenRequests() : -1;
}

TEST(Splash, StoredConsentDecidesWhetherTheDialogAsks) {
  struct Case {
    const char* stored;
    bool asks;
    const char* answer;
    const char* after;
  };
  // The stored text must match exactly: the lower-case spelling and the number are asked about
  // again like any damaged value. The answer is used only where the dialog asks.
  const Case cases[] = {
      {"PERSONAL_CONSENT", false, "", "PERSONAL_CONSENT"},
      {"NON_PERSONAL_CONSENT_ONLY", false, "", "NON_PERSONAL_CONSENT_ONLY"},
      {"", true, "Yes", "PERSONAL_CONSENT"},
      // Automatic consent is tested again; desktop and browser cannot place the player.
      {"AUTOMATIC_PERSONAL_CONSENT", true, "No", "NON_PERSONAL_CONSENT_ONLY"},
      {"garbage", true, "No", "NON_PERSONAL_CONSENT_ONLY"},
      {"personal_consent", true, "Yes", "PERSONAL_CONSENT"},
      {"2", true, "No", "NON_PERSONAL_CONSENT_ONLY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    kxtest::TempDir dir;
    Shell s(dir.path);
    // An empty entry skips the write, so that case starts with no saved choice at all.
    if (*c.stored) s->Prefs().SetString(LoadTheGame::kConsentStateKey, c.stored);
    GameManager::SplashLoadDetails.forRevokeGdpr = false;
    s->LoadScene("Splash");
    s.Step(3);
    EXPECT_EQ(s.At(kDialog)->ActiveSelf(), c.asks);
    EXPECT_EQ(AdsManager::Instance()->InitCalls(), c.asks ? 0 : 1) << "advertising waits for the answer";
    if (c.asks) {
      // The automatic value also opens the dialog, but it is left out here because only the other
      // asking cases are expected to read as UNKNOWN.
      if (std::string(c.stored) != "AUTOMATIC_PERSONAL_CONSENT") {
        EXPECT_EQ(LoadTheGame::StoredConsentState(), "UNKNOWN") << "an unsettled or damaged value reads as unknown";
      }
      s.Tap(std::string(kDialog) + "/Window/Buttons/" + c.answer);
      EXPECT_FALSE(s.At(kDialog)->ActiveSelf());
    }
    EXPECT_TRUE(s.StepUntil([&] { return s.Panel() && s.Panel()->ContinueShown(); }, 300));
    EXPECT_EQ(s.Scene(), "MainMenu");
    EXPECT_GT(AdsManager::Instance()->AppOpenRequests(), 0);  // the first menu load may show one
    // Exactly one start, whether it came straight away or only after the answer.
    EXPECT_EQ(AdsManager::Instance()->InitCalls(), 1);
    EXPECT_EQ(LoadTheGame::StoredConsentState(), c.after);
  }
}

TEST(Splash, ReenteredForConsentRevocationTheMenuLoadsWithoutAdvertisements) {
  Shell s;
  GameManager::SplashLoadDetails.forRevokeGdpr = true;
  // Zero also proves that the manager exists, since a missing one would give -1.
  EXPECT_EQ(AppOpenRequestsOfTheSplash(s), 0);
  s.Tap("Managers/SharedUI/LoadingPanel/Continue");
  EXPECT_EQ(AdsManager::Instance()->InterstitialRequests(), 0);
  GameManager::SplashLoadDetails.forRevokeGdpr = false;
}

TEST(GameManagerLoads, TheWorkshopGetsItsGunAndTimeScaleOneAndUnknownScenesAreRefused) {
  Shell s;
  s->LoadScene("MainMenu");
  s.Step();
  // Starts from a stopped clock, so the check after the workshop load shows that the load itself
  // restores the scale to 1.
  s->GetTime().SetTimeScale(0.0f);
  EXPECT_FALSE(GameManager::LoadScene("Nowhere", false));  // unknown, direct
  EXPECT_FALSE(GameManager::LoadScene("Nowhere", true));
  EXPECT_EQ(s.Scene(), "MainMenu");
  ASSERT_TRUE(GameManager::LoadBuildScene("MagazineRifle"));
  EXPECT_FLOAT_EQ(s->GetTime().TimeScale(), 1.0f);
  // The new scene is looked for after two frames, not straight after the call.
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
  // No level has been set yet, so there is no group to use: the read gives 0, the write is
  // refused, and each logs once, which makes the two messages counted below.
  EXPECT_EQ(gm->GetRewardedAmount(1), 0);
  EXPECT_FALSE(gm->SetRewardedAmountToLevel(50, 1));
  EXPECT_EQ(log.Count("Something Wrong"), 2u);
  // Group 2, level 3. The write below names only the level and lands in group 2, so reading level
  // 3 of group 1 still gives 0.
  gm->SetCurrentLevel(2, 3);
  EXPECT_TRUE(gm->SetRewardedAmountToLevel(50, 3));
  EXPECT_EQ(gm->GetRewardedAmount(3), 50);
  EXPECT_EQ(gm->GetRewardedAmount(3, 2), 50);
  EXPECT_EQ(gm->GetRewardedAmount(3, 1), 0);
}

}  // namespace
