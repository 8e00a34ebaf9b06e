/*
 * Runs the load and fire cycle of a gun whose round is put together from two pieces. A tap or
 * Reload enters RunStep, a routine waits for the stage clip, and EndStep closes the stage; the
 * last one goes to FinishReload, which builds the body with the pieces attached. A shot launches
 * that body and BringInAmmo slides in new pieces. The flags stepping_ and arriving_ keep stages
 * and arrivals from starting over each other, while a counted hold keeps the parts
 * non-interactive. The simulator at the end drives the same cycle without a finger.
 */
#include "gun/models/rocket_launcher/staged_load_gun.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/animation/clip_player.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/particles/particle_system.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bullet.h"
#include "gun/bullet_provider.h"
#include "gun/gun_settings.h"
#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(StageHolder);

namespace {
void Play(kx::AudioSource* s) {
  if (s) s->Play();
}
// Maps progress to local x: 0 gives -20, 0.75 gives -5, and 1 or more gives 0, the home position.
// Only x is written, so the other two coordinates stay as they were.
void Place(const kx::Ref<kx::SceneObject>& piece, float n) {
  if (kx::SceneObject* p = piece.Get()) {
    kx::Vec3 at = p->GetTransform().LocalPosition();
    at.x = StagedLoadGun::kSlideFrom * (1.0f - std::min(n, 1.0f));
    p->GetTransform().SetLocalPosition(at);
  }
}
}  // namespace

// ---- Fields ----

void StagedLoadGun::VisitFields(kx::FieldVisitor& v) {
  Gun::VisitFields(v);
  v("_stickHolder", _stickHolder);
  v("_rocketHolder", _rocketHolder);
  v("_hammer", _hammer);
  v(BodyTemplateField(), bodyTemplate_);
  v("_stickTemplate", _stickTemplate);
  v("_rocketTemplate", _rocketTemplate);
  v("_stickLoadClip", _stickLoadClip);
  v("_rocketLoadClip", _rocketLoadClip);
  v("_connectClip", _connectClip);
  v("_stickAndRocketClip", _stickAndRocketClip);
  v("_reloadResetClip", _reloadResetClip);
  v("_connectRocket", _connectRocket);
  v("_RocketIn", _RocketIn);
  v("_deployAmmo", _deployAmmo);
  v("_backFire", _backFire);
  v("_smokeBarrel", _smokeBarrel);
  v("_throwVelocity", _throwVelocity);
  v("_throwSpin", _throwSpin);
  v("_bodyLifetime", _bodyLifetime);
  v("_explosionFarSound", _explosionFarSound);
  v("_blast", _blast);
  v("_blastDelay", _blastDelay);
  v("_hideFirstPieceWhenAssembled", _hideFirstPieceWhenAssembled);
}

void StagedLoadGun::Validate(kx::ValidationReport& report) {
  Gun::Validate(report);
  if (!_stickHolder || !_rocketHolder) report.Error("_stickHolder and _rocketHolder must be set");
  if (!_hammer) report.Error("_hammer is not set");
  if (!bodyTemplate_ || !bodyTemplate_->GetComponent<Bullet>())
    report.Error(std::string(BodyTemplateField()) + " must be a template with a Bullet");
  else if (!bodyTemplate_->GetComponent<Bullet>()->Rigid())
    report.Error(std::string(BodyTemplateField()) + " needs a 2D or 3D body to fly");
  if (!_stickTemplate || !_rocketTemplate) report.Error("_stickTemplate and _rocketTemplate must be set");
  // The stage clips play as listed clips; the reset clip is added for its one play.
  auto* player = Owner().GetComponent<kx::ClipPlayer>();
  // RunStep plays these clips by name on the gun's own player, and a clip that cannot be played
  // ends its stage at once.
  for (const std::string* clip : {&_stickLoadClip, &_rocketLoadClip, &_connectClip, &_stickAndRocketClip}) {
    bool listed = player && std::find(player->clips.begin(), player->clips.end(), *clip) != player->clips.end();
    if (!listed) report.Error("the clip player on the gun must list the stage clip '" + *clip + "'");
  }
  if (_reloadResetClip.empty()) report.Error("_reloadResetClip is not set");
  if (auto* holder = bulletProviderHolder.Get(); holder && holder->BulletProvider()) {
    IBulletProvider* p = holder->BulletProvider();
    if (p->MaxBullets() != 1) report.Error("the provider holds exactly one body (_maxBullets 1)");
    if (auto* simple = dynamic_cast<SimpleBulletProvider*>(p); simple && simple->_loadAtStart)
      report.Error("the provider must not start loaded (_loadAtStart false): the body is assembled by the stages");
  }
  if (!(_bodyLifetime > 0.0f)) report.Error("_bodyLifetime must be positive");
}

