/*
 * Runs each action by making a scripted provider, installing it on the gun and starting it, after
 * which OnFrame steps it if it is updatable. Fire, reload and load wait in a routine for their
 * result, a held trigger waits for TriggerEnd, and the safety tap finishes within one call. Ending
 * a provider stops it, puts the player's provider back and moves the object to a retired list that
 * the next OnFrame clears. Membership in providers_ decides whether a raw provider pointer still
 * counts as live. The two busy flags keep actions from overlapping, and their changes are
 * announced through AvailabilityChanged.
 */
#include "gun/gun_auto_simulator.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/show_hidable.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"
#include "gun/bullet_provider.h"
#include "gun/gun.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"
#include "interaction/input_controller.h"
#include "interaction/intractable_gun_part.h"

KX_REGISTER_COMPONENT(GunAutoSimulator);

namespace {

// Counts the gun's shot reports while it lives.
struct ShotWatch {
  // A Ref rather than a pointer, so the destructor skips the removal when the gun has gone first.
  kx::Ref<Gun> gun;
  bool fired = false, failed = false;
  kx::ListenerId firedId = 0, failedId = 0;
  explicit ShotWatch(Gun* g) : gun(g) {
    // Both listeners capture this, so the watch must stay at one address and must remove them
    // before it dies; that is why copying is deleted.
    firedId = g->Fired.Add([this] { fired = true; });
    failedId = g->ShootAttemptFailed.Add([this](Gun*, const std::vector<ShootFailReason>&) { failed = true; });
  }
  ~ShotWatch() {
    if (Gun* g = gun.Get()) {
      g->Fired.Remove(firedId);
      g->ShootAttemptFailed.Remove(failedId);
    }
  }
  ShotWatch(const ShotWatch&) = delete;
  ShotWatch& operator=(const ShotWatch&) = delete;
};

}  // namespace

GunAutoSimulator::~GunAutoSimulator() = default;

Gun* GunAutoSimulator::GetGun() const { return Owner().GetComponent<Gun>(); }

IInteractionProvider* GunAutoSimulator::InteractionProvider() const {
  Gun* gun = GetGun();
  return gun ? gun->InteractionProvider() : nullptr;
}

void GunAutoSimulator::SetInteractionProvider(IInteractionProvider* provider) {
  if (Gun* gun = GetGun()) gun->SetInteractionProvider(provider);
}

// Judges by type, so it also recognises scripted providers that this simulator did not make; Owns
// checks identity instead.
bool GunAutoSimulator::IsScripted(const IInteractionProvider* provider) {
  return dynamic_cast<const IAutoInteractionProvider*>(provider) != nullptr;
}

bool GunAutoSimulator::Owns(const IInteractionProvider* provider) const {
  // Compares addresses without dereferencing provider, so a waiting routine can ask about one that
  // has already been freed.
  return provider && std::any_of(providers_.begin(), providers_.end(), [provider](const auto& p) { return p.get() == provider; });
}

bool GunAutoSimulator::ScriptedProviderInPlace() const { return Owns(InteractionProvider()); }

IInteractionProvider* GunAutoSimulator::PlayerProvider() const {
  IInteractionProvider* last = lastInteractionProvider_.Get();
  // A remembered provider that has been destroyed or turns out to be scripted is passed over in
  // favour of the touch input.
  if (last && !IsScripted(last)) return last;
  return InputController::Instance();
}

// ---- Queries ----

bool GunAutoSimulator::Ready() const {
  Gun* gun = GetGun();
  return gun && gun->Initialized() && gun->Interaction() && !gun->IsInTransition() && !Busy();
}

namespace {
IBulletProvider* CurrentProvider(Gun* gun) {
  BulletProviderHolder* holder = gun ? gun->BulletProviderHolder() : nullptr;
  return holder ? holder->CurrentBulletProvider() : nullptr;
}
}  // namespace

bool GunAutoSimulator::CanFire() const {
  if (!Ready()) return false;
  Gun* gun = GetGun();
  // With a bolt the answer is the bolt's alone and the provider's count is not consulted; the
  // count matters only for guns without one.
  if (BoltCarrier* bolt = gun->BoltCarrier()) return bolt->IsReadyToTakeBulletToShoot();
  IBulletProvider* provider = CurrentProvider(gun);
  return provider && provider->CurrentBullets() > 0;
}

