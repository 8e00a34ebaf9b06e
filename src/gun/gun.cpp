#include "gun/gun.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "builder/gun_builder.h"
#include "core/frame_routine.h"
#include "engine/animation/clip_player.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/device/haptics.h"
#include "engine/particles/particle_system.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"
#include "gun/bullet.h"
#include "gun/bullet_provider.h"
#include "gun/gun_settings.h"
#include "gun/trigger.h"
#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(ShootDetailsProvider);

namespace m = kx::maths;

// ---- ShootDetailsProvider ----

const ShootDetailsProvider::MuzzleEnd* ShootDetailsProvider::FirstActive() const {
  for (const auto& e : _muzzleBrakes)
    if (kx::SceneObject* o = e.transform.Get(); o && o->ActiveSelf()) return &e;
  return nullptr;
}

kx::SceneObject* ShootDetailsProvider::MuzzleFlashPoint() const {
  const MuzzleEnd* e = FirstActive();
  return e ? e->point.Get() : _defPoint.Get();
}

bool ShootDetailsProvider::IsSliencer() const {
  const MuzzleEnd* e = FirstActive();
  return e && e->isSliencer;
}

void ShootDetailsProvider::Validate(kx::ValidationReport& report) {
  if (!_defPoint) report.Error("_defPoint is not set");
  for (const auto& e : _muzzleBrakes)
    if (!e.transform || !e.point) report.Error("a muzzle device needs its object and its point");
}

// ---- Gun ----

void Gun::VisitFields(kx::FieldVisitor& v) {
  InitBehaviour::VisitFields(v);
  v("_cameraFovWhenBanner", _cameraFovWhenBanner);
  v("trigger", trigger);
  v("boltCarrier", boltCarrier);
  v("bulletProviderHolder", bulletProviderHolder);
  v("otherGunParts", otherGunParts);
  v("shootDetails", shootDetails);
  v("shootDetailsProvider", shootDetailsProvider);
  v("previewGos", previewGos);
  v("simulationOnlyGos", simulationOnlyGos);
  v("builder", builder);
  v("speedFactor", speedFactor);
  v("_fireAudioSource", _fireAudioSource);
  v("_fireSilencerAudioSource", _fireSilencerAudioSource);
  v("_cameraFov", _cameraFov);
  v("pivot", pivot);
  v("_muzzleParticle", _muzzleParticle);
  v("_smokeParticle", _smokeParticle);
  v("_gunDetailsId", _gunDetailsId);
  v("_gunDetails", _gunDetails);
}

void Gun::ReceiveGunDetails(const ::GunDetails& details) {
  _gunDetailsId = details.Id();
  _gunDetails = details;
}

void Gun::Validate(kx::ValidationReport& report) {
  InitBehaviour::Validate(report);
  if (!trigger) report.Error("trigger is not set");
  if (!bulletProviderHolder) report.Error("bulletProviderHolder is not set");
  if (!pivot) report.Error("pivot is not set");
  if (!builder) report.Error("builder is not set");
  if (!shootDetailsProvider) report.Error("shootDetailsProvider is not set");
  if (!_fireAudioSource) report.Error("_fireAudioSource is not set");
  if (!_muzzleParticle) report.Error("_muzzleParticle is not set");
  if (!_smokeParticle) report.Error("_smokeParticle is not set");
  const kx::Vec2 r = shootDetails.gunRisingInterval, l = shootDetails.gunLoweringInterval;
  if (!(r.x <= r.y && r.y <= l.x && l.x <= l.y)) report.Error("shootDetails intervals must be ordered rise then lowering");
  if (shootDetails.shootClip.empty()) {
    report.Error("shootDetails.shootClip is not set");
  } else {
    auto* player = Owner().GetComponent<kx::ClipPlayer>();
    bool listed = player && std::find(player->clips.begin(), player->clips.end(), shootDetails.shootClip) != player->clips.end();
    if (!listed) report.Error("the clip player on the gun must list the shoot clip '" + shootDetails.shootClip + "'");
  }
  if (!(speedFactor > 0.0f)) report.Error("speedFactor must be positive");
  for (const auto& p : previewGos)
    if (p && p->ActiveSelf()) report.Error("previewGos must be authored inactive");
}

