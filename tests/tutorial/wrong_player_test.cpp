// A player who does the wrong thing at a step of the first-time tutorial: the back key, another
// slot or button, a tap somewhere else, or nothing at all for 30 s. Whatever they do, the
// tutorial goes on or ends within a bounded time, and nothing is left locked.
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "storage/resource_manager.h"
#include "tutorial_fixture.h"
#include "ui/workshop/build_panel_script.h"
#include "ui/workshop/build_part_button.h"
#include "ui/workshop/build_part_scroll_panel.h"
#include "ui/workshop/step_scroller.h"
#include "engine/ui/scroll_rect.h"

using tutorialtest::FirstVisit;

namespace {

enum class Wrong { Back, OtherControl, Elsewhere, Nothing };

struct Case {
  const char* step;  // the build step, or the caption of a simulator step
  Wrong wrong;
};

std::string Where(FirstVisit& v) {
  std::string step = v.BuildStep();
  return step.empty() ? v.State()["hand"].value("caption", std::string()) : step;
}

kx::Vec2 CentreOf(kx::SceneObject* o) { return o->GetComponent<kx::ui::RectTransform>()->WorldRect().Center(); }

// A control the tutorial is not pointing at: another slot button in build mode, the reload
// button in simulation mode.
kx::Vec2 OtherControl(FirstVisit& v) {
  kx::Vec2 shown(v.State()["spotlight"]["target"].value("x", -1.0f), v.State()["spotlight"]["target"].value("y", -1.0f));
  if (v.manager->CurrentMode() == Mode::BuildMode) {
    BuildPanelScript* panel = Build::UIManager::Instance()->GetBuildPanelScript();
    for (IPartBuild* slot : panel->ShownSlots()) {
      BuildPartButton* b = panel->ButtonFor(slot);
      if (b && b->Owner().ActiveInHierarchy() && glm::length(CentreOf(&b->Owner()) - shown) > 1.0f) return CentreOf(&b->Owner());
    }
    return {960.0f, 540.0f};
  }
  return CentreOf(v.tw->FindObject("SimulationUI")->Find("SimulationPanel/Actions/Reload"));
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.step; }

class WrongPlayer : public ::testing::TestWithParam<Case> {};

TEST_P(WrongPlayer, TheTutorialGoesOnOrEndsAndNothingStaysLocked) {
  const Case c = GetParam();
  FirstVisit v;
  // Follow the hand to the step.
  bool there = false;
  for (int i = 0; i < 3000 && v.Showing() && !there; ++i) {
    v.Step(4);
    there = Where(v) == c.step;
    if (!there) v.FollowHand();
  }
  ASSERT_TRUE(there) << "never reached " << c.step << ": " << v.State().dump();
  switch (c.wrong) {
    case Wrong::Back: v.PressBack(); break;
    case Wrong::OtherControl: v.TapAt(OtherControl(v)); break;
    // The workshop's own back button, top left: behind the spotlight it must not leave.
    case Wrong::Elsewhere: v.TapAt(CentreOf(v.tw->FindObject("SimulationUI")->Find("SimulationPanel/Back"))); break;
    case Wrong::Nothing: v.Step(static_cast<int>(30.0f / guntest::kDt)); break;
  }
  v.Step(8);
  ASSERT_NE(Build::LevelManager::Instance(), nullptr) << "still in the workshop";
  EXPECT_TRUE(v.PlayAlong(240.0f)) << "stuck at " << Where(v) << ": " << v.State().dump();
  EXPECT_TRUE(ResourceManager::IsBasicTutorialCompleted());
  v.Step(8);
  v.ExpectNothingLeftLocked();
  // Every control answers again: the workshop goes into build mode and back.
  if (v.manager->CurrentMode() == Mode::BuildMode) {
    v.TapAt(CentreOf(v.tw->FindObject("WorkshopUI")->Find("BuildPanel/BackOrFinish")));
    v.Step(40);
  }
  ASSERT_EQ(v.manager->CurrentMode(), Mode::SimulationMode);
  v.TapAt(CentreOf(v.tw->FindObject("SimulationUI")->Find("SimulationPanel/Build")));
  v.Step(20);
  EXPECT_EQ(v.manager->CurrentMode(), Mode::BuildMode);
}

std::string Name(const ::testing::TestParamInfo<Case>& info) {
  std::string s;
  for (const char* p = info.param.step; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) s += *p;
  static const char* wrongs[] = {"Back", "OtherControl", "Elsewhere", "Nothing"};
  return s + "_" + wrongs[static_cast<int>(info.param.wrong)];
}

INSTANTIATE_TEST_SUITE_P(EveryStep, WrongPlayer,
                         ::testing::Values(Case{"build", Wrong::Nothing}, Case{"build", Wrong::Elsewhere}, Case{"slot", Wrong::Back},
                                           Case{"slot", Wrong::OtherControl}, Case{"tile", Wrong::Back}, Case{"tile", Wrong::Nothing},
                                           Case{"commit", Wrong::OtherControl}, Case{"commit", Wrong::Back}, Case{"back", Wrong::Elsewhere},
                                           Case{"pattern", Wrong::Back}, Case{"pattern", Wrong::Nothing}, Case{"colourTile", Wrong::Elsewhere},
                                           Case{"swatch", Wrong::Back}, Case{"apply", Wrong::Nothing}, Case{"finish", Wrong::OtherControl},
                                           Case{"Drag the charging handle back", Wrong::Nothing},
                                           Case{"Tap the selector", Wrong::Elsewhere}, Case{"Tap the selector", Wrong::OtherControl},
                                           Case{"Pull the trigger", Wrong::Nothing}),
                         Name);

}  // namespace

namespace {

// A tutorial routine stopped in the middle of a step (an error, its owner going away) still
// ends the tutorial and leaves nothing frozen, blocked or locked.
TEST(StoppedTutorial, TheBuildTutorialStoppedAtTheCommitStepLeavesTheListFree) {
  FirstVisit v;
  ASSERT_TRUE(v.PlayUntilStep("commit"));
  BuildPartScrollPanel* list = Build::UIManager::Instance()->GetBuildPanelScript()->CurrentlyActiveScrollPanel();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->Scroller()->scoRect->DragFrozen());
  ASSERT_TRUE(v.State()["build"]["ignoringBack"].get<bool>());
  v.Manager()->_gunBuildTutorialController->StopAllRoutines();
  v.Step(4);
  EXPECT_FALSE(list->Scroller()->scoRect->DragFrozen());
  EXPECT_FALSE(v.State()["build"]["ignoringBack"].get<bool>());
  EXPECT_TRUE(v.State()["build"]["step"].get<std::string>().empty());
  EXPECT_TRUE(v.PlayAlong(60.0f)) << "the shooting tutorial still follows";
  v.ExpectNothingLeftLocked();
}

TEST(StoppedTutorial, ALessonStoppedWhileItHoldsTheGunGivesEveryPartBack) {
  FirstVisit v(guntest::Seen::FirstVisitOnly);
  v.Step(4);
  v.NoteGunDisabledParts();
  v.Gun()->ShootAttemptFailed.Raise(v.Gun(), {ShootFailReason::NotLoaded});
  v.Step(4);
  ASSERT_GT(v.State()["simulator"]["disabledParts"].get<int>(), 0);
  v.Manager()->_gunSimulatorTutorialController->StopAllRoutines();
  v.Step(12);
  EXPECT_FALSE(v.Showing());
  v.ExpectNothingLeftLocked();
}

}  // namespace
