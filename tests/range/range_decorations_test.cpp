// The scenery's motions: a steady spin, flags started at a random point of their wave, and a sun
// kept at the view's centre.
#include <gtest/gtest.h>

#include "engine/animation/animator.h"
#include "engine/camera/camera.h"
#include "engine/render/renderers.h"
#include "range/range_decorations.h"
#include "support/test_world.h"

namespace {

TEST(RangeDecorations, SpinFlagsAndSun) {
  kxtest::TestWorld w;
  kx::SceneObject* fan = w->CreateObject("Fan");
  fan->AddComponent<range::AutoRotation>()->_speed = 90.0f;
  // Four steps of 0.25 s make one second, so 90 degrees clockwise take the angle from 0 to -90,
  // read back as 270.
  w.Step(0.25f, 4);
  EXPECT_NEAR(fan->GetTransform().LocalEulerAngles().z, 270.0f, 0.01f) << "clockwise, about the backward axis";

  std::vector<float> starts;
  for (int i = 0; i < 6; ++i) {
    kx::SceneObject* flag = w->CreateObject("Flag");
    auto* anim = flag->AddComponent<kx::Animator>();
    anim->states = {{"wave", "range_flag_wave", 1.0f}};
    auto* random = flag->AddComponent<range::RandomAnimTime>();
    random->_animName = "wave";
    // A step of no time runs the component's start without moving the animation on, so the
    // normalized time below is still the random start divided by the clip length.
    w.Step(0.0f);
    EXPECT_GE(random->StartedAt(), 0.1f);
    EXPECT_LE(random->StartedAt(), 0.6f);
    EXPECT_NEAR(anim->NormalizedTime(), random->StartedAt() / anim->CurrentClipLength(), 1e-4f);
    starts.push_back(random->StartedAt());
  }
  EXPECT_NE(starts.front(), starts.back()) << "flags do not wave in step";

  kx::SceneObject* cam = w->CreateObject("Cam");
  auto* c = cam->AddComponent<kx::Camera>();
  // LookAt is handed the sprite but no camera; the tag marks this as the main one.
  c->tag = kx::Camera::kMainTag;
  cam->GetTransform().SetPosition({4.0f, 1.0f, -333.0f});
  kx::SceneObject* sun = w->CreateObject("Sun");
  sun->GetTransform().SetPosition({-3.0f, 2.5f, 9.0f});
  auto* look = w->CreateObject("LookAt")->AddComponent<range::LookAt>();
  look->sp = kx::Ref<kx::SpriteRenderer>(sun->AddComponent<kx::SpriteRenderer>());
  w.Step();
  // Only x follows the camera: y keeps the sun's own 2.5, and z becomes 0, neither the camera's
  // -333 nor the sun's earlier 9.
  EXPECT_EQ(sun->GetTransform().Position(), kx::Vec3(4.0f, 2.5f, 0.0f));
}

}  // namespace