void Gun::DumpState(nlohmann::json& state) const {
  state["initialized"] = Initialized();
  state["inTransition"] = IsInTransition();
  state["interaction"] = interaction_;
  state["reloading"] = reloading_;
  ::BoltCarrier* bc = boltCarrier.Get();
  state["chamber"] = bc ? nlohmann::json(bc->ChamberState()) : nlohmann::json(nullptr);
  ::BulletProviderHolder* holder = bulletProviderHolder.Get();
  IBulletProvider* provider = holder ? holder->CurrentBulletProvider() : nullptr;
  state["roundsInMagazine"] = provider ? nlohmann::json(provider->CurrentBullets()) : nlohmann::json(nullptr);
  ::SafetySwitch* safety = SafetySwitch();
  state["safetyMode"] = safety ? nlohmann::json(SafetySwitch::ModeName(safety->CurrentSafetyMode())) : nlohmann::json(nullptr);
}

IBuilder* Gun::Builder() const { return builder.Get(); }

std::vector<GunPart*> Gun::GunParts() const {
  std::vector<GunPart*> parts;
  if (auto* t = trigger.Get()) parts.push_back(t);
  if (auto* h = bulletProviderHolder.Get()) parts.push_back(h);
  for (const auto& p : otherGunParts)
    if (GunPart* g = p.Get()) parts.push_back(g);
  if (auto* b = boltCarrier.Get()) parts.push_back(b);
  if (auto* s = SafetySwitch()) parts.push_back(s);
  return parts;
}

std::vector<IIntractableGunPart*> Gun::InteractableParts() const {
  std::vector<IIntractableGunPart*> out;
  for (GunPart* p : GunParts())
    if (auto* i = dynamic_cast<IIntractableGunPart*>(p)) out.push_back(i);
  return out;
}

bool Gun::IsInTransition() const {
  for (IIntractableGunPart* p : InteractableParts())
    if (p->IsInTransition()) return true;
  return false;
}

void Gun::SetInteraction(bool value) {
  interaction_ = value;
  for (IIntractableGunPart* p : InteractableParts())
    if (!IsDisabledPart(p)) p->SetEnableInteraction(value);
}

void Gun::SetInteractionProvider(IInteractionProvider* value) {
  interactionProvider_.Reset(value);
  for (IIntractableGunPart* p : InteractableParts()) p->SetInteractionProvider(value);
}

void Gun::SetPreviewMode(bool value) {
  previewMode_ = value;
  for (const auto& o : previewGos)
    if (kx::SceneObject* s = o.Get()) s->SetActive(value);
  for (const auto& o : simulationOnlyGos)
    if (kx::SceneObject* s = o.Get()) s->SetActive(!value);
}

float Gun::GunRoatation() const {
  kx::SceneObject* p = pivot.Get();
  if (!p) return 0.0f;
  float z = p->GetTransform().LocalEulerAngles().z;
  return z > 180.0f ? z - 360.0f : z;
}

void Gun::SetGunRoatation(float degrees) {
  kx::SceneObject* p = pivot.Get();
  if (!p) return;
  kx::Vec3 e = p->GetTransform().LocalEulerAngles();
  e.z = degrees;
  p->GetTransform().SetLocalEulerAngles(e);
}

bool Gun::DisabledPart::Alive() const {
  if (!tracked) return true;
  auto l = life.lock();
  return l && l->alive;
}

bool Gun::IsDisabledPart(const IIntractableGunPart* part) const {
  return std::any_of(disableGunParts_.begin(), disableGunParts_.end(),
                     [part](const DisabledPart& d) { return d.part == part && d.Alive(); });
}

void Gun::AddDisableParts(const std::vector<IIntractableGunPart*>& parts) {
  std::erase_if(disableGunParts_, [](const DisabledPart& d) { return !d.Alive(); });
  for (IIntractableGunPart* p : parts) {
    if (!p || IsDisabledPart(p)) continue;
    p->SetEnableInteraction(false);
    auto* object = dynamic_cast<const kx::Object*>(p);
    disableGunParts_.push_back({p, object ? object->Life() : std::weak_ptr<kx::LifeToken>{}, object != nullptr});
  }
}

