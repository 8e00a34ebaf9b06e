// The paced loader and the loading panel between two small scenes that hold the shared
// managers: pacing, progress, waiters, the reveal and the back key.
#include <gtest/gtest.h>

#include <vector>

#include "app/scene_loader.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"
#include "shell_fixture.h"

namespace {

using shelltest::Shell;

// A waiter the test controls. It is also a component, so it dies with its scene object, and that
// is what the waiter test relies on. It holds from the start.
class HoldingWaiter : public kx::Component, public IWaiter {
  KX_COMPONENT(HoldingWaiter)
 public:
  bool hold = true;
  bool HaveToWait() const override { return hold; }
};

// Replaces the world made by the base constructor with one that knows just the scenes A and B, on
// the same clock. The seed is passed on because the loader's pacing is drawn at random.
struct TwoScenes : Shell {
  explicit TwoScenes(std::uint64_t seed = 1) : Shell() {
    kx::WorldOptions options;
    options.clock = &clock;
    options.contentDir = KALVEX_CONTENT_DIR;
    options.seed = seed;
    world = std::make_unique<kx::World>(options);
    for (const char* name : {"A", "B"})
      world->RegisterScene(name, [](kx::World& w, kx::Scene&) {
        // Both scenes bring the managers under this name, so a path such as
        // Managers/SharedUI/LoadingPanel/Continue resolves in either of them.
        w.Instantiate(*w.Content().Template("app/managers"))->SetName("Managers");
        w.CreateObject("Content");
      });
    world->LoadScene("A");
    Step();
  }
  SceneLoader* Loader() { return SceneLoader::Instance(); }
};

TEST(LoadingPanel, InitShowsTheCaptionAndZeroPercentAndHidesContinue) {
  TwoScenes s;
  LoadingPanel* panel = s.Panel();
  ASSERT_NE(panel, nullptr);
  panel->Init("Loading", false);
  EXPECT_EQ(panel->Caption(), "Loading.   ");
  EXPECT_EQ(panel->percentageTxt->GetText(), "0%");
  EXPECT_FALSE(panel->ContinueShown());
  EXPECT_TRUE(panel->Owner().ActiveSelf());
}

TEST(LoadingPanel, PercentRoundsHalvesToEven) {
  // 0.125 and 0.375 are exact in binary, so they are true halves: 12.5 goes down to 12 and 37.5 up
  // to 38. Rounding halves up would give 13 for the first.
  const std::vector<std::pair<float, const char*>> cases = {
      {0.0f, "0%"}, {0.125f, "12%"}, {0.375f, "38%"}, {0.5f, "50%"}, {0.994f, "99%"}, {1.0f, "100%"}};
  for (const auto& [progress, text] : cases) EXPECT_EQ(LoadingPanel::PercentText(progress), text) << progress;
}

// With a delay of 0 the loader draws its own minimum time, so several seeds are tried against the
// range. Progress may stand still but must never fall.
TEST(SceneLoader, NoDelayPacesBetweenATenthAndThreeTenthsAndReportsOneLast) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    TwoScenes s(seed);
    LoadingPanel* panel = s.Panel();
    ASSERT_TRUE(SceneLoader::LoadScene("B", "Loading...", false, 0.0f));
    EXPECT_GE(s.Loader()->minTimeLoader, 0.1f);
    EXPECT_LE(s.Loader()->minTimeLoader, 0.3f);
    float last = 0.0f;
    bool finished = false;
    for (int i = 0; i < 120 && !finished; ++i) {
      s.Step();
      EXPECT_GE(panel->CurrentProgress(), last);
      last = panel->CurrentProgress();
      finished = !s.Loader()->IsLoading();
    }
    ASSERT_TRUE(finished) << seed;
    EXPECT_EQ(s.Scene(), "B");
    EXPECT_FLOAT_EQ(panel->CurrentProgress(), 1.0f);
    EXPECT_FALSE(panel->ContinueShown());  // the reveal follows half a second later
    // 24 frames at 45 a second are about 0.53 s, just past the half second that the reveal waits.
    s.Step(24);
    EXPECT_TRUE(panel->ContinueShown());
  }
}