void StagedLoadGun::DumpState(nlohmann::json& state) const {
  Gun::DumpState(state);
  state["stage"] = StageName(stage_);
  state["hammer"] = _hammer ? RPGHammer::ModeName(_hammer->CurrentMode()) : "none";
  state["ammoShown"] = currentStick_.Get() != nullptr && currentRocket_.Get() != nullptr;
  state["ammoArriving"] = arriving_;
  state["bodyAssembled"] = currentBullet_.Get() != nullptr;
}

// ---- Parts and state ----

std::vector<GunPart*> StagedLoadGun::GunParts() const {
  // The base list may already contain these parts, so each is added only if absent, and unset ones
  // are left out.
  std::vector<GunPart*> parts = Gun::GunParts();
  for (GunPart* p : {static_cast<GunPart*>(_hammer.Get()), static_cast<GunPart*>(_stickHolder.Get()),
                     static_cast<GunPart*>(_rocketHolder.Get())})
    if (p && std::find(parts.begin(), parts.end(), p) == parts.end()) parts.push_back(p);
  return parts;
}

bool StagedLoadGun::CanStartStage() const {
  return Initialized() && !stepping_ && !arriving_ && currentStick_ && currentRocket_ && !currentBullet_;
}

void StagedLoadGun::BeginHold() {
  // Holds are counted: only the first collects and disables parts, and only the matching last
  // EndHold gives them back.
  if (holds_++ > 0) return;
  heldParts_.clear();
  // Parts already disabled for another reason are not recorded, so EndHold does not enable them by
  // mistake.
  for (IIntractableGunPart* p : InteractableParts())
    if (!IsDisabledPart(p)) heldParts_.push_back(p);
  AddDisableParts(heldParts_);
}

void StagedLoadGun::EndHold() {
  if (holds_ == 0 || --holds_ > 0) return;
  std::vector<IIntractableGunPart*> parts;
  for (IIntractableGunPart* p : heldParts_)
    if (IsDisabledPart(p)) parts.push_back(p);  // a destroyed part has dropped out
  heldParts_.clear();
  RemoveDisableParts(parts);
}

// ---- Initialisation ----

kx::Routine StagedLoadGun::OnInitEnumerator() {
  co_await Gun::OnInitEnumerator();
  // A preview returns before the tap handlers are added, so its holders start no stages.
  if (PreviewMode()) {
    // A preview (the menu's) shows the gun loaded, without the pieces' arrival.
    PlacePiecesHome();
    co_return;
  }
  // A repeated initialisation must not add a second tap handler or start another arrival.
  if (subscribed_) co_return;
  subscribed_ = true;
  for (auto* holder : {_stickHolder.Get(), _rocketHolder.Get()})
    if (holder) holder->Tapped.Add(this, [this](SimpleTapIntractableGunPart* h) { OnHolderTapped(h); });
  BringInAmmo(kArrivalDelay);
}

// ---- Stages ----

const std::string& StagedLoadGun::ClipFor(int step) const {
  switch (step) {
    case 1: return _stickLoadClip;
    case 2: return _rocketLoadClip;
    case 3: return _connectClip;
    default: return _stickAndRocketClip;
  }
}

