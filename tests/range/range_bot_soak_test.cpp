// Every level is winnable and no level can stall: a bot that aims at the nearest live target
// earns a star on each level of the first group, and random play over all levels keeps the
// waves coming and always reaches the summary. KALVEX_RANGE_SOAK_SEEDS=N runs the soak over N
// seeds (the DISABLED_ test, with --gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <cstdlib>

#include "range/range_run.h"

using rangetest::RangeRun;
using shelltest::Shell;

namespace {

TEST(RangeBot, EarnsAStarOnEveryLevelOfTheFirstGroup) {
  kxtest::TempDir dir;
  Shell s(dir.path);
  RangeRun r(s);
  s->LoadScene("ShootingRange");
  const range::LevelGroup* group = GameManager::Instance()->GetLevelGroup(1);
  ASSERT_NE(group, nullptr);
  for (const range::Level& level : group->levels) {
    const int no = level.levelDetails.levelNo;
    GameManager::Instance()->SetCurrentLevel(1, no);
    s->LoadScene("ShootingRange");
    ASSERT_TRUE(r.WaitForPlay()) << no;
    ASSERT_TRUE(r.Bot()) << "level " << no << " never ended";
    EXPECT_GE(r.Summary()->Result().stars, 1) << "level " << no << " scored " << r.Summary()->Result().score << " with " << r.Lm()->shootedTraget << " hits of " << r.Lm()->bulletsFired << " rounds; targets " << r.Lm()->totalTraget << " time " << r.Lm()->timer;
  }
}

// Random taps, drags, fire, reload, switch, pause and back on one level until its summary.
// Returns false when spawning stopped with the field clear, or the level did not end.
// With mustEnd false the run stops after `frames` frames once spawning was checked.
::testing::AssertionResult RandomLevel(Shell& s, RangeRun& r, int group, int no, std::uint64_t seed, bool mustEnd, int frames) {
  GameManager::Instance()->SetCurrentLevel(group, no);
  s->LoadScene("ShootingRange");
  if (!r.WaitForPlay()) return ::testing::AssertionFailure() << "level " << group << "-" << no << " did not start";
  kx::Random rnd(seed);
  const float w = static_cast<float>(s->Options().screenWidth), h = static_cast<float>(s->Options().screenHeight);
  int clearFrames = 0;
  for (int frame = 0; frame < frames; ++frame) {
    if (r.Summary() && r.Summary()->Owner().ActiveInHierarchy() && r.Summary()->Result().score >= 0 && r.Lm()->isGameOver) return ::testing::AssertionSuccess();
    kx::Input& in = s->GetInput();
    const float pick = rnd.Value();
    if (pick < 0.30f) {
      in.PressFinger(0, s.Centre("Canvas/HUD/Fire"));
    } else if (pick < 0.45f) {
      in.ReleaseFinger(0, s.Centre("Canvas/HUD/Fire"));
    } else if (pick < 0.55f) {
      in.PressFinger(1, {rnd.Range(0.0f, w), rnd.Range(0.0f, h)});
    } else if (pick < 0.70f) {
      in.MoveFinger(1, {rnd.Range(0.0f, w), rnd.Range(0.0f, h)});
    } else if (pick < 0.75f) {
      in.ReleaseFinger(1, {rnd.Range(0.0f, w), rnd.Range(0.0f, h)});
    } else if (pick < 0.77f) {
      s.Tap("Canvas/HUD/Switch");
    } else if (pick < 0.79f) {
      s.Tap("Canvas/HUD/Reload");
    } else if (pick < 0.795f) {
      s.Back();  // pause, and at once again to resume
      s.Back();
    } else if (pick < 0.80f) {
      s.Tap("Canvas/HUD/Input");
    } else if (pick < 0.81f) {
      // A hostile finger drags from the fire button across the view.
      in.PressFinger(2, s.Centre("Canvas/HUD/Fire"));
      s.Step(6);
      in.MoveFinger(2, {rnd.Range(0.0f, w), rnd.Range(0.0f, h)});
      s.Step();
      in.ReleaseFinger(2, {0, 0});
    }
    if (pick >= 0.90f) in.SetAcceleration({rnd.Range(-1.0f, 1.0f), rnd.Range(-1.0f, 1.0f), -0.5f});
    const bool pausedBefore = r.Active("Canvas/Pause");
    s.Step();
    if (s.Scene() != "ShootingRange" || !r.Lm()) {
      // A finger that found the pause panel's Levels or Restart ends the run; nothing else may.
      if (pausedBefore && s->GetTime().TimeScale() == 1.0f) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "left for " << s.Scene() << " at frame " << frame << " without the pause panel";
    }
    if (r.Playing() && r.Targets()) {
      clearFrames = r.Targets()->currentTragetCount() == 0 ? clearFrames + 1 : 0;
      if (clearFrames > 3) return ::testing::AssertionFailure() << "level " << group << "-" << no << ": no target for " << clearFrames << " frames";
    }
    if (r.Lm() && r.Lm()->timer < -0.001f) return ::testing::AssertionFailure() << "the timer went below 0";
  }
  if (!mustEnd) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "level " << group << "-" << no << " never reached its summary (scene " << s.Scene() << ", over "
                                       << (r.Lm() && r.Lm()->isGameOver) << ", timer " << (r.Lm() ? r.Lm()->timer : -1.0f) << ", paused " << s->GetTime().TimeScale() << ")";
}

// The short run plays every level for a few seconds and the untimed ones (which end only when
// every round is spent) to their summary; the long run plays every level to its summary.
void Soak(int seeds, bool full) {
  kxtest::TempDir dir;
  Shell s(dir.path, 1280, 800);
  RangeRun r(s);
  s->LoadScene("ShootingRange");
  for (int seed = 1; seed <= seeds; ++seed)
    for (const range::LevelGroup& g : GameManager::Instance()->LevelGroups())
      for (const range::Level& l : g.levels) {
        const bool toTheEnd = full || l.gamePlaySettings.noTime;
        EXPECT_TRUE(RandomLevel(s, r, g.id, l.levelDetails.levelNo, static_cast<std::uint64_t>(seed) * 1000 + static_cast<std::uint64_t>(g.id * 10 + l.levelDetails.levelNo),
                                toTheEnd, toTheEnd ? 20000 : 150));
        s->GetInput().ReleaseFinger(0, {0, 0});
        s->GetInput().ReleaseFinger(1, {0, 0});
        s.Step(2);
      }
}

TEST(RangeSoak, RandomPlayOverEveryLevelKeepsSpawningAndEnds) { Soak(1, false); }

TEST(RangeSoak, DISABLED_LongRandomPlay) {
  const char* env = std::getenv("KALVEX_RANGE_SOAK_SEEDS");
  Soak(env ? std::max(std::atoi(env), 1) : 20, true);
}

}  // namespace
