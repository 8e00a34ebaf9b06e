// Deltas, paths and way paths: the float arithmetic the parts' feel depends on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "interaction/transform_delta.h"
#include "interaction_fixture.h"

using itest::Stage;
namespace m = kx::maths;

namespace {
// The position is local to the parent. The calls here leave the parent null, so the numbers given
// are world positions too, which lets the positioner test compare Position() with them directly.
kx::SceneObject* At(Stage& s, const char* name, kx::Vec3 p, kx::SceneObject* parent = nullptr) {
  kx::SceneObject* o = s.tw->CreateObject(name, parent);
  o->GetTransform().SetLocalPosition(p);
  return o;
}
}  // namespace

// With a travel of 2 along Right, 0.25 puts the object at x = 0.5. GetNormalized works backwards
// from the transform, as distance from the start over _deltaPos, and so follows moves made behind
// the delta's back.
TEST(Deltas, MoveDeltaReadsAnUnsignedUnclampedDistance) {
  Stage s;
  kx::SceneObject* o = At(s, "Slide", {0, 0, 0});
  MoveDelta d;
  d._moveDirection = TransformDirection::Right;
  d._deltaPos = 2.0f;
  d.SetTransform(o);
  d.SetNormalized(0.25f);
  EXPECT_EQ(o->GetTransform().LocalPosition(), kx::Vec3(0.5f, 0, 0));
  EXPECT_EQ(d.GetNormalized(), 0.25f);
  // The write is what clamps: 1.5 would mean x = 3, but the object stops at the full travel of 2
  // and reads back 1.
  d.SetNormalized(1.5f);
  EXPECT_EQ(o->GetTransform().LocalPosition(), kx::Vec3(2, 0, 0));
  EXPECT_EQ(d.GetNormalized(), 1.0f);
  // Written straight to the transform, past the start: the distance is 0.5, and 0.5 / 2 gives 0.25
  // with the side lost.
  o->GetTransform().SetLocalPosition({-0.5f, 0, 0});
  EXPECT_EQ(d.GetNormalized(), 0.25f) << "behind the start still reads positive";
}