bool GunAutoSimulator::CanReload() const { return Ready() && !GetGun()->Reloading(); }

bool GunAutoSimulator::CanLoad() const {
  if (!Ready()) return false;
  Gun* gun = GetGun();
  IBulletProvider* provider = CurrentProvider(gun);
  return gun->HasLoad() && provider && provider->CurrentBullets() != 0;
}

bool GunAutoSimulator::CanSwitch() const { return Ready() && GetGun()->HasSafetySwitch(); }

bool GunAutoSimulator::HasLoad() const {
  Gun* gun = GetGun();
  return gun && gun->HasLoad();
}

unsigned GunAutoSimulator::Answers() const {
  // One bit per answer, so a single comparison in OnFrame finds any change. An idle gun that can
  // only fire and reload gives 1 + 2 = 3; once an action starts, the base queries turn false and
  // the value becomes 16.
  return (CanFire() ? 1u : 0u) | (CanReload() ? 2u : 0u) | (CanLoad() ? 4u : 0u) | (CanSwitch() ? 8u : 0u) | (Busy() ? 16u : 0u);
}

void GunAutoSimulator::DumpState(nlohmann::json& state) const {
  state["busy"] = Busy();
  state["canFire"] = CanFire();
  state["canReload"] = CanReload();
  state["canLoad"] = CanLoad();
  state["canSwitch"] = CanSwitch();
  state["scriptedProvider"] = ScriptedProviderInPlace();
  state["updatables"] = updatables.size();
}

// ---- Provider bookkeeping ----

void GunAutoSimulator::ApplyAutoInteractionProvider(IAutoInteractionProvider* provider) {
  Gun* gun = GetGun();
  if (!gun) return;
  // A scripted provider left in place must never become the one given back.
  IInteractionProvider* current = gun->InteractionProvider();
  if (current && !IsScripted(current)) lastInteractionProvider_.Reset(current);
  gun->SetInteractionProvider(provider);
  // Not every provider needs stepping, hence the cast. The list holds plain pointers, and Retire
  // takes them out again.
  if (auto* u = dynamic_cast<IUpdatable*>(provider)) updatables.push_back(u);
}

void GunAutoSimulator::RemoveAutoInteractionProvider() {
  Gun* gun = GetGun();
  if (!gun) return;
  // Read before the replacement below, since afterwards the gun no longer knows which provider to
  // retire.
  IInteractionProvider* taken = gun->InteractionProvider();
  gun->SetInteractionProvider(PlayerProvider());
  Retire(taken);
}

void GunAutoSimulator::ApplyMultiInteractionProvider(MultiIntractableGunPart* part, IAutoInteractionProvider* provider, int index) {
  if (!part) return;
  std::vector<IInteractionProvider*> others = part->OtherInteractionProviders();
  // Thrown before the part is touched, so a bad index leaves it unchanged.
  if (index < 0) throw std::out_of_range("index");
  // Gaps are filled with the primary. With one other provider and index 3, the list grows to four,
  // slots 1 and 2 get the primary and slot 3 takes the scripted one.
  if (static_cast<size_t>(index) >= others.size()) others.resize(static_cast<size_t>(index) + 1, part->InteractionProvider());
  others[static_cast<size_t>(index)] = provider;
  part->SetUsePrimaryInteractionProvider(false);  // first: the part refuses others while on its primary
  part->SetOtherInteractionProviders(others);
  // Remembered so that EndProvider can find the part again from the provider alone.
  multiInstalls_.push_back({kx::Ref<MultiIntractableGunPart>(part), provider});
  if (auto* u = dynamic_cast<IUpdatable*>(provider)) updatables.push_back(u);
}

