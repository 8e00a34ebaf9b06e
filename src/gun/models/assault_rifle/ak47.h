#pragma once
// The assault rifle: the selector decides the fire mode, and with it on safe the charging
// handle can be drawn back only a little (the lever blocks it).
#include "gun/bolt_carrier.h"
#include "gun/gun_auto_simulator.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"

class Ak47 : public GunWithMagazine {
  KX_COMPONENT(Ak47)
 public:
  kx::Ref<::SafetySwitch> _safetySwitch;

  GunShootType GetGunShootType() const override { return GunShootType::None; }
  ::SafetySwitch* SafetySwitch() const override { return _safetySwitch.Get(); }
  void VisitFields(kx::FieldVisitor& v) override {
    GunWithMagazine::VisitFields(v);
    v("_safetySwitch", _safetySwitch);
  }
  void Validate(kx::ValidationReport& report) override;
};

class Ak47BoltCarrier : public SimpleHandleBoltCarrier {
  KX_COMPONENT(Ak47BoltCarrier)
 public:
  float _maxNormalizedAtSafetyLock = 0.3f;
  float _lockedNormalizedOfHandle = 0.6f;

  bool LockHandleIfNoBullet() const override { return true; }
  float LockedNormalizedOfHandle() const override { return _lockedNormalizedOfHandle; }
  bool AutoLoadBullet() const override { return true; }
  bool EjectBulletOnLoadIfLoaded() const override { return true; }
  // How far the player can draw the handle now: `_maxNormalizedAtSafetyLock` with the selector
  // on safe, else the bolt's full travel. The bolt's own clamp stays the full travel, so a bolt
  // already back, held open or cycling is never pushed forward by the lever.
  float DragMaxNormalized() const;
  ::SafetySwitch* SafetySwitch() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void LinearInteractionDetectorOnDetectLinearMove(kx::Vec3 delta) override;
};

class Ak47GunAutoSimulator : public GunAutoSimulator {
  KX_COMPONENT(Ak47GunAutoSimulator)
 public:
  bool CanLoad() const override;
};
