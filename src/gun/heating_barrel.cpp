/*
 * Turns the gun's shots into a heat value from 0 to 1 and shows it on the barrel's material.
 * OnCreate looks for the gun under the root object and subscribes OnFired to it; after that
 * OnFired raises the heat and OnFrame lowers it. Both go through SetHeat, the one place that
 * changes the heat, writes the material and refills the shot allowance.
 */
#include "gun/heating_barrel.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/particles/particle_system.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(HeatingBarrel);

namespace m = kx::maths;

void HeatingBarrel::VisitFields(kx::FieldVisitor& v) {
  v("_bulletsToFullHeat", _bulletsToFullHeat);
  v("_coolingRate", _coolingRate);
  v("_minBulletToStartHeat", _minBulletToStartHeat);
  v("_maxHeatParticle", _maxHeatParticle);
}

void HeatingBarrel::Validate(kx::ValidationReport& report) {
  if (_bulletsToFullHeat < 1) report.Error("_bulletsToFullHeat must be at least 1");
  if (_minBulletToStartHeat < 0) report.Error("_minBulletToStartHeat must not be negative");
  if (_coolingRate < 0.0f) report.Error("_coolingRate must not be negative");
}

void HeatingBarrel::DumpState(nlohmann::json& state) const {
  state["heat"] = heat_;
  state["bulletLeftToStartHeat"] = bulletLeftToStartHeat_;
  state["hasGun"] = gun_.Get() != nullptr;
}

void HeatingBarrel::OnCreate() {
  bulletLeftToStartHeat_ = _minBulletToStartHeat;
  ::Gun* gun = Owner().Root().GetComponentInChildren<::Gun>(true);
  if (!gun) {
    // A barrel shown alone (a menu model) has nothing to listen to.
    kx::Log::Warning("HeatingBarrel on '" + Owner().Name() + "': no Gun in its hierarchy; it stays cold");
    return;
  }
  SetGun(gun);
}

void HeatingBarrel::OnDestroy() {
  // The listener captures this barrel, so it must be gone from the gun before the barrel is; a
  // missing gun leaves nothing to remove.
  if (::Gun* gun = gun_.Get()) gun->Fired.Remove(firedId_);
  firedId_ = 0;
}

void HeatingBarrel::SetGun(::Gun* gun) {
  if (gun_) throw std::logic_error("Gun is already set");
  gun_.Reset(gun);
  if (gun) firedId_ = gun->Fired.Add(this, [this] { OnFired(); });
}

void HeatingBarrel::OnFired() {
  // A barrel the builder has swapped out neither heats nor cools.
  if (!IsActiveAndEnabled()) return;
  if (bulletLeftToStartHeat_ > 0) {
    --bulletLeftToStartHeat_;
    return;
  }
  // With the defaults, 20 shots use up the allowance, the 21st adds 1/70 (about 0.014), and full
  // heat cools away in 1 / 0.05 = 20 seconds.
  SetHeat(heat_ + 1.0f / static_cast<float>(_bulletsToFullHeat));
}

void HeatingBarrel::OnFrame() { SetHeat(heat_ - _coolingRate * GetWorld().GetTime().DeltaTime()); }

const kx::Material* HeatingBarrel::Material() {
  auto* renderer = Owner().GetComponent<kx::MeshRenderer>();
  return renderer ? &renderer->CurrentMaterial() : nullptr;
}

void HeatingBarrel::SetHeat(float value) {
  value = m::Clamp01(value);
  // This early return also protects the allowance: OnFrame asks for 0 each frame on a cold barrel,
  // and without it line after line of counted shots would be refilled before any heat could build.
  if (value == heat_) return;
  heat_ = value;
  // The renderer's material as it is now: a material swap must not leave the glow behind.
  if (auto* renderer = Owner().GetComponent<kx::MeshRenderer>()) renderer->SetFloat(kHeatProperty, heat_);
  if (heat_ <= 0.0f) bulletLeftToStartHeat_ = _minBulletToStartHeat;
  if (heat_ >= 1.0f) {
    if (kx::ParticleSystem* p = _maxHeatParticle.Get()) p->Play();
  }
}
