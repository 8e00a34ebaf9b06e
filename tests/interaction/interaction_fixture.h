#pragma once
// A world with the orthographic workshop camera, touchable objects and a provider driven by hand.
#include <gtest/gtest.h>

#include <string>

#include "engine/camera/camera.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/scene_object.h"
#include "interaction/interaction_provider.h"
#include "support/test_world.h"

namespace itest {

struct ManualProvider : IInteractionProvider {};

struct Stage {
  Stage() {
    kx::SceneObject* camObject = tw->CreateObject("MainCamera");
    camObject->GetTransform().SetPosition({0.0f, 0.0f, -20.0f});
    camera = camObject->AddComponent<kx::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5.0f;
    camera->tag = kx::Camera::kMainTag;
  }
  kx::SceneObject* Touchable(const std::string& name, kx::Vec3 at, kx::Vec2 size = {1.0f, 1.0f}) {
    kx::SceneObject* o = tw->CreateObject(name);
    o->GetTransform().SetPosition(at);
    o->AddComponent<kx::BoxCollider2D>()->size = size;
    return o;
  }
  kx::Vec2 Screen(kx::Vec3 world) {
    kx::Vec3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  // The world displacement a detector measures for a screen drag at the current pointer.
  kx::Vec3 WorldDrag(kx::Vec2 pixels) {
    kx::Vec2 p = tw->GetInput().PointerPosition();
    return camera->ScreenToWorldPoint(kx::Vec3(p, 20.0f)) - camera->ScreenToWorldPoint(kx::Vec3(p - pixels, 20.0f));
  }
  void Step(float dt = 1.0f / 32.0f, int frames = 1) { tw.Step(dt, frames); }

  kxtest::TestWorld tw;
  kx::Camera* camera = nullptr;
};

}  // namespace itest
