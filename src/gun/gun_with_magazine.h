#pragma once
// Guns fed from a detachable magazine: the holder's drop, refill and return drive the reload.
#include <string>

#include "gun/gun.h"

class MagazineHolder;

class GunWithMagazine : public Gun {
 public:
  std::string reloadClip;  // optional clip played after the magazine is seated
  ::MagazineHolder* MagazineHolder() const;
  void VisitFields(kx::FieldVisitor& v) override {
    Gun::VisitFields(v);
    v("reloadClip", reloadClip);
  }
  void Validate(kx::ValidationReport& report) override;

 protected:
  kx::Routine OnInitEnumerator() override;
  virtual void OnMagazineLeaved();
  // The magazine is back and seated: `reloadClip` (when set), then OnReloadEnd.
  virtual void OnMagazineReloaded();
};

class SimpleGunWithMagazine : public GunWithMagazine {
  KX_COMPONENT(SimpleGunWithMagazine)
 public:
  GunShootType gunShootType = GunShootType::None;
  kx::Ref<::SafetySwitch> safetySwitch;

  GunShootType GetGunShootType() const override { return gunShootType; }
  ::SafetySwitch* SafetySwitch() const override;

  void VisitFields(kx::FieldVisitor& v) override {
    GunWithMagazine::VisitFields(v);
    v("gunShootType", gunShootType);
    v("safetySwitch", safetySwitch);
  }
};
