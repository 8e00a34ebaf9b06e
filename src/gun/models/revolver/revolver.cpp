/*
 * Couples a revolver's trigger, hammer, cylinder and crane so that moving one part moves the
 * others. Couple subscribes the handlers: a trigger pull draws the hammer, and hammer movement
 * turns the cylinder and, when cocked by thumb, takes the trigger along. Activating the trigger
 * drops a locked hammer, and the crane's opening and closing bracket a reload. The handlers share
 * the hammer's state (None, Locking or Locked) and a flag that keeps trigger and hammer from
 * driving each other in a loop.
 */
#include "gun/models/revolver/revolver.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "gun/models/revolver/revolver_barrel.h"
#include "gun/models/revolver/revolver_bullet_provider_holder.h"
#include "gun/models/revolver/revolver_hammer_holder.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(Revolver);

namespace m = kx::maths;

void Revolver::VisitFields(kx::FieldVisitor& v) {
  Gun::VisitFields(v);
  v("_hammerHolder", _hammerHolder);
}

void Revolver::Validate(kx::ValidationReport& report) {
  Gun::Validate(report);
  if (!_hammerHolder) report.Error("_hammerHolder is not set");
  if (!bulletProviderHolder || !RevolverBulletProviderHolder()) report.Error("bulletProviderHolder must be a RevolverBulletProviderHolder");
  if (boltCarrier) report.Error("a revolver has no bolt carrier");
  // The hammer is dropped only from Locked. With a lock point of 0.6 and activation at 0.5, the
  // trigger would activate before the hammer had caught.
  if (_hammerHolder && trigger && _hammerHolder->LockNormalized() >= trigger->ActivateNormalized()) report.Error(kLockAboveShootMessage);
}

void Revolver::DumpState(nlohmann::json& state) const {
  Gun::DumpState(state);
  if (RevolverBarrel* b = Barrel()) state["chamberIndex"] = b->CurrentBulletIndex();
}

::RevolverBulletProviderHolder* Revolver::RevolverBulletProviderHolder() const {
  return dynamic_cast<::RevolverBulletProviderHolder*>(bulletProviderHolder.Get());
}

RevolverBarrel* Revolver::Barrel() const {
  ::RevolverBulletProviderHolder* h = RevolverBulletProviderHolder();
  return h ? h->Barrel() : nullptr;
}

std::vector<GunPart*> Revolver::GunParts() const {
  std::vector<GunPart*> parts = Gun::GunParts();
  if (RevolverBarrel* b = Barrel()) parts.push_back(b);
  if (RevolverHammerHolder* h = HammerHolder()) parts.push_back(h);
  return parts;
}

// Asks only that the crane is open, while the R key in OnFrame also requires CanReload.
void Revolver::Reload() {
  ::RevolverBulletProviderHolder* h = RevolverBulletProviderHolder();
  if (h && h->IsOpen()) h->Reload(nullptr);
}

kx::Routine Revolver::OnInitEnumerator() {
  Couple();
  co_await Gun::OnInitEnumerator();
}

void Revolver::Couple() {
  // A second run would add each handler twice. After a failed attempt coupled_ stays false, so a
  // later call can try again.
  if (coupled_) return;
  ::Trigger* t = Trigger();
  RevolverHammerHolder* hammer = HammerHolder();
  RevolverBarrel* barrel = Barrel();
  ::RevolverBulletProviderHolder* crane = RevolverBulletProviderHolder();
  if (!t || !hammer || !barrel || !crane) {
    kx::Log::Error("Revolver on " + Owner().Path() + ": trigger, hammer, crane or cylinder is missing");
    return;
  }
  if (hammer->LockNormalized() >= t->ActivateNormalized()) {
    kx::Log::Error(kLockAboveShootMessage);
    return;
  }
  coupled_ = true;
  t->HandleMoved.Add(this, [this](float last, float current) { OnTriggerMoved(last, current); });
  // Only a hammer in None is armed; one already cocked stays Locked, ready for this pull to drop
  // it.
  t->InteractionStart.Add(this, [this](IIntractable*) {
    if (RevolverHammerHolder* h = HammerHolder(); h && h->CurrentState() == RevolverHammerHolder::State::None)
      h->SetCurrentState(RevolverHammerHolder::State::Locking);
  });
  t->InteractionEnd.Add(this, [this](IIntractable*) {
    RevolverHammerHolder* h = HammerHolder();
    ::Trigger* tr = Trigger();
    if (!h || !tr) return;
    // With the hammer cocked, the trigger stays held back when the finger leaves; otherwise the
    // hammer goes home.
    if (h->CurrentState() == RevolverHammerHolder::State::Locked) tr->SetLockTransition(true);
    else h->ReturnHandle();
  });
  barrel->InteractionStart.Add(this, [this](IIntractable*) {
    if (!Reloading()) return;
    if (RevolverBarrel* b = Barrel())
      if (::RevolverBulletProviderHolder* c = RevolverBulletProviderHolder()) c->SetEnableInteraction(b->EnableInteraction());
  });
  hammer->InteractionEnd.Add(this, [this](IIntractable*) {
    RevolverHammerHolder* h = HammerHolder();
    ::Trigger* tr = Trigger();
    if (h && tr && h->CurrentState() != RevolverHammerHolder::State::Locked && !tr->IsInInteraction()) tr->SetLockTransition(false);
  });
  hammer->HammerMoved.Add(this, [this](float last, float current) { OnHammerMoved(last, current); });
  crane->StartOpen.Add(this, [this] { OnReloadStart(); });
  crane->StopClosed.Add(this, [this] { OnReloadEnd(); });
}

