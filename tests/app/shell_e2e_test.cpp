// The game from the splash: the paced loading panel under a manual clock, the menu, the daily
// reward, the workshop through the Workshop button and Back to the menu; in process and in the
// game binary's headless runner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "app/scene_loader.h"
#include "engine/content/content_store.h"
#include "engine/camera/camera.h"
#include "core/build_level_manager.h"
#include "rewards/game_reward_manager.h"
#include "rewards/game_reward_panel.h"
#include "shell_fixture.h"

namespace {

using shelltest::Shell;
constexpr const char* kContinue = "Managers/SharedUI/LoadingPanel/Continue";

TEST(ShellEndToEnd, SplashPacesTheLoadThenMenuWorkshopAndBack) {
  kxtest::TempDir dir;
  Shell s(dir.path);
  s->Prefs().SetString("ConsentState", "PERSONAL_CONSENT");  // answered before
  s->LoadScene("Splash");
  LoadingPanel* panel = s.Panel();
  ASSERT_NE(panel, nullptr);

  std::vector<std::string> captions;
  std::vector<double> captionTimes;
  double initAt = -1.0, continueAt = -1.0, menuAt = -1.0;
  float lastProgress = 0.0f;
  for (int frame = 0; frame < 300 && continueAt < 0.0; ++frame) {
    s.Step();
    double t = s->GetTime().UnscaledTime();
    if (initAt < 0.0 && panel->Owner().ActiveSelf()) initAt = t;
    std::string caption = panel->Caption();
    if (captions.empty() || captions.back() != caption) {
      captions.push_back(caption);
      captionTimes.push_back(t);
    }
    EXPECT_GE(panel->CurrentProgress(), lastProgress) << "at " << t;
    lastProgress = panel->CurrentProgress();
    if (menuAt < 0.0 && s.Scene() == "MainMenu") menuAt = t;
    if (panel->ContinueShown()) continueAt = t;
  }
  ASSERT_GE(initAt, 0.0);
  // Activation at 0.98 of the 4 s pacing, then 1 s of real time, then the 0.5 s reveal.
  EXPECT_NEAR(menuAt, 0.98 * 4.0, 0.1);
  EXPECT_GE(continueAt, 5.4);
  EXPECT_LT(continueAt, 5.6);
  EXPECT_FLOAT_EQ(panel->CurrentProgress(), 1.0f);
  ASSERT_GE(captions.size(), 5u);
  EXPECT_EQ(captions[0], "Loading.   ");
  EXPECT_EQ(captions[1], "Loading..  ");
  EXPECT_EQ(captions[2], "Loading... ");
  EXPECT_EQ(captions[3], "Loading....");
  EXPECT_EQ(captions[4], "Loading.   ");
  EXPECT_GT(captionTimes[1] - initAt, 1.0);
  ASSERT_NE(AdsManager::Instance(), nullptr);
  EXPECT_EQ(AdsManager::Instance()->InitCalls(), 1);
  EXPECT_FALSE(panel->Tip().empty());

  // Continue uncovers the menu, whose calendar opened on the waiting day-1 reward; the first
  // load after the splash shows an interstitial there.
  s.Tap(kContinue);
  EXPECT_FALSE(panel->Owner().ActiveSelf());
  EXPECT_TRUE(s.CloseAdvertisement());
  ASSERT_NE(s.At("Menu/RewardPanel"), nullptr);
  EXPECT_TRUE(s.At("Menu/RewardPanel")->ActiveSelf());
  s.Tap("Menu/RewardPanel/Window/Collect");
  s.Step(20);
  EXPECT_FALSE(s.At("Menu/RewardPanel")->ActiveSelf());
  auto rewards = GameRewardManager::Rewards();
  ASSERT_FALSE(rewards.empty());
  EXPECT_TRUE(rewards[0]->Collected());

  // The Workshop button opens the workshop with the first catalogue gun behind the panel.
  s.Tap("Menu/Workshop");
  ASSERT_TRUE(s.StepUntil([&] { return s.Scene() == "Build" && Build::LevelManager::Instance() && Build::LevelManager::Instance()->Initialized(); }));
  EXPECT_EQ(Build::LevelManager::Instance()->GunId(), "MagazineRifle");
  ASSERT_TRUE(s.StepUntil([&] { return panel->ContinueShown(); }));
  s.Tap(kContinue);

  // Back with nothing to step back returns to the menu; the collected reward does not reopen.
  s.Back();
  ASSERT_TRUE(s.StepUntil([&] { return s.Scene() == "MainMenu"; }, 10));
  s.Step(5);
  EXPECT_FALSE(s.At("Menu/RewardPanel")->ActiveSelf());
  EXPECT_FALSE(panel->Owner().ActiveSelf());
}

// ---- The game binary ----

using Json = nlohmann::json;

Json StateAt(const Json& objects, const std::string& path, const std::string& type) {
  const Json* level = &objects;
  const Json* found = nullptr;
  std::stringstream names(path);
  for (std::string name; std::getline(names, name, '/');) {
    found = nullptr;
    for (const Json& o : *level)
      if (o.value("name", "") == name) {
        found = &o;  // the first: persistent objects come first
        break;
      }
    if (!found) return Json();
    level = found->contains("children") ? &(*found)["children"] : &objects;
  }
  for (const Json& c : found->value("components", Json::array()))
    if (c.value("type", "") == type) return c.value("state", Json());
  return Json();
}

TEST(ShellEndToEnd, HeadlessRunnerFromSplashToWorkshopAndBack) {
  // Where the buttons are on the binary's 1920 x 1080 screen.
  kx::Vec2 cont, collect, workshop, closeAd;
  {
    Shell s;
    s->LoadScene("MainMenu");
    s.Panel()->Owner().SetActive(true);
    s.At(kContinue)->SetActive(true);
    s->Instantiate(*s->Content().Template("ads/house_ad"))->Find("Screen/Close")->SetActive(true);
    s.Step(30);
    cont = s.Centre(kContinue);
    collect = s.Centre("Menu/RewardPanel/Window/Collect");
    workshop = s.Centre("Menu/Workshop");
    closeAd = s.Centre("HouseAd/Screen/Close");
  }
  Json events = Json::array();
  auto tap = [&](int frame, kx::Vec2 at) {
    events.push_back({{"frame", frame}, {"type", "down"}, {"finger", 0}, {"x", at.x}, {"y", at.y}});
    events.push_back({{"frame", frame + 1}, {"type", "up"}, {"finger", 0}, {"x", at.x}, {"y", at.y}});
  };
  tap(255, cont);
  tap(540, closeAd);  // the interstitial of the first Continue, once its close button shows
  tap(550, collect);
  tap(575, workshop);
  tap(635, cont);
  events.push_back({{"frame", 645}, {"type", "key_down"}, {"key", "escape"}});
  events.push_back({{"frame", 646}, {"type", "key_up"}, {"key", "escape"}});

  kxtest::TempDir dir;
  dir.Write("input.json", events.dump());
  auto run = [&](int frames) {
    // A player who answered the consent question before.
    dir.Write("data" + std::to_string(frames) + "/prefs.json", R"({"values": {"ConsentState": {"t": "s", "v": "NON_PERSONAL_CONSENT_ONLY"}}})");
    std::string cmd = std::string(KALVEX_BINARY) + " --headless --scene Splash --frames " + std::to_string(frames) + " --data-dir " +
                      dir.File("data" + std::to_string(frames)) + " --input " + dir.File("input.json") + " --dump " +
                      dir.File("dump.json") + " > " + dir.File("log.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir.File("dump.json"));
    return Json::parse(in);
  };

  Json beforeReveal = run(243);  // 5.4 s
  Json panel = StateAt(beforeReveal["objects"], "Managers/SharedUI/LoadingPanel", "LoadingPanel");
  EXPECT_EQ(beforeReveal["scene"], "MainMenu");
  EXPECT_EQ(panel["continueShown"], false);
  EXPECT_EQ(panel["percentage"], "100%");

  Json atWorkshop = run(625);
  EXPECT_EQ(atWorkshop["scene"], "Build");
  EXPECT_EQ(StateAt(atWorkshop["objects"], "LevelManager", "Build::LevelManager")["gunId"], "MagazineRifle");

  Json end = run(685);
  EXPECT_EQ(end["scene"], "MainMenu");
  Json calendar = StateAt(end["objects"], "Managers/ResourceManager", "GameRewardManager");
  ASSERT_TRUE(calendar.contains("rewards"));
  EXPECT_EQ(calendar["rewards"][0]["collected"], true);
  EXPECT_EQ(StateAt(end["objects"], "Managers/SharedUI/LoadingPanel", "LoadingPanel")["active"], false);
  EXPECT_EQ(StateAt(end["objects"], "Menu/RewardPanel", "GameRewardPanel")["showing"], false);
}

}  // namespace
