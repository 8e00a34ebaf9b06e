#pragma once
// Objects kept at a point that follows another object: in world space (Follower,
// CustomFollower), or on the canvas at the target's screen position (UIFollower).
#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class Camera;
class SceneObject;
namespace ui {
class RectTransform;
}
}  // namespace kx

// Its position is the target's plus an offset, on creation and every frame.
class Follower : public kx::Component {
  KX_COMPONENT(Follower)
 public:
  kx::Ref<kx::SceneObject> _targetTransform;
  kx::Vec3 _offset{0.0f};

  kx::SceneObject* TargetTransform() const { return _targetTransform.Get(); }
  void SetTargetTransform(kx::SceneObject* target);
  void Follow();

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnCreate() override { Follow(); }
  void OnFrame() override { Follow(); }
};

// A UI element anchored at the lower-left corner whose anchored position is its target point's
// screen position scaled to the root canvas; without a target it stays where it is.
class UIFollower : public kx::Component {
  KX_COMPONENT(UIFollower)
 public:
  kx::Ref<kx::Camera> _mainCamera;
  kx::Ref<kx::SceneObject> TargetPoint;

  kx::ui::RectTransform* RectTransform() const;
  // False (and nothing moves) without a target, camera or screen size.
  bool Follow();

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override { Follow(); }
};

class CustomFollower : public kx::Component {
  KX_COMPONENT(CustomFollower)
 public:
  enum class Type { Direct = 0, WorldToScreen = 1, ScreenToWorld = 2, WorldToCanvas = 3 };

  kx::Ref<kx::SceneObject> _target;
  Type _type = Type::Direct;
  kx::Vec3 _offset{0.0f};
  kx::Ref<kx::Camera> _Camera;  // the main camera when empty

  void Follow();

  void VisitFields(kx::FieldVisitor& v) override;
  // A WorldToCanvas follower needs a rectangle at the root of its hierarchy.
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnCreate() override { Follow(); }
  void OnFrame() override { Follow(); }

 private:
  kx::Camera* ViewCamera();
  bool reported_ = false;
};
KX_ENUM_RANGE(CustomFollower::Type, Direct, WorldToCanvas);
