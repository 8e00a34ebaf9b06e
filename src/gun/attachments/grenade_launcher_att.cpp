/*
 * Runs the launcher as a small state machine around one grenade object. Events from the sliding
 * barrel, the grenade and the trigger reach handlers that check the state flags, start a
 * routine-driven move and leave it to FinishMove to commit the result. move_ names the move under
 * way and blocks or redirects the handlers meanwhile. The working order is open, tap, shut, fire,
 * open again; a spent case counts as loaded until its ejection has finished, and then the next
 * grenade rises if the barrel is open.
 */
#include "gun/attachments/grenade_launcher_att.h"

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/core/random.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "gun/gun_settings.h"
#include "gun/trigger.h"
#include "ui/workshop/follower.h"

KX_REGISTER_COMPONENT(GrenadeLauncherAtt);

namespace {
// The reference is copied into the routine and looked up again when the delay ends, so a source
// destroyed meanwhile is skipped. An unset source starts no routine.
void PlayLater(kx::World& world, kx::SceneObject* on, const kx::Ref<kx::AudioSource>& source, float delay) {
  kx::Ref<kx::AudioSource> s(source.Get());
  if (!s) return;
  FrameRoutine::Create(world, on, true)->Delay(delay, [s] {
    if (kx::AudioSource* a = s.Get()) a->Play();
  });
}
// Gives zero for an unset point. The result fits the grenade only while both have the same parent.
kx::Vec3 LocalOf(const kx::Ref<kx::SceneObject>& point) {
  return point ? point->GetTransform().LocalPosition() : kx::Vec3(0.0f);
}
}  // namespace

void GrenadeLauncherAtt::VisitFields(kx::FieldVisitor& v) {
  SimpleTapIntractableGunPart::VisitFields(v);
  v("_slider", _slider);
  v("_BulletTemplate", _BulletTemplate);
  v("_bulletPosForEject", _bulletPosForEject);
  v("_BulletFollower", _BulletFollower);
  v("_trigger", _trigger);
  v("_fireGranadeClip", _fireGranadeClip);
  v("_fireSound", _fireSound);
  v("_Smoke", _Smoke);
  v("_granadeDownPos", _granadeDownPos);
  v("_granadeTopPos", _granadeTopPos);
  v("ejectShellSound", ejectShellSound);
  v("loadAmmoSound", loadAmmoSound);
  v("_explosionFarSound", _explosionFarSound);
}

void GrenadeLauncherAtt::Validate(kx::ValidationReport& report) {
  if (!_slider) report.Error("_slider is not set");
  if (!_BulletTemplate || !_BulletTemplate->GetComponent<GranadeBullet>() || !_BulletTemplate->GetComponent<kx::Rigidbody2D>())
    report.Error("_BulletTemplate must be a GranadeBullet template with a Rigidbody2D");
  if (!_trigger) report.Error("_trigger is not set (the attachment fires from its own trigger)");
  if (!_BulletFollower) report.Error("_BulletFollower is not set");
  if (!_granadeDownPos || !_granadeTopPos || !_bulletPosForEject) report.Error("the down, top and eject points must be set");
  // Show and Hide copy these points' local positions straight onto the grenade, which is made as a
  // child of the launcher. Under another parent the same numbers would mean another place.
  for (const auto* p : {&_granadeDownPos, &_granadeTopPos})
    if (*p && (*p)->Parent() != &Owner()) report.Error("the down and top points must be children of the launcher");
}

void GrenadeLauncherAtt::DumpState(nlohmann::json& state) const {
  SimpleTapIntractableGunPart::DumpState(state);
  state["sliderIsOpen"] = sliderIsOpen_;
  state["ammoIn"] = ammoIn_;
  state["ammoShowed"] = ammoShowed_;
  state["bulletFired"] = bulletFired_;
}

// ---- Set-up ----

void GrenadeLauncherAtt::OnCreate() {
  SimpleTapIntractableGunPart::OnCreate();
  // The two end events alone set sliderIsOpen_, so between the ends it keeps the last end reached.
  // Activation comes earlier, at 0.6 by default, which lets the case fly before the barrel is
  // fully open.
  if (GranadeInteractable* s = _slider.Get()) {
    s->HandleReachEnd.Add(this, [this] { OnOpened(); });
    s->HandleReachStart.Add(this, [this] { OnClosed(); });
    s->ActivateStateChanged.Add(this, [this](bool a) { OnSliderActivated(a); });
  }
  if (::Trigger* t = _trigger.Get()) t->ActivateStateChanged.Add(this, [this](bool a) { OnTriggerActivated(a); });
  // The follower runs from the tap that loads a grenade until the shot.
  if (Follower* f = _BulletFollower.Get()) f->SetEnabled(false);
  MakeGrenade();
}

