/*
 * Runs the pump cycle: taps on the fore-end start strokes, and the flags these set decide what the
 * trigger and the shell offers may do. Tube and chamber are counted apart, in bulletsLeft_ and
 * ammoIn_, and the chamber keeps a fired shell until the next opening. Fore-end and offered shell
 * move in separate routines that can overlap, each with an end method that snaps the object into
 * place and updates the state. One scene object plays the offered shell again and again, hidden
 * after each load.
 */
#include "gun/attachments/shotgun_att.h"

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

KX_REGISTER_COMPONENT(ShotgunAtt);

namespace {
void Play(const kx::Ref<kx::AudioSource>& s) {
  if (kx::AudioSource* a = s.Get()) a->Play();
}
void Play(const kx::Ref<kx::ParticleSystem>& p) {
  if (kx::ParticleSystem* ps = p.Get()) ps->Play();
}
kx::Vec3 LocalOf(const kx::Ref<kx::SceneObject>& point) {
  return point ? point->GetTransform().LocalPosition() : kx::Vec3(0.0f);
}
}  // namespace

void ShotgunAtt::VisitFields(kx::FieldVisitor& v) {
  SimpleTapIntractableGunPart::VisitFields(v);
  v("BulletSize", BulletSize);
  v("_slider", _slider);
  v("_sliderMin", _sliderMin);
  v("_sliderMax", _sliderMax);
  v("_Bullet", _Bullet);
  v("_FakeBulletInGo", _FakeBulletInGo);
  v("_trigger", _trigger);
  v("_fireGranadeClip", _fireGranadeClip);
  v("_fireSound", _fireSound);
  v("_SliderSoundOpen", _SliderSoundOpen);
  v("_SliderSoundClose", _SliderSoundClose);
  v("_ejectBulletParticle", _ejectBulletParticle);
  v("_muzzleFlash", _muzzleFlash);
  v("_SmokeParticle", _SmokeParticle);
  v("_granadeDownPos", _granadeDownPos);
  v("_granadeTopPos", _granadeTopPos);
  v("ejectShellSound", ejectShellSound);
  v("loadAmmoSound", loadAmmoSound);
}

void ShotgunAtt::Validate(kx::ValidationReport& report) {
  if (BulletSize < 1) report.Error("BulletSize must be at least 1");
  if (!_slider || !_sliderMin || !_sliderMax) report.Error("_slider, _sliderMin and _sliderMax must be set");
  // Strokes copy the end points' local positions onto the fore-end, which works only under a
  // common parent.
  if (_slider && _sliderMin && _sliderMin->Parent() != _slider->Owner().Parent()) report.Error("the fore-end points must be its siblings");
  if (!_Bullet || !_granadeDownPos || !_granadeTopPos) report.Error("_Bullet and its down and top points must be set");
  if (!_trigger) report.Error("_trigger is not set (the attachment fires from its own trigger)");
}

void ShotgunAtt::DumpState(nlohmann::json& state) const {
  SimpleTapIntractableGunPart::DumpState(state);
  state["bulletsLeft"] = bulletsLeft_;
  state["chambered"] = ammoIn_;
  state["open"] = sliderIsOpen_;
  state["fired"] = bulletFired_;
  state["offered"] = offered_;
}

void ShotgunAtt::OnCreate() {
  SimpleTapIntractableGunPart::OnCreate();
  // The tube starts full and the chamber empty, so the first shot needs a stroke back and one
  // home. With BulletSize 5 that leaves 4 in the tube.
  bulletsLeft_ = BulletSize;
  if (kx::SceneObject* fake = _FakeBulletInGo.Get()) fake->SetActive(false);
  if (GranadeBullet* b = _Bullet.Get()) {
    b->Owner().SetActive(false);
    b->Tapped.Add(this, [this](SimpleTapIntractableGunPart*) { OnShellTapped(); });
  }
  if (auto* s = _slider.Get()) s->Tapped.Add(this, [this](SimpleTapIntractableGunPart*) { OnForeEndTapped(); });
  if (::Trigger* t = _trigger.Get()) t->ActivateStateChanged.Add(this, [this](bool a) { OnTriggerActivated(a); });
  SetShellInteraction();
}

void ShotgunAtt::OnInteractionEnabledChanged(bool value) {
  SimpleTapIntractableGunPart::OnInteractionEnabledChanged(value);
  SetShellInteraction();
}

