/*
 * Plays reload and load as scripted drags and taps on the parts' own detectors, so the parts react
 * as they do to a finger. Reload and Load check their conditions and hand a routine to RunAction;
 * the routine drives one part at a time until it reports the wanted position. The cover's position
 * also gates the actions: firing and reloading need it shut, loading only needs it short of fully
 * open. Parts are held by Ref and tested again after waits, since they may be gone by then.
 */
#include "gun/models/belt_fed/m249_gun_auto_simulator.h"

#include <stdexcept>

#include "core/show_hidable.h"
#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "gun/models/belt_fed/m249_bullet_provider_holder.h"
#include "gun/models/belt_fed/m249_gun.h"

KX_REGISTER_COMPONENT(M249GunAutoSimulator);

::M249Gun* M249GunAutoSimulator::M249() const { return dynamic_cast<::M249Gun*>(GetGun()); }

float M249GunAutoSimulator::Cover() const {
  ::M249Gun* gun = M249();
  M249BulletProviderHolder* cover = gun ? gun->M249BulletProviderHolder() : nullptr;
  // With no gun or cover this reads as fully open, which makes all three checks below refuse.
  return cover ? cover->HandleNormalized() : 1.0f;
}

bool M249GunAutoSimulator::CanFire() const { return GunAutoSimulator::CanFire() && Cover() <= 0.0f; }
bool M249GunAutoSimulator::CanReload() const { return GunAutoSimulator::CanReload() && Cover() <= 0.0f; }
bool M249GunAutoSimulator::CanLoad() const { return GunAutoSimulator::CanLoad() && Cover() < 1.0f; }

void M249GunAutoSimulator::Reload() {
  // A wrong gun type is a setup error and throws; a reload that is merely not possible now returns
  // quietly.
  if (!M249()) throw std::logic_error("Override the method in child for other guns");
  if (!CanReload()) return;
  RunAction(BeltReloadRoutine());
}

kx::Routine M249GunAutoSimulator::BeltReloadRoutine() {
  ActionScope scope(this);
  ::M249Gun* gun = M249();
  kx::Ref<M249BulletProviderHolder> cover(gun ? gun->M249BulletProviderHolder() : nullptr);
  if (!cover || !cover->GetAngularInteractionDetector() || !cover->BeltTapInteractionDetector()) co_return;
  const kx::Time& time = co_await kx::FrameTime{};
  auto turn = [this, cover](bool open) {
    auto* p = MakeProvider<AngularAutoInteractionProvider>(cover->GetAngularInteractionDetector());
    p->Speed = kCoverSpeed;
    p->PositiveDirection = open;
    ApplyAutoInteractionProvider(p);
    p->Start();
    return p;
  };
  auto* opening = turn(true);
  auto open = DriveUntil(opening, [cover] { return !cover || cover->HandleNormalized() >= 1.0f; });
  co_await open;
  // The released cover finishes its swing before the belt is touched.
  double start = time.UnscaledTime();
  // Ends on a settled open cover, a lost cover or the time limit. CanReload below sorts these out,
  // so a cover that did not get fully open ends the action without a tap.
  auto rests = kx::WaitUntil{[cover, &time, start] {
    return !cover || (cover->LastOrCurrentOpen() && !cover->IsInTransition()) || time.UnscaledTime() - start >= kActionTimeLimit;
  }};
  co_await rests;
  if (!cover || !cover->CanReload()) co_return;
  auto* tap = MakeProvider<TapAutoInteractionProvider>(cover->BeltTapInteractionDetector());
  ApplyAutoInteractionProvider(tap);
  tap->Start();
  RemoveAutoInteractionProvider();
  // The waits capture start by reference; the earlier one is over, so resetting it gives the belt
  // change its own time window.
  start = time.UnscaledTime();
  auto changed = kx::WaitUntil{[cover, &time, start] {
    return !cover || (!cover->ChangingBullet() && !cover->IsInTransition()) || time.UnscaledTime() - start >= kBeltChangeLimit;
  }};
  // Reaching the limit does not abort: as long as the cover exists it is still turned shut.
  co_await changed;
  if (!cover) co_return;
  auto* closing = turn(false);
  auto shut = DriveUntil(closing, [cover] { return !cover || cover->HandleNormalized() <= 0.0f; });
  co_await shut;
}

void M249GunAutoSimulator::Load() {
  ::M249Gun* gun = M249();
  // Throws when there is no gun or bolt carrier, while an action that is only barred for now
  // returns silently below.
  if (!gun || !gun->BoltCarrier()) throw InvalidOperationError();
  if (!dynamic_cast<M249BoltCarrier*>(gun->BoltCarrier())) throw std::logic_error("Not Implemented");
  if (!CanLoad()) return;
  RunAction(HandleLoadRoutine());
}

kx::Routine M249GunAutoSimulator::HandleLoadRoutine() {
  ActionScope scope(this);
  ::M249Gun* gun = M249();
  kx::Ref<M249BoltCarrier> bolt(gun ? dynamic_cast<M249BoltCarrier*>(gun->BoltCarrier()) : nullptr);
  if (!bolt || !bolt->GetLinearInteractionDetector()) co_return;
  // Back first, then home. The second pass can wait for exactly 0 because the carrier's OnMove
  // clamps the handle there.
  for (bool back : {true, false}) {
    if (!bolt) co_return;
    auto* p = MakeProvider<LinearAutoInteractionProvider>(bolt->GetLinearInteractionDetector());
    p->Speed = kHandleSpeed;
    p->PositiveDirection = back;
    ApplyAutoInteractionProvider(p);
    p->Start();
    auto drive = DriveUntil(p, [bolt, back] { return !bolt || (back ? bolt->HandleNormalized() > 0.99f : bolt->HandleNormalized() <= 0.0f); });
    co_await drive;
  }
}
