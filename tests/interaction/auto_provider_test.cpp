// Scripted providers: the events a finger would raise, at on-screen speeds, bounded steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "interaction/auto_interaction_provider.h"
#include "interaction_fixture.h"

namespace {

// Drives the automatic providers by hand and checks the drag events they raise and how a detector
// reacts to them. A linear or angular provider is built on a detector; Start raises DragStart,
// Update moves the gesture on by one time step and Stop raises DragEnd, while a tap provider goes
// through its whole gesture within Start. Where the detector has to follow, the provider is also
// set as its source before Start.
constexpr float kDt = 1.0f / 32.0f;

// The handlers capture this and are not removed, so a recorder must stay in place, uncopied, for
// as long as its provider can raise events.
struct Recorder {
  std::vector<kx::Vec2> drags, ends;
  std::vector<kx::SceneObject*> starts;
  explicit Recorder(IInteractionProvider& p) {
    p.DragStart.Add([this](kx::SceneObject* o) { starts.push_back(o); });
    p.Drag.Add([this](kx::Vec2 d) { drags.push_back(d); });
    p.DragEnd.Add([this](kx::Vec2 v) { ends.push_back(v); });
  }
};

}  // namespace

// The pull is Speed times the step: 300 * 1/32 = 9.375 pixels. The detector's axis carries the
// part's scale, so at 0.01 it is a hundredth as long, yet the drag must stay the same size.
TEST(LinearAutoProvider, PullsAtPixelsPerSecondOnScreenEitherWay) {
  struct Case {
    TransformDirection axis;
    kx::Vec3 scale;
    bool positive;
    kx::Vec2 expected;
  };
  // A scaled part or an axis along the view changes nothing but the on-screen direction.
  const Case cases[] = {
      {TransformDirection::Right, {1, 1, 1}, true, {9.375f, 0.0f}},
      {TransformDirection::Right, {1, 1, 1}, false, {-9.375f, 0.0f}},
      {TransformDirection::Right, {0.01f, 0.01f, 0.01f}, true, {9.375f, 0.0f}},
      {TransformDirection::Up, {3, 3, 3}, true, {0.0f, 9.375f}},
  };
  for (const Case& c : cases) {
    itest::Stage s;
    kx::SceneObject* part = s.Touchable("Part", {1, 1, 0});
    part->GetTransform().SetLocalScale(c.scale);
    // This provider raises nothing, so the detector stays out of the gesture and the recorder sees
    // the automatic provider alone.
    itest::ManualProvider none;
    LinearInteractionDetector detector(c.axis, part, part, &none);
    LinearAutoInteractionProvider p(&detector);
    p.Speed = 300.0f;
    p.PositiveDirection = c.positive;
    Recorder r(p);
    p.Start();
    ASSERT_EQ(r.starts.size(), 1u);
    EXPECT_EQ(r.starts[0], part);
    p.Update(kDt);
    ASSERT_EQ(r.drags.size(), 1u);
    EXPECT_NEAR(r.drags[0].x, c.expected.x, 1e-3f);
    EXPECT_NEAR(r.drags[0].y, c.expected.y, 1e-3f);
    p.Stop();
    ASSERT_EQ(r.ends.size(), 1u);
    EXPECT_EQ(r.ends[0], kx::Vec2(0.0f));
  }
}

// Seen end on, the axis projects to one point and has no direction on screen, so normalising it
// would divide by zero.
TEST(LinearAutoProvider, AnAxisAlongTheViewDragsNothing) {
  itest::Stage s;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  itest::ManualProvider none;
  LinearInteractionDetector detector(TransformDirection::Forward, part, part, &none);
  LinearAutoInteractionProvider p(&detector);
  Recorder r(p);
  p.Start();
  p.Update(kDt);
  EXPECT_TRUE(r.drags.empty());
}

TEST(AutoProviders, StepsBeforeStartOrAfterStopRaiseNothing) {
  itest::Stage s;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  itest::ManualProvider none;
  LinearInteractionDetector linearDetector(TransformDirection::Right, part, part, &none);
  AngularInteractionDetector angularDetector(TransformDirection::Forward, part, part, &none);
  LinearAutoInteractionProvider linear(&linearDetector);
  AngularAutoInteractionProvider angular(&angularDetector);
  Recorder rl(linear), ra(angular);
  linear.Update(kDt);
  angular.Update(kDt);
  linear.Start();
  angular.Start();
  linear.Stop();
  angular.Stop();
  linear.Update(kDt);
  angular.Update(kDt);
  EXPECT_TRUE(rl.drags.empty());
  EXPECT_TRUE(ra.drags.empty());
}

