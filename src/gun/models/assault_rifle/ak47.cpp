/*
 * Ties the rifle's charging handle and automatic loading to the safety selector. The bolt carrier
 * and the simulator keep no copy of the selector's state: they reach it through their gun at each
 * use, so a change of mode takes effect on the next drag or load check. The rifle itself only
 * validates that its selector and bolt are of the kinds this relies on.
 */
#include "gun/models/assault_rifle/ak47.h"

#include <algorithm>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(Ak47);
KX_REGISTER_COMPONENT(Ak47BoltCarrier);
KX_REGISTER_COMPONENT(Ak47GunAutoSimulator);

namespace {
// A missing selector counts as not locked, so the handle and loading stay free.
bool Locked(const SafetySwitch* s) { return s && s->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock; }
}  // namespace

void Ak47::Validate(kx::ValidationReport& report) {
  GunWithMagazine::Validate(report);
  if (!_safetySwitch) report.Error("_safetySwitch is not set");
  else if (_safetySwitch->GetSwitchType() != SafetySwitch::SwitchType::SingleAndContinues)
    report.Error("the selector must offer safe, automatic and single (SingleAndContinues)");
  if (boltCarrier && !dynamic_cast<Ak47BoltCarrier*>(boltCarrier.Get())) report.Error("boltCarrier must be an Ak47BoltCarrier");
}

void Ak47BoltCarrier::VisitFields(kx::FieldVisitor& v) {
  SimpleHandleBoltCarrier::VisitFields(v);
  v("_maxNormalizedAtSafetyLock", _maxNormalizedAtSafetyLock);
  v("_lockedNormalizedOfHandle", _lockedNormalizedOfHandle);
}

void Ak47BoltCarrier::Validate(kx::ValidationReport& report) {
  SimpleHandleBoltCarrier::Validate(report);
  // The locked travel must end before the point where a round leaves, so a handle drawn on safe
  // cannot reach it. The negated form also rejects NaN.
  if (!(_maxNormalizedAtSafetyLock > 0.0f && _maxNormalizedAtSafetyLock < bulletExitNormalized))
    report.Error("_maxNormalizedAtSafetyLock must lie between 0 and bulletExitNormalized");
  if (!(_lockedNormalizedOfHandle > 0.0f && _lockedNormalizedOfHandle <= maxNormalized))
    report.Error("_lockedNormalizedOfHandle must lie in the bolt's travel");
}

::SafetySwitch* Ak47BoltCarrier::SafetySwitch() const {
  Gun* gun = const_cast<Ak47BoltCarrier*>(this)->GetGun();
  return gun ? gun->SafetySwitch() : nullptr;
}

float Ak47BoltCarrier::DragMaxNormalized() const {
  return Locked(SafetySwitch()) ? std::min(_maxNormalizedAtSafetyLock, MaxNormalized()) : MaxNormalized();
}

void Ak47BoltCarrier::LinearInteractionDetectorOnDetectLinearMove(kx::Vec3 delta) {
  if (autoCycling_) return;
  // While the handle is held back, a drag cannot bring it forward of the locked position, 0.6 by
  // default.
  float floor = ReturnHandleLocked ? LockedNormalizedOfHandle() : 0.0f;
  float wanted = std::max(Normalized() + handleMoveDelta.GetDeltaNormalizedOfDistance(delta), floor);
  // The lever stops a drag going further back, never a bolt that is already further back.
  float ceiling = std::max(DragMaxNormalized(), Normalized());
  // On safe with the default limit 0.3, a bolt at 0.1 dragged by 0.5 wants 0.6 and stops at 0.3;
  // one already at 0.6 has a ceiling of 0.6, so it stays there.
  SetNormalized(std::min(wanted, ceiling));
}

bool Ak47GunAutoSimulator::CanLoad() const {
  if (!GunAutoSimulator::CanLoad()) return false;
  Gun* gun = GetGun();
  return !Locked(gun ? gun->SafetySwitch() : nullptr);
}
