#pragma once
// The revolver's hammer: cocked by thumb or drawn back by the trigger, it catches at its lock
// point and falls when the gun fires or it is let down.
#include "engine/core/event.h"
#include "interaction/intractable_gun_part.h"

namespace kx {
class AudioSource;
}
class FrameRoutine;

class RevolverHammerHolder : public SimpleIntractableGunPart {
  KX_COMPONENT(RevolverHammerHolder)
 public:
  enum class State { None = 0, Locking = 1, Locked = 2 };
  static const char* StateName(State state);

  kx::Event<float, float> HammerMoved;  // last, current

  kx::Ref<kx::SceneObject> _hammer;
  kx::Vec2 _minAndMaxLocalAngle{0.0f, 35.0f};
  float _lockNormalized = 0.5f;
  TransformDirection _direction = TransformDirection::Forward;
  kx::Ref<kx::AudioSource> _hammerStartSound, _hammerEndSound;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  float Normalized() const override { return normalized_; }
  void SetNormalized(float value);
  float LockNormalized() const { return _lockNormalized; }
  State CurrentState() const { return state_; }
  void SetCurrentState(State value) { state_ = value; }
  // The state as it was when the last position write began (before it could catch).
  State StateBeforeLastWrite() const { return stateBeforeWrite_; }
  void ReturnHandle();
  void UnLock();
  AngularInteractionDetector* GetAngularInteractionDetector() const { return detector_; }

 protected:
  void OnCreate() override;
  void OnDisable() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  void StopReturn();
  float ReturnTarget() const { return state_ == State::Locked ? _lockNormalized : 0.0f; }

  AngularInteractionDetector* detector_ = nullptr;
  kx::Ref<FrameRoutine> transformRoutine_;
  float normalized_ = 0.0f;
  State state_ = State::None;
  State stateBeforeWrite_ = State::None;
};
KX_ENUM_RANGE(RevolverHammerHolder::State, None, Locked);
