/*
 * Runs the fire, show and load cycle of a grenade launcher as a small state machine. The trigger
 * event spends the loaded grenade and starts a delay, after which the same grenade object is moved
 * into view, and a tap then moves it in. move_ names the step in progress and routine_ holds the
 * helper driving it, while ammoIn_ and ammoShowed_ decide whether a trigger press or a tap is
 * accepted.
 */
#include "gun/attachments/ak_grande_launcher.h"

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/particles/particle_system.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "gun/gun_settings.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(AkGrandeLauncher);

namespace {
// An unset point counts as the local origin.
kx::Vec3 LocalOf(const kx::Ref<kx::SceneObject>& point) {
  return point ? point->GetTransform().LocalPosition() : kx::Vec3(0.0f);
}
}  // namespace

void AkGrandeLauncher::VisitFields(kx::FieldVisitor& v) {
  SimpleTapIntractableGunPart::VisitFields(v);
  v("_trigger", _trigger);
  v("_fireGranadeClip", _fireGranadeClip);
  v("_fireSound", _fireSound);
  v("_explosionFarSound", _explosionFarSound);
  v("_ammoInSound", _ammoInSound);
  v("_Ammo", _Ammo);
  v("_AmmoShowEnd", _AmmoShowEnd);
  v("_AmmoShowStart", _AmmoShowStart);
  v("_AmmoInStart", _AmmoInStart);
  v("AmmoInEnd", AmmoInEnd);
  v("_Smoke", _Smoke);
  v("_AmmoIn", _AmmoIn);
}

void AkGrandeLauncher::Validate(kx::ValidationReport& report) {
  if (!_trigger) report.Error("_trigger is not set (the attachment fires from its own trigger)");
  if (!_Ammo) report.Error("_Ammo is not set");
  if (!_AmmoShowStart || !_AmmoShowEnd || !_AmmoInStart || !AmmoInEnd) report.Error("the show and load points must be set");
  // Moves copy a point's local position straight onto the grenade, so the two agree only under the
  // same parent.
  if (_Ammo && _AmmoShowStart && _AmmoShowStart->Parent() != _Ammo->Owner().Parent()) report.Error("the points must be siblings of _Ammo");
}

void AkGrandeLauncher::DumpState(nlohmann::json& state) const {
  SimpleTapIntractableGunPart::DumpState(state);
  state["ammoIn"] = ammoIn_;
  state["ammoShowed"] = ammoShowed_;
}

void AkGrandeLauncher::OnCreate() {
  SimpleTapIntractableGunPart::OnCreate();
  ammoIn_ = _AmmoIn;
  if (GranadeBullet* a = _Ammo.Get()) {
    a->Owner().SetActive(false);
    a->Tapped.Add(this, [this](SimpleTapIntractableGunPart*) { OnAmmoTapped(); });
  }
  if (::Trigger* t = _trigger.Get()) t->ActivateStateChanged.Add(this, [this](bool on) { OnTriggerActivated(on); });
}

void AkGrandeLauncher::OnTriggerActivated(bool activated) {
  // ammoIn_ stays false from a shot until the next accepted tap, so presses during the wait or the
  // show do nothing. Past this line, Load is the only move that can be running.
  if (!activated || !ammoIn_) return;
  // A grenade still being pushed in is fired from where it is: the push ends here.
  if (move_ == Move::Load) CancelMove();
  if (GranadeBullet* a = _Ammo.Get()) a->Owner().SetActive(false);
  Gun* gun = GetGun();
  if (gun && !_fireGranadeClip.empty()) gun->PlayAnimationClip(_fireGranadeClip, true, nullptr);
  if (kx::AudioSource* s = _fireSound.Get()) s->Play();
  if (kx::ParticleSystem* p = _Smoke.Get(); p && gunsettings::EnableSmoke(GetWorld())) p->Play();
  // The far blast gets its own helper, which routine_ does not hold, so cancelling or finishing a
  // move does not stop it. With the shot at 0 s, the new grenade starts to show at 1 s and the
  // blast sounds at 2 s.
  kx::Ref<kx::AudioSource> far(_explosionFarSound.Get());
  if (far) FrameRoutine::Create(GetWorld(), &Owner(), true)->Delay(kFarBlastDelay, [far] {
      if (kx::AudioSource* s = far.Get()) s->Play();
    });
  ammoIn_ = false;
  ammoShowed_ = false;
  move_ = Move::Waiting;
  SetIsInTransition(true);
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  routine_.Reset(helper);
  helper->Delay(kShowDelay, [this] {
    routine_.Reset();
    move_ = Move::None;
    if (GranadeBullet* a = _Ammo.Get()) {
      a->Owner().SetActive(true);
      a->SetBulletFired(false);
    }
    StartMove(Move::Show, _AmmoShowStart, _AmmoShowEnd);
  });
}

void AkGrandeLauncher::OnAmmoTapped() {
  // ammoShowed_ stays true after loading, so it is ammoIn_ that turns away another tap once the
  // push has ended.
  if (!ammoShowed_ || ammoIn_ || move_ != Move::None) return;
  if (kx::AudioSource* s = _ammoInSound.Get()) s->Play();
  ammoIn_ = true;  // loaded at the tap, once
  StartMove(Move::Load, _AmmoInStart, AmmoInEnd);
}

void AkGrandeLauncher::StartMove(Move move, const kx::Ref<kx::SceneObject>& from, const kx::Ref<kx::SceneObject>& to) {
  GranadeBullet* a = _Ammo.Get();
  if (!a) return;
  move_ = move;
  SetIsInTransition(true);
  kx::Ref<GranadeBullet> ref(a);
  a->GetTransform().SetLocalRotation(kx::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  routine_.Reset(helper);
  helper->MoveTowards(
      LocalOf(from), LocalOf(to), [ref](kx::Vec3 p) {
        if (ref) ref->GetTransform().SetLocalPosition(p);
      },
      [this] { FinishMove(); }, kMoveSpeed);
}

void AkGrandeLauncher::FinishMove() {
  routine_.Reset();
  Move move = move_;
  move_ = Move::None;
  GranadeBullet* a = _Ammo.Get();
  switch (move) {
    // Only OnDisable gets here, because the delay callback sets move_ to None before it starts
    // Show. The grenade is revealed and falls through to the show end, ready for a tap.
    case Move::Waiting:
      if (a) {
        a->Owner().SetActive(true);
        a->SetBulletFired(false);
      }
      [[fallthrough]];
    case Move::Show:
      if (a) a->GetTransform().SetLocalPosition(LocalOf(_AmmoShowEnd));
      ammoShowed_ = true;
      break;
    case Move::Load:
      if (a) a->Owner().SetActive(false);
      break;
    case Move::None: break;
  }
  SetIsInTransition(false);
}

// Unlike FinishMove, this leaves the grenade active and where it is; the caller hides it.
void AkGrandeLauncher::CancelMove() {
  if (FrameRoutine* r = routine_.Get()) r->StopRoutineManually();
  routine_.Reset();
  move_ = Move::None;
  SetIsInTransition(false);
}

void AkGrandeLauncher::OnDisable() {
  SimpleTapIntractableGunPart::OnDisable();
  // A wait or a move stopped by deactivation ends where it was going.
  if (move_ == Move::None) return;
  // Stop the helper before FinishMove drops the reference, or it could still move the grenade and
  // finish a second time.
  if (FrameRoutine* r = routine_.Get()) r->StopRoutineManually();
  FinishMove();
}
