/*
 * Couples the feed cover to the gun's reloading state and runs a bolt whose charging handle moves
 * apart from it. A drag on the handle goes through OnMove to the handle's position, and
 * OnHandleNormalizedChanged then decides whether the bolt follows. AutoLoad instead starts a timed
 * stroke that moves the bolt back and home and sweeps the handle along. autoCycling_ keeps the two
 * apart: while it is set, drags and handle changes leave the bolt alone, and a release leaves the
 * transition for EndCycle to end.
 */
#include "gun/models/belt_fed/m249_gun.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "gun/models/belt_fed/m249_bullet_provider_holder.h"

KX_REGISTER_COMPONENT(M249Gun);
KX_REGISTER_COMPONENT(M249BoltCarrier);

// ---- Gun ----

::M249BulletProviderHolder* M249Gun::M249BulletProviderHolder() const {
  // Null both when no holder is set and when it is of another type, so callers need a single
  // check.
  return dynamic_cast<::M249BulletProviderHolder*>(bulletProviderHolder.Get());
}

void M249Gun::Validate(kx::ValidationReport& report) {
  Gun::Validate(report);
  if (!M249BulletProviderHolder()) report.Error("bulletProviderHolder must be an M249BulletProviderHolder");
  if (!dynamic_cast<M249BoltCarrier*>(boltCarrier.Get())) report.Error("boltCarrier must be an M249BoltCarrier");
}

kx::Routine M249Gun::OnInitEnumerator() {
  co_await Gun::OnInitEnumerator();
  // A second run would add the cover handlers again. The flag is set only once a cover is found,
  // so a run that failed can be repeated.
  if (coupled_) co_return;
  ::M249BulletProviderHolder* cover = M249BulletProviderHolder();
  if (!cover) {
    kx::Log::Error("M249Gun on " + Owner().Path() + ": the feed cover is missing");
    co_return;
  }
  coupled_ = true;
  cover->StartOpen.Add(this, [this] { SetReloading(true); });
  cover->StopClosed.Add(this, [this] { OnReloadEnd(); });
}

// ---- Bolt carrier ----

void M249BoltCarrier::VisitFields(kx::FieldVisitor& v) {
  BoltCarrier::VisitFields(v);
  v("_bolt", _bolt);
  v("_boltMoveDelta", _boltMoveDelta);
}

void M249BoltCarrier::Validate(kx::ValidationReport& report) {
  BoltCarrier::Validate(report);
  // Bolt and handle each get their own position written; as parent and child, one would also carry
  // the other along.
  if (_bolt && handle && (_bolt->IsChildOf(handle.Get()) || handle->IsChildOf(_bolt.Get())))
    report.Error("_bolt and the charging handle must move apart (neither a child of the other)");
}

void M249BoltCarrier::DumpState(nlohmann::json& state) const {
  BoltCarrier::DumpState(state);
  state["handle"] = HandleNormalized();
  state["handleLocked"] = handleLocked_;
}

void M249BoltCarrier::Init() {
  BoltCarrier::Init();
  _boltMoveDelta.SetTransform(_bolt.Get());
  auto d = std::make_unique<LinearInteractionDetector>(handleMoveDelta._moveDirection, handle.Get(), handle.Get(), InteractionProvider());
  d->DetectLinearMove.Add(this, [this](kx::Vec3 m) { OnMove(m); });
  // The raw pointer is taken before ownership moves to the part; the interaction callbacks compare
  // against it.
  detector_ = d.get();
  AddInteractionDetector(std::move(d));
}

void M249BoltCarrier::SetNormalized(float value) {
  BoltCarrier::SetNormalized(value);
  // Reads back the position the base kept instead of using the argument, so the body matches the
  // bolt's actual state.
  if (_bolt) _boltMoveDelta.SetNormalized(Normalized());
}

void M249BoltCarrier::OnDetectorInteractionStart(IIntractable* d) {
  BoltCarrier::OnDetectorInteractionStart(d);
  if (d == detector_) SetLockTransition(true);
}

void M249BoltCarrier::OnDetectorInteractionEnd(IIntractable* d) {
  BoltCarrier::OnDetectorInteractionEnd(d);
  // A release during the automatic cycle leaves it to the cycle to end the transition.
  if (d != detector_ || autoCycling_) return;
  SetLockTransition(false);
  SetIsInTransition(false);
}

void M249BoltCarrier::OnMove(kx::Vec3 move) {
  if (autoCycling_) return;  // the cycle owns the bolt and the handle
  // Stops at home: a handle at 0.2 dragged by -0.5 ends at 0, not -0.3.
  SetHandleNormalized(std::max(0.0f, HandleNormalized() + handleMoveDelta.GetDeltaNormalizedOfDistance(move)));
}

void M249BoltCarrier::OnHandleNormalizedChanged(float last, float value) {
  // Cycle moves the handle too; without this return an engaged handle would drive the bolt a
  // second time from here.
  if (autoCycling_) return;
  // Judged on where the handle was: a pull that starts level with the bolt takes it along.
  if (GetCurrentBullet() && value > 0.0f && Normalized() <= 0.0f) handleLocked_ = false;
  else if (!GetCurrentBullet() && last <= Normalized()) handleLocked_ = true;
  // With an empty chamber, bolt at 0 and handle going 0 to 0.3, the handle engages and the bolt
  // goes to 0.3. With a round loaded the same pull disengages it and the bolt stays at 0. In other
  // cases the last engagement holds, so a handle at 0.3 with the bolt at 0 has to come back level
  // before it can take the bolt.
  if (handleLocked_) SetNormalized(value);
}

void M249BoltCarrier::AutoLoad() {
  SetIsInTransition(true);
  SetLockTransition(true);
  autoCycling_ = true;
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  handleRoutine.Reset(helper);
  helper->Routine(Cycle(), [this] { EndCycle(); });
}

// Both halves count 0 to 1; the second is turned round, so n = 0.25 puts the bolt at 0.75. A
// handle left at 0.9 is then pushed to 0.75, while one at 0.3 waits until the bolt reaches it.
kx::Routine M249BoltCarrier::Cycle() {
  auto back = FrameRoutine::MoveTowardsEnumerator(0.0f, 1.0f, [this](float n) { SetNormalized(n); }, nullptr, ReturnHandleSpeed());
  co_await back;
  auto forward = FrameRoutine::MoveTowardsEnumerator(
      0.0f, 1.0f,
      [this](float n) {
        SetNormalized(1.0f - n);
        SetHandleNormalized(std::min(Normalized(), HandleNormalized()));
      },
      nullptr, ReturnHandleSpeed());
  co_await forward;
}

void M249BoltCarrier::EndCycle() {
  handleRoutine.Reset();
  // Cleared before the finger test, so that a later release gets past the autoCycling_ check in
  // OnDetectorInteractionEnd and ends the transition there.
  autoCycling_ = false;
  // A finger that took the handle meanwhile keeps it; its release ends the transition.
  if (IsInInteraction()) return;
  SetLockTransition(false);
  SetIsInTransition(false);
}

void M249BoltCarrier::OnDisable() {
  // Read before the base call, so the decision rests on the state at the moment of disabling.
  const bool cycling = autoCycling_;
  BoltCarrier::OnDisable();
  if (cycling) {
    // The cycle is cut short: finish it (case out, next round chambered, handle pushed home).
    SetNormalized(1.0f);
    SetNormalized(0.0f);
    SetHandleNormalized(std::min(Normalized(), HandleNormalized()));
  }
  SetLockTransition(false);
  SetIsInTransition(false);
}
