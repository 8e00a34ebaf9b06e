#pragma once
// The workshop on a first visit, with a scripted player who reads the spotlight and the hand
// from the tutorial manager's dump and does what they show. Every touch is also written down
// as a script for the game binary, frame by frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "engine/ui/selectable.h"
#include "gun/workshop_fixture.h"
#include "tutorial/build_tutorial_manager.h"
#include "tutorial/gun_build_tutorial_controller.h"
#include "tutorial/gun_simulator_tutorial_controller.h"
#include "ui/workshop/simulation_panel.h"
#include "ui/workshop/ui_manager.h"

namespace tutorialtest {

using Json = nlohmann::json;

struct FirstVisit : guntest::Workshop {
  explicit FirstVisit(guntest::Seen seen = guntest::Seen::Nothing, const std::string& gun = "MagazineRifle") : Workshop(gun, "", seen) {}
  // On a screen of this size.
  FirstVisit(int screenWidth, int screenHeight, guntest::Seen seen = guntest::Seen::Nothing)
      : Workshop("MagazineRifle", "", seen, "", screenWidth, screenHeight) {}

  Build::TutorialManager* Manager() { return dynamic_cast<Build::TutorialManager*>(Core::TutorialManager::Instance()); }
  Json State() {
    Json s;
    if (auto* m = Manager()) m->DumpState(s);
    return s;
  }
  std::string BuildStep() { return State()["build"].value("step", std::string()); }
  bool Showing() { return Manager() && Manager()->ShowingTutorial(); }

  // Touches, recorded with the frame of the game binary they happen in (frames from 1).
  Json script = Json::array();
  int Frame() { return static_cast<int>(tw->GetTime().FrameCount()) + 1; }
  void Touch(const char* type, kx::Vec2 at) {
    script.push_back({{"frame", Frame()}, {"type", type}, {"finger", 0}, {"x", at.x}, {"y", at.y}});
    if (std::string(type) == "down") tw->GetInput().PressFinger(0, at);
    else if (std::string(type) == "move") tw->GetInput().MoveFinger(0, at);
    else tw->GetInput().ReleaseFinger(0, at);
  }
  void TapAt(kx::Vec2 at) {
    Touch("down", at);
    Step();
    Touch("up", at);
    Step();
  }
  void SweepAt(kx::Vec2 from, kx::Vec2 to, int moves = 6) {
    Touch("down", from);
    Step();
    for (int i = 1; i <= moves; ++i) {
      Touch("move", from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
      Step();
    }
    Touch("up", to);
    Step();
  }
  void PressBack() {
    script.push_back({{"frame", Frame()}, {"type", "key_down"}, {"key", "back"}});
    tw->GetInput().PressKey(kx::Key::Back);
    Step();
    script.push_back({{"frame", Frame()}, {"type", "key_up"}, {"key", "back"}});
    tw->GetInput().ReleaseKey(kx::Key::Back);
    Step();
  }

  // One move of the player: what the hand shows, once it has settled; false when it shows
  // nothing now.
  bool FollowHand() {
    Json hand = State()["hand"];
    if (!hand.value("showing", false)) return false;
    kx::Vec2 target(hand["target"][0].get<float>(), hand["target"][1].get<float>());
    kx::Vec2 end(hand["end"][0].get<float>(), hand["end"][1].get<float>());
    if (hand["isTap"].get<bool>()) TapAt(target);
    else SweepAt(target, end);
    return true;
  }
  // Follows the hand until no tutorial runs; false when that takes longer than `seconds`.
  bool PlayAlong(float seconds = 120.0f) {
    const int limit = static_cast<int>(seconds / guntest::kDt);
    for (int i = 0; i < limit; ++i) {
      if (!Showing()) return true;
      Step(4);
      FollowHand();
    }
    return !Showing();
  }
  // Follows the hand until the build tutorial's step is `step`; false when it never comes.
  bool PlayUntilStep(const std::string& step, float seconds = 60.0f) {
    const int limit = static_cast<int>(seconds / guntest::kDt);
    for (int i = 0; i < limit && Showing(); ++i) {
      if (BuildStep() == step) return true;
      Step(4);
      if (BuildStep() == step) return true;
      FollowHand();
    }
    return BuildStep() == step;
  }

  // Parts the gun itself holds still (noted by the test before the tutorial).
  std::set<IIntractableGunPart*> gunDisabled;
  void NoteGunDisabledParts() {
    for (GunPart* p : manager->Gun()->GunParts())
      if (auto* i = dynamic_cast<IIntractableGunPart*>(p); i && manager->Gun()->IsDisabledPart(i)) gunDisabled.insert(i);
  }

  // Nothing the tutorial locked is still locked and no overlay is up.
  void ExpectNothingLeftLocked() {
    Json s = State();
    EXPECT_FALSE(s["spotlight"]["showing"].get<bool>());
    EXPECT_FALSE(s["hand"]["showing"].get<bool>());
    EXPECT_EQ(s["lockedButtons"], 0);
    EXPECT_EQ(s["simulator"]["disabledParts"], 0);
    EXPECT_FALSE(s["build"]["ignoringBack"].get<bool>());
    ::Gun* gun = manager->Gun();
    ASSERT_NE(gun, nullptr);
    for (GunPart* p : gun->GunParts())
      if (auto* i = dynamic_cast<IIntractableGunPart*>(p); i && !gunDisabled.count(i)) {
        EXPECT_FALSE(gun->IsDisabledPart(i)) << p->Owner().Name();
      }
    auto* ui = Build::UIManager::Instance();
    auto* sim = ui ? dynamic_cast<Build::SimulateModePanelScript*>(ui->SimulateModePanel()) : nullptr;
    ASSERT_NE(sim, nullptr);
    EXPECT_FALSE(sim->DisableActionButtons);
    // The panel holds its buttons off while the gun moves by itself.
    StepUntil([&] { return !gun->IsInTransition(); });
    Step(2);
    if (kx::ui::Button* b = sim->BuildBtn(); b && manager->CurrentMode() == Mode::SimulationMode) {
      EXPECT_TRUE(b->interactable);
    }
  }
};

}  // namespace tutorialtest
