// Detectors: enable and provider rules, the drag threshold, linear scaling and angular sign.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interaction/interaction_detector.h"
#include "interaction_fixture.h"

using itest::ManualProvider;
using itest::Stage;

// Feeds detectors hand-raised provider events and checks the interaction state and output they
// derive. A DragStart opens an interaction when the detector is enabled and the object is its own;
// drags then become moves or turns, a tap fires on the start itself, and DragEnd closes the
// interaction. Disabling stops new starts but leaves a running interaction open until its end.
// Providers and pointers are owned outside the detector, so later tests destroy them, or the
// detector, in the middle of a gesture.
TEST(Detectors, EnableGatesTheStartAndDisablingKeepsARunningInteraction) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  LinearInteractionDetector d(TransformDirection::Right, part, part, &p);
  int starts = 0, ends = 0;
  d.InteractionStart.Add([&](IIntractable*) { ++starts; });
  d.InteractionEnd.Add([&](IIntractable*) { ++ends; });
  p.DragStart.Raise(part);
  EXPECT_FALSE(d.IsInInteraction());
  d.SetEnableInteraction(true);
  p.DragStart.Raise(nullptr);
  p.DragStart.Raise(s.Touchable("Other", {3, 0, 0}));
  EXPECT_EQ(starts, 0);
  p.DragStart.Raise(part);
  EXPECT_EQ(starts, 1);
  d.SetEnableInteraction(false);
  EXPECT_TRUE(d.IsInInteraction());
  p.DragEnd.Raise({0, 0});
  EXPECT_FALSE(d.IsInInteraction());
  EXPECT_EQ(ends, 1);
}

// A swap in mid gesture would leave the detector waiting for a DragEnd from a provider it no
// longer hears, so the call has no effect while the interaction runs. Afterwards the same call
// works and the old provider is ignored.
TEST(Detectors, ProviderSwapIsIgnoredDuringAnInteraction) {
  Stage s;
  ManualProvider a, b;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  TapInteractionDetector d(part, &a);
  d.SetEnableInteraction(true);
  a.DragStart.Raise(part);
  d.SetInteractionProvider(&b);
  EXPECT_EQ(d.InteractionProvider(), &a);
  a.DragEnd.Raise({0, 0});
  EXPECT_FALSE(d.IsInInteraction());
  d.SetInteractionProvider(&b);
  a.DragStart.Raise(part);
  EXPECT_FALSE(d.IsInInteraction());
  b.DragStart.Raise(part);
  EXPECT_TRUE(d.IsInInteraction());
  b.DragEnd.Raise({0, 0});
}

// The limit of 1e-5 is compared with x * x + y * y, which puts the shortest counted drag at about
// 0.0032 pixels.
TEST(Detectors, DragThresholdIsOnTheSquaredPixelLength) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  LinearInteractionDetector d(TransformDirection::Right, part, part, &p);
  int events = 0;
  d.DetectLinearMove.Add([&](kx::Vec3) { ++events; });
  d.SetEnableInteraction(true);
  p.DragStart.Raise(part);
  p.Drag.Raise({0.002f, 0.002f});  // 8e-6: below 1e-5
  EXPECT_EQ(events, 0);
  p.Drag.Raise({0.003f, 0.003f});  // 1.8e-5: not below
  EXPECT_EQ(events, 1);
  p.DragEnd.Raise({0, 0});
  p.Drag.Raise({50.0f, 0.0f});
  EXPECT_EQ(events, 1) << "no drags after the end";
}