// The provider is compared on each call, so the shell picks up a changed one the next time its
// state is refreshed.
void ShotgunAtt::SetShellInteraction() {
  // The offered shell's collider is on only while it waits to be tapped.
  if (GranadeBullet* b = _Bullet.Get()) {
    if (b->InteractionProvider() != InteractionProvider()) b->SetInteractionProvider(InteractionProvider());
    b->SetEnableInteraction(offered_ && EnableInteraction());
  }
}

// Worked out from both moves, because one may end while the other still runs and the transition
// must then go on.
void ShotgunAtt::UpdateTransition() { SetIsInTransition(isWorking_ || shellMove_ != ShellMove::None); }

// ---- Fore-end ----

void ShotgunAtt::OnForeEndTapped() {
  if (isWorking_ || !EnableInteraction()) return;
  if (sliderIsOpen_) {
    // The shell leaves the tube as the closing stroke starts, not when it ends. The trigger can't
    // use it early, since isWorking_ and sliderIsOpen_ still block it. With an empty tube the
    // fore-end closes on an empty chamber.
    if (bulletsLeft_ > 0 && !ammoIn_) {
      --bulletsLeft_;
      ammoIn_ = true;
    }
    Play(_SliderSoundOpen);
    Stroke(false);
  } else {
    // Shown during the opening stroke if the chamber holds a shell, fired or not; EndStroke hides
    // it again.
    if (ammoIn_)
      if (kx::SceneObject* fake = _FakeBulletInGo.Get()) fake->SetActive(true);
    Play(_SliderSoundClose);
    Stroke(true);
  }
}

void ShotgunAtt::Stroke(bool toOpen) {
  kx::SceneObject* foreEnd = _slider ? &_slider->Owner() : nullptr;
  if (!foreEnd) return;
  // sliderIsOpen_ keeps its old value until EndStroke, so isWorking_ has to be tested along with
  // it.
  isWorking_ = true;
  strokeToOpen_ = toOpen;
  UpdateTransition();
  kx::Vec3 from = LocalOf(toOpen ? _sliderMin : _sliderMax), to = LocalOf(toOpen ? _sliderMax : _sliderMin);
  kx::Ref<kx::SceneObject> ref(foreEnd);
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  stroke_.Reset(helper);
  helper->MoveTowards(
      from, to, [ref](kx::Vec3 p) {
        if (ref) ref->GetTransform().SetLocalPosition(p);
      },
      [this] { EndStroke(); }, kStrokeSpeed);
}

// Called by the routine or by OnDisable, so the fore-end is set to its exact end point wherever it
// had got to. UpdateTransition comes last because OnOpened may have started an offer, which keeps
// the transition on.
void ShotgunAtt::EndStroke() {
  stroke_.Reset();
  if (kx::SceneObject* foreEnd = _slider ? &_slider->Owner() : nullptr)
    foreEnd->GetTransform().SetLocalPosition(LocalOf(strokeToOpen_ ? _sliderMax : _sliderMin));
  isWorking_ = false;
  if (strokeToOpen_) {
    sliderIsOpen_ = true;
    if (kx::SceneObject* fake = _FakeBulletInGo.Get()) fake->SetActive(false);
    OnOpened();
  } else {
    sliderIsOpen_ = false;
  }
  UpdateTransition();
}

// A live shell is thrown out just like a spent one and does not return to the tube. With the tube
// empty a shell is offered at once, without the delay that follows a last shot.
void ShotgunAtt::OnOpened() {
  if (bulletsLeft_ == 0 && !offered_) Offer();
  if (ammoIn_) {
    ammoIn_ = false;
    Play(ejectShellSound);
    Play(_ejectBulletParticle);
  }
  bulletFired_ = false;
}

// ---- Firing ----

void ShotgunAtt::OnTriggerActivated(bool activated) {
  // ammoIn_ stays set after the shot, so bulletFired_ is what limits a chambered shell to one
  // shot.
  if (!activated || !ammoIn_ || sliderIsOpen_ || isWorking_ || bulletFired_) return;
  bulletFired_ = true;
  Gun* gun = GetGun();
  if (gun && !_fireGranadeClip.empty()) gun->PlayAnimationClip(_fireGranadeClip, true, nullptr);
  Play(_fireSound);
  Play(_muzzleFlash);
  if (gunsettings::EnableSmoke(GetWorld())) Play(_SmokeParticle);
  // Chambering has already taken the shell from the tube, so the count is 0 when the last one is
  // fired.
  if (bulletsLeft_ == 0) OfferLater();
}

