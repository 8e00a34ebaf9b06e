/*
 * Works a revolver for automatic play: it decides when the gun can be fired, opened or refilled
 * and then carries out the opening and refilling. Load taps the crane, and Reload runs a coroutine
 * that empties the cylinder, waits for the chambers to fill and swings it shut. The Can methods
 * all start from Idle, so a running action blocks a new one. The waits for the rod's return and
 * for the chambers also end at a time limit, so a stuck part cannot hold the routine for good.
 */
#include "gun/models/revolver/revolver_auto_simulator.h"

#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "gun/models/revolver/revolver.h"
#include "gun/models/revolver/revolver_barrel.h"
#include "gun/models/revolver/revolver_bullet_provider_holder.h"
#include "gun/models/revolver/revolver_hammer_holder.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(RevolverAutoSimulator);

::Revolver* RevolverAutoSimulator::Revolver() const { return dynamic_cast<::Revolver*>(GetGun()); }

bool RevolverAutoSimulator::Idle() const {
  ::Revolver* gun = Revolver();
  return gun && gun->Initialized() && gun->Interaction() && !Busy();
}

bool RevolverAutoSimulator::OnlyCockedHammerHolds() const {
  ::Revolver* gun = Revolver();
  RevolverHammerHolder* hammer = gun ? gun->HammerHolder() : nullptr;
  ::Trigger* trigger = gun ? gun->Trigger() : nullptr;
  if (!hammer || !trigger || hammer->CurrentState() != RevolverHammerHolder::State::Locked) return false;
  if (!trigger->LockTransition() || trigger->IsInInteraction()) return false;
  // The trigger is left out because its lock is the expected cause of the transition; any other
  // interactable part in transition is a real reason to wait.
  for (GunPart* p : gun->GunParts()) {
    auto* part = dynamic_cast<IIntractableGunPart*>(p);
    if (part && part != trigger && part->IsInTransition()) return false;
  }
  return true;
}

bool RevolverAutoSimulator::CanFire() const {
  if (!Idle()) return false;
  ::Revolver* gun = Revolver();
  ::RevolverBulletProviderHolder* crane = gun->RevolverBulletProviderHolder();
  RevolverBarrel* barrel = gun->Barrel();
  if (!crane || !barrel || crane->IsOpen()) return false;
  // A cocked hammer holds the trigger back (the gun reads as in transition): the press fires.
  if (gun->IsInTransition() && !OnlyCockedHammerHolds()) return false;
  // Every press turns the cylinder and ends in a shot or a click, so any live round will do.
  return barrel->CurrentBullets() > 0;
}

bool RevolverAutoSimulator::CanLoad() const {
  if (!Idle()) return false;
  ::Revolver* gun = Revolver();
  ::RevolverBulletProviderHolder* crane = gun->RevolverBulletProviderHolder();
  if (!crane || crane->IsOpen()) return false;
  // A gun in transition passes only when the crane is among the parts in transition, so a cocked
  // hammer alone blocks opening.
  if (gun->IsInTransition()) return crane->IsInTransition();
  return true;
}

bool RevolverAutoSimulator::CanReload() const {
  if (!Idle()) return false;
  ::Revolver* gun = Revolver();
  ::RevolverBulletProviderHolder* crane = gun->RevolverBulletProviderHolder();
  RevolverBarrel* barrel = gun->Barrel();
  // Out and at rest, nothing loading or moving on the cylinder.
  return crane && barrel && crane->IsOpen() && crane->Normalized() >= 0.99f && !crane->ReloadingBullets() && !barrel->Loading() &&
         !barrel->IsInTransition();
}

void RevolverAutoSimulator::Load() {
  if (!CanLoad()) return;
  ::RevolverBulletProviderHolder* crane = Revolver()->RevolverBulletProviderHolder();
  if (!crane->SwitchTapInteractionDetector()) return;
  // The tap needs no routine: its provider is started and removed within this call.
  auto* p = MakeProvider<TapAutoInteractionProvider>(crane->SwitchTapInteractionDetector());
  ApplyAutoInteractionProvider(p);
  p->Start();
  RemoveAutoInteractionProvider();
  AvailabilityChanged.Raise();
}

void RevolverAutoSimulator::Reload() {
  if (!CanReload()) return;
  RunAction(RevolverReloadRoutine());
}

kx::Routine RevolverAutoSimulator::RevolverReloadRoutine() {
  ActionScope scope(this);
  ::Revolver* gun = Revolver();
  // Held as references because either part can go away during a wait. The conditions below count a
  // missing part as done, and the code checks again before using it.
  kx::Ref<::RevolverBulletProviderHolder> crane(gun ? gun->RevolverBulletProviderHolder() : nullptr);
  kx::Ref<RevolverBarrel> barrel(gun ? gun->Barrel() : nullptr);
  if (!crane || !barrel) co_return;
  const kx::Time& time = co_await kx::FrameTime{};

  // 1. Push the rod when anything (live or spent) is in the cylinder; it springs back.
  if (barrel->MaxReloadableBullet() < barrel->MaxBullets() && barrel->HandleLinearInteractionDetector()) {
    // With six chambers of which two can take a round, 2 < 6 and the rod is pushed; a bare
    // cylinder gives 6 and goes straight to filling.
    auto* p = MakeProvider<LinearAutoInteractionProvider>(barrel->HandleLinearInteractionDetector());
    ApplyAutoInteractionProvider(p);
    p->Start();
    auto push = DriveUntil(p, [barrel] { return !barrel || barrel->HandleNormalized() > kRodPushedNormalized; });
    co_await push;
    // Unscaled time keeps the limit the same when game time is slowed or stopped.
    double start = time.UnscaledTime();
    auto back = kx::WaitUntil{[barrel, &time, start] {
      return !barrel || barrel->HandleNormalized() <= 0.0f || time.UnscaledTime() - start >= kActionTimeLimit;
    }};
    co_await back;
    auto settle = kx::WaitSeconds{kRodSettleSeconds};
    co_await settle;
  }
  if (!crane || !barrel) co_return;

  // 2. Fill every empty chamber (the rod's return may have started it already); bounded like
  // every other wait, with time for each chamber's 0.3 s on top.
  double start = time.UnscaledTime();
  // Six chambers at 0.3 s add 1.8 s to the limit. Both waits below count from the same start, so
  // they share this time.
  double limit = kActionTimeLimit + RevolverBarrel::kLoadInterval * static_cast<double>(barrel->MaxBullets());
  auto timedOut = [&time, start, limit] { return time.UnscaledTime() - start >= limit; };
  auto idle = [crane, barrel] { return !crane || !barrel || (!crane->ReloadingBullets() && !barrel->Loading()); };
  auto running = kx::WaitUntil{[idle, timedOut] { return idle() || timedOut(); }};
  co_await running;
  // CanReload is asked again because the load started by the rod's return may have filled the
  // cylinder; the next wait then ends at once.
  if (crane && crane->CanReload()) crane->Reload(nullptr);
  auto filled = kx::WaitUntil{[idle, timedOut] { return idle() || timedOut(); }};
  // A timeout ends this wait too, so the cylinder is swung in even if some chambers are still
  // empty.
  co_await filled;

  // 3. Swing the cylinder back in.
  if (crane && crane->IsOpen()) crane->CloseBarrel();
}