void Revolver::OnTriggerMoved(float last, float current) {
  RevolverHammerHolder* h = HammerHolder();
  ::Trigger* t = Trigger();
  // Moving the trigger from OnHammerMoved can raise this handler, which would then write the
  // hammer again.
  if (!h || !t || hammerDrivesTrigger_) return;
  // Double action: the trigger draws the hammer back.
  if (t->IsInInteraction() && h->CurrentState() == RevolverHammerHolder::State::Locking) h->SetNormalized(current);
  // Needs a forward move from rest, so a returning trigger does not arm the hammer. Coming after
  // the draw above, it takes effect with the next move.
  if (last <= 0.01f && h->CurrentState() == RevolverHammerHolder::State::None && current > last)
    h->SetCurrentState(RevolverHammerHolder::State::Locking);
}

void Revolver::OnHammerMoved(float, float current) {
  RevolverHammerHolder* h = HammerHolder();
  ::Trigger* t = Trigger();
  RevolverBarrel* barrel = Barrel();
  if (!h || !barrel) return;
  float lock = h->LockNormalized();
  if (t && h->IsInInteraction() && !t->IsInInteraction()) {
    // The trigger follows a thumb-cocked hammer up to the lock point (unless a finger holds it).
    hammerDrivesTrigger_ = true;
    t->SetLockTransition(true);
    // With a lock point of 0.6, a hammer at 0.3 puts the trigger at 0.3 and one at 0.9 puts it at
    // 0.6. Couple has checked that this is below activation, so thumb-cocking does not fire.
    t->SetNormalized(lock * m::Clamp01(current / lock));
    hammerDrivesTrigger_ = false;
  }
  // Judged on the state before the write: a hammer that jumps past the lock point in one
  // write has just caught, and must still turn the cylinder its whole step.
  if (h->StateBeforeLastWrite() == RevolverHammerHolder::State::Locking) barrel->Locked = true;
  if (!barrel->Locked) return;
  if (current < 0.01f) {
    // A hammer that comes down in None completes the cylinder's step; any other state sets it back
    // to 0.
    barrel->SetLockRotateNormalizedElapse(h->CurrentState() == RevolverHammerHolder::State::None ? 1.0f : 0.0f);
    barrel->Locked = false;
  } else {
    // With a lock point of 0.6, a hammer at 0.3 gives half a step, and from 0.6 on the step is
    // whole.
    barrel->SetLockRotateNormalizedElapse(m::Clamp01(current / lock));
  }
}

void Revolver::OnTrigerActivated() {
  Gun::OnTrigerActivated();
  RevolverHammerHolder* h = HammerHolder();
  if (h && h->CurrentState() == RevolverHammerHolder::State::Locked) {
    // The state changes before the hammer moves, so that OnHammerMoved sees None when it lands and
    // completes the step.
    h->SetCurrentState(RevolverHammerHolder::State::None);
    h->ReturnHandle();
  }
}

void Revolver::OnFrame() {
  // The R key reloads only when the crane could: open, an empty chamber, nothing loading.
  if (!Initialized() || !Interaction() || !GetWorld().GetInput().GetKeyUp(kx::Key::R)) return;
  ::RevolverBulletProviderHolder* h = RevolverBulletProviderHolder();
  if (h && h->CanReload()) h->Reload(nullptr);
}
