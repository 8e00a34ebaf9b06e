/*
 * Plays the part of a finger by raising drag events towards one detector. The linear and angular
 * providers begin with Start, send movement from Update and finish with Stop, while a tap starts
 * and ends in a single call. Update does nothing until Start has succeeded, which takes a live
 * detector and a main camera. The linear one pulls along the detector's projected direction; the
 * angular one circles a simulated pointer round the pivot and also serves as the detector's
 * pointer source, so deltas and position agree.
 */
#include "interaction/auto_interaction_provider.h"

#include <cmath>

#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {

kx::Camera* MainCameraOf(kx::SceneObject* touchGO) { return touchGO ? kx::Camera::Main(touchGO->GetWorld()) : nullptr; }

// Drops the depth, leaving pixel coordinates that can be subtracted to get a drag.
kx::Vec2 ScreenXY(kx::Camera* camera, const kx::Vec3& world) {
  kx::Vec3 s = camera->WorldToScreenPoint(world);
  return {s.x, s.y};
}

}  // namespace

// ---- Linear ----

kx::Camera* LinearAutoInteractionProvider::MainCamera() const {
  LinearInteractionDetector* d = detector_.Get();
  return d ? MainCameraOf(d->TouchGO()) : nullptr;
}

void LinearAutoInteractionProvider::Start() {
  LinearInteractionDetector* d = detector_.Get();
  if (!d || !MainCamera()) {
    kx::Log::Warning(d ? "Linear auto interaction: no main camera; staying idle" : "Linear auto interaction: the detector is gone");
    return;
  }
  DragStart.Raise(d->TouchGO());
  interacting_ = true;
}

// The zero is the release velocity, so listeners see a finger that stopped before lifting. It is
// raised whether or not Start succeeded.
void LinearAutoInteractionProvider::Stop() {
  interacting_ = false;
  DragEnd.Raise(kx::Vec2(0.0f));
}

kx::Vec2 LinearAutoInteractionProvider::ScreenDirection() const {
  LinearInteractionDetector* d = detector_.Get();
  kx::Camera* camera = MainCamera();
  if (!d || !camera || !d->DirectionProvider) return kx::Vec2(0.0f);
  kx::Transform* target = d->TargetTransform();
  kx::Vec3 p = target ? target->Position() : kx::Vec3(0.0f);
  // Projects two points one direction vector apart and takes the difference: (400, 300) and (430,
  // 340) give (30, 40), which is 50 long and becomes (0.6, 0.8).
  kx::Vec2 onScreen = ScreenXY(camera, p + d->DirectionProvider()) - ScreenXY(camera, p);
  float length = glm::length(onScreen);
  // A direction pointing straight at the viewer has almost no screen length and would blow up in
  // the division. The negated test catches NaN as well.
  if (!(length > 1e-6f)) return kx::Vec2(0.0f);
  return onScreen / length;
}

void LinearAutoInteractionProvider::Update(float deltaTime) {
  if (!interacting_ || Drag.Empty()) return;
  kx::Vec2 direction = ScreenDirection();
  if (direction == kx::Vec2(0.0f)) return;  // nothing to pull along: the owner's wait runs out
  // At 300 pixels per second a frame of 0.02 s pulls 6 pixels, reversed when PositiveDirection is
  // false.
  Drag.Raise(direction * (deltaTime * Speed * (PositiveDirection ? 1.0f : -1.0f)));
}

// ---- Angular ----

AngularAutoInteractionProvider::~AngularAutoInteractionProvider() {
  // The detector holds a plain pointer to this provider, which would dangle after destruction. It
  // is cleared just when it still points here, so another provider's registration survives.
  AngularInteractionDetector* d = detector_.Get();
  if (d && d->MousePointerProvider() == this) d->SetMousePointerProvider(nullptr);
}

kx::Camera* AngularAutoInteractionProvider::Camera() const {
  AngularInteractionDetector* d = detector_.Get();
  return d ? MainCameraOf(d->TouchGO()) : nullptr;
}

// On false, centre is left unset and must not be read.
bool AngularAutoInteractionProvider::PivotOnScreen(kx::Camera* camera, kx::Vec2& centre) const {
  AngularInteractionDetector* d = detector_.Get();
  kx::Transform* pivot = d ? d->TargetTransform() : nullptr;
  if (!pivot) return false;
  centre = ScreenXY(camera, pivot->Position());
  return true;
}