// Makes the grenade hidden at the down point and wires its tap. Runs at set-up, and again from
// ShowGrenade once an ejection has left bullet_ empty.
void GrenadeLauncherAtt::MakeGrenade() {
  kx::SceneObject* tmpl = _BulletTemplate.Get();
  kx::SceneObject* down = _granadeDownPos.Get();
  if (!tmpl || !down) return;
  kx::SceneObject* made =
      GetWorld().Instantiate(*tmpl, down->GetTransform().Position(), down->GetTransform().Rotation(), &Owner());
  if (!made) return;
  made->SetActive(false);
  bullet_.Reset(made->GetComponent<GranadeBullet>());
  if (GranadeBullet* b = bullet_.Get()) {
    b->SetInteractionProvider(InteractionProvider());
    b->Tapped.Add(this, [this](SimpleTapIntractableGunPart*) { OnGrenadeTapped(); });
  }
  SetGrenadeInteraction();
}

// The grenade is an interactive part of its own, so a new provider has to be handed on; a grenade
// made later gets it in MakeGrenade.
void GrenadeLauncherAtt::OnInteractionProviderChanged(IInteractionProvider* provider) {
  if (GranadeBullet* b = bullet_.Get()) b->SetInteractionProvider(provider);
}

void GrenadeLauncherAtt::OnInteractionEnabledChanged(bool value) {
  SimpleTapIntractableGunPart::OnInteractionEnabledChanged(value);
  SetGrenadeInteraction();
}

// A loaded grenade, spent or not, takes no taps. The result depends on ammoIn_ and the launcher's
// own switch, so this must run again when either changes.
void GrenadeLauncherAtt::SetGrenadeInteraction() {
  if (GranadeBullet* b = bullet_.Get()) b->SetEnableInteraction(EnableInteraction() && !ammoIn_);
}

// ---- Barrel ----

void GrenadeLauncherAtt::OnOpened() {
  sliderIsOpen_ = true;
  // If the barrel reaches its end during an ejection, nothing rises here; FinishMove does it when
  // the ejection is over.
  if (!ammoIn_ && !ammoShowed_ && move_ == Move::None) ShowGrenade();
}