// The axis is not normalised, so its length enters twice, once in the dot product and once in the
// scaling. A unit x axis keeps the 0.3 of a (0.3, 0.4) world drag and drops the rest.
TEST(Detectors, LinearOutputIsTheAxisTimesItsDotWithTheDrag) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  struct Case {
    kx::Vec3 axis;
    kx::Vec2 pixels;
  };
  const float ppu = 1080.0f / 10.0f;  // pixels per world unit at size 5
  for (const Case& c : {Case{{0, 2, 0}, {0, ppu}}, Case{{1, 0, 0}, {0.3f * ppu, 0.4f * ppu}}}) {
    // The detector is built anew in each pass, so the previous one no longer hears p and its
    // handler cannot write to a destroyed vector.
    LinearInteractionDetector d([axis = c.axis] { return axis; }, part, part, &p);
    std::vector<kx::Vec3> out;
    d.DetectLinearMove.Add([&](kx::Vec3 v) { out.push_back(v); });
    d.SetEnableInteraction(true);
    p.DragStart.Raise(part);
    p.Drag.Raise(c.pixels);
    p.DragEnd.Raise({0, 0});
    ASSERT_EQ(out.size(), 1u);
    kx::Vec3 w = s.WorldDrag(c.pixels);
    kx::Vec3 expected = c.axis * glm::dot(c.axis, w);
    EXPECT_EQ(out[0], expected);
  }
  // Axis (0, 2, 0) with a world drag of one unit up gives (0, 4, 0).
  EXPECT_NEAR(s.WorldDrag({0, ppu}).y, 1.0f, 1e-5f);
}

TEST(Detectors, LinearAxisFollowsTheTargetsRotationAndScale) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  part->GetTransform().SetLocalScale({-2.0f, 1.0f, 1.0f});  // mirrored and stretched
  LinearInteractionDetector d(TransformDirection::Right, part, part, &p);
  EXPECT_EQ(d.DirectionProvider(), kx::Vec3(-2.0f, 0.0f, 0.0f));
}

// Both vectors are flattened onto the plane across the axis and the angle is measured there; the
// sign is that of cross(a, b) along the axis. In the fourth row the raw vectors are about 164
// degrees apart, but flattening gives (1, 0, 0) and (0, 1, 0), hence 90.
TEST(Detectors, AngularSignComesFromTheUnprojectedCrossProduct) {
  struct Case {
    kx::Vec3 a, b, axis;
    float expected;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90.0f},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -90.0f},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, -90.0f},
      {{1, 0, 5}, {0, 1, -5}, {0, 0, 1}, 90.0f},  // projected onto the plane first
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, -0.0f},   // no length: no angle
  };
  // EXPECT_FLOAT_EQ takes 0 and -0 as equal, so the last row shows a zero angle and no NaN, not
  // the sign of the zero.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SignedTurnAbout(c.a, c.b, c.axis), c.expected);
}

namespace {
struct FixedPointer : IMousePointerProvider {
  kx::Vec2 at{0.0f};
  kx::Vec2 MousePosition() const override { return at; }
};
}  // namespace

// The detector takes the drag off the current pointer to find where it was before. With the
// pointer at world (0, 1) and a drag that began at (1, 0), the turn is +90; the way back gives
// -90.
TEST(Detectors, AngularDetectorTurnsAboutItsPivot) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* lever = s.Touchable("Lever", {0, 0, 0});
  FixedPointer pointer;
  AngularInteractionDetector d(TransformDirection::Forward, lever, lever, &p, &pointer);
  std::vector<float> turns;
  d.DetectRotate.Add([&](float a) { turns.push_back(a); });
  d.SetEnableInteraction(true);
  p.DragStart.Raise(lever);
  // The pointer ends at world (0, 1) after moving from world (1, 0).
  pointer.at = s.Screen({0, 1, 0});
  // The pointer is moved before the raise, because the handler reads it during the call.
  p.Drag.Raise(s.Screen({0, 1, 0}) - s.Screen({1, 0, 0}));
  pointer.at = s.Screen({1, 0, 0});
  p.Drag.Raise(s.Screen({1, 0, 0}) - s.Screen({0, 1, 0}));
  p.DragEnd.Raise({0, 0});
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_NEAR(turns[0], 90.0f, 1e-3f);
  EXPECT_NEAR(turns[1], -90.0f, 1e-3f);
}

TEST(Detectors, TapFiresOnceOnLandingAndHoldsUntilTheEnd) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  TapInteractionDetector d(part, &p);
  int taps = 0;
  d.DetectTap.Add([&] { ++taps; });
  d.SetEnableInteraction(true);
  p.DragStart.Raise(part);
  for (int i = 0; i < 5; ++i) p.Drag.Raise({4.0f, 0.0f});
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(d.IsInInteraction());
  p.DragEnd.Raise({0, 0});
  EXPECT_FALSE(d.IsInInteraction());
}

