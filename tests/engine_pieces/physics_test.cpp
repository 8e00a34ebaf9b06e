// 2D point and ray queries, and the fixed-step integration of light bodies.
#include <gtest/gtest.h>

#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigidbody.h"
#include "support/test_world.h"

using kx::Vec2;
using kx::Vec3;
using kxtest::TestWorld;

namespace {

// Checks 2D shape queries and body motion against figures worked out by hand or by a second
// integration in the test. The query tests place colliders with At, then ask the collider itself,
// the physics system or both; the system must also choose between overlapping shapes. At sets the
// world position after parenting, so a child lands on the given point whatever its parent's scale
// or turn. The body test counts fixed steps with a component of its own and replays that many.
kx::SceneObject* At(kx::World& w, const std::string& name, Vec3 pos, kx::SceneObject* parent = nullptr) {
  kx::SceneObject* o = w.CreateObject(name, parent);
  o->GetTransform().SetPosition(pos);
  return o;
}

struct PointCase {
  Vec2 point;
  bool inside;
};

TEST(Physics2D, ShapesHonourRotationScaleAndOffset) {
  TestWorld w;
  auto& physics = w->System<kx::Physics2D>();

  // A 2x1 box under a parent scaled by 2 and turned 90 degrees: 2 wide and 4 tall in world.
  kx::SceneObject* parent = At(*w, "Parent", Vec3(10, 0, 0));
  parent->GetTransform().SetLocalScale(Vec3(2, 2, 1));
  parent->GetTransform().SetLocalEulerAngles(Vec3(0, 0, 90));
  kx::SceneObject* boxObj = At(*w, "Box", Vec3(10, 0, 0), parent);
  auto* box = boxObj->AddComponent<kx::BoxCollider2D>();
  box->size = Vec2(2, 1);
  // The box covers x 9 to 11 and y -2 to 2, and the points lie just inside or outside those edges.
  // If the turn were ignored, (10, 1.9) would miss, since the unturned box reaches only 1 up.
  for (PointCase c : {PointCase{{10, 1.9f}, true}, PointCase{{10, -1.9f}, true}, PointCase{{10.9f, 0}, true},
                      PointCase{{11.1f, 0}, false}, PointCase{{10, 2.1f}, false}, PointCase{{12, 0}, false}}) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(box->OverlapPoint(c.point), c.inside);
    EXPECT_EQ(physics.OverlapPoint(c.point) == box, c.inside);
  }

  // A circle's radius grows with the larger scale; its offset is in local units.
  kx::SceneObject* circleObj = At(*w, "Circle", Vec3(-5, 0, 0));
  circleObj->GetTransform().SetLocalScale(Vec3(1, 3, 1));
  auto* circle = circleObj->AddComponent<kx::CircleCollider2D>();
  circle->radius = 0.5f;
  circle->offset = Vec2(1, 0);
  // The y scale of 3 is the larger, so the radius is 0.5 * 3 = 1.5, and the offset puts the centre
  // at x = -4. The hit at 1.45 along x shows that the shape stays round: scaling each axis by
  // itself would reach only 0.5 there.
  EXPECT_TRUE(circle->OverlapPoint(Vec2(-4 + 1.45f, 0)));
  EXPECT_FALSE(circle->OverlapPoint(Vec2(-4 + 1.55f, 0)));
  EXPECT_FALSE(circle->OverlapPoint(Vec2(-4, 1.6f)));
  EXPECT_TRUE(circle->OverlapPoint(Vec2(-4, 1.4f)));

  // A concave polygon (an L): the notch is outside.
  kx::SceneObject* polyObj = At(*w, "Poly", Vec3(0, 10, 0));
  auto* poly = polyObj->AddComponent<kx::PolygonCollider2D>();
  poly->points = {Vec2(0, 0), Vec2(2, 0), Vec2(2, 1), Vec2(1, 1), Vec2(1, 2), Vec2(0, 2)};
  // Taken from the object's origin at y = 10, the points are (0.5, 1.5) and (1.5, 0.5), one in
  // each arm of the L, and (1.5, 1.5) in the notch.
  EXPECT_TRUE(poly->OverlapPoint(Vec2(0.5f, 11.5f)));
  EXPECT_TRUE(poly->OverlapPoint(Vec2(1.5f, 10.5f)));
  EXPECT_FALSE(poly->OverlapPoint(Vec2(1.5f, 11.5f)));
  EXPECT_EQ(physics.ObjectAtPoint(Vec2(0.5f, 11.5f)), polyObj);
  EXPECT_EQ(physics.ObjectAtPoint(Vec2(50, 50)), nullptr);
}