kx::AudioSource* StagedLoadGun::SoundFor(int step) const {
  switch (step) {
    case 1:
    case 2: return _deployAmmo.Get();
    case 3: return _connectRocket.Get();
    default: return _RocketIn.Get();
  }
}

void StagedLoadGun::OnHolderTapped(SimpleTapIntractableGunPart* holder) {
  // Taps are refused during a stage or an arrival, once a body is assembled, and while this holder
  // is disabled.
  if (!CanStartStage() || !Interaction() || IsDisabledPart(holder)) return;
  int step = StepForTap(holder);
  if (step < 1 || step > kStages) return;
  RunStep(step, false);
}

void StagedLoadGun::Reload() {
  // The scripted reload starts only from rest. A gun taken part of the way by taps has a stage
  // from 1 to 3 and must be finished by taps.
  if (!CanStartStage() || stage_ != 0) return;
  RunStep(1, true);
}

void StagedLoadGun::RunStep(int step, bool scripted) {
  stepping_ = true;
  if (StageHolder* h = _stickHolder.Get()) h->SetStageRunning(true);
  scripted_ = scripted;
  step_ = step;
  // The stage value changes when the stage starts, not when it ends. It is stepping_ that stops a
  // tap from acting on the new value too early.
  stage_ = step;
  // The reload is announced once, at the first stage, and FinishReload announces its end after the
  // fourth, however long the taps between them take.
  if (step == 1) OnReloadStart();
  BeginHold();
  Play(SoundFor(step));
  const std::string& clip = ClipFor(step);
  kx::ClipPlayer* player = Anim();
  // A clip that cannot play does not block loading: the error is logged and the stage counts as
  // done. In a scripted reload EndStep then goes straight on to the next stage.
  if (!player || !player->Play(clip)) {
    kx::Log::Error("Gun on " + Owner().Path() + " cannot play the stage clip '" + clip + "'");
    EndStep();
    return;
  }
  // On an inactive gun the stage is closed here instead of being left to a routine, and EndStep
  // puts the clip at its last pose.
  if (!IsActiveAndEnabled()) {
    EndStep();
    return;
  }
  stepRoutine_ = StartRoutine(StepRoutine(clip));
}

// The clip name is taken by value because the coroutine lives on after RunStep has returned. The
// wait also ends if the player disappears.
kx::Routine StagedLoadGun::StepRoutine(std::string clip) {
  kx::Ref<kx::ClipPlayer> player(Anim());
  auto done = kx::WaitUntil{[player, clip] { return !player || !player->IsPlaying(clip); }};
  co_await done;
  EndStep();
}

void StagedLoadGun::EndStep() {
  // The clip ends where it was going, even when cut short.
  if (kx::ClipPlayer* player = Anim(); player && player->IsPlaying(ClipFor(step_))) {
    const std::string& clip = ClipFor(step_);
    // Jump to the last frame and sample it before stopping, so the animated objects take their
    // final pose. A clip that has already finished skips this block.
    if (const kx::ClipState* s = player->FindState(clip)) player->SetTime(clip, s->Length());
    player->Sample();
    player->Stop(clip);
  }
  int step = step_;
  bool scripted = scripted_;
  // The last stage leaves stepping_ set, and FinishReload clears it once the body is built.
  if (step >= kStages) {
    FinishReload();
    return;
  }
  // This stage is fully closed, hold included, before a scripted reload opens the next one, so
  // each BeginHold in RunStep has its own EndHold.
  stepping_ = false;
  if (StageHolder* h = _stickHolder.Get()) h->SetStageRunning(false);
  EndHold();
  if (scripted) RunStep(step + 1, true);
}