TEST(SceneLoader, ALiveWaiterHoldsTheEndAndADestroyedOneDoesNot) {
  TwoScenes s;
  // A waiter of the scene being left is destroyed by the load and must not hold it.
  SceneLoader::AddWaiter(s->CreateObject("Leaving")->AddComponent<HoldingWaiter>());
  ASSERT_TRUE(SceneLoader::LoadScene("B", "Loading...", false, 0.15f));
  ASSERT_TRUE(s.StepUntil([&] { return !s.Loader()->IsLoading(); }, 60));

  // Lets the first load's reveal finish, so that the second load starts from a settled panel.
  s.Step(30);
  ASSERT_TRUE(SceneLoader::LoadScene("A", "Loading...", false, 0.15f));
  kx::SceneObject* keeper = s->CreateObject("Keeper");
  // The keeper is made while the load to A is running, and without this mark it would be destroyed
  // along with B, leaving nothing to hold the end.
  keeper->MarkPersistent();
  auto* waiter = keeper->AddComponent<HoldingWaiter>();
  SceneLoader::AddWaiter(waiter);
  s.Step(60);
  // The scene has already changed to A, yet the load still counts as running: a waiter holds back
  // the end, not the switch.
  EXPECT_EQ(s.Scene(), "A");
  EXPECT_TRUE(s.Loader()->IsLoading());
  EXPECT_EQ(s.Loader()->WaiterCount(), 1u);
  // The waiter is destroyed while its hold is still true, so the load can end only if the loader
  // drops dead waiters from its list.
  s->Destroy(keeper);
  ASSERT_TRUE(s.StepUntil([&] { return !s.Loader()->IsLoading(); }, 30));
  EXPECT_EQ(s.Loader()->WaiterCount(), 0u);
}

TEST(SceneLoader, ALoadStartedDuringTheRevealCancelsIt) {
  TwoScenes s;
  LoadingPanel* panel = s.Panel();
  ASSERT_TRUE(SceneLoader::LoadScene("B", "Loading...", false, 0.0f));
  ASSERT_TRUE(s.StepUntil([&] { return !s.Loader()->IsLoading(); }, 60));
  // Five frames are about 0.11 s, so the first reveal is still pending when the second load
  // starts. Left alive, it could show Continue over a load that is still running.
  s.Step(5);  // within the half second before Continue
  ASSERT_TRUE(SceneLoader::LoadScene("A", "Loading...", false, 0.15f));
  for (int i = 0; i < 40 && s.Loader()->IsLoading(); ++i) {
    s.Step();
    EXPECT_FALSE(panel->ContinueShown()) << "frame " << i;
  }
  EXPECT_FALSE(s.Loader()->IsLoading());
}

TEST(SceneLoader, TheRevealRunsInRealTimeAndThePanelSwallowsTheBackKey) {
  TwoScenes s;
  LoadingPanel* panel = s.Panel();
  int scenePresses = 0;
  kx::SceneObject* owner = s->CreateObject("BackOwner");
  // The handler's owner must survive the switch to B, or the last back press would have no one to
  // reach.
  owner->MarkPersistent();
  s->System<kx::ui::UiSystem>().AddBackHandler(owner, kx::ui::back_priority::kScene, [&] {
    ++scenePresses;
    return true;
  });
  ASSERT_TRUE(SceneLoader::LoadScene("B", "Loading...", false, 0.15f));
  ASSERT_TRUE(s.StepUntil([&] { return !s.Loader()->IsLoading(); }, 60));
  // With the time scale at 0 a reveal that counted scaled time would never come, and the wait for
  // Continue below would run out.
  s->GetTime().SetTimeScale(0.0f);  // a pause while the panel still covers the scene
  s.Back();
  EXPECT_EQ(scenePresses, 0);
  ASSERT_TRUE(s.StepUntil([&] { return panel->ContinueShown(); }, 40));
  s.Back();
  EXPECT_EQ(scenePresses, 0);
  s.Tap(std::string("Managers/SharedUI/LoadingPanel/Continue"));
  EXPECT_FALSE(panel->Owner().ActiveSelf());
  // The same key that was swallowed twice now reaches the scene's handler, because the tap on
  // Continue has hidden the panel.
  s.Back();
  EXPECT_EQ(scenePresses, 1);
}

// A refused load must leave no trace: for an unknown scene the loader stays idle and the panel
// hidden, and a second request does not redirect the first, which still ends in B.
TEST(SceneLoader, RefusesUnknownScenesAndASecondLoadWhileOneRuns) {
  TwoScenes s;
  EXPECT_FALSE(SceneLoader::LoadScene("Nowhere", "Loading...", false, 0.15f));
  EXPECT_FALSE(s.Loader()->IsLoading());
  EXPECT_FALSE(s.Panel()->Owner().ActiveSelf());
  ASSERT_TRUE(SceneLoader::LoadScene("B", "Loading...", false, 0.15f));
  EXPECT_FALSE(SceneLoader::LoadScene("A", "Loading...", false, 0.15f));
  ASSERT_TRUE(s.StepUntil([&] { return !s.Loader()->IsLoading(); }, 60));
  EXPECT_EQ(s.Scene(), "B");
}

// A delay below zero must not leave the loader waiting for a time or a progress that is never
// reached.
TEST(SceneLoader, ANegativeDelayStillEnds) {
  TwoScenes s;
  ASSERT_TRUE(SceneLoader::LoadScene("B", "Loading...", false, -3.0f));
  EXPECT_TRUE(s.StepUntil([&] { return !s.Loader()->IsLoading(); }, 60));
}

}  // namespace
