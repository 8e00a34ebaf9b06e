/*
 * Adds a second magazine lane to the inherited holder and makes that lane the gun's source of
 * rounds. The lane reports its release and return to the holder, which tells the lanes apart by
 * address and handles the second itself or hands the call to the base. Dropping either magazine
 * drops the other if it is seated, yet each lane reloads on its own. The second lane's leaving and
 * returning go out as events, from which the gun starts and ends its part of the reload.
 */
#include "gun/models/double_magazine/double_magazine_holder.h"

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/content/component_registry.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(DoubleMagazineHolder);

namespace {
// Compares world bounding boxes, not exact shapes. The tests are strict, so boxes that only share
// an edge, such as 0 to 1 and 1 to 2, do not overlap. An object without a collider overlaps
// nothing.
bool Overlap(kx::SceneObject* a, kx::SceneObject* b) {
  auto* ca = a ? a->GetComponent<kx::Collider2D>() : nullptr;
  auto* cb = b ? b->GetComponent<kx::Collider2D>() : nullptr;
  if (!ca || !cb) return false;
  kx::Vec2 alo, ahi, blo, bhi;
  ca->WorldBounds(alo, ahi);
  cb->WorldBounds(blo, bhi);
  return alo.x < bhi.x && blo.x < ahi.x && alo.y < bhi.y && blo.y < ahi.y;
}
}  // namespace

DoubleMagazineHolder::DoubleMagazineHolder() : second_(*this) {}

void DoubleMagazineHolder::VisitFields(kx::FieldVisitor& v) {
  MagazineHolder::VisitFields(v);
  v("_secondTouchableGO", _secondTouchableGO);
  v("_SecondMagazines", _SecondMagazines);
  v("_SecondMagPosition", _SecondMagPosition);
}

void DoubleMagazineHolder::Validate(kx::ValidationReport& report) {
  MagazineHolder::Validate(report);
  const MagHolderPositions& p = _SecondMagPosition;
  if (!_secondTouchableGO) report.Error("_secondTouchableGO is not set");
  if (!p.magazineHandle || !p.magHandleOriginalPoint || !p.magHandleLeavePoint || !p.magHandleMaximumPoint || !p.magDestroyPoint)
    report.Error("_SecondMagPosition needs the handle, seat, leave, end and destroy points");
  int active = 0;
  for (auto& mag : _SecondMagazines) {
    ::Magazine* g = mag.Get();
    if (!g) {
      report.Error("_SecondMagazines has an empty entry");
      continue;
    }
    if (g->Owner().ActiveSelf()) ++active;
    if (p.magazineHandle && g->Owner().Parent() != p.magazineHandle.Get()) report.Error("second magazines must be direct children of its handle");
  }
  if (active != 1) report.Error("exactly one second magazine must be active");
  // The touch picks only the nearest collider: the two drag areas must not cover each other.
  if (Overlap(touchableGO.Get(), _secondTouchableGO.Get())) report.Error("the two magazines' touch areas overlap");
}

void DoubleMagazineHolder::DumpState(nlohmann::json& state) const {
  MagazineHolder::DumpState(state);
  state["secondMagazineState"] = StateName(SecondCurrentState());
  state["secondSeated"] = SecondSeated();
}

void DoubleMagazineHolder::Init() {
  // One other provider, the primary: the second lane's detector answers to entry 0.
  SetOtherInteractionProviders({InteractionProvider()});
  MagazineHolder::Init();
  MagazineLane::Setup setup;
  setup.touchableGO = _secondTouchableGO;
  setup.magazineHandle = _SecondMagPosition.magazineHandle;
  setup.seat = _SecondMagPosition.magHandleOriginalPoint;
  setup.leave = _SecondMagPosition.magHandleLeavePoint;
  setup.end = _SecondMagPosition.magHandleMaximumPoint;
  setup.destroy = _SecondMagPosition.magDestroyPoint;
  setup.magazines = &_SecondMagazines;
  second_.Init(setup, 1);
  second_.Leaved.Add(this, [this] { SecondMagazineLeaved.Raise(); });
}

// The second magazine feeds the bolt (and the second barrel); the first is never drawn from.
void DoubleMagazineHolder::UpdateBulletProvider() {
  // In any state but None the provider is null, so the bolt cannot draw a round from a magazine
  // that is off its seat.
  SetBulletProvider(second_.CurrentState() == State::None ? second_.Magazine() : nullptr);
}

bool DoubleMagazineHolder::AnyLaneMoving() const { return MagazineHolder::AnyLaneMoving() || second_.CurrentState() != State::None; }

// Narrower than AnyLaneMoving: for the second lane only AutoMoving and Leaved count here, while
// there any state other than None does.
bool DoubleMagazineHolder::AnyLaneOut() const {
  return MagazineHolder::AnyLaneOut() || second_.CurrentState() == State::AutoMoving || second_.CurrentState() == State::Leaved;
}

// Detectors of both lanes report here, so the base sees each call and the second lane reacts only
// to its own detector.
void DoubleMagazineHolder::OnDetectorInteractionStart(IIntractable* d) {
  MagazineHolder::OnDetectorInteractionStart(d);
  if (d == second_.GetLinearInteractionDetector()) second_.OnInteractionStart();
}

void DoubleMagazineHolder::OnDetectorInteractionEnd(IIntractable* d) {
  MagazineHolder::OnDetectorInteractionEnd(d);
  if (d == second_.GetLinearInteractionDetector()) second_.OnInteractionEnd();
}

void DoubleMagazineHolder::LaneReleased(MagazineLane& lane) {
  if (&lane == &second_) DropSecond();
  else MagazineHolder::LaneReleased(lane);
}

void DoubleMagazineHolder::LaneReturned(MagazineLane& lane) {
  if (&lane == &second_) SecondMagazineReturned.Raise();
  else MagazineHolder::LaneReturned(lane);
}

// The seated test stops the two drops from calling each other without end: a second magazine
// already on its way out is left alone.
void DoubleMagazineHolder::DropMagazine() {
  MagazineHolder::DropMagazine();
  if (second_.Seated()) second_.Drop();
}

// The second lane drops first, so that it is no longer seated when DropMagazine tests it. With
// both seated, the calls run second lane, base drop, then a failed test, and each magazine falls
// once.
void DoubleMagazineHolder::DropSecond() {
  second_.Drop();
  if (FirstLane().Seated()) DropMagazine();  // the second is dropping: not started again
}

// The gun passes its OnMagazineReloaded as the callback, which goes on only if no lane is still
// moving by then.
void DoubleMagazineHolder::ReloadDouble(std::function<void()> completed) {
  FrameRoutine::Create(GetWorld(), &Owner(), true)->Routine(second_.ReloadEnumerator(), std::move(completed));
}

void DoubleMagazineHolder::OnDisable() {
  MagazineHolder::OnDisable();
  // Settles a second lane caught in motion by the deactivation. A magazine springing back raises
  // the usual return event, whose handler in the gun ends the reload if nothing else moves;
  // otherwise the reload is ended on the gun directly.
  FinishLaneNow(second_, [this](bool springingBack) {
    SetEnableInteraction(RestoredInteraction());
    if (springingBack) SecondMagazineReturned.Raise();
    else if (Gun* gun = GetGun()) gun->OnReloadEnd();
  });
}
