// The tutorial runner, the button lock, the spotlight's fills and the hand, on the workshop's
// own overlays.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/frame_routine.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "tutorial/gesture_highlight_panel.h"
#include "tutorial/ui_highlight_panel.h"
#include "tutorial_fixture.h"

using tutorialtest::FirstVisit;
using tutorialtest::Json;

namespace {

// Runs tutorials through the workshop's tutorial manager and checks when they start and end, which
// buttons they lock, and where the spotlight and hand appear. Most tests build a Seen, hand the
// manager tutorials or a highlight, step frames, then read the manager's getters or its dumped
// state. Timed makes tutorials that write their start and end times into the caller's variables,
// so the runner tests can compare gaps between them. Element puts plain rectangles on the overlay
// for the spotlight tests to aim at. The manager's work is spread over frames, so many checks hold
// only after the steps before them.
struct Seen : FirstVisit {
  // guntest::Seen has to be spelled out, because inside this struct the bare name Seen means the
  // struct itself.
  Seen() : FirstVisit(guntest::Seen::Everything) { Step(2); }
  // Unscaled time, so the measured gaps do not depend on the time scale.
  double Now() { return tw->GetTime().UnscaledTime(); }
  // A tutorial that completes `seconds` after it starts (at once for 0), noting when.
  std::shared_ptr<Tutorial> Timed(float seconds, double* started, double* ended) {
    kx::World* w = &*tw;
    // The action keeps raw pointers to this fixture and to the caller's doubles, so both must
    // outlive the tutorial's run.
    return std::make_shared<SimpleTutorial>([this, w, seconds, started, ended](std::function<void()> complete) {
      *started = Now();
      auto done = [this, ended, complete] {
        *ended = Now();
        complete();
      };
      // For 0 the completion callback runs inside the action, before Execute returns; otherwise a
      // new routine calls it after the delay.
      if (seconds <= 0.0f) done();
      else FrameRoutine::Create(*w)->Delay(seconds, done);
    });
  }
  // A UI element on the overlay's canvas: lower-left corner and size in pixels.
  kx::ui::RectTransform* Element(const char* name, kx::Vec2 corner, kx::Vec2 size, kx::SceneObject* parent = nullptr) {
    kx::SceneObject* o = tw->CreateObject(name, parent ? parent : tw->FindObject("Tutorial")->Find("Overlay"));
    auto* r = o->AddComponent<kx::ui::RectTransform>();
    // With anchors and pivot all at the lower left, the anchored position is the corner itself and
    // the size delta is the full size, whatever the parent measures.
    r->SetAnchors(kx::Vec2(0.0f), kx::Vec2(0.0f));
    r->SetPivot(kx::Vec2(0.0f));
    r->SetAnchoredPosition(corner);
    r->SetSizeDelta(size);
    return r;
  }
};

TEST(TutorialRunner, AnEmptySequenceLeavesNoCurrentTutorialAtOnce) {
  Seen s;
  // No step follows before the checks: an empty list has to be finished with inside the call.
  s.Manager()->ShowTutorials({});
  EXPECT_EQ(s.Manager()->CurrentTutorial(), nullptr);
  EXPECT_FALSE(s.Manager()->ShowingTutorial());
}

TEST(TutorialRunner, TutorialsRunInTurnAFifthOfASecondApartAndASecondSequenceWaits) {
  Seen s;
  // -1 means "has not happened yet"; the waits below test for a value of 0 or more.
  double s1 = -1, e1 = -1, s2 = -1, e2 = -1, s3 = -1, e3 = -1;
  auto t1 = s.Timed(0.0f, &s1, &e1);
  auto t2 = s.Timed(1.0f, &s2, &e2);
  s.Manager()->ShowTutorials({t1, t2});
  EXPECT_TRUE(t1->IsCompleted()) << "completed inside Execute";
  // Asked for in the pause after t1, when no action is running; the first sequence still holds the
  // runner, so this one has to queue.
  s.Manager()->ShowTutorials({s.Timed(0.0f, &s3, &e3)});
  EXPECT_EQ(s.Manager()->QueuedSequences(), 1u);
  EXPECT_LT(s3, 0.0) << "queued, not run alongside";
  s.StepUntil([&] { return s2 >= 0.0; }, 100);
  EXPECT_EQ(s.Manager()->CurrentTutorial(), t2.get());
  // Gaps count from a completion to the next start. With e1 at 0, t2 starts near 0.2 and ends near
  // 1.2, and the queued tutorial starts near 1.4.
  EXPECT_NEAR(s2 - e1, 0.2, 0.07);
  s.StepUntil([&] { return s3 >= 0.0; }, 200);
  EXPECT_NEAR(e2 - s2, 1.0, 0.04);
  EXPECT_NEAR(s3 - e2, 0.2, 0.07) << "the queued sequence follows";
  s.Step(10);
  EXPECT_FALSE(s.Manager()->ShowingTutorial());
}

TEST(TutorialRunner, ACombinedTutorialRunsItsPartsApartAndCompletesAfterTheLastWait) {
  Seen s;
  double s1 = -1, e1 = -1, s2 = -1, e2 = -1;
  // The 0.25 s wait follows each part, the last included: 0.5 + 0.25 + 0 + 0.25 makes about 1 s
  // from start to completion.
  auto both = SimpleTutorial::Create(*s.tw, {s.Timed(0.5f, &s1, &e1), s.Timed(0.0f, &s2, &e2)}, 0.25f);
  s.Manager()->ShowTutorial(both);
  EXPECT_EQ(s.Manager()->CurrentTutorial(), both.get());
  s.StepUntil([&] { return both->IsCompleted(); }, 200);
  const double done = s.Now();
  ASSERT_TRUE(both->IsCompleted());
  EXPECT_NEAR(s2 - e1, 0.25, 0.07);
  EXPECT_NEAR(done - e2, 0.25, 0.07) << "completes after the wait that follows the last";
  s.Step(10);
  EXPECT_FALSE(s.Manager()->ShowingTutorial());
}

TEST(TutorialRunner, AnErrorInATutorialIsLoggedClearsOverlaysAndLocksAndCompletes) {
  Seen s;
  auto* build = s.manager->Gun() ? dynamic_cast<Build::SimulateModePanelScript*>(Build::UIManager::Instance()->SimulateModePanel())->BuildBtn() : nullptr;
  ASSERT_NE(build, nullptr);
  auto failing = std::make_shared<SimpleTutorial>([&](std::function<void()>) {
    // Overlay and lock are both put up before the throw, so the checks afterwards would catch a
    // clean-up that missed either one.
    s.Manager()->HighlightUI(build->GetComponent<kx::ui::RectTransform>(), 0.3f, true);
    s.Manager()->DeActivateAllActiveButtons({});
    throw std::runtime_error("broken step");
  });
  const auto errors = kx::Log::ErrorCount();
  // The exception must stay inside the manager; if it came out of this call or the steps after it,
  // the test would fail here.
  s.Manager()->ShowTutorial(failing);
  s.Step(20);
  EXPECT_TRUE(failing->IsCompleted());
  EXPECT_GT(kx::Log::ErrorCount(), errors);
  EXPECT_FALSE(s.Manager()->ShowingTutorial());
  s.ExpectNothingLeftLocked();
  // So is a tutorial whose routine is stopped before it completes.
  auto stopped = std::make_shared<SimpleTutorial>();
  FrameRoutine* helper = FrameRoutine::Create(*s.tw);
  // The action is set after construction because it has to name the tutorial itself. It captures
  // the shared pointer by reference; a copy would make the tutorial own itself and keep it alive.
  stopped->SetAction([&](std::function<void()> complete) {
    // The condition is never true, so this route never calls complete. Completion can come only
    // from the manager noticing that the watched routine, an empty handle, is not running.
    helper->WaitUntil([] { return false; }, complete);
    stopped->Watch(kx::RoutineHandle());
  });
  s.Manager()->ShowTutorial(stopped);
  s.Step(12);
  EXPECT_TRUE(stopped->IsCompleted());
  EXPECT_FALSE(s.Manager()->ShowingTutorial());
  // The helper would go on waiting for ever, so its owner is destroyed before the last step.
  s.tw->Destroy(&helper->Owner());
  s.Step();
}

TEST(TutorialRunner, ATutorialWithoutAnActionFailsAndStillCompletes) {
  Seen s;
  auto empty = std::make_shared<SimpleTutorial>();
  // Called directly, the error reaches the caller; the same tutorial shown through the manager has
  // to complete without one coming out.
  EXPECT_THROW(empty->Execute(), InvalidOperationError);
  s.Manager()->ShowTutorial(empty);
  s.Step(10);
  EXPECT_TRUE(empty->IsCompleted());
  EXPECT_FALSE(s.Manager()->ShowingTutorial());
}

TEST(ButtonLock, RestoresOnlyTheButtonsItTurnedOffAndForgetsThem) {
  Seen s;
  auto* panel = dynamic_cast<Build::SimulateModePanelScript*>(Build::UIManager::Instance()->SimulateModePanel());
  kx::ui::Button* a = panel->_menuBtn.Get();
  kx::ui::Button* b = panel->_buildBtn.Get();
  kx::ui::Button* c = panel->_backBtn.Get();
  kx::ui::Button* d = panel->reloadBtn.Get();
  ASSERT_TRUE(a && b && c && d);
  // Puts the three buttons in a known state, so that any later change comes from the lock. The
  // fourth starts off, and must be neither recorded nor restored.
  for (auto* x : {a, b, c}) x->interactable = true;
  d->interactable = false;  // its owner switched it off
  // The list names the buttons to spare, so b stays usable while a and c go off.
  s.Manager()->DeActivateAllActiveButtons({b});
  EXPECT_FALSE(a->interactable);
  EXPECT_TRUE(b->interactable);
  EXPECT_FALSE(c->interactable);
  // Goes beyond this panel: every active button in the world except b must be off.
  for (kx::ui::Button* x : kx::ui::Button::ActiveButtons(*s.tw))
    if (x != b) {
      EXPECT_FALSE(x->interactable) << x->Owner().Name();
    }
  s.Manager()->ClearDeActivatedButtons();
  EXPECT_TRUE(a->interactable && b->interactable && c->interactable);
  EXPECT_FALSE(d->interactable) << "a button its owner had switched off stays off";
  EXPECT_EQ(s.Manager()->DeActivatedButtonCount(), 0u);
  // Switched off by hand after the lock was cleared. If the manager still remembered a, the next
  // clear would turn it on again.
  a->interactable = false;
  s.Manager()->ClearDeActivatedButtons();
  EXPECT_FALSE(a->interactable) << "a second clear changes nothing";
}

struct FillCase {
  const char* name;
  kx::Vec2 corner, size;
  std::vector<std::array<float, 4>> fills;  // centre x, y, width, height
};

// GoogleTest finds this overload by argument type and prints the case's name in messages instead
// of its raw bytes.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class SpotlightFills : public ::testing::TestWithParam<FillCase> {};

TEST_P(SpotlightFills, FourFillsAroundTheTargetCutToThePanel) {
  const FillCase& c = GetParam();
  Seen s;
  kx::ui::RectTransform* target = s.Element("Target", c.corner, c.size);
  s.Manager()->HighlightUI(target, 0.3f, false);
  s.Step();
  Json fills = s.State()["spotlight"]["fills"];
  // An assertion rather than an expectation, since the loop below indexes four entries.
  ASSERT_EQ(fills.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(fills[i]["x"].get<float>(), c.fills[i][0], 0.01f);
    EXPECT_NEAR(fills[i]["y"].get<float>(), c.fills[i][1], 0.01f);
    EXPECT_NEAR(fills[i]["width"].get<float>(), c.fills[i][2], 0.01f);
    EXPECT_NEAR(fills[i]["height"].get<float>(), c.fills[i][3], 0.01f);
    EXPECT_FLOAT_EQ(fills[i]["alpha"].get<float>(), 0.3f);
  }
}

// The fills come in the order above, right, below, left, on a 1920 by 1080 panel, and meet without
// overlapping. For "Inside" the target spans x 100 to 300 and y 200 to 260: above covers y 260 to
// 1080 at full width, right covers x 300 to 1920 below y 260, below covers x 0 to 300 under y 200,
// and left fills x 0 to 100 beside the target. A side with no room keeps its place in the list
// with width or height 0.
INSTANTIATE_TEST_SUITE_P(
    Targets, SpotlightFills,
    ::testing::Values(FillCase{"Inside", {100, 200}, {200, 60}, {{{960, 670, 1920, 820}}, {{1110, 130, 1620, 260}}, {{150, 100, 300, 200}}, {{50, 230, 100, 60}}}},
                      // Partly off the left and top edges: cut at them, no negative sizes.
                      FillCase{"OffTheTopLeft", {-100, 1000}, {300, 200}, {{{960, 1080, 1920, 0}}, {{1060, 540, 1720, 1080}}, {{100, 500, 200, 1000}}, {{0, 1040, 0, 80}}}},
                      FillCase{"OffTheRight", {1800, 0}, {400, 100}, {{{960, 590, 1920, 980}}, {{1920, 50, 0, 100}}, {{960, 0, 1920, 0}}, {{900, 50, 1800, 100}}}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(Spotlight, TheFillBehindARowButtonTakesNoPlaceInTheRowAndNoTouches) {
  Seen s;
  kx::ui::RectTransform* row = s.Element("Row", {400, 400}, {600, 100});
  auto* group = row->Owner().AddComponent<kx::ui::HorizontalLayoutGroup>();
  group->spacing = 10.0f;
  std::vector<kx::ui::RectTransform*> cells;
  for (const char* name : {"A", "B", "C"}) cells.push_back(s.Element(name, {0, 0}, {150, 100}, &row->Owner()));
  // The cells are created at the same corner; the layout group has to place them before their
  // centres are worth recording.
  s.Step();
  std::vector<kx::Vec2> before;
  for (auto* r : cells) before.push_back(r->WorldRect().Center());
  s.Manager()->HighlightUI(cells[1], 0.3f, true);
  s.Step(2);
  UIHighlightPanel* spotlight = s.Manager()->UIHighlightPanel();
  ASSERT_NE(spotlight->TargetFill(), nullptr);
  EXPECT_FALSE(spotlight->TargetFill()->raycastTarget);
  // The fill is a sibling inside the row, so unless the layout ignores it, it would be given a
  // cell of its own and shift the others.
  EXPECT_EQ(spotlight->TargetFill()->Owner().SiblingIndex() + 1, cells[1]->Owner().SiblingIndex()) << "drawn just before the target";
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i]->WorldRect().Center(), before[i]) << "the row did not move";
  EXPECT_EQ(spotlight->TargetFill()->Rect()->WorldRect().Center(), cells[1]->WorldRect().Center());
}

TEST(Hand, AngleFollowsTheGestureDirection) {
  // The tilt is 20 when the direction is more vertical than horizontal, up or down alike, and 0
  // otherwise. (0.5, 1) and (1, 0.9) lie on either side of the switch, and a zero direction gives
  // 0.
  struct {
    kx::Vec3 direction;
    float angle;
  } cases[] = {{{1, 0, 0}, 0}, {{0.5f, 1, 0}, 20}, {{0, 1, 0}, 20}, {{-1, 0, 0}, 0}, {{0, 0, 0}, 0}, {{0, -1, 0}, 20}, {{1, 0.9f, 0}, 0}};
  for (auto& c : cases) EXPECT_EQ(GestureHighlightPanel::AngleFor(c.direction), c.angle) << c.direction.x << "," << c.direction.y;
}

TEST(Hand, NeverTakesTheTapMeantForTheButtonUnderIt) {
  Seen s;
  auto* panel = dynamic_cast<Build::SimulateModePanelScript*>(Build::UIManager::Instance()->SimulateModePanel());
  kx::ui::RectTransform* build = panel->_buildBtn->GetComponent<kx::ui::RectTransform>();
  s.Manager()->HighlightUI(build, 0.3f, true);
  s.Step(20);
  Json hand = s.State()["hand"];
  ASSERT_TRUE(hand["showing"].get<bool>());
  kx::Vec2 tip(hand["hand"][0].get<float>(), hand["hand"][1].get<float>());
  EXPECT_NEAR(glm::length(tip - build->WorldRect().Center()), 0.0f, 1.0f) << "the fingertip is on the button";
  kx::ui::RaycastHit hit = s.tw->System<kx::ui::UiSystem>().Raycast(tip);
  ASSERT_NE(hit.object, nullptr);
  bool onButton = false;
  // The ray may hit a child of the button, such as its label, so the walk goes up through the
  // parents.
  for (kx::SceneObject* o = hit.object; o; o = o->Parent()) onButton |= o == &panel->_buildBtn->Owner();
  EXPECT_TRUE(onButton) << "hit " << hit.object->Name();
  // A tap there does what the button does.
  s.TapAt(tip);
  s.Step(10);
  EXPECT_EQ(s.manager->CurrentMode(), Mode::BuildMode);
}

TEST(Hand, ATargetMovedWhileShownRestartsTheTapThere) {
  Seen s;
  GestureHighlightPanel* hand = s.Manager()->GestureHighlightPanel();
  hand->SetIsTap(true);
  // The hand takes its target in world space, so the wanted pixel goes through the camera first.
  hand->SetTargetPosition(s.Camera()->ScreenToWorldPoint(kx::Vec3(500, 500, 0)));
  hand->Show(true);
  s.Step(10);
  EXPECT_NEAR(glm::length(hand->HandScreenPoint() - kx::Vec2(500, 500)), 0.0f, 0.5f);
  hand->SetTargetPosition(s.Camera()->ScreenToWorldPoint(kx::Vec3(1200, 700, 0)));
  // Two frames are enough only if the tap restarts at the new place instead of finishing at the
  // old one.
  s.Step(2);
  EXPECT_NEAR(glm::length(hand->HandScreenPoint() - kx::Vec2(1200, 700)), 0.0f, 0.5f);
  // A sweep runs on unscaled time: a slowed simulation does not slow the hand.
  s.tw->GetTime().SetTimeScale(0.3f);
  hand->SetGestureDirection({1, 0, 0});
  hand->SetIsTap(false);
  s.Step(2);
  kx::Vec2 start = hand->HandScreenPoint();
  // Enough frames for 0.6 s. On scaled time the sweep would have advanced by just 0.6 * 0.3 = 0.18
  // s.
  s.Step(static_cast<int>(0.6f / guntest::kDt));
  EXPECT_GT(hand->HandScreenPoint().x - start.x, 60.0f) << "the hand moved on along the sweep, as fast as unslowed";
  s.tw->GetTime().SetTimeScale(1.0f);
}

}  // namespace
