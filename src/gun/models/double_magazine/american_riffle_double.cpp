/*
 * Fires two barrels with one pull, throws two cases per ejection and handles two magazines as one
 * reload. The gun listens to its holder's second-lane events: a second magazine that leaves starts
 * its own reload, and the reload ends for both once neither lane is moving. A shot takes the
 * second barrel's round straight from the second magazine, then runs the inherited shot for the
 * first barrel. The bolt carrier copies the current round to throw a second case, and the
 * simulator pulls both magazines out together.
 */
#include "gun/models/double_magazine/american_riffle_double.h"

#include <stdexcept>

#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/particles/particle_system.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bullet.h"
#include "gun/gun_settings.h"
#include "gun/models/double_magazine/double_magazine_holder.h"

KX_REGISTER_COMPONENT(AmericanRiffleDouble);
KX_REGISTER_COMPONENT(AmericanRiffleDoubleBoltCarrier);
KX_REGISTER_COMPONENT(DoubleAmercianRiffleAutoSimulator);

namespace {
// An unset reference reads as the world origin, so a missing throw point aims the case at (0, 0)
// instead of dereferencing null.
kx::Vec3 WorldPos(const kx::Ref<kx::SceneObject>& r) { return r ? r->GetTransform().Position() : kx::Vec3(0.0f); }
}  // namespace

// ---- Gun ----

void AmericanRiffleDouble::VisitFields(kx::FieldVisitor& v) {
  AmericanRiffle::VisitFields(v);
  v("_muzzleParticle2", _muzzleParticle2);
  v("_smokeParticle2", _smokeParticle2);
}

void AmericanRiffleDouble::Validate(kx::ValidationReport& report) {
  AmericanRiffle::Validate(report);
  if (!DoubleMagazineHolder()) report.Error("bulletProviderHolder must be a DoubleMagazineHolder");
  if (!_muzzleParticle2 || !_smokeParticle2) report.Error("the second barrel needs _muzzleParticle2 and _smokeParticle2");
}

::DoubleMagazineHolder* AmericanRiffleDouble::DoubleMagazineHolder() const {
  return dynamic_cast<::DoubleMagazineHolder*>(bulletProviderHolder.Get());
}

kx::Routine AmericanRiffleDouble::OnInitEnumerator() {
  // The flag keeps a repeated initialisation from adding the handlers again, which would start two
  // reloads for one drop. It is set only once a holder is found, so a run without one can still
  // couple later.
  if (!coupled_)
    if (::DoubleMagazineHolder* holder = DoubleMagazineHolder()) {
      coupled_ = true;
      holder->SecondMagazineLeaved.Add(this, [this] {
        if (::DoubleMagazineHolder* h = DoubleMagazineHolder()) h->ReloadDouble([this] { OnMagazineReloaded(); });
      });
      holder->SecondMagazineReturned.Add(this, [this] {
        if (::DoubleMagazineHolder* h = DoubleMagazineHolder(); h && !h->AnyLaneMoving()) OnReloadEnd();
      });
    }
  co_await AmericanRiffle::OnInitEnumerator();
}

void AmericanRiffleDouble::OnMagazineReloaded() {
  ::DoubleMagazineHolder* holder = DoubleMagazineHolder();
  if (holder && holder->AnyLaneMoving()) return;  // the other magazine is still on its way
  AmericanRiffle::OnMagazineReloaded();
}

void AmericanRiffleDouble::FireSecondBarrel() {
  kx::World& world = GetWorld();
  ::ShootDetailsProvider* details = shootDetailsProvider.Get();
  // A silencer hides only the flash; the smoke depends on the smoke setting alone.
  if (kx::ParticleSystem* flash = _muzzleParticle2.Get(); flash && !(details && details->IsSliencer())) flash->Play();
  if (gunsettings::EnableSmoke(world))
    if (kx::ParticleSystem* smoke = _smokeParticle2.Get()) smoke->Play();
}

void AmericanRiffleDouble::ShootTheBullet(std::function<void(bool)> onFinished) {
  ::SafetySwitch* safety = SafetySwitch();
  const bool locked = safety && safety->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock;
  ::BoltCarrier* bolt = BoltCarrier();
  // Checked before any round is taken: otherwise a locked safety or an unready bolt would cost the
  // second magazine a round for a shot that is then refused.
  if (locked || !bolt || !bolt->IsReadyToTakeBulletToShoot()) {
    ReportFailure(onFinished);
    return;
  }
  // TakeBullet stands last in the condition because it consumes a round, so a magazine that is off
  // its seat loses nothing. When it fails, the second barrel stays silent and the first still
  // fires.
  if (::DoubleMagazineHolder* holder = DoubleMagazineHolder())
    if (::Magazine* second = holder->SecondMagazine(); second && holder->SecondCurrentState() == MagazineHolder::State::None && second->TakeBullet())
      FireSecondBarrel();
  // The first barrel: the base shot (recoil clip, flash, smoke, sound, vibration, the wait).
  AmericanRiffle::ShootTheBullet(std::move(onFinished));
}

// ---- Bolt carrier ----

void AmericanRiffleDoubleBoltCarrier::VisitFields(kx::FieldVisitor& v) {
  AmericanRiffleBoltCarrier::VisitFields(v);
  v("throwToPoints2", throwToPoints2);
  v("throwMinAndMaxSpeed2", throwMinAndMaxSpeed2);
  v("bulletAngSpeedRange2", bulletAngSpeedRange2);
}