// Turns the two loose pieces into one body and returns the stage to 0. From then on currentBullet_
// is what blocks new stages and lets the gun fire.
void StagedLoadGun::FinishReload() {
  stage_ = 0;
  step_ = 0;
  if (IBulletProvider* p = bulletProviderHolder ? bulletProviderHolder->BulletProvider() : nullptr) p->Reload(-1);
  kx::SceneObject* rocket = currentRocket_.Get();
  kx::SceneObject* tmpl = bodyTemplate_.Get();
  if (rocket && tmpl) {
    // The body sits in the tube, with the muzzle's rotation, and moves with the launcher.
    ::ShootDetailsProvider* details = shootDetailsProvider.Get();
    kx::SceneObject* muzzle = details ? details->MuzzleFlashPoint() : nullptr;
    kx::SceneObject* parent = details ? &details->Owner() : &Owner();
    kx::Quat rotation = muzzle ? muzzle->GetTransform().Rotation() : GetTransform().Rotation();
    kx::SceneObject* body = GetWorld().Instantiate(*tmpl, rocket->GetTransform().Position(), rotation, parent);
    if (body) {
      currentBullet_.Reset(body->GetComponent<::Bullet>());
      // The body stays kinematic while it rides in the launcher; LaunchBody releases it.
      if (IRigid2D* r = currentBullet_ ? currentBullet_->Rigid() : nullptr) r->setIsKinematic(true);
      // The pieces become children of the body, so they leave with it when it is launched.
      rocket->SetParent(body, true);
      if (kx::SceneObject* stick = currentStick_.Get()) {
        stick->SetParent(body, true);
        if (_hideFirstPieceWhenAssembled) stick->SetActive(false);
      }
    }
  }
  // An active gun plays the reset clip normally. An inactive one gets the clip added, set to its
  // end, sampled and removed again, so the pose is reached without any frames passing.
  if (!_reloadResetClip.empty()) {
    if (IsActiveAndEnabled()) {
      PlayAnimationClip(_reloadResetClip, true, nullptr);
    } else if (kx::ClipPlayer* player = Anim(); player && player->AddClip(_reloadResetClip)) {
      player->Play(_reloadResetClip);
      player->SetTime(_reloadResetClip, player->FindState(_reloadResetClip)->Length());
      player->Sample();
      player->Stop(_reloadResetClip);
      player->RemoveClip(_reloadResetClip);
    }
  }
  // Cleared before the hold ends and OnReloadEnd runs, so code called from there no longer sees a
  // stage running.
  stepping_ = false;
  scripted_ = false;
  if (StageHolder* h = _stickHolder.Get()) h->SetStageRunning(false);
  EndHold();
  OnReloadEnd();
}

// ---- Firing ----

void StagedLoadGun::ShootTheBullet(std::function<void(bool)> onFinished) {
  RPGHammer* hammer = _hammer.Get();
  // Turning is checked as well as the mode, because a hammer on its way back still reads Pressed
  // until it arrives. A refused call returns without calling onFinished.
  if (!hammer || hammer->CurrentMode() != RPGHammer::Mode::Pressed || hammer->Turning() || !currentBullet_) return;
  Gun::ShootTheBullet(std::move(onFinished));
  // The hammer drops with the shot and has to be cocked again for the next one. It is read again
  // through the reference, since the base call ran other code in between.
  if (_hammer) _hammer->SetMode(RPGHammer::Mode::Normal, nullptr);
}

void StagedLoadGun::OnFired() {
  // The pieces now belong to the departing body. Were these references kept, MakePieces would
  // create no new ones and the slide would move the pieces in flight.
  currentStick_.Reset();
  currentRocket_.Reset();
  if (kx::ParticleSystem* p = _backFire.Get()) p->Play();
  if (kx::ParticleSystem* p = _smokeBarrel.Get(); p && gunsettings::EnableSmoke(GetWorld())) p->Play();
  LaunchBody();
  Gun::OnFired();
  BringInAmmo(0.0f);
}

