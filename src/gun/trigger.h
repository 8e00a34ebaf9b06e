/*
 * Keeps the trigger as a continuous position, 0 at rest and 1 fully pulled, from which the
 * activated flag follows. The variant with a second lever reuses that path and poses its lever
 * from the same position. The selector instead holds a discrete mode and takes its poses from
 * marker objects in the scene. Detectors are handed to the base part, and the pointers kept here
 * don't own them.
 */
#pragma once
// The spring-loaded trigger (dragged or turned), its twin with a second lever, and the tapped
// fire-mode selector.
#include <functional>
#include <vector>

#include "engine/core/event.h"
#include "interaction/intractable_gun_part.h"
#include "interaction/transform_delta.h"

namespace kx {
class AudioSource;
}
class FrameRoutine;

class Trigger : public SimpleIntractableGunPart {
  KX_COMPONENT(Trigger)
 public:
  // Raised by each successful SetNormalized, even without movement: dragging past the end reports
  // 1 and 1.
  kx::Event<float, float> HandleMoved;  // previous, new
  kx::Event<bool> ActivateStateChanged;

  kx::Ref<kx::SceneObject> _handle;
  TransformDelta _handleTransformDelta;
  // Pulled at or above this value: with 0.6, a position of 0.59 is inactive and 0.6 active.
  float activateNormalized = 0.6f;
  // Played near the ends of the travel, at 0.95 going up and 0.05 going down, independently of
  // activateNormalized.
  kx::Ref<kx::AudioSource> _triggerActivateSound, _triggerDeActivateSound;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

  float Normalized() const override { return normalized_; }
  void DumpState(nlohmann::json& state) const override;
  // Only while in transition; otherwise throws std::logic_error("Cannot Change if not in transition").
  virtual void SetNormalized(float value);
  virtual void Init();

  bool Initilized() const { return initilized_; }
  float ActivateNormalized() const { return activateNormalized; }
  bool IsActivated() const { return isActivated_; }
  bool LockTransition() const { return lockTransition_; }
  // True holds the trigger in transition for a finger or script; false lets it spring back to 0.
  void SetLockTransition(bool value);
  bool IsPositionMainDriver() const { return _handleTransformDelta.IsPositionMainDriver(); }
  // Null on an angular trigger, as its counterpart below is on a linear one, and both are null
  // before Init.
  LinearInteractionDetector* GetLinearInteractionDetector() const { return linear_; }
  AngularInteractionDetector* GetAngularInteractionDetector() const { return angular_; }

 protected:
  void OnCreate() override { Init(); }
  void OnDisable() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  void SetIsActivated(bool value);

  bool isActivated_ = false;
  float normalized_ = 0.0f;
  // False during spring-back although the part is still in transition; OnDisable tells the two
  // situations apart by this.
  bool lockTransition_ = false;
  // The spring-back routine, kept so that a new pull or a disable can stop it.
  kx::Ref<FrameRoutine> triggerRoutine_;
  bool initilized_ = false;
  LinearInteractionDetector* linear_ = nullptr;
  AngularInteractionDetector* angular_ = nullptr;
};

class TriggerWithSafty : public Trigger {
  KX_COMPONENT(TriggerWithSafty)
 public:
  kx::Ref<kx::SceneObject> _safetyHandle;
  RotDelta _safetyHandleDelta;
  void VisitFields(kx::FieldVisitor& v) override;
  void SetNormalized(float value) override;
  void Init() override;
};

class SafetySwitch : public SimpleIntractableGunPart {
  KX_COMPONENT(SafetySwitch)
 public:
  // Not usable as indices into positionPoints; PointIndex does that mapping.
  enum class SafetyMode { Lock = 0, Continues = 1, Single = 2 };
  enum class SwitchType { SingleAndContinues = 0, Single = 1, Continues = 2 };
  static const char* ModeName(SafetyMode mode);

  kx::Event<SafetyMode> SafetyModeChanged;
  // Index 0 is Lock. A three-position switch continues with Continues and then Single; a
  // two-position one has its sole fire mode at index 1.
  std::vector<kx::Ref<kx::SceneObject>> positionPoints;
  SwitchType _switchType = SwitchType::SingleAndContinues;
  float speed = 1.0f;
  kx::Ref<kx::SceneObject> _touchableGO;
  SafetyMode _defaultSafetyMode = SafetyMode::Lock;
  // Read when a three-position switch leaves Continues: true leads to Single, false back to Lock.
  bool _clockDirection = true;
  kx::Ref<kx::AudioSource> _audio;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

  SafetyMode CurrentSafetyMode() const { return currentSafetyMode_; }
  // Leaves the switch's rotation alone; use SetMode to turn it as well.
  void SetCurrentSafetyMode(SafetyMode mode);
  SwitchType GetSwitchType() const { return _switchType; }
  // Throws std::invalid_argument("This Safety Mode Doesn't exist") for a mode without a point.
  kx::Quat GetRotationForMode(SafetyMode mode) const;
  void SetMode(SafetyMode mode, std::function<void()> onFinished);
  void MoveToNextMode(std::function<void(SafetyMode)> onFinished);
  SafetyMode NextMode() const;
  TapInteractionDetector* GetTapInteractionDetector() const { return tap_; }
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;

 private:
  int PointIndex(SafetyMode mode) const;
  SafetyMode currentSafetyMode_ = SafetyMode::Lock;
  TapInteractionDetector* tap_ = nullptr;
};
KX_ENUM_RANGE(SafetySwitch::SafetyMode, Lock, Single);
KX_ENUM_RANGE(SafetySwitch::SwitchType, SingleAndContinues, Continues);