// Outlines authored closed (the first point repeated) and objects scaled to nothing have edges of
// zero length; such an edge holds only its own point, not the whole plane.
TEST(Physics2D, ZeroLengthEdgesDoNotCaptureEveryPoint) {
  TestWorld w;
  auto& physics = w->System<kx::Physics2D>();
  kx::SceneObject* closedObj = At(*w, "Closed", Vec3(0, 0, 0));
  auto* closed = closedObj->AddComponent<kx::PolygonCollider2D>();
  // Two edges here have no length: the doubled corner at (2, 2) and the closing edge from the last
  // (0, 0) to the first. Points on the outline, such as (0, 1) and (2, 2), count as inside.
  closed->points = {Vec2(0, 0), Vec2(2, 0), Vec2(2, 2), Vec2(2, 2), Vec2(0, 2), Vec2(0, 0)};
  for (PointCase c : {PointCase{{1, 1}, true}, PointCase{{0, 1}, true}, PointCase{{2, 2}, true},
                      PointCase{{5, 5}, false}, PointCase{{-3, 0}, false}, PointCase{{1, 2.5f}, false}}) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(closed->OverlapPoint(c.point), c.inside);
    EXPECT_EQ(physics.OverlapPoint(c.point) == closed, c.inside);
  }

  // Scaled by zero, the three corners fall together at (10, 0). At z = -1 the object lies in front
  // of the closed square, so a false match would win the query at (1, 1) and be noticed.
  kx::SceneObject* shrunkObj = At(*w, "Shrunk", Vec3(10, 0, -1));
  shrunkObj->GetTransform().SetLocalScale(Vec3(0, 0, 1));
  auto* shrunk = shrunkObj->AddComponent<kx::PolygonCollider2D>();
  shrunk->points = {Vec2(-1, -1), Vec2(1, -1), Vec2(0, 1)};
  EXPECT_FALSE(shrunk->OverlapPoint(Vec2(10.5f, 0.5f)));
  EXPECT_EQ(physics.OverlapPoint(Vec2(1, 1)), closed) << "nearer to the camera, but it has no area";
  float distance = 0.0f;
  EXPECT_FALSE(shrunk->IntersectRay(Vec2(0, 0.5f), Vec2(1, 0), 100.0f, distance));
}

TEST(Physics2D, OverlapPicksNearestToCameraThenLastAddedAndSkipsDisabledOrInactive) {
  TestWorld w;
  auto& physics = w->System<kx::Physics2D>();
  auto make = [&](const std::string& name, float z) {
    auto* c = At(*w, name, Vec3(0, 0, z))->AddComponent<kx::BoxCollider2D>();
    c->size = Vec2(4, 4);
    return c;
  };
  auto* back = make("Back", 1.0f);
  auto* frontA = make("FrontA", -1.0f);
  auto* frontB = make("FrontB", -1.0f);
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), frontB);  // same z: the one added last
  EXPECT_EQ(physics.OverlapPointAll(Vec2(0)), (std::vector<kx::Collider2D*>{frontB, frontA, back}));

  frontB->SetEnabled(false);
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), frontA);
  frontB->SetEnabled(true);  // re-enabling keeps its original place in the order
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), frontB);
  // Two ways of leaving the query are tried at once: an inactive owner for FrontB and a disabled
  // collider for FrontA. FrontB stays inactive to the end, so once Back is destroyed only FrontA
  // can be hit.
  frontB->Owner().SetActive(false);
  frontA->SetEnabled(false);
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), back);  // touches fall through
  w->DestroyImmediate(&back->Owner());
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), nullptr);
  frontA->isTrigger = true;
  frontA->SetEnabled(true);
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), frontA);
  EXPECT_EQ(physics.OverlapPoint(Vec2(0), false), nullptr);
  // Moving an object moves its shape.
  frontA->Owner().GetTransform().SetPosition(Vec3(10, 0, -1));
  EXPECT_EQ(physics.OverlapPoint(Vec2(0)), nullptr);
  EXPECT_EQ(physics.OverlapPoint(Vec2(11, 1)), frontA);
}

TEST(Physics2D, RaycastFindsNearestEntry) {
  TestWorld w;
  auto& physics = w->System<kx::Physics2D>();
  auto* box = At(*w, "Box", Vec3(5, 0, 0))->AddComponent<kx::BoxCollider2D>();
  box->size = Vec2(2, 2);
  auto* circle = At(*w, "Circle", Vec3(10, 0, 0))->AddComponent<kx::CircleCollider2D>();
  circle->radius = 1.0f;

  // The direction has length 2, yet the distance is 4: it is measured in world units up to the
  // box's near side at x = 5 - 1, not in multiples of the direction. The limit of 3.5 below stops
  // short of that side.
  kx::RaycastHit2D hit = physics.Raycast(Vec2(0, 0), Vec2(2, 0));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, box);
  EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
  EXPECT_NEAR(hit.point.x, 4.0f, 1e-5f);
  EXPECT_FALSE(physics.Raycast(Vec2(0, 0), Vec2(1, 0), 3.5f));
  box->SetEnabled(false);
  hit = physics.Raycast(Vec2(0, 0), Vec2(1, 0));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, circle);
  EXPECT_NEAR(hit.distance, 9.0f, 1e-5f);
  EXPECT_FALSE(physics.Raycast(Vec2(0, 0), Vec2(-1, 0)));
  EXPECT_FALSE(physics.Raycast(Vec2(0, 5), Vec2(1, 0)));
  hit = physics.Raycast(Vec2(10, 0.5f), Vec2(0, 1));  // starting inside
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.distance, 0.0f);
}

