#pragma once
// The bolt-action sniper rifle: a magazine gun whose bolt handle is lifted before the bolt can
// be drawn back, has no spring, and is pushed home and locked down by hand.
#include <vector>

#include "gun/bolt_carrier.h"
#include "gun/gun_auto_simulator.h"
#include "gun/gun_with_magazine.h"

class SniperBoltCarrier : public BoltCarrier {
  KX_COMPONENT(SniperBoltCarrier)
 public:
  static constexpr float kSimulatorSpeed = 1200.0f;  // pixels per second of each scripted step

  float _unlockHandleDistance = 2.0f;  // upward drag, world units, that lifts the handle fully
  std::vector<kx::Ref<kx::SceneObject>> _handleUnLockStates;  // drawings, down first, up last
  kx::Ref<kx::AudioSource> _unLockAudio, _lockAudio;

  bool LockHandleIfNoBullet() const override { return false; }
  float LockedNormalizedOfHandle() const override { return 0.0f; }
  bool AutoLoadBullet() const override { return false; }
  bool EjectBulletOnLoadIfLoaded() const override { return true; }
  // Fires only with the bolt home and its handle locked down.
  bool Loaded() const override { return BoltCarrier::Loaded() && _unlockNormalized <= 0.02f; }
  void Init() override;

  float UnlockNormalized() const { return _unlockNormalized; }
  bool UnLockedHandle() const { return _unlockNormalized > 0.98f; }
  // The first active drawing; -1 when none is.
  int HandleUnLockIndex() const;
  LinearInteractionDetector* HandleUnLockLinearInteractionDetector() const { return liftDetector_; }
  LinearInteractionDetector* GetLinearInteractionDetector() const { return pullDetector_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void UpdateHandleMovement() override;
  void OnInteractionStateChanged(bool value) override;

 private:
  void SetUnlockNormalized(float value);
  void OnLift(kx::Vec3 move);
  void OnPull(kx::Vec3 move);

  float _unlockNormalized = 0.0f;
  LinearInteractionDetector* liftDetector_ = nullptr;
  LinearInteractionDetector* pullDetector_ = nullptr;
};

class Sniper : public GunWithMagazine {
  KX_COMPONENT(Sniper)
 public:
  kx::Ref<::SafetySwitch> _safetySwitch;
  GunShootType GetGunShootType() const override { return GunShootType::Single; }
  ::SafetySwitch* SafetySwitch() const override;
  SniperBoltCarrier* Bolt() const { return dynamic_cast<SniperBoltCarrier*>(boltCarrier.Get()); }
  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
};

class SniperAutoSimulator : public GunAutoSimulator {
  KX_COMPONENT(SniperAutoSimulator)
 public:
  // Lift, pull, push, lock: each a scripted drag held until the part gets there.
  void Load() override;

 private:
  kx::Routine BoltActionRoutine();
};
