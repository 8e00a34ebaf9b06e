#pragma once
// The double-action revolver: its cylinder is the bullet provider, and cocking the hammer (by
// thumb or through the trigger) turns the cylinder by one chamber.
#include "gun/gun.h"

class RevolverHammerHolder;
class RevolverBulletProviderHolder;
class RevolverBarrel;

class Revolver : public Gun {
  KX_COMPONENT(Revolver)
 public:
  static constexpr const char* kLockAboveShootMessage = "Hammer Lock Normalized should be smaller than min shoot normalized!";

  kx::Ref<RevolverHammerHolder> _hammerHolder;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  GunShootType GetGunShootType() const override { return GunShootType::Single; }
  ::SafetySwitch* SafetySwitch() const override { return nullptr; }
  std::vector<GunPart*> GunParts() const override;

  RevolverHammerHolder* HammerHolder() const { return _hammerHolder.Get(); }
  ::RevolverBulletProviderHolder* RevolverBulletProviderHolder() const;
  RevolverBarrel* Barrel() const;
  // Starts the crane's reload when the cylinder is out.
  void Reload();

 protected:
  kx::Routine OnInitEnumerator() override;
  void OnTrigerActivated() override;
  void OnFrame() override;

 private:
  void Couple();
  void OnTriggerMoved(float last, float current);
  void OnHammerMoved(float last, float current);

  bool coupled_ = false;
  bool hammerDrivesTrigger_ = false;  // re-entry guard: the two parts drive each other
};