TEST(Detectors, DestroyedDetectorLeavesNoListenerBehind) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  {
    auto d = std::make_unique<TapInteractionDetector>(part, &p);
    d->SetEnableInteraction(true);
    p.DragStart.Raise(part);  // destroyed mid-interaction
  }
  EXPECT_TRUE(p.DragStart.Empty());
  EXPECT_TRUE(p.Drag.Empty());
  EXPECT_TRUE(p.DragEnd.Empty());
  // With a listener left behind, this raise would call into the destroyed detector.
  p.DragEnd.Raise({0, 0});
}

TEST(Detectors, DirectionOutsideTheEnumIsRejected) {
  EXPECT_THROW(DirectionVector(static_cast<TransformDirection>(9)), std::out_of_range);
  EXPECT_EQ(DirectionVector(TransformDirection::Left), kx::Vec3(-1, 0, 0));
  EXPECT_EQ(DirectionVector(TransformDirection::Backward), kx::Vec3(0, 0, -1));
}

// Both detectors hear the same raise, and the first one's tap handler disables the second before
// its turn, so the enabled flag has to be read when the event arrives. The outcome depends on
// order: first is built and enabled before second and is told first.
TEST(Detectors, ADetectorDisabledDuringTheSameDragStartDoesNotReact) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  TapInteractionDetector first(part, &p), second(part, &p);
  first.SetEnableInteraction(true);
  second.SetEnableInteraction(true);
  int secondTaps = 0;
  second.DetectTap.Add([&] { ++secondTaps; });
  first.DetectTap.Add([&] { second.SetEnableInteraction(false); });
  p.DragStart.Raise(part);
  EXPECT_TRUE(first.IsInInteraction());
  EXPECT_FALSE(second.IsInInteraction());
  EXPECT_EQ(secondTaps, 0);
  p.DragEnd.Raise({0, 0});
}

// A running interaction normally blocks a provider swap. Here no DragEnd can arrive any more, so
// the detector must notice the dead provider, close the interaction with one InteractionEnd and
// accept the new one.
TEST(Detectors, AProviderGoneMidGestureNoLongerHoldsTheDetector) {
  Stage s;
  ManualProvider next;
  kx::SceneObject* part = s.Touchable("Part", {0, 0, 0});
  auto gone = std::make_unique<ManualProvider>();
  LinearInteractionDetector d(TransformDirection::Right, part, part, gone.get());
  d.SetEnableInteraction(true);
  int ends = 0;
  d.InteractionEnd.Add([&](IIntractable*) { ++ends; });
  gone->DragStart.Raise(part);
  ASSERT_TRUE(d.IsInInteraction());
  gone.reset();  // its drag end can never come
  d.SetInteractionProvider(&next);
  EXPECT_FALSE(d.IsInInteraction());
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(d.InteractionProvider(), &next);
  next.DragStart.Raise(part);
  EXPECT_TRUE(d.IsInInteraction()) << "the new provider drives the detector";
  next.DragEnd.Raise({0, 0});
  EXPECT_FALSE(d.IsInInteraction());
}

namespace {
// A scripted gesture source that also places the pointer, as automatic providers do.
struct ScriptedPointer : IInteractionProvider, IMousePointerProvider {
  kx::Vec2 MousePosition() const override { return {1.0f, 2.0f}; }
};
}  // namespace

// The pointer provider is asked for again after the reset, so the detector has to recognise the
// destroyed object rather than return its old address.
TEST(Detectors, AGonePointerProviderFallsBackToThePlatformPointer) {
  Stage s;
  ManualProvider p;
  kx::SceneObject* lever = s.Touchable("Lever", {0, 0, 0});
  auto scripted = std::make_unique<ScriptedPointer>();
  AngularInteractionDetector d(TransformDirection::Forward, lever, lever, &p, scripted.get());
  EXPECT_EQ(d.MousePointerProvider(), scripted.get());
  scripted.reset();
  IMousePointerProvider* now = d.MousePointerProvider();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->MousePosition(), s.tw->GetInput().PointerPosition());
}
