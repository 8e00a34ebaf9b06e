// The free lever and the gun tilt that the bolt carrier drives.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/physics/collider2d.h"
#include "interaction/input_controller.h"
#include "workshop_fixture.h"

using guntest::Workshop;

TEST(BoltTilt, HeldHandleTiltsTheGunThenItSettlesInTwoStages) {
  Workshop w;
  kx::Vec2 at = w.Drag(w.Bolt()->handle.Get(), {-0.5f, 0.0f}, 2, false);
  ASSERT_NEAR(w.Bolt()->HandleNormalized(), 0.5f, 1e-3f);
  w.Step();
  // At half travel this is max(2, 0.5 * 6) = 3 degrees; below a third of the travel the minimum of
  // 2 takes over.
  float expected = std::max(2.0f, w.Bolt()->HandleNormalized() * 6.0f / 1.0f);
  EXPECT_NEAR(w.Gun()->GunRoatation(), expected, 1e-3f);
  w.Release(at);
  float previous = w.Gun()->GunRoatation();
  bool reachedFirstGoal = false;
  for (int i = 0; i < 80; ++i) {
    w.Step();
    float tilt = w.Gun()->GunRoatation();
    EXPECT_LE(tilt, previous + 1e-4f) << "the tilt only comes down";
    // The first stage comes down to 2 degrees and the second to 0. The narrow band is there to
    // catch a frame close to the first goal.
    if (std::fabs(tilt - 2.0f) < 0.011f) reachedFirstGoal = true;
    previous = tilt;
  }
  EXPECT_TRUE(reachedFirstGoal);
  EXPECT_NEAR(w.Gun()->GunRoatation(), 0.0f, 1e-4f);
}

TEST(BoltTilt, AnAuthoredPivotTiltIsDrivenToZero) {
  Workshop w;
  w.Gun()->SetGunRoatation(5.0f);
  // With the bolt untouched, 40 frames are enough to remove the 5 degrees.
  w.Step(40);
  EXPECT_NEAR(w.Gun()->GunRoatation(), 0.0f, 1e-4f);
}

TEST(HandlePart, StaysWhereItIsReleased) {
  Workshop w;
  // A dust-cover lever added to the rifle at run time: slides 0.4 to the right.
  kx::SceneObject* root = w.tw->CreateObject("Cover");
  root->GetTransform().SetPosition({0.0f, 3.0f, 0.0f});
  kx::SceneObject* lever = w.tw->CreateObject("Lever", root);
  lever->AddComponent<kx::BoxCollider2D>()->size = {0.6f, 0.6f};
  // Inactive while the fields are filled in, so that the handle first becomes active with its
  // lever and travel already set.
  root->SetActive(false);
  auto* handle = root->AddComponent<Handle>();
  handle->_handle.Reset(lever);
  handle->_handleTransformDelta._moveDirection = TransformDirection::Right;
  handle->_handleTransformDelta._deltaPos = 0.4f;
  root->SetActive(true);
  handle->SetInteractionProvider(InputController::Instance());
  handle->SetEnableInteraction(true);
  std::vector<float> moves;
  handle->HandleMoved.Add([&](float n) { moves.push_back(n); });
  // 0.2 of the 0.4 travel gives 0.5. The two drag frames raise one move each, and the five idle
  // frames after the release add none, since nothing springs back.
  w.Drag(lever, {0.2f, 0.0f}, 2);
  w.Step(5);
  EXPECT_NEAR(handle->Normalized(), 0.5f, 1e-3f);
  EXPECT_FALSE(handle->IsInTransition());
  EXPECT_EQ(moves.size(), 2u);
  EXPECT_NEAR(lever->GetTransform().LocalPosition().x, 0.2f, 1e-3f);
  // Once released, the handle is out of transition and refuses to be set from code.
  EXPECT_THROW(handle->SetNormalized(0.0f), std::logic_error);
}
