/*
 * Runs a small gesture state machine once a frame, driven by the number of touches. A single new
 * touch starts a drag, two touches start a zoom, and lifting them returns to no gesture;
 * SetCurrentState raises the matching end and start events. The same frame step then compares the
 * accelerometer with its own smoothed history to detect shakes, whatever the gesture.
 */
#include "interaction/input_controller.h"

#include <cmath>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(InputController);

namespace {
bool Finite(kx::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

void InputController::Validate(kx::ValidationReport& report) {
  if (!(lowPassKernelWidthInSeconds > 0.0f)) report.Error("lowPassKernelWidthInSeconds must be positive");
  if (!(shakeDetectionThreshold > 0.0f)) report.Error("shakeDetectionThreshold must be positive");
}

void InputController::OnCreate() {
  // The controller created last becomes the shared instance.
  instance_.Reset(this);
  camera_.Reset(kx::Camera::Main(GetWorld()));
  squaredShakeThreshold_ = shakeDetectionThreshold * shakeDetectionThreshold;
  // With the defaults this is (1/60) / 1, about 0.017 per frame. A zero width would divide by
  // zero, so it means no smoothing instead.
  lowPassFilterFactor_ = lowPassKernelWidthInSeconds != 0.0f ? accelerometerUpdateInterval / lowPassKernelWidthInSeconds : 1.0f;
  // Starting from the current reading keeps steady gravity from looking like a jolt in the first
  // frames.
  lowPassValue_ = GetWorld().GetInput().Acceleration();
}

kx::Camera* InputController::MainCamera() {
  // Looked up again while unset, since the main camera may appear after this component or be
  // replaced.
  if (!camera_) camera_.Reset(kx::Camera::Main(GetWorld()));
  return camera_.Get();
}

void InputController::SetCurrentState(State value) {
  if (value == currentState_) return;
  State previous = currentState_;
  // Set before the events, so handlers that ask for the state get the new one; the old gesture's
  // end comes before the new one's start.
  currentState_ = value;
  if (previous == State::Zoom) ZoomEnd.Raise();
  else if (previous == State::Drag) DragEnd.Raise(draggingVelocity_);

  if (value == State::Zoom) {
    ZoomStart.Raise();
  } else if (value == State::Drag) {
    // Stays null without a camera, and DragStart is raised all the same.
    kx::SceneObject* hit = nullptr;
    if (kx::Camera* cam = MainCamera()) {
      kx::Vec2 pointer = GetWorld().GetInput().PointerPosition();
      kx::Vec3 world = cam->ScreenToWorldPoint(kx::Vec3(pointer, 0.0f));
      hit = GetWorld().System<kx::Physics2D>().ObjectAtPoint(kx::Vec2(world.x, world.y));
    }
    DragStart.Raise(hit);
  }
}

void InputController::OnFrame() {
  const kx::Input& input = GetWorld().GetInput();
  int count = input.TouchCount();
  // Treating a touch on the UI as no touch also ends a gesture in progress. Just the first touch
  // is tested.
  if (count > 0 && input.IsPointerOverUi(input.GetTouch(0).position)) count = 0;

  if (count == 1) {
    const kx::Touch& t = input.GetTouch(0);
    if (currentState_ != State::Drag) {
      // A drag needs a fresh touch. The finger left over after a pinch isn't one, so the state
      // stays Zoom until it lifts too.
      if (t.phase == kx::TouchPhase::Began) SetCurrentState(State::Drag);
      else draggingVelocity_ = kx::Vec2(0.0f);
      CheckShake();
      return;
    }
    if (t.phase == kx::TouchPhase::Ended || t.phase == kx::TouchPhase::Canceled) {
      // Falls through to the reset below, so DragEnd goes out in this same frame with the last
      // velocity.
      count = 0;
    } else if (t.phase == kx::TouchPhase::Moved) {
      // A zero report interval would give an infinite speed; keep the last finite one.
      if (t.deltaTime > 0.0f) {
        kx::Vec2 v = t.deltaPosition / t.deltaTime;
        draggingVelocity_ = Finite(v) ? v : kx::Vec2(0.0f);
      }
      Drag.Raise(t.deltaPosition);
    } else if (t.phase == kx::TouchPhase::Stationary) {
      // A finger that rests before lifting releases with no speed.
      draggingVelocity_ = kx::Vec2(0.0f);
    }
  } else if (count == 2) {
    float d = glm::length(input.GetTouch(0).position - input.GetTouch(1).position);
    if (currentState_ == State::Zoom) {
      // The change since the last frame as a share of the starting distance: from 210 to 220 with
      // a start of 200 gives 0.05.
      float rate = zoomBaseDistance_ > 0.0f ? (d - zoomLastDistance_) / zoomBaseDistance_ : 0.0f;
      Zoom.Raise(rate);
      zoomLastDistance_ = d;
    } else {
      zoomBaseDistance_ = zoomLastDistance_ = d;
      SetCurrentState(State::Zoom);
    }
  }
  // Three or more touches leave the current gesture as it is.
  if (count == 0) SetCurrentState(State::None);
  CheckShake();
}

void InputController::CheckShake() {
  kx::Vec3 a = GetWorld().GetInput().Acceleration();
  float f = kx::maths::Clamp01(lowPassFilterFactor_);
  // Moves the average a fraction of the way to the reading before comparing, so a jump of 1.3 at a
  // factor of 1/60 leaves about 1.28, above the default 1.2. Squared lengths are compared, and the
  // event repeats each frame while the jolt lasts.
  lowPassValue_ = lowPassValue_ + (a - lowPassValue_) * f;
  kx::Vec3 d = a - lowPassValue_;
  if (glm::dot(d, d) >= squaredShakeThreshold_) ShakeDetected.Raise();
}
