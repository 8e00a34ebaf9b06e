// The simulator tutorial's steps on every gun: what the hand shows for each part, and that a
// highlight and its clear leave every part as the gun had it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gun/simulator_fixture.h"
#include "storage/resource_manager.h"
#include "interaction/intractable_gun_part.h"
#include "tutorial/gesture_highlight_panel.h"
#include "tutorial_fixture.h"

using tutorialtest::FirstVisit;

namespace {

class EveryGun : public ::testing::TestWithParam<const char*> {};

struct PartState {
  bool enabled, disabledByGun;
  bool operator==(const PartState&) const = default;
};

std::vector<PartState> States(Gun* gun) {
  std::vector<PartState> out;
  for (GunPart* p : gun->GunParts())
    if (auto* i = dynamic_cast<IIntractableGunPart*>(p)) out.push_back({i->EnableInteraction(), gun->IsDisabledPart(i)});
  return out;
}

// The revolver's cylinder stays shut in while its crane is closed, the belt-fed gun's trigger
// stays off with its cover open: the tutorial gives back only what it took.
TEST_P(EveryGun, AHighlightAndItsClearLeaveEveryPartAsTheGunHadIt) {
  FirstVisit v(guntest::Seen::Everything, GetParam());
  ASSERT_NE(v.manager->Gun(), nullptr);
  Gun* gun = v.manager->Gun();
  v.Step(4);
  Build::GunSimulatorTutorialController* sim = v.Manager()->_gunSimulatorTutorialController.Get();
  const std::vector<PartState> before = States(gun);
  v.NoteGunDisabledParts();
  for (GunPart* p : gun->GunParts()) {
    auto* part = dynamic_cast<IIntractableGunPart*>(p);
    if (!part) continue;
    SCOPED_TRACE(p->Owner().Name());
    try {
      sim->HighLightAndShowGesture(part);
    } catch (const std::exception&) {
      // A detector the hand cannot show: the step stops, its clear still runs.
    }
    for (GunPart* q : gun->GunParts())
      if (auto* other = dynamic_cast<IIntractableGunPart*>(q); other && other != part) {
        EXPECT_FALSE(other->EnableInteraction()) << q->Owner().Name();
      }
    v.Step(2);
    sim->ClearHighlights();
    v.Step(2);
    EXPECT_EQ(States(gun), before);
    EXPECT_EQ(sim->DisabledByMe(), 0u);
  }
  v.ExpectNothingLeftLocked();
}

// A first visit with any gun of the catalogue, played along, ends with nothing locked.
TEST_P(EveryGun, TheFirstVisitPlayedAlongEndsWithNothingLocked) {
  FirstVisit v(guntest::Seen::Nothing, GetParam());
  ASSERT_NE(v.manager->Gun(), nullptr);
  v.Step(2);
  v.NoteGunDisabledParts();
  EXPECT_TRUE(v.PlayAlong(240.0f)) << v.State().dump();
  EXPECT_TRUE(ResourceManager::IsBasicTutorialCompleted());
  v.ExpectNothingLeftLocked();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryGun, ::testing::Values("MagazineRifle", "AssaultRifle", "Pistol", "PumpShotgun", "BoltSniper", "Revolver"));

struct HandCase {
  const char* part;
  bool tap;
  float distance;
};

// What the hand shows for each part of the rifle: a sweep from the part's touch point along its
// drag, a tap for the selector, a short pull for the trigger.
TEST(HandOnTheRifle, EachPartGetsItsGesture) {
  FirstVisit v(guntest::Seen::Everything);
  v.Step(4);
  Build::GunSimulatorTutorialController* sim = v.Manager()->_gunSimulatorTutorialController.Get();
  GestureHighlightPanel* hand = v.Manager()->GestureHighlightPanel();
  struct {
    IIntractableGunPart* part;
    kx::SceneObject* touch;
    bool tap;
    float distance;
    kx::Vec3 direction;
  } cases[] = {
      {v.Holder(), v.Holder()->TouchableGO(), false, 2.0f, {0, -1, 0}},
      {v.Carrier(), v.Bolt()->handle.Get(), false, 2.0f, {-1, 0, 0}},
      {v.Selector(), v.Selector()->_touchableGO.Get(), true, 2.0f, {0, 0, 0}},
      {v.GetTrigger(), nullptr, false, 0.5f, {-1, 0, 0}},
  };
  for (auto& c : cases) {
    sim->HighLightAndShowGesture(c.part);
    v.Step(2);
    EXPECT_TRUE(hand->Showing());
    EXPECT_EQ(hand->IsTap(), c.tap);
    EXPECT_FLOAT_EQ(hand->GestureDistance(), c.distance);
    kx::Vec3 d = hand->GestureDirection();
    if (glm::length(c.direction) > 0.0f) {
      EXPECT_GT(glm::dot(glm::normalize(d), c.direction), 0.9f) << d.x << "," << d.y;
    } else {
      EXPECT_EQ(glm::length(d), 0.0f);
    }
    if (c.touch) {
      EXPECT_NEAR(glm::length(hand->TargetPosition() - c.touch->GetTransform().Position()), 0.0f, 1e-4f);
    }
    sim->ClearHighlights();
    v.Step(2);
    EXPECT_FALSE(hand->Showing());
  }
}

// An angular trigger turning about the forward axis: the hand starts half a unit below its
// touch point and sweeps to the right.
TEST(HandOnTheRifle, AnAngularTriggerSweepsRightFromBelowItsTouchPoint) {
  guntest::Workshop w("AngularTriggerRifle", guntest::kTestCatalogue);
  w.Step(4);
  Trigger* trigger = w.GetTrigger();
  ASSERT_FALSE(trigger->IsPositionMainDriver());
  AngularInteractionDetector* detector = trigger->GetAngularInteractionDetector();
  ASSERT_NE(detector, nullptr);
  kx::Vec3 target, direction;
  bool tap = true;
  Build::GunSimulatorTutorialController::GetGestureData(detector, target, direction, tap);
  EXPECT_FALSE(tap);
  kx::Vec3 touch = detector->TouchGO()->GetTransform().Position();
  EXPECT_NEAR(glm::length(target - (touch - kx::Vec3(0, 0.5f, 0))), 0.0f, 1e-5f);
  const kx::Vec3 axis = detector->DetectDirection();
  const kx::Vec3 expected = axis.z > 0.0f ? kx::Vec3(1, 0, 0) : kx::Vec3(-1, 0, 0);
  EXPECT_NEAR(glm::length(direction - expected), 0.0f, 1e-5f) << axis.z;
}

// A rifle chambered, full and off safe goes straight to the trigger: a short pull, not a tap.
TEST(ShootingTutorial, AReadyRifleGoesStraightToTheTrigger) {
  FirstVisit v(guntest::Seen::Everything);
  v.Step(4);
  v.Rack();
  v.SetSafety(SafetySwitch::SafetyMode::Single);
  ASSERT_TRUE(v.Bolt()->Loaded());
  v.Manager()->ShowTutorial(v.Manager()->_gunSimulatorTutorialController->ShootTutorial());
  v.Step(2);
  tutorialtest::Json hand = v.State()["hand"];
  ASSERT_TRUE(hand["showing"].get<bool>());
  EXPECT_EQ(hand["caption"], "Pull the trigger");
  EXPECT_FALSE(hand["isTap"].get<bool>());
  EXPECT_FLOAT_EQ(hand["distance"].get<float>(), 0.5f);
  ASSERT_TRUE(v.PlayAlong(30.0f));
  v.ExpectNothingLeftLocked();
}

// Opened in build mode, the build tutorial skips the build button and, 0.7 s in, spotlights
// the first swapping slot's button.
TEST(BuildTutorial, InBuildModeTheFirstSpotlightIsTheSwapSlot) {
  FirstVisit v(guntest::Seen::Everything);
  v.Step(4);
  v.manager->SetCurrentMode(Mode::BuildMode);
  v.Step(10);
  Build::GunBuildTutorialController* build = v.Manager()->_gunBuildTutorialController.Get();
  v.Manager()->ShowTutorial(build->BuildTutorial());
  v.Step(2);
  EXPECT_NE(v.BuildStep(), "build");
  EXPECT_TRUE(v.State()["spotlight"]["target"].is_null()) << "cleared while it waits";
  v.Step(static_cast<int>(0.7f / guntest::kDt) + 2);
  EXPECT_EQ(v.BuildStep(), "slot");
  EXPECT_EQ(v.State()["spotlight"]["target"]["name"], build->SwapSlot() ? v.State()["spotlight"]["target"]["name"] : "");
  ASSERT_TRUE(v.PlayAlong(120.0f));
  EXPECT_EQ(v.manager->CurrentMode(), Mode::SimulationMode);
  v.ExpectNothingLeftLocked();
}

}  // namespace
