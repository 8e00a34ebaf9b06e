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
#include "menu/gun_selection_panel.h"
#include "menu/gun_selection_ui_manager.h"
#include "shell_fixture.h"

namespace {

using shelltest::Shell;
// Plays one journey twice: splash, loading panel, menu, reward, workshop and back. The in-process
// test steps a Shell frame by frame, finds its targets in the live object tree and waits on
// conditions. The binary test cannot react to what it sees, so it measures button positions in a
// Shell first, writes one input script with fixed frame numbers, and replays it from the start for
// several run lengths. Each run ends in a JSON dump, which StateAt searches by object path and
// component type. The frame numbers of the script and of the runs depend on each other, so moving
// one means checking the rest.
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
  // 300 frames at 45 per second are about 6.7 s. A Continue button that does not show by then
  // leaves continueAt at -1, which fails the lower bound below instead of hanging the test.
  for (int frame = 0; frame < 300 && continueAt < 0.0; ++frame) {
    s.Step();
    double t = s->GetTime().UnscaledTime();
    if (initAt < 0.0 && panel->Owner().ActiveSelf()) initAt = t;
    std::string caption = panel->Caption();
    // A caption is stored only when it differs from the last one, so the list holds the changes in
    // order and captionTimes the moment each was first seen.
    if (captions.empty() || captions.back() != caption) {
      captions.push_back(caption);
      captionTimes.push_back(t);
    }
    // Equal values pass, since progress may stand still for a frame but must not fall back.
    EXPECT_GE(panel->CurrentProgress(), lastProgress) << "at " << t;
    lastProgress = panel->CurrentProgress();
    if (menuAt < 0.0 && s.Scene() == "MainMenu") menuAt = t;
    if (panel->ContinueShown()) continueAt = t;
  }
  ASSERT_GE(initAt, 0.0);
  // Activation at 0.98 of the 4 s pacing, then 1 s of real time, then the 0.5 s reveal.
  EXPECT_NEAR(menuAt, 0.98 * 4.0, 0.1);
  // 3.92 s for the activation, 1 s of waiting and 0.5 s of reveal give 5.42 s. The upper bound
  // leaves about eight frames of slack.
  EXPECT_GE(continueAt, 5.4);
  EXPECT_LT(continueAt, 5.6);
  EXPECT_FLOAT_EQ(panel->CurrentProgress(), 1.0f);
  ASSERT_GE(captions.size(), 5u);
  EXPECT_EQ(captions[0], "Loading.   ");
  EXPECT_EQ(captions[1], "Loading..  ");
  EXPECT_EQ(captions[2], "Loading... ");
  EXPECT_EQ(captions[3], "Loading....");
  EXPECT_EQ(captions[4], "Loading.   ");
  // The first caption has to stay for more than a second after the panel appears, so the dots do
  // not advance every frame.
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

  // A swipe centres the next gun and stores it; the open button loads the workshop with it
  // directly (no loading panel).
  auto* list = GunSelection::UIManager::Instance()->SelectionPanel();
  ASSERT_TRUE(list && list->Initialized());
  EXPECT_EQ(list->SelectedIndex(), 0);
  kx::Vec2 at = s.Centre("Menu/List");
  s->GetInput().PressFinger(0, at);
  s.Step();
  // Ten moves of 60 pixels, one per frame, drag the list 600 pixels to the left as a finger would,
  // rather than in a single jump.
  for (int i = 1; i <= 10; ++i) {
    s->GetInput().MoveFinger(0, at - kx::Vec2(60.0f * static_cast<float>(i), 0.0f));
    s.Step();
  }
  // The finger rests at its last position for four frames, so the release does not come straight
  // out of a moving drag.
  s.Step(4);
  s->GetInput().ReleaseFinger(0, at - kx::Vec2(600.0f, 0.0f));
  s.Step(60);
  EXPECT_EQ(list->SelectedIndex(), 1);
  EXPECT_EQ(s->Prefs().GetString(GunSelectionPanel::kGunIdKey), "AssaultRifle");
  EXPECT_EQ(s->Prefs().GetInt(GunSelectionPanel::kGunNumberKey), 1);
  s.Tap("Menu/Action/Open");
  // The scene name is checked before the manager, and the manager for null before its flag,
  // because the condition runs on every frame of the change.
  ASSERT_TRUE(s.StepUntil([&] { return s.Scene() == "Build" && Build::LevelManager::Instance() && Build::LevelManager::Instance()->Initialized(); }));
  EXPECT_EQ(Build::LevelManager::Instance()->GunId(), "AssaultRifle");
  EXPECT_FALSE(panel->Owner().ActiveSelf());

