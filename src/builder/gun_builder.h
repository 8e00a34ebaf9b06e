#pragma once
// The gun's builder: owns the gun's customisable slots and is active in build mode.
// This first form holds no slots yet.
#include "core/interfaces.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

class Gun;

class IBuilder : public IActivable {
 public:
  virtual Gun* GetGun() const = 0;
};

class GunBuilder : public kx::Component, public IInitializable, public IBuilder {
  KX_COMPONENT(GunBuilder)
 public:
  bool Initialized() const override { return initialized_; }
  // Throws std::logic_error("Assign the gun before Initialized") when no gun was set.
  void Init() override;
  bool Active() const override { return active_; }
  void SetActive(bool active) override { active_ = active; }
  Gun* GetGun() const override;
  void SetGun(Gun* gun);

 private:
  kx::Ref<kx::Component> gun_;
  bool initialized_ = false;
  bool active_ = false;
};