void GunAutoSimulator::RemoveMultiAutoInteractionProvider(MultiIntractableGunPart* part, IAutoInteractionProvider* provider,
                                                          bool usePrimaryWhenPossible) {
  if (part) {
    IInteractionProvider* primary = part->InteractionProvider();
    std::vector<IInteractionProvider*> others = part->OtherInteractionProviders();
    bool allPrimary = true;
    for (auto& o : others) {
      // Every slot holding the provider falls back to the primary. Slots with a different provider
      // clear allPrimary, and the part then stays off its primary so that those keep working.
      if (o == provider) o = primary;
      allPrimary = allPrimary && o == primary;
    }
    part->SetOtherInteractionProviders(others);
    if (allPrimary && usePrimaryWhenPossible) part->SetUsePrimaryInteractionProvider(true);
  }
  std::erase_if(multiInstalls_, [part, provider](const MultiInstall& m) { return m.provider == provider && m.part == part; });
  Retire(provider);
}

void GunAutoSimulator::Retire(IInteractionProvider* provider) {
  if (!provider) return;
  if (auto* u = dynamic_cast<IUpdatable*>(provider)) std::erase(updatables, u);
  // Cleared here so that ReleaseTrigger cannot reach a provider that ended by another route.
  if (provider == triggerProvider_) triggerProvider_ = nullptr;
  auto it = std::find_if(providers_.begin(), providers_.end(), [provider](const auto& p) { return p.get() == provider; });
  // A provider not made here, such as the player's own, is left to its owner.
  if (it == providers_.end()) return;
  // Freed on the next frame: it may be raising the event that led here.
  retired_.push_back(std::move(*it));
  providers_.erase(it);
}

void GunAutoSimulator::EndProvider(IAutoInteractionProvider* provider) {
  // Makes a repeated call harmless: once retired, the provider is no longer owned and nothing more
  // happens.
  if (!Owns(provider)) return;
  provider->Stop();
  for (size_t i = multiInstalls_.size(); i-- > 0;) {
    // The removal below also erases matching entries, so the list can shrink by more than one per
    // pass and the index has to be checked again.
    if (i >= multiInstalls_.size() || multiInstalls_[i].provider != provider) continue;
    MultiIntractableGunPart* part = multiInstalls_[i].part.Get();
    multiInstalls_.erase(multiInstalls_.begin() + static_cast<std::ptrdiff_t>(i));
    if (part) RemoveMultiAutoInteractionProvider(part, provider, true);
  }
  // The provider may already have been retired by the loop above. It still exists in retired_
  // until the next frame, and a second Retire finds nothing to move.
  if (InteractionProvider() == provider) RemoveAutoInteractionProvider();
  else Retire(provider);
}

void GunAutoSimulator::EndEveryProvider() {
  // Each pass has to remove the provider at the back or the loop would not end, hence the second
  // check after EndProvider.
  while (!providers_.empty()) {
    IAutoInteractionProvider* p = providers_.back().get();
    EndProvider(p);
    if (!providers_.empty() && providers_.back().get() == p) Retire(p);  // not installed anywhere
  }
  // The gun keeps no provider of ours, even one installed by a subclass outside this list.
  if (Gun* gun = GetGun(); gun && IsScripted(gun->InteractionProvider())) gun->SetInteractionProvider(PlayerProvider());
}

void GunAutoSimulator::SetBusyFlags(bool actionRunning, bool triggerHeld) {
  // Both ActionScope and RunAction may clear the flags; the early return keeps the second from
  // raising the event again.
  if (actionRunning == actionRunning_ && triggerHeld == triggerHeld_) return;
  actionRunning_ = actionRunning;
  triggerHeld_ = triggerHeld;
  // Stored before raising, so OnFrame does not announce the same change a second time.
  lastAnswers_ = Answers();
  AvailabilityChanged.Raise();
}

// ---- Frame ----

void GunAutoSimulator::OnFrame() {
  retired_.clear();
  float dt = GetWorld().GetTime().DeltaTime();
  std::vector<IUpdatable*> step = updatables;  // a step may end a provider
  // The copy fixes the order while the live list decides. If the first provider's step ends the
  // second, the second is skipped; one added during a step is first updated on the next frame.
  for (IUpdatable* u : step)
    if (std::find(updatables.begin(), updatables.end(), u) != updatables.end()) u->Update(dt);
  // Polled, because a part coming to rest or a changed bullet count sends no notice to this class.
  unsigned answers = Answers();
  if (answers != lastAnswers_) {
    lastAnswers_ = answers;
    AvailabilityChanged.Raise();
  }
}