void AngularAutoInteractionProvider::Start() {
  AngularInteractionDetector* d = detector_.Get();
  kx::Camera* camera = Camera();
  kx::Vec2 centre;
  if (!d || !camera || !PivotOnScreen(camera, centre)) {
    kx::Log::Warning(d ? "Angular auto interaction: no main camera; staying idle" : "Angular auto interaction: the detector is gone");
    return;
  }
  kx::Vec3 axis = d->DetectDirection();
  // The length is tested before the division, so a zero axis is turned away. The limit of 0.9 on
  // the cosine allows about 26 degrees off the view, facing either way.
  float length = glm::length(axis);
  // About an axis across the view the pointer's circle would be squashed into a line.
  if (!(length > 0.0f) || std::fabs(glm::dot(axis / length, camera->GetTransform().Forward())) < kMinAxisAlongView) {
    kx::Log::Warning("Angular auto interaction: the axis is not along the view; staying idle");
    return;
  }
  interacting_ = true;
  // Pointer position and source are in place before DragStart, so a listener that reads the
  // pointer at once gets the simulated one.
  mousePosition_ = {centre.x, centre.y - Radius};
  d->SetMousePointerProvider(this);
  DragStart.Raise(d->TouchGO());
}

void AngularAutoInteractionProvider::Stop() {
  interacting_ = false;
  if (AngularInteractionDetector* d = detector_.Get()) d->SetMousePointerProvider(nullptr);
  DragEnd.Raise(kx::Vec2(0.0f));
}

void AngularAutoInteractionProvider::Turn(kx::Camera* camera, float degrees) {
  AngularInteractionDetector* d = detector_.Get();
  kx::Vec2 centre;
  if (!d || !PivotOnScreen(camera, centre)) return;
  // A turn about the axis is a turn in the screen plane, its sense given by the axis against
  // the view direction (screen x, y and the view form a right-handed frame).
  kx::Vec3 axis = glm::normalize(d->DetectDirection());
  // An axis facing the camera looks reversed on screen, so the angle is flipped to keep the turn
  // about the axis itself positive.
  float sense = glm::dot(axis, camera->GetTransform().Forward()) < 0.0f ? -1.0f : 1.0f;
  float radians = degrees * sense * kx::maths::kDeg2Rad;
  float c = std::cos(radians), s = std::sin(radians);
  // Rotates the offset from the pivot: (0, -1) turned by +90 degrees becomes (1, 0), a drag of (1,
  // 1).
  kx::Vec2 offset = mousePosition_ - centre;
  kx::Vec2 next = centre + kx::Vec2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
  kx::Vec2 old = mousePosition_;
  // Stored before Drag is raised, so a handler reading MousePosition sees the position that
  // matches the delta.
  mousePosition_ = next;
  if (!Drag.Empty()) Drag.Raise(next - old);
}

void AngularAutoInteractionProvider::Update(float deltaTime) {
  if (!interacting_) return;
  kx::Camera* camera = Camera();
  if (!camera) return;
  float angle = deltaTime * Speed * (PositiveDirection ? 1.0f : -1.0f);
  // Splits a long frame into small turns: 0.5 s at 360 degrees per second is 180 degrees, sent as
  // two steps of 90. A zero angle gives 0 steps, raised to 1 to avoid dividing by zero.
  int steps = static_cast<int>(std::ceil(std::fabs(angle) / kMaxSubStepDegrees));
  if (steps < 1) steps = 1;
  float step = angle / static_cast<float>(steps);
  // The flag is checked again on each pass because a Drag handler may call Stop midway.
  for (int i = 0; i < steps && interacting_; ++i) Turn(camera, step);
}

// ---- Tap ----

TapAutoInteractionProvider::TapAutoInteractionProvider(TapInteractionDetector* detector)
    : touchGO_(detector ? detector->TouchGO() : nullptr) {}

// Start and end follow with no Drag between them, which makes it a tap. A later call to Stop would
// raise a second DragEnd.
void TapAutoInteractionProvider::Start() {
  DragStart.Raise(touchGO_.Get());
  Stop();
}

void TapAutoInteractionProvider::Stop() { DragEnd.Raise(kx::Vec2(0.0f)); }