// No SetTransform here: the conversion needs just the direction and the travel, not an object.
TEST(Deltas, DistanceOfADragIsItsWholeLengthSignedByDirection) {
  MoveDelta d;
  d._moveDirection = TransformDirection::Right;
  d._deltaPos = 2.0f;
  struct Case {
    kx::Vec3 drag;
    float expected;
  };
  // In the slanted case the length is sqrt(0.25 + 0.36), about 0.781, which over 2 gives 0.3905. A
  // projection on Right would give 0.25. A zero drag must give plain 0, with no division by its
  // length leaking through.
  const Case cases[] = {
      {{0.5f, 0, 0}, 0.25f},
      {{-0.5f, 0, 0}, -0.25f},
      {{0.5f, 0.6f, 0}, glm::length(kx::Vec3(0.5f, 0.6f, 0)) / 2.0f},  // not the projection
      {{0, 0, 0}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(d.GetDeltaNormalizedOfDistance(c.drag), c.expected);
  // The table repeats the formula, so this pins the value itself as well.
  EXPECT_NEAR(d.GetDeltaNormalizedOfDistance(kx::Vec3(0.5f, 0.6f, 0)), 0.3905f, 1e-4f);
}

TEST(Deltas, RotDeltaReadsBackThroughTheNonUniformNlerp) {
  Stage s;
  kx::SceneObject* o = At(s, "Lever", {0, 0, 0});
  RotDelta d;
  d._rotDirection = TransformDirection::Forward;
  d._deltaRot = 90.0f;
  d.SetTransform(o);
  d.SetNormalized(0.25f);
  float read = d.GetNormalized();
  kx::Quat end = m::AngleAxis(90.0f, {0, 0, 1});
  // Exact equality holds only if both sides do the same float operations, so the expectation
  // spells out the same Nlerp and Angle calls.
  EXPECT_EQ(read, m::Angle(m::Nlerp(m::Identity(), end, 0.25f), m::Identity()) / m::Angle(m::Identity(), end));
  EXPECT_NEAR(read, 0.24f, 1e-3f);
  // Converting an angle is a plain division, 45 / 90, with no nlerp involved, so it does not share
  // the uneven read-back above.
  EXPECT_EQ(d.GetDeltaNormalizedOfAngle(45.0f), 0.5f);
  EXPECT_EQ(d.EndRotation(), end);
}

TEST(Deltas, TransformDeltaDrivesBothAndReadsByItsDriver) {
  Stage s;
  kx::SceneObject* o = At(s, "Trigger", {1, 1, 0});
  TransformDelta d;
  d._moveDirection = TransformDirection::Left;
  d._deltaPos = 0.1f;
  d._rotDirection = TransformDirection::Forward;
  d._deltaRot = 15.0f;
  d.SetTransform(o);
  d.SetNormalized(0.5f);
  // Left from x = 1 by half of 0.1 ends at 0.95. The expression is left unfolded so that it rounds
  // the way the delta's own arithmetic does.
  EXPECT_EQ(o->GetTransform().LocalPosition(), kx::Vec3(1.0f - 0.1f * 0.5f, 1, 0));
  EXPECT_FLOAT_EQ(d.GetNormalized(), 0.5f);
  // From here the angle drives the conversion. The divisor is the angle measured between the two
  // rotations, which can differ from the authored 15 in the last bits, so the expectation measures
  // it as well.
  d._isPositionMainDriver = false;
  EXPECT_EQ(d.GetDeltaNormalizedOfAngle(7.5f), 7.5f / m::Angle(d.StartRotation(), d.EndRotation()));
}

// The three points make an L with two legs of length 1. Calculate returns the corrected point, the
// share of the total length up to it, and the direction of the leg it landed on.
TEST(Paths, CalculateProjectsFoldsAndClamps) {
  Stage s;
  SimpleTransformPath path;
  kx::Vec3 dir, corr;
  float norm;
  kx::Quat rot;
  // An empty path has no leg to project on, so it throws instead of filling the outputs.
  EXPECT_THROW(path.Calculate({0, 0, 0}, dir, norm, rot, corr), std::runtime_error);
  path.AddTransform(At(s, "P0", {0, 0, 0}));
  path.AddTransform(At(s, "P1", {1, 0, 0}));
  path.AddTransform(At(s, "P2", {1, 1, 0}));
  EXPECT_EQ(path.TotalLength(), 2.0f);
  struct Case {
    kx::Vec3 point, corrected;
    float normalized;
    kx::Vec3 direction;
  };
  // The first point drops onto the upright leg halfway up: (1 + 0.5) / 2 = 0.75. The next two lie
  // before the start and beyond the end and are clamped to 0 and 1, and the last gives 0.4 / 2 =
  // 0.2.
  const Case cases[] = {
      {{1.2f, 0.5f, 0}, {1, 0.5f, 0}, 0.75f, {0, 1, 0}},
      {{-1, 0, 0}, {0, 0, 0}, 0.0f, {1, 0, 0}},
      {{1.3f, 1.5f, 0}, {1, 1, 0}, 1.0f, {0, 1, 0}},
      {{0.4f, 0.2f, 0}, {0.4f, 0, 0}, 0.2f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    kx::Vec3 d, corrected;
    float n;
    kx::Quat q;
    path.Calculate(c.point, d, n, q, corrected);
    EXPECT_NEAR(glm::length(corrected - c.corrected), 0.0f, 1e-6f) << c.point.x << "," << c.point.y;
    EXPECT_FLOAT_EQ(n, c.normalized);
    EXPECT_EQ(d, c.direction);
  }
}

TEST(Paths, NearestStartHeuristicFoldsAtARightAngle) {
  Stage s;
  SimpleTransformPath path;
  path.AddTransform(At(s, "A", {0, 0, 0}));
  path.AddTransform(At(s, "B", {10, 0, 0}));
  path.AddTransform(At(s, "C", {10, 1, 0}));
  kx::Vec3 d, corrected;
  float n;
  kx::Quat q;
  // The distances to A, B and C are 9, 1 and about 1.41. From B the point lies along -x while the
  // leg to C runs along +y, which makes the right angle.
  path.Calculate({9, 0, 0}, d, n, q, corrected);
  // Nearest start is B; alpha is exactly 90, not above, so P projects onto segment 1's start.
  EXPECT_EQ(corrected, kx::Vec3(10, 0, 0));
  // B lies 10 along a path of total length 11, hence 10 / 11 although the point itself sits at x =
  // 9.
  EXPECT_FLOAT_EQ(n, 10.0f / 11.0f);
}

// Each point carries the weight of the leg that leads to it, and the normalized value is spread
// over the sum of the weights, not over the distance.
TEST(Paths, WayPathWeightsItsLegs) {
  Stage s;
  WayPath way;
  way.startPoint.Reset(At(s, "Start", {0, 0, 0}));
  kx::Vec3 p;
  kx::Quat q;
  way.CalculateValues(0.5f, p, q);
  EXPECT_EQ(p, kx::Vec3(0.0f)) << "no points: the start";
  EXPECT_EQ(way.EndPoint(), way.startPoint.Get());
  way.AddPoint({kx::Ref<kx::SceneObject>(At(s, "P0", {1, 0, 0})), 1.0f});
  way.AddPoint({kx::Ref<kx::SceneObject>(At(s, "P1", {1, 3, 0})), 3.0f});
  EXPECT_EQ(way.TotalFactor(), 4.0f);
  // 0.25 * 4 = 1 uses up exactly the first leg's weight, so the result is P0 itself.
  way.CalculateValues(0.25f, p, q);
  EXPECT_EQ(p, kx::Vec3(1, 0, 0));
  // 0.5 * 4 = 2: one unit goes to the first leg, and the one left over is a third of the second
  // leg's 3, so y is about 1.
  way.CalculateValues(0.5f, p, q);
  EXPECT_FLOAT_EQ(p.y, 3.0f * ((2.0f - 1.0f) / 3.0f));
  way.CalculateValues(1.0f, p, q);
  EXPECT_EQ(p, kx::Vec3(1, 3, 0));
}

TEST(Paths, PositionerFollowsTheActiveEmitter) {
  Stage s;
  kx::SceneObject* a = At(s, "BarrelA", {0, 0, 0});
  kx::SceneObject* b = At(s, "BarrelB", {0, 0, 0});
  auto* ea = a->AddComponent<ActivationEmitter>();
  // Switched off before its emitter is added, so that only BarrelA counts as active when the
  // positioner first looks.
  b->SetActive(false);
  auto* eb = b->AddComponent<ActivationEmitter>();
  kx::SceneObject* sight = At(s, "Sight", {0, 0, 0});
  auto* positioner = sight->AddComponent<PositionerDependObject>();
  positioner->pairs.push_back({kx::Ref<ActivationEmitter>(ea), kx::Ref<kx::SceneObject>(At(s, "TA", {1, 0, 0}))});
  positioner->pairs.push_back({kx::Ref<ActivationEmitter>(eb), kx::Ref<kx::SceneObject>(At(s, "TB", {2, 0, 0}))});
  // The pairs were filled in after the component was added, so it is switched off and on to make
  // it read them.
  positioner->SetEnabled(false);
  positioner->SetEnabled(true);
  EXPECT_EQ(sight->GetTransform().Position(), kx::Vec3(1, 0, 0));
  b->SetActive(true);
  EXPECT_EQ(sight->GetTransform().Position(), kx::Vec3(2, 0, 0));
  a->SetActive(false);
  EXPECT_EQ(sight->GetTransform().Position(), kx::Vec3(2, 0, 0)) << "disabling moves nothing";
  // While disabled the positioner must not react, so BarrelA coming back leaves the sight at TB.
  positioner->SetEnabled(false);
  a->SetActive(true);
  EXPECT_EQ(sight->GetTransform().Position(), kx::Vec3(2, 0, 0));
  b->SetActive(false);
  // Enabling picks the target from the emitters active now. BarrelB has just gone and BarrelA is
  // on, so the sight returns to TA without a new activation.
  positioner->SetEnabled(true);
  EXPECT_EQ(sight->GetTransform().Position(), kx::Vec3(1, 0, 0));
}