void Gun::RemoveDisableParts(const std::vector<IIntractableGunPart*>& parts) {
  for (IIntractableGunPart* p : parts) {
    auto it = std::find_if(disableGunParts_.begin(), disableGunParts_.end(),
                           [p](const DisabledPart& d) { return d.part == p && d.Alive(); });
    if (it == disableGunParts_.end()) continue;
    p->SetEnableInteraction(interaction_);
    disableGunParts_.erase(it);
  }
}

void Gun::OnReloadEnd() {
  if (auto* bc = boltCarrier.Get())
    if (auto* holder = bulletProviderHolder.Get()) bc->SetBulletProvider(holder->BulletProvider());
  reloading_ = false;
}

void Gun::PlayAnimationClip(const std::string& clip, bool newClip, std::function<void()> completed) {
  kx::ClipPlayer* player = anim_.Get();
  if (!player) {
    kx::Log::Error("Gun on " + Owner().Path() + " has no clip player for '" + clip + "'");
    if (completed) completed();
    return;
  }
  if (player->IsPlaying()) kx::Log::Warning("Animation is Already Playing");
  if (newClip) player->AddClip(clip);
  player->Play(clip);
  kx::Ref<kx::ClipPlayer> ref(player);
  FrameRoutine::Create(GetWorld(), &Owner(), true)
      ->WaitUntil([ref] { return !ref || !ref->IsPlaying(); },
                  [ref, clip, newClip, completed] {
                    if (newClip && ref) ref->RemoveClip(clip);
                    if (completed) completed();
                  });
}

kx::Routine Gun::OnInitEnumerator() {
  co_await InitBehaviour::OnInitEnumerator();
  if (Initialized()) co_return;
  if (GunBuilder* b = builder.Get()) b->SetGun(this);
  else kx::Log::Error("Gun on " + Owner().Path() + " has no builder");
  if (auto* bc = boltCarrier.Get()) {
    if (auto* holder = bulletProviderHolder.Get()) {
      holder->ProvideChanged.Add(this, [this](IBulletProvider* p) {
        if (auto* c = boltCarrier.Get()) c->SetBulletProvider(p);
      });
      bc->SetBulletProvider(holder->BulletProvider());
    }
    bc->SpeedFactor = speedFactor;
  }
  if (auto* t = trigger.Get())
    t->ActivateStateChanged.Add(this, [this](bool activated) {
      if (activated) OnTrigerActivated();
    });
  anim_.Reset(Owner().GetComponent<kx::ClipPlayer>());
  for (IIntractableGunPart* p : InteractableParts())
    p->TransitionStateChanged.Add(this, [this](IIntractableGunPart* part, bool active) { GunPartOnTransitionStateChanged(part, active); });
}

void Gun::OnTrigerActivated() {
  if (::SafetySwitch* s = SafetySwitch()) {
    if (s->CurrentSafetyMode() == SafetySwitch::SafetyMode::Continues) ShootContinues();
    else ShootTheBullet(nullptr);
    return;
  }
  if (GetGunShootType() == GunShootType::Single) ShootTheBullet(nullptr);
  else ShootContinues();
}

void Gun::ShootContinues() {
  ShootTheBullet([this](bool ok) {
    if (ok && trigger && trigger->IsActivated()) ShootContinues();
  });
}

