#pragma once
// A scene object's 2D collider used as a button: a tap on it (the first finger goes down and
// comes up on the collider, nearer than any other, and moved less than `dragThreshold` pixels in
// between) raises `onClick` while `Intractable` is true. A press that begins over the user
// interface, or while the button is not interactable, is ignored, and so is a swipe that ends on
// it. Usable by any scene: the material explorer's arrows, the menu's gun tiles.
//
//   auto* b = tile->AddComponent<ColliderButton>();   // next to a Collider2D
//   b->onClick.Add(this, [this] { OpenGun(); });
#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

#include "engine/camera/camera.h"

class ColliderButton : public kx::Component {
  KX_COMPONENT(ColliderButton)
 public:
  kx::Event<> onClick;
  bool Intractable = true;
  // A finger that moved this far (screen pixels) is a swipe, not a tap; 0 or less: no limit.
  float dragThreshold = 10.0f;
  // The camera the collider is seen through; the main camera when empty.
  kx::Ref<kx::Camera> _camera;

  bool Pressed() const { return pressed_; }
  // True when the screen point lands on this object's collider before any other.
  bool HitAt(kx::Vec2 screen);

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnDisable() override { pressed_ = false; }
  void OnFrame() override;

 private:
  kx::Camera* ViewCamera();
  bool pressed_ = false;
  int finger_ = 0;
  kx::Vec2 downAt_{0.0f};
  float travelled_ = 0.0f;
  int clicks_ = 0;
};
