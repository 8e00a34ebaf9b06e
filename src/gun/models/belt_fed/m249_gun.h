#pragma once
// The belt-fed machine gun: continuous fire from a belt, a hinged feed cover as the holder,
// and a charging handle that pulls the bolt only while engaged with it; the bolt cycles by
// itself after every shot.
#include "gun/bolt_carrier.h"
#include "gun/gun.h"
#include "gun/trigger.h"

class M249BulletProviderHolder;

class M249Gun : public Gun {
  KX_COMPONENT(M249Gun)
 public:
  kx::Ref<::SafetySwitch> _safetySwitch;

  GunShootType GetGunShootType() const override { return GunShootType::Continues; }
  ::SafetySwitch* SafetySwitch() const override { return _safetySwitch.Get(); }
  ::M249BulletProviderHolder* M249BulletProviderHolder() const;

  void VisitFields(kx::FieldVisitor& v) override {
    Gun::VisitFields(v);
    v("_safetySwitch", _safetySwitch);
  }
  void Validate(kx::ValidationReport& report) override;

 protected:
  kx::Routine OnInitEnumerator() override;

 private:
  bool coupled_ = false;
};

class M249BoltCarrier : public BoltCarrier {
  KX_COMPONENT(M249BoltCarrier)
 public:
  // The bolt body, moved by the bolt's travel (the handle moves on its own).
  kx::Ref<kx::SceneObject> _bolt;
  MoveDelta _boltMoveDelta;

  bool LockHandleIfNoBullet() const override { return false; }
  float LockedNormalizedOfHandle() const override { return -1.0f; }
  bool AutoLoadBullet() const override { return true; }
  bool EjectBulletOnLoadIfLoaded() const override { return false; }
  bool IsHandleSplited() const override { return true; }
  bool HandleLocked() const { return handleLocked_; }
  LinearInteractionDetector* GetLinearInteractionDetector() const { return detector_; }
  void Init() override;
  void SetNormalized(float value) override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void UpdateHandleMovement() override {}  // the handle stays where it is left
  void OnHandleNormalizedChanged(float last, float value) override;
  void AutoLoad() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;
  void OnDisable() override;

 private:
  void OnMove(kx::Vec3 move);
  kx::Routine Cycle();
  void EndCycle();

  LinearInteractionDetector* detector_ = nullptr;
  bool handleLocked_ = true;
};