void AmericanRiffleDoubleBoltCarrier::Validate(kx::ValidationReport& report) {
  AmericanRiffleBoltCarrier::Validate(report);
  if (throwToPoints2.empty()) report.Error("throwToPoints2 must hold at least one point");
  if (throwMinAndMaxSpeed2.x > throwMinAndMaxSpeed2.y) report.Error("throwMinAndMaxSpeed2 needs min <= max");
  if (bulletAngSpeedRange2.x > bulletAngSpeedRange2.y) report.Error("bulletAngSpeedRange2 needs min <= max");
}

kx::Routine AmericanRiffleDoubleBoltCarrier::EjectShellOrBulletEnumerator(std::function<void()> onFinished) {
  // Runs as its own routine so that both cases fly together, and starts ahead of the base ejection
  // because it needs the bolt's current round to copy. Only the base ejection receives onFinished,
  // so the caller hears of one ejection, not two.
  StartRoutine(EjectSecondShellOrBulletEnumerator(nullptr));
  auto first = AmericanRiffleBoltCarrier::EjectShellOrBulletEnumerator(std::move(onFinished));
  co_await first;
}

kx::Routine AmericanRiffleDoubleBoltCarrier::EjectSecondShellOrBulletEnumerator(std::function<void()> onFinished) {
  Bullet* source = GetCurrentBullet();
  if (source && !throwToPoints2.empty()) {
    kx::World& world = GetWorld();
    kx::Vec3 from = source->GetTransform().Position();
    int index = world.GetRandom().Range(0, static_cast<int>(throwToPoints2.size()));
    kx::Vec3 d = WorldPos(throwToPoints2[static_cast<std::size_t>(index)]) - from;
    kx::Vec2 xy(d.x, d.y);
    float len = glm::length(xy);
    // A throw point right on the round gives no direction, so the division is skipped and the case
    // only spins. Otherwise an offset of (3, 4) has length 5 and becomes (0.6, 0.8).
    kx::Vec2 direction = len > 0.00001f ? xy / len : kx::Vec2(0.0f);
    float lo = throwMinAndMaxSpeed2.x, hi = throwMinAndMaxSpeed2.y;
    // A round that was not fired leaves at a third of the speed: the default range of 6 to 9
    // becomes 2 to 3.
    if (!source->Shooted()) {
      lo /= 3.0f;
      hi /= 3.0f;
    }
    float speed = world.GetRandom().Range(lo, hi);
    // Behind the gun, so the second case never covers the first.
    kx::SceneObject* copy = world.Instantiate(source->Owner(), kx::Vec3(from.x, from.y, 10.0f), source->GetTransform().Rotation(), nullptr);
    if (Bullet* b = copy->GetComponent<Bullet>()) {
      b->SetShooted(source->Shooted());
      if (IRigid2D* rigid = b->Rigid()) {
        rigid->setIsKinematic(false);
        rigid->setVelocity(direction * speed);
        rigid->setAngularVelocity(world.GetRandom().Range(bulletAngSpeedRange2.x, bulletAngSpeedRange2.y));
      }
    }
    world.Destroy(copy, 5.0f);
  }
  // Reached even when there was nothing to throw, so a caller waiting on onFinished is still
  // released.
  co_await kx::WaitSeconds{0.1f};
  if (onFinished) onFinished();
}

// ---- Simulator ----

::AmericanRiffleDouble* DoubleAmercianRiffleAutoSimulator::AmericanRiffleDouble() const {
  return dynamic_cast<::AmericanRiffleDouble*>(GetGun());
}

void DoubleAmercianRiffleAutoSimulator::Reload() {
  // The cast doubles as a type check. It comes before CanReload, so a simulator paired with the
  // wrong gun throws even when no reload is possible.
  if (!AmericanRiffleDouble()) throw std::logic_error("Override the method in child for other guns");
  if (!CanReload()) return;
  RunAction(BothMagazinesRoutine());
}

kx::Routine DoubleAmercianRiffleAutoSimulator::BothMagazinesRoutine() {
  ActionScope scope(this);
  ::AmericanRiffleDouble* gun = AmericanRiffleDouble();
  // Kept as a Ref and copied into the predicates below because the routine spans frames: an empty
  // holder ends each wait instead of being dereferenced.
  kx::Ref<::DoubleMagazineHolder> holder(gun ? gun->DoubleMagazineHolder() : nullptr);
  if (!holder || !holder->GetLinearInteractionDetector() || !holder->SecondLinearInteractionDetector()) co_return;
  // Both magazines pulled at once: the first by the gun-wide provider, the second by its own.
  auto* first = MakeProvider<LinearAutoInteractionProvider>(holder->GetLinearInteractionDetector());
  ApplyAutoInteractionProvider(first);
  auto* second = MakeProvider<LinearAutoInteractionProvider>(holder->SecondLinearInteractionDetector());
  // Entry 0 is the one extra provider slot, which the holder sets up in its Init for the second
  // lane.
  ApplyMultiInteractionProvider(holder.Get(), second, 0);
  // Both start before the first wait, or the magazines would be pulled one after the other.
  // Waiting in sequence costs nothing, since a second magazine that is already out meets its
  // condition at once.
  first->Start();
  second->Start();
  auto firstOut = DriveUntil(first, [holder] { return !holder || holder->AbleToDropMagazine(); });
  co_await firstOut;
  auto secondOut = DriveUntil(second, [holder] { return !holder || holder->SecondAbleToDropMagazine(); });
  co_await secondOut;
}
