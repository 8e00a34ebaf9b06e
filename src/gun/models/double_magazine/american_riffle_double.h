#pragma once
// The double-magazine rifle: two barrels fired by one pull, fed side by side by two
// magazines; the bolt and both barrels draw on the second magazine.
#include <functional>
#include <vector>

#include "gun/models/double_magazine/american_riffle.h"

namespace kx {
class ParticleSystem;
}
class DoubleMagazineHolder;

class AmericanRiffleDouble : public AmericanRiffle {
  KX_COMPONENT(AmericanRiffleDouble)
 public:
  kx::Ref<kx::ParticleSystem> _muzzleParticle2, _smokeParticle2;

  ::DoubleMagazineHolder* DoubleMagazineHolder() const;
  void ShootTheBullet(std::function<void(bool)> onFinished) override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  kx::Routine OnInitEnumerator() override;
  // Played once for both magazines: the last of them to come back ends the reload.
  void OnMagazineReloaded() override;

 private:
  void FireSecondBarrel();
  bool coupled_ = false;
};

class AmericanRiffleDoubleBoltCarrier : public AmericanRiffleBoltCarrier {
  KX_COMPONENT(AmericanRiffleDoubleBoltCarrier)
 public:
  std::vector<kx::Ref<kx::SceneObject>> throwToPoints2;
  kx::Vec2 throwMinAndMaxSpeed2{6.0f, 9.0f};
  kx::Vec2 bulletAngSpeedRange2{300.0f, 900.0f};

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  kx::Routine EjectShellOrBulletEnumerator(std::function<void()> onFinished) override;
  virtual kx::Routine EjectSecondShellOrBulletEnumerator(std::function<void()> onFinished);
};

class DoubleAmercianRiffleAutoSimulator : public AmericanRiffleAutoSimulator {
  KX_COMPONENT(DoubleAmercianRiffleAutoSimulator)
 public:
  ::AmericanRiffleDouble* AmericanRiffleDouble() const;
  void Reload() override;

 private:
  kx::Routine BothMagazinesRoutine();
};