void Gun::ShootTheBullet(std::function<void(bool)> onFinished) {
  ::SafetySwitch* safety = SafetySwitch();
  bool can = !(safety && safety->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock);
  if (can) {
    if (auto* bc = boltCarrier.Get()) {
      can = bc->TakeBulletToShoot() != nullptr;
    } else {
      IBulletProvider* provider = bulletProviderHolder ? bulletProviderHolder->BulletProvider() : nullptr;
      can = provider && provider->TakeBullet();
    }
  }
  if (!can) {
    ReportFailure(onFinished);
    return;
  }

  kx::ClipPlayer* player = anim_.Get();
  const std::string clip = shootDetails.shootClip;
  const kx::Vec2 rising = shootDetails.gunRisingInterval, lowering = shootDetails.gunLoweringInterval;
  if (player && !clip.empty()) {
    float restart = 0.0f;
    if (player->IsPlaying() && RecoilRestartTime(player->GetTime(clip), rising, lowering, restart)) {
      player->Stop();
      player->SetTime(clip, restart);
    }
    player->Play(clip);
  }

  // The completion waits at least one frame, so continuous fire never re-enters within a frame.
  kx::Ref<kx::ClipPlayer> playerRef(player);
  kx::Ref<::BoltCarrier> carrierRef(boltCarrier.Get());
  const bool hasCarrier = carrierRef.Get() != nullptr;
  const std::int64_t startFrame = GetWorld().GetTime().FrameCount();
  const kx::Time* time = &GetWorld().GetTime();
  FrameRoutine::Create(GetWorld(), &Owner(), true)
      ->WaitUntil(
          [=] {
            if (time->FrameCount() <= startFrame) return false;
            float ct = playerRef && !clip.empty() ? playerRef->GetTime(clip) : 0.0f;
            bool riseOver = ct > rising.y || ct < 1e-12f;
            bool boltReady = !hasCarrier || (carrierRef && carrierRef->Loaded() && !carrierRef->IsInTransition());
            return riseOver && boltReady;
          },
          [onFinished] {
            if (onFinished) onFinished(true);
          });

  PlayShotEffects();
  OnFired();
}

bool Gun::RecoilRestartTime(float t, kx::Vec2 rising, kx::Vec2 lowering, float& restartTime) {
  if (!(t > lowering.x)) return false;
  float a = lowering.x == lowering.y ? 0.0f : m::Clamp01((t - lowering.x) / (lowering.y - lowering.x));
  restartTime = rising.x + (rising.y - rising.x) * m::Clamp01(1.0f - a);
  return true;
}

void Gun::PlayShotEffects() {
  kx::World& world = GetWorld();
  ::ShootDetailsProvider* details = shootDetailsProvider.Get();
  kx::SceneObject* point = details ? details->MuzzleFlashPoint() : nullptr;
  bool silenced = details && details->IsSliencer();
  kx::Vec3 at = point ? point->GetTransform().Position() : GetTransform().Position();
  if (kx::ParticleSystem* flash = _muzzleParticle.Get()) {
    flash->GetTransform().SetPosition(at);
    flash->follow = point;  // the flash rides the muzzle through the recoil; the smoke stays
    if (!silenced) flash->Play();
  }
  if (gunsettings::EnableSmoke(world))
    if (kx::ParticleSystem* smoke = _smokeParticle.Get()) {
      smoke->GetTransform().SetPosition(at);
      smoke->Play();
    }
  if (kx::AudioSource* source = silenced ? _fireSilencerAudioSource.Get() : _fireAudioSource.Get()) source->PlayOneShot();
  if (gunsettings::EnableVibration(world)) world.System<kx::Haptics>().Vibrate(20);
}

void Gun::ReportFailure(const std::function<void(bool)>& onFinished) {
  if (onFinished) onFinished(false);
  std::vector<ShootFailReason> reasons;
  IBulletProvider* provider = bulletProviderHolder ? bulletProviderHolder->BulletProvider() : nullptr;
  ::BoltCarrier* bc = boltCarrier.Get();
  // An empty (or missing) provider is reported even with a round chambered: the tutorials
  // choose their lesson from it.
  if (!provider || provider->CurrentBullets() == 0) reasons.push_back(ShootFailReason::NoBullet);
  else if (bc && !bc->Loaded()) reasons.push_back(ShootFailReason::NotLoaded);
  if (::SafetySwitch* s = SafetySwitch(); s && s->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock)
    reasons.push_back(ShootFailReason::LockSafetySwitch);
  ShootAttemptFailed.Raise(this, reasons);
}
