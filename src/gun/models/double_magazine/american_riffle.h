#pragma once
// The dust-cover rifle: a magazine rifle whose ejection-port gate is tapped open and shut and
// opens whenever the bolt moves, and whose charging handle is worked by a small T-handle the
// player drags; the selector decides single or continuous fire.
#include <optional>

#include "gun/bolt_carrier.h"
#include "gun/gun_auto_simulator.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"

namespace kx {
class Animator;
class AudioSource;
}  // namespace kx

class AmericanRiffleBulletGate : public SimpleIntractableGunPart {
  KX_COMPONENT(AmericanRiffleBulletGate)
 public:
  static constexpr const char* kOpenTrigger = "open";
  static constexpr const char* kCloseTrigger = "close";

  kx::Ref<kx::SceneObject> _touchableGO;
  kx::Ref<kx::Animator> _GateAnimator;
  kx::Ref<kx::AudioSource> _gateAudio;  // the snap as it changes (optional)

  // False while unset (at creation).
  bool Open() const { return _open.value_or(false); }
  bool IsSet() const { return _open.has_value(); }
  // Nothing when the gate already has this value; otherwise one animator trigger.
  void SetOpen(bool value);
  TapInteractionDetector* GetTapInteractionDetector() const { return tap_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;

 private:
  std::optional<bool> _open;
  TapInteractionDetector* tap_ = nullptr;
};

class AmericanRiffle : public GunWithMagazine {
  KX_COMPONENT(AmericanRiffle)
 public:
  kx::Ref<AmericanRiffleBulletGate> _bulletGate;
  kx::Ref<::SafetySwitch> _safetySwitch;

  GunShootType GetGunShootType() const override { return GunShootType::None; }
  ::SafetySwitch* SafetySwitch() const override { return _safetySwitch.Get(); }
  AmericanRiffleBulletGate* BulletGate() const { return _bulletGate.Get(); }
  std::vector<GunPart*> GunParts() const override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  kx::Routine OnInitEnumerator() override;

 private:
  bool gateCoupled_ = false;
};

// The bolt carrier (seen through the port) and the T-handle that draws it back: the bolt
// follows the held T-handle and springs forward only as far as it allows.
class AmericanRiffleBoltCarrier : public BoltCarrier {
  KX_COMPONENT(AmericanRiffleBoltCarrier)
 public:
  static constexpr float kHeldReturnSpeed = 30.0f;

  kx::Ref<kx::SceneObject> _boltHandleOfHandle;
  kx::Ref<kx::SceneObject> _boltHandleOfHandleMinPoint;
  float _lockedNormalizedOfHandle = 0.6f;
  bool _lockHandleIfNoBullet = true;
  kx::Ref<kx::AudioSource> _latchAudio;  // the T-handle's latch as it is taken (optional)

  bool LockHandleIfNoBullet() const override { return _lockHandleIfNoBullet; }
  float LockedNormalizedOfHandle() const override { return _lockedNormalizedOfHandle; }
  bool AutoLoadBullet() const override { return true; }
  bool EjectBulletOnLoadIfLoaded() const override { return true; }
  void Init() override;

  bool LockHandleOfHandleTransition() const { return _lockHandleOfHandleTransition; }
  void SetLockHandleOfHandleTransition(bool value);
  float HandleOfHandleNormalized() const { return _handleOfHandleNormalized; }
  // Clamped to the bolt's travel (0..MaxNormalized); places the T-handle.
  void SetHandleOfHandleNormalized(float value);
  LinearInteractionDetector* GetLinearInteractionDetector() const { return detector_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void UpdateHandleMovement() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;
  void OnDisable() override;

 private:
  void OnMove(kx::Vec3 move);

  float _handleOfHandleNormalized = 0.0f;
  bool _lockHandleOfHandleTransition = false;
  LinearInteractionDetector* detector_ = nullptr;
};

class AmericanRiffleAutoSimulator : public GunAutoSimulator {
  KX_COMPONENT(AmericanRiffleAutoSimulator)
 public:
  static constexpr float kHandleSpeed = 3000.0f;  // pixels per second
  void Load() override;

 protected:
  kx::Routine SmallHandleLoadRoutine();
};
