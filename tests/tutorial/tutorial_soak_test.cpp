// A hostile first visit: seeded random taps, drags and back presses while the tutorials run,
// then a player who follows the hand. The tutorials always end and nothing stays locked. A
// short bounded run per seed; the workshop's own back button is left alone (leaving the
// workshop is not being stuck).
#include <gtest/gtest.h>

#include <random>

#include "storage/resource_manager.h"
#include "tutorial_fixture.h"

using tutorialtest::FirstVisit;

namespace {

class HostileFirstVisit : public ::testing::TestWithParam<unsigned> {};

TEST_P(HostileFirstVisit, RandomTouchesNeverLeaveTheTutorialStuck) {
  FirstVisit v;
  std::mt19937 random(GetParam());
  std::uniform_real_distribution<float> x(0.0f, 1920.0f), y(0.0f, 1080.0f), unit(0.0f, 1.0f);
  const int frames = static_cast<int>(40.0f / guntest::kDt);
  for (int frame = 0; frame < frames && v.Showing();) {
    kx::Vec2 at(x(random), y(random));
    if (at.x < 220.0f && at.y > 860.0f) continue;  // the workshop's back button
    float pick = unit(random);
    if (pick < 0.45f) {
      v.TapAt(at);
      frame += 2;
    } else if (pick < 0.7f) {
      v.SweepAt(at, at + kx::Vec2(x(random) - 960.0f, y(random) - 540.0f) * 0.5f, 4);
      frame += 6;
    } else if (pick < 0.8f && v.manager->CurrentMode() == Mode::BuildMode) {
      v.PressBack();
      frame += 2;
    } else if (pick < 0.9f) {
      v.FollowHand();
      frame += 6;
    } else {
      int idle = static_cast<int>(unit(random) * 60.0f);
      v.Step(idle + 1);
      frame += idle + 1;
    }
    ASSERT_NE(Build::LevelManager::Instance(), nullptr);
  }
  EXPECT_TRUE(v.PlayAlong(300.0f)) << v.State().dump();
  EXPECT_TRUE(ResourceManager::IsBasicTutorialCompleted());
  v.ExpectNothingLeftLocked();
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileFirstVisit, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
