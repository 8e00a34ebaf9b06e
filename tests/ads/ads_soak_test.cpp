// A hostile player against the advertising: random show requests, taps anywhere and on any
// button (close, call to action, banner), pauses, the network going away and scene changes.
// Every caller hears at most one reward and one close, and nothing stays blocked.
#include "ads_fixture.h"

#include <map>
#include <random>

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace {

TEST(AdsSoak, RandomPlayNeverStrandsTheManagerOrRewardsTwice) {
  for (unsigned seed : {3u, 4u}) {
    SCOPED_TRACE(seed);
    kxtest::TempDir dir;
    adstest::Ads a(dir.path, seed == 3 ? "PERSONAL_CONSENT" : "");
    a.Start(0.6f);
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    std::map<int, std::vector<bool>> calls;
    int shows = 0;
    for (int frame = 0; frame < 1200; ++frame) {
      if (!AdsManager::Instance()) break;
      if (chance(2)) {
        int id = shows++;
        auto type = chance(50) ? AdsManager::VideoType::Rewarded : (chance(80) ? AdsManager::VideoType::Interstitial : AdsManager::VideoType::RewardedInterstitial);
        AdsManager::ShowAds(type, [&calls, id](bool earned) { calls[id].push_back(earned); });
      }
      if (chance(6)) {
        auto buttons = kx::ui::Button::ActiveButtons(*a.s);
        kx::Vec2 at(static_cast<float>(rng() % 1920), static_cast<float>(rng() % 1080));
        if (!buttons.empty() && chance(70))
          if (auto* rt = kx::ui::FindRect(buttons[rng() % buttons.size()]->Owner())) at = rt->WorldRect().Center();
        a.s->GetInput().PressFinger(0, at);
        a.s.Step();
        a.s->GetInput().ReleaseFinger(0, at);
      }
      if (chance(1)) {
        a.s->SetApplicationPaused(true);
        a.s.Step(static_cast<int>(rng() % 90));
        a.s->SetApplicationPaused(false);
      }
      if (chance(1)) adstest::Service(*a.s).SetReachable(chance(70));
      if (chance(1) && !a.s->IsLoadingScene()) a.s->LoadScene(chance(50) ? "MainMenu" : "LevelChooser");
      if (chance(1)) a.M()->ShowBanner();
      a.s.Step();
    }
    for (const auto& [id, got] : calls) {
      SCOPED_TRACE(id);
      bool shape = got == std::vector<bool>{false} || got == std::vector<bool>{true} || got == std::vector<bool>{true, false};
      EXPECT_TRUE(shape) << "calls: " << got.size();
    }
    // Whatever was left on screen can be closed, and then nothing blocks the next advertisement.
    adstest::Service(*a.s).SetReachable(true);
    for (int i = 0; i < 4; ++i) {
      a.Seconds(2.0f);  // a cover fading in before its interstitial
      if (!a.Overlay()) continue;
      a.s.StepUntil([&] { return a.Overlay()->CloseShown() || a.Overlay()->Elapsed() > 3.1f; }, 45 * 16);
      a.Overlay()->Close();
      if (HouseAdOverlay* o = a.Overlay()) o->CallToAction();  // an app-open one
    }
    ASSERT_NE(AdsManager::Instance(), nullptr);
    EXPECT_EQ(a.Overlay(), nullptr);
    EXPECT_FALSE(a.M()->ShowingAds());
    EXPECT_GT(shows, 10);
  }
}

}  // namespace