void GunAutoSimulator::OnDisable() {
  // Routines stop on deactivation, not on disable: end everything here either way.
  StopAllRoutines();
  // A held trigger has no routine of its own, so stopping the routines would not let go of it.
  EndEveryProvider();
  SetBusyFlags(false, false);
}

// ---- Actions ----

bool GunAutoSimulator::RunAction(kx::Routine routine) {
  if (Busy() || !IsActiveAndEnabled()) return false;
  // Set before the start because the routine may finish inside StartRoutine; its ActionScope then
  // clears the flag and must not find it set again afterwards.
  SetBusyFlags(true, triggerHeld_);
  action_ = StartRoutine(std::move(routine));
  if (!action_.IsRunning() && actionRunning_) SetBusyFlags(false, triggerHeld_);  // refused or done at once
  // True means the action was accepted, not that it is still running.
  return true;
}

kx::Routine GunAutoSimulator::DriveUntil(IAutoInteractionProvider* provider, std::function<bool()> done) {
  const kx::Time& time = co_await kx::FrameTime{};
  // Unscaled time keeps the limit in force when the game is slowed down.
  double start = time.UnscaledTime();
  GunAutoSimulator* self = this;
  auto over = [self, provider, &time, start, done] {
    return !self->Owns(provider) || done() || time.UnscaledTime() - start >= kActionTimeLimit;
  };
  auto wait = kx::WaitUntil{over};
  co_await wait;
  // Does nothing if the provider was ended elsewhere, which is also one of the conditions that
  // finish the wait.
  EndProvider(provider);
}

void GunAutoSimulator::PressTrigger() {
  Gun* gun = GetGun();
  Trigger* trigger = gun ? gun->Trigger() : nullptr;
  if (!trigger) return;
  IAutoInteractionProvider* p = nullptr;
  // The detector must match what drives the trigger: a trigger moved by position gets a linear
  // drag in pixels, any other an angular one in degrees. The same speed number serves both.
  if (trigger->IsPositionMainDriver()) {
    auto* linear = MakeProvider<LinearAutoInteractionProvider>(trigger->GetLinearInteractionDetector());
    linear->Speed = kTriggerSpeed;
    p = linear;
  } else {
    auto* angular = MakeProvider<AngularAutoInteractionProvider>(trigger->GetAngularInteractionDetector());
    angular->Speed = kTriggerSpeed;
    p = angular;
  }
  triggerProvider_ = p;
  ApplyAutoInteractionProvider(p);
  // Started only after it is installed, so the gun is already listening to it.
  p->Start();
}

void GunAutoSimulator::ReleaseTrigger() {
  if (triggerProvider_) EndProvider(triggerProvider_);
  triggerProvider_ = nullptr;
}

void GunAutoSimulator::TriggerStart() {
  Gun* gun = GetGun();
  // Does not ask CanFire, so an empty gun's trigger can still be pulled and the gun can report why
  // it did not shoot.
  if (Busy() || !gun || !gun->Initialized() || !gun->Interaction() || !gun->Trigger()) return;
  SetBusyFlags(actionRunning_, true);
  PressTrigger();
}

void GunAutoSimulator::TriggerEnd() {
  // A single shot sets the action flag and not this one, so letting go of the button cannot cut it
  // short.
  if (!triggerHeld_) return;
  ReleaseTrigger();
  SetBusyFlags(actionRunning_, false);
}

void GunAutoSimulator::FireOnce() {
  if (!CanFire()) return;
  RunAction(FireOnceRoutine());
}

kx::Routine GunAutoSimulator::FireOnceRoutine() {
  // Declared first and so destroyed last, after the shot listeners are gone, on every way out
  // including an early co_return.
  ActionScope scope(this);
  Gun* gun = GetGun();
  if (!gun) co_return;
  // Must exist before the press, since a report raised during the press would otherwise be missed.
  ShotWatch shots(gun);
  SafetySwitch* safety = gun->SafetySwitch();
  bool locked = safety && safety->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock;
  PressTrigger();
  const kx::Time& time = co_await kx::FrameTime{};
  double start = time.UnscaledTime();
  float pressed = 0.0f;
  // A locked switch fails the shot at once; the press still lasts its half second of game
  // time. Otherwise the shot's report ends it; the real-time limit ends either.
  auto over = [&] {
    // Game time is added once per check: with frames of 0.125 s a locked press ends on the fourth.
    // At a tenth of normal speed the half second would take 5 real seconds, so the 3 second limit
    // ends it first.
    pressed += time.DeltaTime();
    if (time.UnscaledTime() - start >= kActionTimeLimit) return true;
    return locked ? pressed >= kLockedPressSeconds : shots.fired || shots.failed;
  };
  auto wait = kx::WaitUntil{over};
  co_await wait;
  ReleaseTrigger();
}