void GrenadeLauncherAtt::ShowGrenade() {
  if (!bullet_) MakeGrenade();
  GranadeBullet* b = bullet_.Get();
  if (!b) return;
  b->SetBulletFired(false);
  b->Owner().SetActive(true);
  b->GetTransform().SetLocalRotation(kx::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  StartMove(Move::Show, LocalOf(_granadeDownPos), LocalOf(_granadeTopPos), kShowSpeed);
}

void GrenadeLauncherAtt::OnClosed() {
  sliderIsOpen_ = false;
  // ammoShowed_ turns true when the rise has finished, so a grenade still rising is recognised by
  // its move. Hiding starts from the current position, which avoids a jump when the rise is cut
  // short.
  bool showing = move_ == Move::Show || (move_ == Move::None && ammoShowed_);
  if (!showing || ammoIn_ || !bullet_) return;
  StopMove();
  StartMove(Move::Hide, bullet_->GetTransform().LocalPosition(), LocalOf(_granadeDownPos), kShowSpeed);
}

void GrenadeLauncherAtt::OnGrenadeTapped() {
  GranadeBullet* b = bullet_.Get();
  // The grenade's interaction can be on while it still rises, so a tap is checked against the
  // whole state here.
  if (!b || !sliderIsOpen_ || !ammoShowed_ || ammoIn_ || move_ != Move::None || !EnableInteraction()) return;
  b->SetEnableInteraction(false);
  Follower* f = _BulletFollower.Get();
  if (f) {
    f->SetEnabled(true);
    f->Follow();
  }
  PlayLater(GetWorld(), &Owner(), loadAmmoSound, 0.1f);
  // Load works in world space because the follower need not share the grenade's parent. Without a
  // follower the target is the grenade's own place, and it is loaded where it stands.
  kx::Vec3 target = f ? f->GetTransform().Position() : b->GetTransform().Position();
  StartMove(Move::Load, b->GetTransform().Position(), target, kLoadSpeed);
}

void GrenadeLauncherAtt::SetParentToAmmo() {
  if (GranadeBullet* b = bullet_.Get(); b && _slider) b->Owner().SetParent(&_slider->Owner(), true);
}

// ---- Fire and eject ----

void GrenadeLauncherAtt::OnTriggerActivated(bool activated) {
  GranadeBullet* b = bullet_.Get();
  // One shot per grenade, with the barrel fully home: sliderIsOpen_ clears at the start end, not
  // on the way there. ammoIn_ stays true after the shot because the case still fills the launcher.
  if (!activated || !b || !ammoIn_ || bulletFired_ || sliderIsOpen_ || move_ != Move::None) return;
  bulletFired_ = true;
  b->SetBulletFired(true);
  if (Follower* f = _BulletFollower.Get()) f->SetEnabled(false);
  Gun* gun = GetGun();
  if (gun && !_fireGranadeClip.empty()) gun->PlayAnimationClip(_fireGranadeClip, true, nullptr);
  if (kx::AudioSource* s = _fireSound.Get()) s->Play();
  b->Owner().SetParent(&Owner(), true);
  if (kx::SceneObject* eject = _bulletPosForEject.Get()) b->GetTransform().SetPosition(eject->GetTransform().Position());
  PlayLater(GetWorld(), &Owner(), _explosionFarSound, kFarBlastDelay);
  if (kx::ParticleSystem* smoke = _Smoke.Get(); smoke && gunsettings::EnableSmoke(GetWorld())) smoke->Play();
}

void GrenadeLauncherAtt::OnSliderActivated(bool activated) {
  GranadeBullet* b = bullet_.Get();
  // Opening on a live grenade throws nothing out, as bulletFired_ is still false. Clearing that
  // flag below also keeps one case from being ejected twice.
  if (!activated || !b || !ammoIn_ || !bulletFired_ || move_ != Move::None) return;
  kx::SceneObject& caseObject = b->Owner();
  caseObject.SetParent(nullptr, true);
  kx::Random& random = GetWorld().GetRandom();
  // Inclusive ranges: a in 0..1, b in 4..7, spin in 100..149.
  int a = random.Range(0, 2), down = random.Range(4, 8), spin = random.Range(100, 150);
  // With a = 1, down = 5 and spin = 120 the case gets velocity (-1, -5) and angular velocity 120.
  if (auto* rb = caseObject.GetComponent<kx::Rigidbody2D>()) {
    rb->velocity = kx::Vec2(static_cast<float>(-a), static_cast<float>(-down));
    rb->isKinematic = false;
    rb->angularVelocity = static_cast<float>(spin);
  }
  GetWorld().Destroy(&caseObject, kEjectLifetime);
  bulletFired_ = false;
  PlayLater(GetWorld(), &Owner(), ejectShellSound, kEjectSoundDelay);
  // Waits for the case to be gone; a new grenade rises only into an open barrel.
  move_ = Move::Eject;
  SetIsInTransition(true);
  kx::Ref<GranadeBullet> gone(b);
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  routine_.Reset(helper);
  helper->WaitUntil([gone] { return !gone; }, [this] { FinishMove(); });
}

// ---- Moves ----

void GrenadeLauncherAtt::StartMove(Move move, kx::Vec3 from, kx::Vec3 to, float speed) {
  // Without a grenade no move starts and move_ stays as it was. Load passes world positions, Show
  // and Hide local ones. At 20 units per second a 2-unit path takes 0.1 seconds.
  GranadeBullet* b = bullet_.Get();
  if (!b) return;
  move_ = move;
  SetIsInTransition(true);
  kx::Ref<GranadeBullet> ref(b);
  const bool world = move == Move::Load;
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  routine_.Reset(helper);
  helper->MoveTowards(
      from, to,
      [ref, world](kx::Vec3 p) {
        if (!ref) return;
        if (world) ref->GetTransform().SetPosition(p);
        else ref->GetTransform().SetLocalPosition(p);
      },
      [this] { FinishMove(); }, speed);
}

// Drops a move without committing its result. The transition flag is left on, because OnClosed
// starts the hiding move right after.
void GrenadeLauncherAtt::StopMove() {
  if (FrameRoutine* r = routine_.Get()) r->StopRoutineManually();
  routine_.Reset();
  move_ = Move::None;
}

// Commits the move that ended, whether its routine ran out or OnDisable cut it short. move_ is
// cleared before ShowGrenade at the end can set it for a new move.
void GrenadeLauncherAtt::FinishMove() {
  routine_.Reset();
  Move move = move_;
  move_ = Move::None;
  GranadeBullet* b = bullet_.Get();
  switch (move) {
    case Move::Show:
      if (b) b->GetTransform().SetLocalPosition(LocalOf(_granadeTopPos));
      ammoShowed_ = true;
      break;
    case Move::Hide:
      // Back down into a shut barrel: out of sight until it is opened again.
      if (b) {
        b->GetTransform().SetLocalPosition(LocalOf(_granadeDownPos));
        b->Owner().SetActive(false);
      }
      ammoShowed_ = false;
      break;
    case Move::Load:
      ammoIn_ = true;
      if (b) {
        // As a child of the follower with no offset, the grenade goes along with it until the
        // shot.
        if (Follower* f = _BulletFollower.Get()) {
          b->Owner().SetParent(&f->Owner(), false);
          b->GetTransform().SetLocalPosition(kx::Vec3(0.0f));
        }
      }
      break;
    case Move::Eject:
      // After a full wait the case is already gone. It is still here if OnDisable ended the wait
      // early, and is then removed at once.
      if (b) GetWorld().Destroy(&b->Owner());
      bullet_.Reset();
      ammoIn_ = false;
      ammoShowed_ = false;
      break;
    case Move::None: break;
  }
  // The order matters: interaction reads the new ammoIn_, and the transition ends before
  // ShowGrenade turns it on again for the rise.
  SetGrenadeInteraction();
  SetIsInTransition(false);
  if (move == Move::Eject && sliderIsOpen_ && IsActiveAndEnabled()) ShowGrenade();
}

void GrenadeLauncherAtt::OnDisable() {
  SimpleTapIntractableGunPart::OnDisable();
  // A move stopped by deactivation ends where it was going.
  if (move_ == Move::None) return;
  // StopMove would clear move_, and FinishMove would then have nothing left to finish.
  if (FrameRoutine* r = routine_.Get()) r->StopRoutineManually();
  FinishMove();
}