  // Back with nothing to step back returns to the menu on the same gun; the collected reward
  // does not reopen.
  s.Back();
  // The short limit makes this a check that Back leaves at once; Back itself has already taken two
  // frames.
  ASSERT_TRUE(s.StepUntil([&] { return s.Scene() == "MainMenu"; }, 10));
  // The panel is fetched again through the manager, because the earlier list pointer came from the
  // menu that was left for the workshop.
  ASSERT_TRUE(s.StepUntil([&] {
    auto* m = GunSelection::UIManager::Instance();
    return m && m->SelectionPanel() && m->SelectionPanel()->Initialized();
  }));
  s.Step(5);
  EXPECT_EQ(GunSelection::UIManager::Instance()->SelectionPanel()->SelectedIndex(), 1);
  EXPECT_FALSE(s.At("Menu/RewardPanel")->ActiveSelf());
  EXPECT_FALSE(panel->Owner().ActiveSelf());
}

// ---- The game binary ----

using Json = nlohmann::json;

// Walks the dump one path name at a time and returns the state of the first component of the given
// type. A missing object or component gives a null value, so a comparison on one of its keys fails
// as an ordinary expectation.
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
  kx::Vec2 cont, collect, open, list, closeAd;
  {
    Shell s;
    s->LoadScene("MainMenu");
    // The panel, its Continue button and the advertisement's close button are switched on by hand,
    // because the menu is loaded directly here and their centres are needed without playing
    // through the splash.
    s.Panel()->Owner().SetActive(true);
    s.At(kContinue)->SetActive(true);
    s->Instantiate(*s->Content().Template("ads/house_ad"))->Find("Screen/Close")->SetActive(true);
    // The frames let the layout settle before any centre is read.
    s.Step(30);
    cont = s.Centre(kContinue);
    collect = s.Centre("Menu/RewardPanel/Window/Collect");
    open = s.Centre("Menu/Action/Open");
    list = s.Centre("Menu/List");
    closeAd = s.Centre("HouseAd/Screen/Close");
  }
  Json events = Json::array();
  auto touch = [&](int frame, const char* type, kx::Vec2 at) {
    events.push_back({{"frame", frame}, {"type", type}, {"finger", 0}, {"x", at.x}, {"y", at.y}});
  };
  // A tap takes two frames, down at the given frame and up at the next, so scripted taps must lie
  // at least that far apart.
  auto tap = [&](int frame, kx::Vec2 at) {
    touch(frame, "down", at);
    touch(frame + 1, "up", at);
  };
  // Frame 255 is 5.67 s, shortly after the reveal at about 5.42 s.
  tap(255, cont);
  tap(540, closeAd);  // the interstitial of the first Continue, once its close button shows
  tap(550, collect);
  // A swipe of most of a tile to the left, resting before the finger lifts.
  touch(570, "down", list);
  for (int i = 1; i <= 10; ++i) touch(570 + i, "move", list - kx::Vec2(60.0f * static_cast<float>(i), 0.0f));
  touch(585, "up", list - kx::Vec2(600.0f, 0.0f));
  tap(630, open);
  // Escape serves as Back. It comes after frame 655, where one run stops to look at the workshop.
  events.push_back({{"frame", 665}, {"type", "key_down"}, {"key", "escape"}});
  events.push_back({{"frame", 666}, {"type", "key_up"}, {"key", "escape"}});

  kxtest::TempDir dir;
  dir.Write("input.json", events.dump());
  // Every run length gets its own data folder, so rewards and choices saved by one run cannot leak
  // into the next. The dump and the log are overwritten each time.
  auto run = [&](int frames) {
    std::string data = dir.File("data" + std::to_string(frames));
    // A player who answered the consent question before.
    dir.Write("data" + std::to_string(frames) + "/prefs.json", R"({"values": {"ConsentState": {"t": "s", "v": "NON_PERSONAL_CONSENT_ONLY"}}})");
    std::string cmd = std::string(KALVEX_BINARY) + " --headless --scene Splash --frames " + std::to_string(frames) + " --data-dir " + data +
                      " --input " + dir.File("input.json") + " --dump " + dir.File("dump.json") + " > " + dir.File("log.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir.File("dump.json"));
    Json dump = Json::parse(in);
    std::ifstream prefsIn(data + "/prefs.json");
    // Parsing without exceptions turns a damaged preferences file into a value that is not an
    // object, which pref then answers with null.
    dump["prefs"] = prefsIn ? Json::parse(prefsIn, nullptr, false) : Json();
    return dump;
  };
  auto pref = [](const Json& dump, const char* key) {
    const Json& values = dump["prefs"].is_object() ? dump["prefs"].value("values", Json::object()) : Json::object();
    return values.contains(key) ? values[key].value("v", Json()) : Json();
  };

  // The first scripted touch is at frame 255, so this run sees no input. It stops just before
  // Continue appears, with the menu already active behind a panel at 100%.
  Json beforeReveal = run(243);  // 5.4 s
  Json panel = StateAt(beforeReveal["objects"], "Managers/SharedUI/LoadingPanel", "LoadingPanel");
  EXPECT_EQ(beforeReveal["scene"], "MainMenu");
  EXPECT_EQ(panel["continueShown"], false);
  EXPECT_EQ(panel["percentage"], "100%");
  Json menu = StateAt(beforeReveal["objects"], "Menu/List", "GunSelectionPanel");
  EXPECT_EQ(menu["initialized"], true);
  EXPECT_EQ(menu["selectedGunId"], "MagazineRifle");

  // Stops between the end of the swipe at frame 585 and the tap on the open button at 630, so the
  // stored choice is seen while still on the menu.
  Json swiped = run(625);
  EXPECT_EQ(swiped["scene"], "MainMenu");
  menu = StateAt(swiped["objects"], "Menu/List", "GunSelectionPanel");
  EXPECT_EQ(menu["selectedIndex"], 1);
  EXPECT_EQ(menu["selectedGunId"], "AssaultRifle");
  EXPECT_EQ(menu["opening"], false);
  EXPECT_EQ(pref(swiped, "LastOrCurrentSelectGunId1.0"), "AssaultRifle") << swiped["prefs"].dump();
  EXPECT_EQ(pref(swiped, "LastOrCurrentSelectGunNumber1.0"), 1) << swiped["prefs"].dump();

  // 25 frames after the tap on the open button and ten before Escape.
  Json atWorkshop = run(655);
  EXPECT_EQ(atWorkshop["scene"], "Build");
  EXPECT_EQ(StateAt(atWorkshop["objects"], "LevelManager", "Build::LevelManager")["gunId"], "AssaultRifle");

  // 40 frames after Escape, enough to be back on the menu with the calendar still closed.
  Json end = run(705);
  EXPECT_EQ(end["scene"], "MainMenu");
  Json calendar = StateAt(end["objects"], "Managers/ResourceManager", "GameRewardManager");
  ASSERT_TRUE(calendar.contains("rewards"));
  EXPECT_EQ(calendar["rewards"][0]["collected"], true);
  EXPECT_EQ(StateAt(end["objects"], "Managers/SharedUI/LoadingPanel", "LoadingPanel")["active"], false);
  EXPECT_EQ(StateAt(end["objects"], "Menu/RewardPanel", "GameRewardPanel")["showing"], false);
  EXPECT_EQ(StateAt(end["objects"], "Menu/List", "GunSelectionPanel")["selectedGunId"], "AssaultRifle");
}

}  // namespace