void StagedLoadGun::LaunchBody() {
  ::Bullet* body = currentBullet_.Get();
  // Cleared before launching, so the gun no longer counts as loaded and new stages are possible
  // once the next pieces have arrived.
  currentBullet_.Reset();
  if (!body) return;
  kx::SceneObject& object = body->Owner();
  // Detached from the launcher, so that moving the gun no longer moves the body.
  object.SetParent(nullptr, true);
  body->SetShooted(true);
  kx::Transform& t = object.GetTransform();
  // The throw follows the body's own axes. With the default (300, 0), a body turned 90 degrees
  // anticlockwise in the plane flies straight up at 300.
  kx::Vec3 v = t.Right() * _throwVelocity.x + t.Up() * _throwVelocity.y;
  if (IRigid2D* r = body->Rigid()) {
    r->setIsKinematic(false);
    r->setVelocity(kx::Vec2(v.x, v.y));
    r->setAngularVelocity(_throwSpin);
  }
  kx::World& world = GetWorld();
  world.Destroy(&object, _bodyLifetime);
  if (!_explosionFarSound && !_blast) return;
  // The delayed call holds references and not the gun itself, as these objects may be gone by
  // then. With the default times the blast comes at 2 seconds and the body goes at 3; if the body
  // went first, the blast would play where its own object stands.
  kx::Ref<kx::SceneObject> bodyRef(&object);
  kx::Ref<kx::AudioSource> sound(_explosionFarSound.Get());
  kx::Ref<kx::ParticleSystem> blast(_blast.Get());
  FrameRoutine::Create(world, &Owner(), true)->Delay(_blastDelay, [bodyRef, sound, blast] {
    if (kx::ParticleSystem* b = blast.Get()) {
      if (kx::SceneObject* o = bodyRef.Get()) b->GetTransform().SetPosition(o->GetTransform().Position());
      b->Play();
    }
    if (kx::AudioSource* s = sound.Get()) s->Play();
  });
}

// ---- Ammunition ----

void StagedLoadGun::BringInAmmo(float delay) {
  if (arriving_) return;
  arriving_ = true;
  // This hold lasts until EndArrival, which both the normal and the cut-short arrival reach.
  BeginHold();
  // An inactive gun skips the slide and has its pieces put in place at once.
  if (!IsActiveAndEnabled()) {
    EndArrival();
    return;
  }
  arrivalRoutine_ = StartRoutine(ArrivalRoutine(delay));
}