TEST(AngularAutoProvider, CirclesThePivotOnePixelOutAndTheDetectorFollows) {
  itest::Stage s;
  kx::SceneObject* pivot = s.Touchable("Pivot", {0, 0, 0});
  ASSERT_EQ(s.Screen({0, 0, 0}), kx::Vec2(960.0f, 540.0f));
  AngularAutoInteractionProvider* self = nullptr;
  AngularInteractionDetector detector(TransformDirection::Forward, pivot, pivot, nullptr);
  AngularAutoInteractionProvider p(&detector);
  self = &p;
  // The provider needs the detector at construction, so the two are joined only here. This comes
  // before Start, because a detector that is disabled or not yet listening misses the DragStart.
  detector.SetInteractionProvider(&p);
  detector.SetEnableInteraction(true);
  std::vector<float> turns;
  detector.DetectRotate.Add([&](float a) { turns.push_back(a); });
  p.Speed = 360.0f;
  p.Start();
  EXPECT_TRUE(detector.IsInInteraction());
  EXPECT_EQ(detector.MousePointerProvider(), self);
  EXPECT_EQ(p.MousePosition(), kx::Vec2(960.0f, 539.0f));
  p.Update(kDt);
  // The pointer is 11.25 degrees on from the point straight below the pivot: x = 960 + sin(11.25)
  // = 960.195 and y = 540 - cos(11.25) = 539.019.
  EXPECT_NEAR(p.MousePosition().x, 960.1951f, 1e-3f);
  EXPECT_NEAR(p.MousePosition().y, 539.0192f, 1e-3f);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_NEAR(turns[0], 11.25f, 0.05f);
  // One step is already done, so 31 more make 32 * 11.25 = 360 degrees and bring the pointer back
  // to its start.
  for (int i = 1; i < 32; ++i) {
    p.Update(kDt);
    EXPECT_NEAR(glm::length(p.MousePosition() - kx::Vec2(960.0f, 540.0f)), 1.0f, 1e-3f);
  }
  EXPECT_NEAR(p.MousePosition().x, 960.0f, 1e-3f);
  EXPECT_NEAR(p.MousePosition().y, 539.0f, 1e-3f);
  p.Stop();
  EXPECT_FALSE(detector.IsInInteraction());
  EXPECT_NE(detector.MousePointerProvider(), self) << "the default pointer again";
}

TEST(AngularAutoProvider, ALongFrameTurnsForwardInSubStepsOfAtMostNinetyDegrees) {
  itest::Stage s;
  kx::SceneObject* pivot = s.Touchable("Pivot", {0, 0, 0});
  AngularInteractionDetector detector(TransformDirection::Forward, pivot, pivot, nullptr);
  AngularAutoInteractionProvider p(&detector);
  detector.SetInteractionProvider(&p);
  detector.SetEnableInteraction(true);
  float total = 0.0f;
  int events = 0;
  detector.DetectRotate.Add([&](float a) {
    total += a;
    ++events;
    EXPECT_GT(a, 0.0f) << "never read as a turn the other way";
  });
  p.Speed = 2000.0f;
  p.Radius = 50.0f;
  p.Start();
  p.Update(0.3333333f);  // the longest frame the clock allows: 666.7 degrees
  EXPECT_EQ(events, 8);
  EXPECT_NEAR(total, 666.6666f, 0.5f);
}

TEST(AngularAutoProvider, WithoutAMainCameraStaysIdle) {
  kxtest::TestWorld tw;
  kx::SceneObject* pivot = tw->CreateObject("Pivot");
  AngularInteractionDetector angularDetector(TransformDirection::Forward, pivot, pivot, nullptr);
  LinearInteractionDetector linearDetector(TransformDirection::Right, pivot, pivot, nullptr);
  AngularAutoInteractionProvider angular(&angularDetector);
  LinearAutoInteractionProvider linear(&linearDetector);
  Recorder ra(angular), rl(linear);
  kx::LogCapture log;
  angular.Start();
  linear.Start();
  angular.Update(kDt);
  linear.Update(kDt);
  EXPECT_FALSE(angular.Interacting());
  EXPECT_FALSE(linear.Interacting());
  EXPECT_TRUE(ra.starts.empty() && ra.drags.empty() && rl.starts.empty() && rl.drags.empty());
  EXPECT_TRUE(log.Contains("no main camera"));
}

// Start alone raises both ends of the gesture: the detector taps on DragStart and leaves its
// interaction on DragEnd, with no Update needed.
TEST(TapAutoProvider, OneTapAndTheDetectorIsOutOfInteraction) {
  itest::Stage s;
  kx::SceneObject* button = s.Touchable("Button", {0, 0, 0});
  TapInteractionDetector detector(button, nullptr);
  TapAutoInteractionProvider p(&detector);
  detector.SetInteractionProvider(&p);
  detector.SetEnableInteraction(true);
  int taps = 0;
  detector.DetectTap.Add([&] { ++taps; });
  Recorder r(p);
  p.Start();
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(r.drags.empty());
  EXPECT_EQ(r.ends.size(), 1u);
  EXPECT_FALSE(detector.IsInInteraction());
}

TEST(AutoProviders, ADestroyedPartLeavesTheProviderHarmless) {
  itest::Stage s;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  auto detector = std::make_unique<AngularInteractionDetector>(TransformDirection::Forward, part, part, nullptr);
  AngularAutoInteractionProvider p(detector.get());
  p.Start();
  // The provider was given a plain pointer to the detector, so Update and Stop must notice that it
  // is gone.
  detector.reset();
  p.Update(kDt);
  p.Stop();
  SUCCEED();
}
