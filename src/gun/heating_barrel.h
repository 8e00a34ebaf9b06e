#pragma once
// A barrel that glows with sustained fire: after an allowance of shots from cold each shot
// adds heat, time takes it away, and the heat is written to the renderer's material.
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class Material;
class MeshRenderer;
class ParticleSystem;
}  // namespace kx
class Gun;

class HeatingBarrel : public kx::Component {
  KX_COMPONENT(HeatingBarrel)
 public:
  static constexpr const char* kHeatProperty = "_HeatPower";

  int _bulletsToFullHeat = 70;
  float _coolingRate = 0.05f;  // heat lost per second
  int _minBulletToStartHeat = 20;
  kx::Ref<kx::ParticleSystem> _maxHeatParticle;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  float Heat() const { return heat_; }
  // Clamped to 0..1; a change is written to the material, reaching 0 restores the allowance
  // and reaching 1 plays the full-heat effect.
  void SetHeat(float value);
  ::Gun* Gun() const { return gun_.Get(); }
  // Once only: throws std::logic_error("Gun is already set") for a second gun.
  void SetGun(::Gun* gun);
  int BulletLeftToStartHeat() const { return bulletLeftToStartHeat_; }
  // The material drawn now (null without a mesh renderer on this object).
  const kx::Material* Material();

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void OnFired();

  int bulletLeftToStartHeat_ = 20;
  kx::Ref<::Gun> gun_;
  kx::ListenerId firedId_ = 0;
  float heat_ = 0.0f;
};