// Counts the fixed steps that really ran, so the test need not assume how many fit into its
// frames.
class FixedCounter : public kx::Component {
  KX_COMPONENT(FixedCounter)
 public:
  int steps = 0;

 protected:
  void OnFixedStep() override { ++steps; }
};

TEST(Rigidbody, BodiesIntegrateInTheFixedStepInSinglePrecision) {
  TestWorld w;
  // Bodies move from the first fixed step after they are enabled; the counter counts from its
  // first frame, so it starts one frame earlier.
  auto* counter = w->CreateObject("Counter")->AddComponent<FixedCounter>();
  w.Step(0.02f);
  counter->steps = 0;

  kx::SceneObject* caseObj = At(*w, "Case", Vec3(1, 2, 3));
  auto* body = caseObj->AddComponent<kx::Rigidbody2D>();
  body->velocity = Vec2(3.0f, 4.0f);
  body->angularVelocity = 720.0f;
  body->gravityScale = 0.5f;

  kx::SceneObject* kinObj = At(*w, "Kinematic", Vec3(0));
  auto* kin = kinObj->AddComponent<kx::Rigidbody2D>();
  kin->isKinematic = true;
  kin->velocity = Vec2(1.0f, 0.0f);

  kx::SceneObject* offObj = At(*w, "Off", Vec3(0));
  auto* off = offObj->AddComponent<kx::Rigidbody2D>();
  off->simulated = false;
  off->velocity = Vec2(1.0f, 1.0f);

  kx::SceneObject* b3Obj = At(*w, "Body3", Vec3(0, 10, 0));
  auto* b3 = b3Obj->AddComponent<kx::Rigidbody3D>();
  b3->velocity = Vec3(1.0f, 2.0f, 0.0f);
  b3->angularVelocity = Vec3(0, 0, 90.0f);

  w.Step(0.02f, 25);
  const int n = counter->steps;
  ASSERT_GT(n, 15);

  const float dt = w->GetTime().FixedDeltaTime();
  Vec2 v(3.0f, 4.0f);
  float x = 1.0f, y = 2.0f;
  Vec3 v3(1.0f, 2.0f, 0.0f);
  Vec3 p3(0, 10, 0);
  // Repeats the integration with the same order and grouping of float operations: velocity takes
  // gravity first, then position moves by the new velocity. The exact comparisons below rely on
  // this, as a reordered sum can round differently. The first body has half gravity from its
  // gravityScale, Body3 the full 9.81.
  for (int i = 0; i < n; ++i) {
    v += Vec2(0.0f, -9.81f) * (0.5f * dt);
    x = x + v.x * dt;
    y = y + v.y * dt;
    v3 += Vec3(0.0f, -9.81f, 0.0f) * dt;
    p3 = p3 + v3 * dt;
  }
  EXPECT_EQ(body->velocity, v);
  EXPECT_EQ(caseObj->GetTransform().Position(), Vec3(x, y, 3.0f));
  // Both angles are folded into a signed turn from 0, so values on either side of a full turn,
  // such as 359.99 and 0.01, compare as close.
  EXPECT_NEAR(kx::maths::DeltaAngle(0.0f, caseObj->GetTransform().EulerAngles().z),
              kx::maths::DeltaAngle(0.0f, kx::maths::Repeat(720.0f * dt * n, 360.0f)), 0.05f);
  EXPECT_EQ(kin->velocity, Vec2(1.0f, 0.0f));  // no gravity on a kinematic body
  EXPECT_NEAR(kinObj->GetTransform().Position().x, dt * n, 1e-4f);
  EXPECT_EQ(offObj->GetTransform().Position(), Vec3(0));
  EXPECT_EQ(b3->velocity, v3);
  EXPECT_EQ(b3Obj->GetTransform().Position(), p3);
  EXPECT_NEAR(b3Obj->GetTransform().EulerAngles().z, kx::maths::Repeat(90.0f * dt * n, 360.0f), 0.05f);

  // A disabled body stops; a destroyed one is dropped without dangling.
  body->SetEnabled(false);
  const Vec3 held = caseObj->GetTransform().Position();
  w.Step(0.02f, 3);
  EXPECT_EQ(caseObj->GetTransform().Position(), held);
  // No expectation follows; the steps themselves must run through with the body gone.
  w->Destroy(b3Obj);
  w.Step(0.02f, 3);
}

}  // namespace
