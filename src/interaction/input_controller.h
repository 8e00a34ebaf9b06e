/*
 * Adds pinch and shake events to the drag events of the provider interface, with one gesture
 * active at a time. A shared static reference gives access to the current controller without a
 * lookup, and the static state query answers None when there isn't one.
 */
#pragma once
// Turns the frame's touches into drag and zoom gestures and watches the accelerometer for shakes.
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "interaction/interaction_provider.h"

namespace kx {
class Camera;
}

class InputController : public kx::Component, public IInteractionProvider {
  KX_COMPONENT(InputController)
 public:
  enum class State { None = 0, Drag = 1, Zoom = 2 };

  // Carries the change in finger distance as a fraction of the distance at the start of the pinch.
  kx::Event<float> Zoom;
  // Static, so listeners need no controller to subscribe and stay subscribed when it is replaced.
  static inline kx::Event<> ShakeDetected;

  static InputController* Instance() { return instance_.Get(); }
  static State GetCurrentState() {
    auto* i = Instance();
    return i ? i->CurrentState() : State::None;
  }

  State CurrentState() const { return currentState_; }
  kx::Vec2 DraggingVelocity() const { return draggingVelocity_; }
  kx::Vec3 LowPassValue() const { return lowPassValue_; }

  // An assumed interval, not a measured one. The filter factor and squared threshold are computed
  // once in OnCreate, so later edits to these settings have no effect.
  float accelerometerUpdateInterval = 1.0f / 60.0f;
  float lowPassKernelWidthInSeconds = 1.0f;
  float shakeDetectionThreshold = 1.2f;

  void VisitFields(kx::FieldVisitor& v) override {
    v("accelerometerUpdateInterval", accelerometerUpdateInterval);
    v("lowPassKernelWidthInSeconds", lowPassKernelWidthInSeconds);
    v("shakeDetectionThreshold", shakeDetectionThreshold);
  }
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void SetCurrentState(State value);
  void CheckShake();
  kx::Camera* MainCamera();

  static inline kx::Ref<InputController> instance_;
  kx::Vec2 draggingVelocity_{0.0f};
  float zoomBaseDistance_ = 0.0f;
  float zoomLastDistance_ = 0.0f;
  State currentState_ = State::None;
  kx::Ref<kx::Camera> camera_;
  float squaredShakeThreshold_ = 1.44f;
  float lowPassFilterFactor_ = 1.0f / 60.0f;
  kx::Vec3 lowPassValue_{0.0f};
};
