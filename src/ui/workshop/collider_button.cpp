/*
 * Turns touches on a 2D collider into clicks. OnFrame reads touch 0 alone and carries a press from
 * its Began phase to its Ended phase in pressed_, finger_, downAt_ and travelled_. HitAt tests
 * both ends of the press: it projects the screen point through the view camera and asks physics
 * which collider lies there.
 */
#include "ui/workshop/collider_button.h"

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/input/input.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

kx::Camera* ColliderButton::ViewCamera() {
  if (kx::Camera* c = _camera.Get()) return c;
  return kx::Camera::Main(GetWorld());
}

bool ColliderButton::HitAt(kx::Vec2 screen) {
  kx::Camera* camera = ViewCamera();
  if (!camera) return false;
  // The point on the plane of this object, at its distance along the view.
  const kx::Transform& view = camera->Owner().GetTransform();
  kx::Vec3 forward = view.Rotation() * kx::Vec3(0.0f, 0.0f, 1.0f);
  float depth = glm::dot(Owner().GetTransform().Position() - view.Position(), forward);
  kx::Vec3 world = camera->ScreenToWorldPoint(kx::Vec3(screen, depth));
  kx::Collider2D* hit = GetWorld().System<kx::Physics2D>().OverlapPoint(kx::Vec2(world.x, world.y));
  // Owners are compared, not colliders, so a second collider on this object counts as a hit too.
  return hit && &hit->Owner() == &Owner();
}

void ColliderButton::OnFrame() {
  const kx::Input& input = GetWorld().GetInput();
  // With no touch left, a press whose Ended phase was not seen is dropped, so it cannot click
  // later.
  if (input.TouchCount() == 0) {
    pressed_ = false;
    return;
  }
  const kx::Touch& t = input.GetTouch(0);
  switch (t.phase) {
    case kx::TouchPhase::Began:
      pressed_ = Intractable && !input.IsPointerOverUi(t.position) && HitAt(t.position);
      finger_ = t.fingerId;
      downAt_ = t.position;
      travelled_ = 0.0f;
      break;
    case kx::TouchPhase::Ended:
      if (pressed_ && t.fingerId == finger_) {
        pressed_ = false;
        // travelled_ is the largest distance reached, not the last one: with a threshold of 10, a
        // finger that strays 14 pixels and comes back gives no click.
        bool tap = dragThreshold <= 0.0f || travelled_ < dragThreshold;
        // Tested again at release, because the flag or the collider's place may have changed since
        // the press.
        if (tap && Intractable && HitAt(t.position)) {
          ++clicks_;
          onClick.Raise();
        }
      }
      break;
    case kx::TouchPhase::Canceled:
      pressed_ = false;
      break;
    default:
      // Another finger has become touch 0, so the press is given up.
      if (pressed_ && t.fingerId != finger_) pressed_ = false;
      else if (pressed_) travelled_ = std::max(travelled_, glm::length(t.position - downAt_));
      break;
  }
}

void ColliderButton::VisitFields(kx::FieldVisitor& v) {
  v("Intractable", Intractable);
  v("dragThreshold", dragThreshold);
  v("_camera", _camera);
}

void ColliderButton::Validate(kx::ValidationReport& report) {
  if (!Owner().GetComponent<kx::Collider2D>()) report.Error("needs a Collider2D on the same object");
}

void ColliderButton::DumpState(nlohmann::json& state) const {
  state["intractable"] = Intractable;
  state["pressed"] = pressed_;
  state["clicks"] = clicks_;
}

KX_REGISTER_COMPONENT(ColliderButton);