void StagedLoadGun::MakePieces() {
  kx::World& world = GetWorld();
  auto make = [&world](kx::Ref<kx::SceneObject>& piece, const kx::Ref<kx::SceneObject>& tmpl, SimpleTapIntractableGunPart* holder) {
    // An existing piece is kept, so this can be called again at any point of an arrival and makes
    // only what is missing.
    if (piece || !tmpl || !holder) return;
    kx::SceneObject* made = world.Instantiate(*tmpl, &holder->Owner());
    if (!made) return;
    made->GetTransform().SetLocalRotation(kx::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    piece.Reset(made);
    Place(piece, 0.0f);
  };
  make(currentStick_, _stickTemplate, _stickHolder.Get());
  make(currentRocket_, _rocketTemplate, _rocketHolder.Get());
}

kx::Routine StagedLoadGun::ArrivalRoutine(float delay) {
  if (delay > 0.0f) {
    auto wait = kx::WaitSeconds{delay};
    co_await wait;
  }
  MakePieces();
  const kx::Time& time = co_await kx::FrameTime{};
  float stick = 0.0f, rocket = 0.0f, since = 0.0f;
  // Each frame covers a share of the distance left to 1.1. Aiming past 1 matters: an approach to
  // exactly 1 would slow down and might not end the loop. At 60 frames a second the share is 0.05,
  // so the first step goes from 0 to 0.055; a frame of a third of a second or longer arrives in
  // one step.
  auto ease = [](float c, float dt) { return c + (kSlideTarget - c) * std::clamp(kSlideSpeed * dt, 0.0f, 1.0f); };
  while (rocket < 1.0f) {
    auto frame = kx::NextFrame{};
    co_await frame;
    float dt = time.DeltaTime();
    since += dt;
    stick = std::min(ease(stick, dt), 1.0f);
    Place(currentStick_, stick);
    // The rocket sets off 0.2 seconds after the stick and moves by the same rule, so the loop
    // needs to test only the rocket.
    if (since >= kSecondPieceDelay) {
      rocket = std::min(ease(rocket, dt), 1.0f);
      Place(currentRocket_, rocket);
    }
  }
  EndArrival();
}

void StagedLoadGun::PlacePiecesHome() {
  MakePieces();
  Place(currentStick_, 1.0f);
  Place(currentRocket_, 1.0f);
}

void StagedLoadGun::EndArrival() {
  // Also creates missing pieces, so an arrival cut short during its initial delay still leaves the
  // gun with both.
  PlacePiecesHome();
  arriving_ = false;
  EndHold();
}

// ---- Deactivation ----

void StagedLoadGun::OnDisable() {
  Gun::OnDisable();
  // Routines stop without their ends: finish what was under way.
  if (stepping_) {
    // The routine is stopped first so that it cannot end the stage a second time. The loop then
    // closes what remains: one stage after a tap, or all the stages left in a scripted reload, up
    // to the assembled body.
    StopRoutine(stepRoutine_);
    while (stepping_) EndStep();
  }
  if (arriving_) {
    StopRoutine(arrivalRoutine_);
    EndArrival();
  }
}

// ---- Simulator ----

StagedLoadGun* StagedLoadAutoSimulator::StagedGun() const { return dynamic_cast<StagedLoadGun*>(GetGun()); }

// Checks the gun's own conditions for a shot beforehand, because ShootTheBullet gives no sign when
// it refuses.
bool StagedLoadAutoSimulator::CanFire() const {
  StagedLoadGun* gun = StagedGun();
  if (!gun || !GunAutoSimulator::CanFire() || gun->AmmoArriving()) return false;
  RPGHammer* hammer = gun->Hammer();
  return hammer && hammer->CurrentMode() == RPGHammer::Mode::Pressed && gun->CurrentBullet() != nullptr;
}

bool StagedLoadAutoSimulator::CanReload() const {
  StagedLoadGun* gun = StagedGun();
  // Stage 0 alone is not enough, since it is also the value once a body is assembled;
  // CanStartStage rules that case out.
  if (!gun || !Ready() || gun->Reloading() || gun->StageValue() != 0 || !gun->CanStartStage()) return false;
  BulletProviderHolder* holder = gun->BulletProviderHolder();
  IBulletProvider* provider = holder ? holder->BulletProvider() : nullptr;
  return provider && provider->CurrentBullets() == 0;
}

void StagedLoadAutoSimulator::Reload() {
  // This check also guarantees that StagedGun is not null below.
  if (!CanReload()) return;
  StagedGun()->Reload();
  AvailabilityChanged.Raise();
}

std::vector<GunAutoSimulator::GunAction> StagedLoadAutoSimulator::OtherActions() const {
  // The action changes the simulator although this method is const. It holds a plain pointer, so
  // it must not be called after the simulator is gone.
  auto* self = const_cast<StagedLoadAutoSimulator*>(this);
  return {GunAction{[self] { self->ToggleHammer(); }, HammerActionName()}};
}

void StagedLoadAutoSimulator::ToggleHammer() {
  StagedLoadGun* gun = StagedGun();
  RPGHammer* hammer = gun ? gun->Hammer() : nullptr;
  // The detector is null when the hammer has no touchable object, and then there is nothing to
  // tap.
  if (!hammer || !hammer->GetTapInteractionDetector() || !Ready() || gun->AmmoArriving()) return;
  // The tap goes through the hammer's detector and not straight to ToggleMode, so it takes the
  // same path as a touch. The provider is removed as soon as Start returns.
  auto* p = MakeProvider<TapAutoInteractionProvider>(hammer->GetTapInteractionDetector());
  ApplyAutoInteractionProvider(p);
  p->Start();
  RemoveAutoInteractionProvider();
  AvailabilityChanged.Raise();
}
