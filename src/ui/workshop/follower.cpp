/*
 * Moves objects to where their target is, through three components that differ in the space they
 * work in. Follower adds an offset in world space, UIFollower turns the target's screen point into
 * canvas units, and CustomFollower chooses a conversion by _type, looking up its camera when one
 * is needed. A missing target, or a missing camera where one is needed, leaves the object where it
 * was.
 */
#include "ui/workshop/follower.h"

#include <algorithm>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"

// Follows at once, so the object does not wait at the old target's position for the next frame.
void Follower::SetTargetTransform(kx::SceneObject* target) {
  _targetTransform.Reset(target);
  Follow();
}

void Follower::Follow() {
  if (kx::SceneObject* target = _targetTransform.Get()) Owner().GetTransform().SetPosition(target->GetTransform().Position() + _offset);
}

void Follower::VisitFields(kx::FieldVisitor& v) {
  v("_targetTransform", _targetTransform);
  v("_offset", _offset);
}

kx::ui::RectTransform* UIFollower::RectTransform() const { return Owner().GetComponent<kx::ui::RectTransform>(); }

void UIFollower::OnCreate() {
  // Follow measures from the lower-left corner, so both anchors must sit there for its result to
  // land on the target.
  if (auto* rect = RectTransform()) rect->SetAnchors(kx::Vec2(0.0f), kx::Vec2(0.0f));
}

void UIFollower::OnFirstFrame() {
  // A camera that was set beforehand is kept. If there is no main camera either, Follow returns
  // false until _mainCamera is set.
  if (!_mainCamera) _mainCamera.Reset(kx::Camera::Main(GetWorld()));
}

bool UIFollower::Follow() {
  kx::SceneObject* target = TargetPoint.Get();
  kx::Camera* camera = _mainCamera.Get();
  kx::ui::RectTransform* rect = RectTransform();
  const kx::Input& input = GetWorld().GetInput();
  // A zero screen (a minimised window) has no position to give.
  if (!target || !camera || !rect || input.ScreenWidth() <= 0 || input.ScreenHeight() <= 0) return false;
  kx::Vec3 screen = camera->WorldToScreenPoint(target->GetTransform().Position());
  kx::Vec2 canvas = rect->RootCanvasRect().Size();
  // Pixels become a fraction of the screen and then canvas units: x 480 on a 1920-pixel screen
  // with a canvas 960 wide gives 240.
  rect->SetAnchoredPosition(kx::Vec2(screen.x / static_cast<float>(input.ScreenWidth()) * canvas.x, screen.y / static_cast<float>(input.ScreenHeight()) * canvas.y));
  return true;
}

void UIFollower::VisitFields(kx::FieldVisitor& v) {
  v("_mainCamera", _mainCamera);
  v("TargetPoint", TargetPoint);
}

kx::Camera* CustomFollower::ViewCamera() {
  // An empty reference is looked up again on each use, so a main camera that appears later is
  // still found.
  if (!_Camera) _Camera.Reset(kx::Camera::Main(GetWorld()));
  return _Camera.Get();
}

void CustomFollower::Follow() {
  kx::SceneObject* target = _target.Get();
  if (!target) return;
  kx::Transform& t = Owner().GetTransform();
  kx::Vec3 p = target->GetTransform().Position();
  switch (_type) {
    case Type::Direct:
      t.SetPosition(p + _offset);
      return;
    case Type::WorldToScreen:
      if (kx::Camera* c = ViewCamera()) t.SetPosition(c->WorldToScreenPoint(p) + _offset);
      return;
    case Type::ScreenToWorld:
      // The target's own position is read as a screen point here, with its z as the depth.
      if (kx::Camera* c = ViewCamera()) t.SetPosition(c->ScreenToWorldPoint(p) + _offset);
      return;
    case Type::WorldToCanvas: {
      auto* root = Owner().Root().GetComponent<kx::ui::RectTransform>();
      kx::Camera* c = ViewCamera();
      if (!root) {
        // reported_ keeps this to one message even if the component is enabled again.
        if (!reported_) kx::Log::Error("CustomFollower on '" + Owner().Name() + "': WorldToCanvas needs a rectangle at its root; disabled");
        reported_ = true;
        SetEnabled(false);
        return;
      }
      if (!c) return;
      kx::Vec3 v = c->WorldToViewportPoint(p);
      kx::Vec2 corners[4];
      root->GetWorldCorners(corners);
      // Corners 0 and 2 are opposite, so they span the canvas. The viewport point is clamped,
      // which holds an off-screen target at the edge: with corners (0, 0) and (1000, 500), a
      // viewport point (1.3, 0.5) gives (1000, 250). The offset plays no part in this mode.
      kx::Vec2 c0 = corners[0], c2 = corners[2];
      float vx = std::clamp(v.x, 0.0f, 1.0f), vy = std::clamp(v.y, 0.0f, 1.0f);
      t.SetPosition(kx::Vec3(c0.x + vx * (c2.x - c0.x), c0.y + vy * (c2.y - c0.y), 0.0f));
      return;
    }
  }
}

void CustomFollower::VisitFields(kx::FieldVisitor& v) {
  v("_target", _target);
  v("_type", _type);
  v("_offset", _offset);
  v("_Camera", _Camera);
}

void CustomFollower::Validate(kx::ValidationReport& report) {
  if (_type == Type::WorldToCanvas && !Owner().Root().GetComponent<kx::ui::RectTransform>()) report.Error("WorldToCanvas needs a rectangle at the root");
}

KX_REGISTER_COMPONENT(Follower);
KX_REGISTER_COMPONENT(UIFollower);
KX_REGISTER_COMPONENT(CustomFollower);
