/*
 * Runs the feed cover and the belt change of a belt-fed gun. Dragging the cover sets its position
 * directly, and letting go starts a routine that swings it fully open or shut; while it rests
 * open, the bolt and trigger are disabled. A tap on the belt with the cover fully open starts two
 * routines side by side, one clearing the spent links and one replacing the belt. A drag, a swing
 * or a belt change each keeps the holder in transition, and OnDisable brings unfinished swings and
 * changes to their end state.
 */
#include "gun/models/belt_fed/m249_bullet_provider_holder.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"
#include "gun/gun.h"
#include "gun/models/belt_fed/bullet_belt.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(M249BulletProviderHolder);

namespace m = kx::maths;

namespace {
void PlaySound(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
const kx::Vec3 kUp(0.0f, 1.0f, 0.0f);
}  // namespace

void M249BulletProviderHolder::VisitFields(kx::FieldVisitor& v) {
  MultiIntractableGunPart::VisitFields(v);
  v("_belt", _belt);
  v("_LinkHolder", _LinkHolder);
  v("_handle", _handle);
  v("_handleTransformDelta", _handleTransformDelta);
  v("_activateNormalized", _activateNormalized);
  v("_dropDistance", _dropDistance);
  v("_CoverOpenAudio", _CoverOpenAudio);
  v("_CoverCloseAudio", _CoverCloseAudio);
  v("_BeltChangeAudio", _BeltChangeAudio);
  v("_BeltChangeFinishAudio", _BeltChangeFinishAudio);
  v("_OnCoverTouchAudio", _OnCoverTouchAudio);
}

void M249BulletProviderHolder::Validate(kx::ValidationReport& report) {
  if (!_belt) report.Error("_belt is not set");
  if (!_LinkHolder) report.Error("_LinkHolder is not set");
  else if (_belt && _belt->_linkHolder.Get() != _LinkHolder.Get()) report.Error("_LinkHolder and the belt's _linkHolder must be one object");
  if (!_handle) report.Error("_handle is not set");
  const TransformDelta& d = _handleTransformDelta;
  if (d.IsPositionMainDriver()) report.Error(kPositionDriverMessage);
  // The scripted opening turns the cover the positive way: that must open it.
  else if (!(d._deltaRot > 0.0f) || d._usePoints) report.Error("_handleTransformDelta must open by a positive turn (_deltaRot > 0, no points)");
  // The moved share is clamped to 0..1 and must exceed this value, so at 1 the cover could never
  // change sides.
  if (!(_activateNormalized > 0.0f && _activateNormalized < 1.0f)) report.Error("_activateNormalized must lie between 0 and 1");
  if (!(_dropDistance > 0.0f)) report.Error("_dropDistance must be positive");
}

void M249BulletProviderHolder::DumpState(nlohmann::json& state) const {
  BulletProviderHolder::DumpState(state);
  state["open"] = lastOrCurrentOpen_;
  state["changingBullet"] = changingBullet_;
  state["clearingLinks"] = clearingLinks_;
}

void M249BulletProviderHolder::UpdateBulletProvider() { SetBulletProvider(_belt.Get()); }

// ---- Set-up ----

void M249BulletProviderHolder::OnCreate() {
  UpdateBulletProvider();
  if (_handleTransformDelta.IsPositionMainDriver()) throw std::logic_error(kPositionDriverMessage);
  _handleTransformDelta.SetTransform(_handle.Get());
  if (kx::SceneObject* cover = _handle.Get()) {
    auto d = std::make_unique<AngularInteractionDetector>(_handleTransformDelta._rotDirection, cover, cover, InteractionProvider());
    d->SetEnableInteraction(EnableInteraction());
    d->DetectRotate.Add(this, [this](float angle) {
      // Turns are applied only during a drag, because SetHandleNormalized throws when the holder
      // is not in transition.
      if (lockTransition_) SetHandleNormalized(HandleNormalized() + _handleTransformDelta.GetDeltaNormalizedOfAngle(angle));
    });
    // The raw pointer is taken before the move hands the detector over; afterwards d is empty.
    cover_ = d.get();
    AddInteractionDetector(0, std::move(d));
  }
  if (BulletBelt* belt = _belt.Get()) {
    auto t = std::make_unique<TapInteractionDetector>(&belt->Owner(), InteractionProvider());
    t->SetEnableInteraction(EnableInteraction());
    t->DetectTap.Add(this, [this] {
      // The clamp makes a fully open cover exactly 1, so a cover still swinging does not allow a
      // belt change.
      if (HandleNormalized() >= 1.0f) Reload(nullptr);
    });
    beltTap_ = t.get();
    AddInteractionDetector(0, std::move(t));
    // The rest position is stored once here, because the belt's own position is of no use as a
    // reference while it is being lowered.
    beltRest_ = belt->GetTransform().LocalPosition();
  }
  if (kx::SceneObject* links = _LinkHolder.Get()) linkRest_ = links->GetTransform().LocalPosition();
}

bool M249BulletProviderHolder::RestoredInteraction() const {
  Gun* gun = const_cast<M249BulletProviderHolder*>(this)->GetGun();
  if (!gun) return true;
  // After a belt change, interaction returns to what the gun allows at that moment, not simply to
  // on: the gun may have disabled this part meanwhile.
  return gun->Interaction() && !gun->IsDisabledPart(this);
}

// Has to be called after a change to any of these three, since the transition flag is not derived
// on its own.
void M249BulletProviderHolder::UpdateTransition() { SetIsInTransition(lockTransition_ || handleRoutine_ || changingBullet_); }

// ---- Cover ----

void M249BulletProviderHolder::SetHandleNormalized(float value) {
  if (!IsInTransition()) throw std::logic_error(kNotInTransitionMessage);
  const float previous = handleNormalized_;
  handleNormalized_ = m::Clamp01(value);
  _handleTransformDelta.SetNormalized(handleNormalized_);
  // Events fire on crossing 0.01, not on each move: 0 to 0.02 raises StartOpen, 0.02 to 0.5 raises
  // nothing, and 0.05 to 0 raises StopClosed.
  if (previous > 0.01f && handleNormalized_ <= 0.01f) StopClosed.Raise();
  else if (previous < 0.01f && handleNormalized_ >= 0.01f) StartOpen.Raise();
}

void M249BulletProviderHolder::SetLockTransition(bool value) {
  if (value == lockTransition_) return;
  lockTransition_ = value;
  if (value) {
    // Taking hold of a swinging cover stops the swing, so the routine and the hand do not both set
    // the position.
    StopCover();
    UpdateTransition();
  } else {
    Release();
  }
}

void M249BulletProviderHolder::StopCover() {
  if (FrameRoutine* r = handleRoutine_.Get()) r->StopRoutineManually();
  handleRoutine_.Reset();
}

void M249BulletProviderHolder::Release() {
  StopCover();
  const float h = HandleNormalized();
  // Measures travel from the side where the cover last rested. With a threshold of 0.3, a closed
  // cover lifted to 0.4 has moved 0.4 and opens; an open one pushed down to 0.8 has moved only 0.2
  // and returns to 1.
  const float moved = m::Clamp01(lastOrCurrentOpen_ ? 1.0f - h : h);
  float target;
  if (moved > _activateNormalized) {
    currentTargetOpen_ = !lastOrCurrentOpen_;
    target = lastOrCurrentOpen_ ? 0.0f : 1.0f;
  } else {
    currentTargetOpen_ = lastOrCurrentOpen_;
    PlaySound(_CoverCloseAudio);
    target = lastOrCurrentOpen_ ? 1.0f : 0.0f;
  }
  // Falling back to the same side is not a swing, so it does not touch the gun's disabled parts.
  const bool swing = currentTargetOpen_ != lastOrCurrentOpen_;
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  // The reference is stored before the movement begins: the drag lock is already off, and this
  // alone may keep the holder in transition, which SetHandleNormalized requires.
  handleRoutine_.Reset(helper);
  UpdateTransition();
  helper->MoveTowards(
      h, target, [this](float v) { SetHandleNormalized(v); },
      [this, swing] {
        // Cleared first, so that the UpdateTransition below no longer sees a running swing.
        handleRoutine_.Reset();
        if (swing) FinishSwing();
        UpdateTransition();
      },
      kCoverSpeed);
}

void M249BulletProviderHolder::FinishSwing() {
  // The resting side changes only on arrival. A swing caught halfway is therefore still measured
  // from the side it left.
  lastOrCurrentOpen_ = currentTargetOpen_;
  PlaySound(_CoverOpenAudio);
  SetFrameParts(lastOrCurrentOpen_);
}

void M249BulletProviderHolder::SetFrameParts(bool open) {
  Gun* gun = GetGun();
  if (!gun) return;
  std::vector<IIntractableGunPart*> parts;
  if (BoltCarrier* b = gun->BoltCarrier()) parts.push_back(b);
  if (Trigger* t = gun->Trigger()) parts.push_back(t);
  // The same parts are added on opening and removed on closing, so the two calls must stay paired;
  // FinishSwing runs only when the side has changed.
  if (open) gun->AddDisableParts(parts);
  else gun->RemoveDisableParts(parts);
}

void M249BulletProviderHolder::OnDetectorInteractionStart(IIntractable* d) {
  MultiIntractableGunPart::OnDetectorInteractionStart(d);
  SetLockTransition(true);
  PlaySound(_OnCoverTouchAudio);
}

void M249BulletProviderHolder::OnDetectorInteractionEnd(IIntractable* d) {
  MultiIntractableGunPart::OnDetectorInteractionEnd(d);
  // The cover and the belt have separate detectors, so the cover is released only when neither is
  // still held.
  if (!AnyDetectorInInteraction(nullptr)) SetLockTransition(false);
}

// ---- Belt change ----

void M249BulletProviderHolder::Reload(std::function<void()> onComplete) {
  // A refused reload returns without calling onComplete.
  if (!CanReload() || !IsActiveAndEnabled()) return;
  StartRoutine(ClearLinks());
  StartRoutine(ChangeBelt(std::move(onComplete)));
}

void M249BulletProviderHolder::PlaceBelt(const kx::Vec3& position) {
  if (BulletBelt* belt = _belt.Get()) belt->GetTransform().SetLocalPosition(position);
}

kx::Routine M249BulletProviderHolder::ClearLinks() {
  kx::SceneObject* links = _LinkHolder.Get();
  // A second clearing during the first is skipped, as both would move the same holder.
  if (!links || clearingLinks_) co_return;
  clearingLinks_ = true;
  // The holder may be destroyed during the waits, so the routine keeps a checked reference and
  // looks it up again after each one.
  kx::Ref<kx::SceneObject> ref(links);
  const kx::Vec3 s = linkRest_, down = s - kUp * kLinkClearDrop;
  auto fall = FrameRoutine::MoveTowardsEnumerator(
      0.0f, 1.0f,
      [ref, s, down](float v) {
        if (kx::SceneObject* o = ref.Get()) o->GetTransform().SetLocalPosition(m::Lerp(s, down, v));
      },
      nullptr, kLinkClearSpeed);
  co_await fall;
  co_await kx::WaitSeconds{kLinkClearWait};
  if (kx::SceneObject* o = ref.Get()) {
    // The links are hidden before the holder jumps back up, so the fallen links are not seen
    // returning.
    for (auto* r : o->GetComponentsInChildren<kx::MeshRenderer>(true)) r->SetEnabled(false);
    for (auto* r : o->GetComponentsInChildren<kx::SpriteRenderer>(true)) r->SetEnabled(false);
    o->GetTransform().SetLocalPosition(s);
  }
  clearingLinks_ = false;
}

kx::Routine M249BulletProviderHolder::ChangeBelt(std::function<void()> onComplete) {
  BulletBelt* belt = _belt.Get();
  if (changingBullet_ || !belt) co_return;
  changingBullet_ = true;
  // Tells OnDisable whether an interrupted change still owes the gun a fresh belt.
  beltRenewed_ = false;
  PlaySound(_BeltChangeAudio);
  // Interaction stays off for the whole change, so the belt and cover cannot be used until it
  // ends.
  SetEnableInteraction(false);
  UpdateTransition();
  kx::Ref<BulletBelt> ref(belt);
  const kx::Vec3 s = beltRest_, t = s - kUp * _dropDistance;
  // Builds the step function for both directions; it copies the reference and the two end points,
  // so it does not depend on this routine's locals.
  auto place = [ref](const kx::Vec3& from, const kx::Vec3& to) {
    return [ref, from, to](float v) {
      if (BulletBelt* b = ref.Get()) b->GetTransform().SetLocalPosition(m::Lerp(from, to, v));
    };
  };
  // A belt with rounds left is seen going down; an empty one is put at the low point at once, and
  // the rest of the sequence is the same.
  if (belt->CurrentBullets() > 0) {
    auto drop = FrameRoutine::MoveTowardsEnumerator(0.0f, 1.0f, place(s, t), nullptr, kBeltSpeed);
    co_await drop;
  } else {
    PlaceBelt(t);
  }
  co_await kx::WaitSeconds{kBeltDownWait};
  // The new belt is made while the provider is lowered, then rises with it. Reload also refills
  // the count.
  if (BulletBelt* b = ref.Get()) b->Reload(-1);
  beltRenewed_ = true;
  co_await kx::WaitSeconds{kBeltNewWait};
  auto rise = FrameRoutine::MoveTowardsEnumerator(0.0f, 1.0f, place(t, s), nullptr, kBeltSpeed);
  co_await rise;
  // The flag is cleared before the interaction, the transition and the callback, so onComplete
  // already finds the change finished.
  changingBullet_ = false;
  SetEnableInteraction(RestoredInteraction());
  UpdateTransition();
  if (onComplete) onComplete();
  PlaySound(_BeltChangeFinishAudio);
}

void M249BulletProviderHolder::OnDisable() {
  MultiIntractableGunPart::OnDisable();
  // Deactivation stops the routines without their ends: complete each step at once.
  lockTransition_ = false;
  if (handleRoutine_) {
    StopCover();
    const float target = currentTargetOpen_ ? 1.0f : 0.0f;
    // Repeats the position and event work of SetHandleNormalized without its demand that the
    // holder be in transition.
    const float previous = handleNormalized_;
    handleNormalized_ = target;
    _handleTransformDelta.SetNormalized(target);
    if (previous > 0.01f && target <= 0.01f) StopClosed.Raise();
    else if (previous < 0.01f && target >= 0.01f) StartOpen.Raise();
    // Finishing the swing here also brings the bolt and trigger in line with the side the cover
    // ends on.
    if (currentTargetOpen_ != lastOrCurrentOpen_) FinishSwing();
  }
  if (clearingLinks_) {
    // Leaves the links as ClearLinks would: hidden, with the holder back at rest.
    if (kx::SceneObject* o = _LinkHolder.Get()) {
      for (auto* r : o->GetComponentsInChildren<kx::MeshRenderer>(true)) r->SetEnabled(false);
      for (auto* r : o->GetComponentsInChildren<kx::SpriteRenderer>(true)) r->SetEnabled(false);
      o->GetTransform().SetLocalPosition(linkRest_);
    }
    clearingLinks_ = false;
  }
  if (changingBullet_) {
    // A belt deactivated with the holder is renewed when it is enabled again.
    if (BulletBelt* b = _belt.Get(); b && !beltRenewed_ && b->IsActiveAndEnabled()) b->Reload(-1);
    // The belt may have been stopped anywhere on its way, so it goes straight back to its rest
    // position.
    PlaceBelt(beltRest_);
    changingBullet_ = false;
    SetEnableInteraction(RestoredInteraction());
  }
  // Comes last, when the drag, swing and belt change flags are all cleared, so the holder leaves
  // its transition.
  UpdateTransition();
}