void GunAutoSimulator::Reload() {
  auto* gun = dynamic_cast<GunWithMagazine*>(GetGun());
  // Checked before availability, so a gun of the wrong kind throws even while busy, whereas a
  // magazine gun that is merely not ready returns quietly.
  if (!gun) throw std::logic_error("Override the method in child for other guns");
  if (!CanReload()) return;
  RunAction(ReloadRoutine());
}

kx::Routine GunAutoSimulator::ReloadRoutine() {
  ActionScope scope(this);
  auto* gun = dynamic_cast<GunWithMagazine*>(GetGun());
  MagazineHolder* holder = gun ? gun->MagazineHolder() : nullptr;
  // Leaving here is enough to end the action, because the scope clears the busy flag.
  if (!holder || !holder->GetLinearInteractionDetector()) co_return;
  auto* p = MakeProvider<LinearAutoInteractionProvider>(holder->GetLinearInteractionDetector());
  ApplyAutoInteractionProvider(p);
  p->Start();
  // The holder may be destroyed during the wait; an empty Ref then ends it.
  kx::Ref<MagazineHolder> h(holder);
  // Let go at the leave point: the holder drops the magazine and reloads by itself.
  auto drive = DriveUntil(p, [h] { return !h || h->AbleToDropMagazine(); });
  co_await drive;
}

void GunAutoSimulator::Load() {
  Gun* gun = GetGun();
  if (!gun || !gun->BoltCarrier()) throw InvalidOperationError();
  if (!dynamic_cast<SimpleHandleBoltCarrier*>(gun->BoltCarrier())) throw std::logic_error("");
  if (!CanLoad()) return;
  RunAction(LoadRoutine());
}

kx::Routine GunAutoSimulator::LoadRoutine() {
  ActionScope scope(this);
  Gun* gun = GetGun();
  auto* bolt = gun ? dynamic_cast<SimpleHandleBoltCarrier*>(gun->BoltCarrier()) : nullptr;
  if (!bolt || !bolt->GetLinearInteractionDetector()) co_return;
  auto* p = MakeProvider<LinearAutoInteractionProvider>(bolt->GetLinearInteractionDetector());
  p->Speed = kLoadSpeed;
  ApplyAutoInteractionProvider(p);
  p->Start();
  // The target is the smaller of 0.99 and the bolt's present maximum. A maximum of 1 gives 0.99,
  // which avoids waiting for an exact 1, and a maximum of 0.6 gives 0.6, which a bolt stopped
  // early can still reach.
  kx::Ref<BoltCarrier> b(bolt);
  // Fully back, or as far as the bolt can go now; the release chambers the round.
  auto drive = DriveUntil(p, [b] { return !b || b->Normalized() >= std::min(kLoadedNormalized, b->MaxNormalized()); });
  co_await drive;
}

void GunAutoSimulator::Switch() {
  Gun* gun = GetGun();
  SafetySwitch* safety = gun ? gun->SafetySwitch() : nullptr;
  if (!safety) throw InvalidOperationError();
  if (!CanSwitch()) return;
  auto* p = MakeProvider<TapAutoInteractionProvider>(safety->GetTapInteractionDetector());
  ApplyAutoInteractionProvider(p);
  p->Start();
  // The tap is complete once Start returns, so the provider comes out at once and no routine or
  // busy flag is involved.
  RemoveAutoInteractionProvider();
  // With no flag changed, SetBusyFlags would stay silent, so the answers are refreshed and
  // announced here.
  lastAnswers_ = Answers();
  AvailabilityChanged.Raise();
}