// ---- Shells ----

void ShotgunAtt::OfferLater() {
  // At most one delayed offer waits at a time. If opening the fore-end has brought up a shell
  // meanwhile, the checks in Offer turn the late call away.
  if (offerPending_) return;
  offerPending_ = true;
  FrameRoutine::Create(GetWorld(), &Owner(), true)->Delay(kOfferDelay, [this] {
    offerPending_ = false;
    Offer();
  });
}

void ShotgunAtt::Offer() {
  GranadeBullet* b = _Bullet.Get();
  if (!b || offered_ || shellMove_ != ShellMove::None || bulletsLeft_ >= BulletSize) return;
  b->Owner().SetActive(true);
  b->GetTransform().SetLocalRotation(kx::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  MoveShell(ShellMove::Offer, LocalOf(_granadeDownPos), LocalOf(_granadeTopPos));
}

// The count goes up at the tap, not on arrival, so the fore-end can chamber the shell at once.
// Clearing offered_ first turns its interaction off and keeps a second tap from counting it twice.
void ShotgunAtt::OnShellTapped() {
  if (!offered_ || shellMove_ != ShellMove::None || !EnableInteraction()) return;
  offered_ = false;
  ++bulletsLeft_;
  SetShellInteraction();
  kx::Ref<kx::AudioSource> sound(loadAmmoSound.Get());
  FrameRoutine::Create(GetWorld(), &Owner(), true)->Delay(kLoadSoundDelay, [sound] {
    if (kx::AudioSource* s = sound.Get()) s->Play();
  });
  // The shell goes into the tube the way it came.
  MoveShell(ShellMove::Load, LocalOf(_granadeTopPos), LocalOf(_granadeDownPos));
}

// shellMove_ is set first so that UpdateTransition sees it and EndShellMove knows what to commit.
// At 40 units per second a 2-unit path takes 0.05 seconds.
void ShotgunAtt::MoveShell(ShellMove move, kx::Vec3 from, kx::Vec3 to) {
  GranadeBullet* b = _Bullet.Get();
  if (!b) return;
  shellMove_ = move;
  UpdateTransition();
  kx::Ref<GranadeBullet> ref(b);
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  shell_.Reset(helper);
  helper->MoveTowards(
      from, to, [ref](kx::Vec3 p) {
        if (ref) ref->GetTransform().SetLocalPosition(p);
      },
      [this] { EndShellMove(); }, kOfferSpeed);
}

// The move is copied and cleared first: Offer refuses while one is set, and the call at the end
// must get through.
void ShotgunAtt::EndShellMove() {
  shell_.Reset();
  ShellMove move = shellMove_;
  shellMove_ = ShellMove::None;
  GranadeBullet* b = _Bullet.Get();
  if (move == ShellMove::Offer) {
    if (b) b->GetTransform().SetLocalPosition(LocalOf(_granadeTopPos));
    offered_ = true;
  } else if (move == ShellMove::Load) {
    if (b) {
      b->GetTransform().SetLocalPosition(LocalOf(_granadeDownPos));
      b->Owner().SetActive(false);
    }
  }
  SetShellInteraction();
  UpdateTransition();
  // The first offer needs an empty tube, but after a load they go on until it is full. With
  // BulletSize 5, taps take it from 0 to 5 and the fifth brings no further shell.
  if (move == ShellMove::Load && bulletsLeft_ < BulletSize && IsActiveAndEnabled()) Offer();
}

void ShotgunAtt::OnDisable() {
  SimpleTapIntractableGunPart::OnDisable();
  // Moves stopped by deactivation end where they were going.
  if (isWorking_) {
    if (FrameRoutine* r = stroke_.Get()) r->StopRoutineManually();
    EndStroke();
  }
  if (shellMove_ != ShellMove::None) {
    if (FrameRoutine* r = shell_.Get()) r->StopRoutineManually();
    EndShellMove();
  }
  if (offerPending_) {
    offerPending_ = false;
    if (bulletsLeft_ == 0 && !offered_) {
      // The delayed offer died with the routine: the shell is offered at once instead.
      if (GranadeBullet* b = _Bullet.Get()) {
        b->Owner().SetActive(true);
        b->GetTransform().SetLocalPosition(LocalOf(_granadeTopPos));
        offered_ = true;
        SetShellInteraction();
      }
    }
  }
}
