/*
 * Runs a weapon that hits what lies under its aim point, and the aiming component on the same
 * object that moves it by touch or tilt. A shot spends a round, picks its collider at once and
 * queues the hit; the frame update lands queued hits later and steps recoil and reload through
 * numbered phases. Both motions disable the aiming component's animator while they move the gun,
 * and aiming holds still during a reload. The level manager's game-over and weapon-change flags
 * block firing and reloading. Once all ammunition is spent, a short countdown asks the level to
 * finish.
 */
#include "range/range_sniper.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_system.h"
#include "range/range_hud.h"
#include "range/range_level_manager.h"
#include "range/range_targets.h"

KX_REGISTER_COMPONENT(range::SniperScript);
KX_REGISTER_COMPONENT(range::ToughScriptForSnipper);

namespace range {

namespace {
constexpr float kMaxPhaseSeconds = 3.0f;  // a motion that has not arrived by then snaps

// Returns the target itself once step covers the remaining distance, so a motion does not
// overshoot; the zero-length test also keeps the division defined. From (0, 0) towards (3, 4) with
// step 1 the result is (0.6, 0.8).
kx::Vec2 MoveTowards(kx::Vec2 from, kx::Vec2 to, float step) {
  const kx::Vec2 d = to - from;
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  return len <= step || len <= 0.0f ? to : from + d * (step / len);
}
float Distance(kx::Vec2 a, kx::Vec2 b) {
  const kx::Vec2 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y);
}
kx::Vec2 XY(const kx::Vec3& v) { return {v.x, v.y}; }
// Only x and y change; the depth is read back and kept.
void SetLocalXY(kx::Transform& t, kx::Vec2 p) { t.SetLocalPosition({p.x, p.y, t.LocalPosition().z}); }
void SetWorldXY(kx::Transform& t, kx::Vec2 p) { t.SetPosition({p.x, p.y, t.Position().z}); }
}  // namespace

// --- the weapon ---

void SniperScript::VisitFields(kx::FieldVisitor& v) {
  v("isContinues", isContinues);
  v("timeBetweenFire", timeBetweenFire);
  v("vibrateVec", vibrateVec);
  v("lerbRateForVibrate", lerbRateForVibrate);
  v("gunTrans", gunTrans);
  v("adjustFactor", adjustFactor);
  v("bulletHole", bulletHole);
  v("fireSound", fireSound);
  v("reloadSound", reloadSound);
  v("emptySound", emptySound);
  // The mask is stored as a plain int. OnFirstFrame turns it into shootLayer, which is what the
  // overlap query in Shoot uses.
  v("shootLayer", shootLayerBits);
  v("centerTrans", centerTrans);
  v("smokeEffect", smokeEffect);
  v("bulletPref", bulletPref);
  v("bulletIconWidth", bulletIconWidth);
}

void SniperScript::OnCreate() { instance_ = kx::Ref<SniperScript>(this); }

void SniperScript::OnDestroy() {
  // A newer weapon may already have taken the slot in its OnCreate, so only the current holder
  // clears it.
  if (instance_.Get() == this) instance_ = {};
}

// Copies the settings of a weapon but loads no rounds: the counts that Shoot and Reload work on
// come from SetAmmunition.
void SniperScript::Init(const SniperInitObj& t) {
  isSimulateTimeDelayForShot = t.effect.isSimulateTimeDelayForShot;
  isSimulateDroppinBullet = t.effect.isSimulateDroppinBullet;
  shootDistance = t.gunProperties.shootingDistance;
  bulletSpeed = t.gunProperties.bulletSpeed;
  bulletsPerRound = t.gunProperties.bulletPerRound;
  totalBullets = t.gunProperties.totalBullets;
  zoomSize = t.gunProperties.zoomSize;
  reloadVec = t.reloadSettings.reloadVec;
  lerbRateForReload = t.reloadSettings.lerbRateForReload;
  waitForReload = t.reloadSettings.waitingforReload;
}

// Negative counts become 0. The magazine is not capped at bulletsPerRound, which StepReload allows
// for when it refills.
void SniperScript::SetAmmunition(int magazine, int reserve) {
  currentBulletsInRound = std::max(magazine, 0);
  avaliableBullets = std::max(reserve, 0);
}

void SniperScript::OnFirstFrame() {
  shootLayer = kx::LayerMask{static_cast<std::uint32_t>(shootLayerBits)};
  // Until this runs the flag is false and Shoot returns at once.
  isShootAvaliable = true;
  Owner().SetTag(isContinues ? "SniperContinues" : "Sniper");
  nextFire = GetWorld().GetTime().TimeSinceStart();
}

// With the defaults the flight takes 500 / 1000 = 0.5 s, so the drop is 0.5 * (0.5 * 4.905) *
// 0.0666667, about 0.082 units. The negated comparison rejects a zero, negative or NaN speed
// before the division.
float SniperScript::BulletDrop() const {
  if (!isSimulateDroppinBullet || !(bulletSpeed > 0.0f)) return 0.0f;
  const float t = shootDistance / bulletSpeed;
  return t * (t * 4.905f) * adjustFactor;
}

// A fifth of the computed flight time: 0.5 s of flight gives a delay of 0.1 s.
float SniperScript::FlightDelay() const {
  if (!isSimulateTimeDelayForShot || !(bulletSpeed > 0.0f)) return 0.0f;
  return shootDistance / bulletSpeed / 5.0f;
}

// Reads the flag that SwitchOnAnim and SwitchOffAnim write; without a scope or an animator the
// answer is false.
bool SniperScript::IsIdle() const {
  ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>();
  kx::Animator* a = scope ? scope->anim.Get() : nullptr;
  return a && a->GetBool("IsIdle");
}

void SniperScript::Shoot() {
  LevelManager* lm = LevelManager::Instance();
  if (!isShootAvaliable || isReloading || (lm && (lm->isGameOver || lm->isChangingWepon))) return;
  GamePlayPannelScript* hud = GamePlayPannelScript::Instance();
  if (currentBulletsInRound <= 0) {
    // OnFrame sets this again only when no finger is down and F is up, so holding the trigger on
    // an empty magazine clicks once, while the toast is requested on each call.
    if (playEmptySoundOnce) {
      if (kx::AudioSource* s = emptySound.Get()) s->Play();
      playEmptySoundOnce = false;
    }
    if (hud) hud->SetTextForToast("Bullet empty!Reload the Gun");
    return;
  }
  // Must be read before SwitchOffAnim below clears the flag; StepRecoil uses it to decide whether
  // the sway resumes.
  recoilWasIdle_ = IsIdle();
  currentBulletsInRound -= 1;
  if (kx::AudioSource* s = fireSound.Get()) s->PlayOneShot();
  if (hud) {
    hud->SetShootOneBulletForBulletUI();
    hud->UpdateBulletText();
  }
  if (lm) lm->bulletsFired += 1;

  kx::Vec3 origin = centerTrans ? centerTrans->GetTransform().Position() : GetTransform().Position();
  origin.y -= BulletDrop();
  // The hit is decided here and not tested again on landing, so a target that moves during the
  // delay is still struck. Only the first collider found counts, and a miss queues nothing
  // although the round is spent.
  const auto hits = GetWorld().System<kx::Physics2D>().OverlapPointAll(XY(origin), shootLayer);
  if (!hits.empty()) flights_.push_back({kx::Ref<kx::Collider2D>(hits.front()), XY(origin), FlightDelay(), false});
  if (kx::ParticleSystem* smoke = smokeEffect.Get()) smoke->Play();

  // Recoil: the visible gun kicks by vibrateVec, the weapon keeps half of it.
  if (kx::SceneObject* gun = gunTrans.Get()) {
    if (ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>()) scope->SwitchOffAnim();
    if (ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>())
      if (kx::Animator* a = scope->anim.Get()) a->SetEnabled(false);
    // Home is taken afresh for each shot, in local space, so the gun returns to where this shot
    // found it. With the default vibrateVec of (0, 0.5) the gun aims for 0.5 above home and the
    // weapon for 0.25 above its own position.
    recoilHome_ = XY(gun->GetTransform().LocalPosition());
    recoilTarget_ = recoilHome_ + vibrateVec;
    recoilParent_ = XY(GetTransform().LocalPosition()) + vibrateVec * 0.5f;
    isShootAvaliable = false;
    recoilPhase_ = 1;
    recoilTime_ = 0.0f;
  } else if (currentBulletsInRound <= 0) {
    // Without a gun there is no recoil whose end would start the reload, so the last round starts
    // it here.
    Reload();
  }
}

void SniperScript::ContinuesShoot() {
  const double now = GetWorld().GetTime().TimeSinceStart();
  if (now < nextFire) return;
  // The floor of 0.01 s keeps the time advancing when the interval is zero or negative. The
  // interval is used up even if Shoot then refuses.
  nextFire += std::max(timeBetweenFire, 0.01f);
  Shoot();
}

// Phase 1 lifts the gun to its target and phase 2 brings it home. Reaching the top falls through,
// so the way back starts in the same call. With the default rate and dt of 1/60 a step is about
// 0.42, and the 0.5 kick is up after one call and back near home after the second.
void SniperScript::StepRecoil(float dt) {
  kx::SceneObject* gun = gunTrans.Get();
  if (!gun) {
    recoilPhase_ = 0;
    return;
  }
  kx::Transform& g = gun->GetTransform();
  const float step = lerbRateForVibrate * dt;
  recoilTime_ += dt;
  // A step that is not positive would not arrive, so it ends the motion just as the time limit
  // does. The timer is not restarted between the phases, so the limit covers the whole recoil.
  const bool overdue = recoilTime_ > kMaxPhaseSeconds || !(step > 0.0f);
  if (recoilPhase_ == 1) {
    // Only the height decides arrival, because x carries the random shake.
    if (!overdue && recoilTarget_.y - g.LocalPosition().y > 0.1f) {
      const float r = GetWorld().GetRandom().Range(-0.05f, 0.05f);
      SetLocalXY(g, MoveTowards(XY(g.LocalPosition()), {recoilTarget_.x + r, recoilTarget_.y}, step));
      ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>();
      if (!scope || GetTransform().LocalPosition().y < scope->minAndMaxY.y)
        SetLocalXY(GetTransform(), MoveTowards(XY(GetTransform().LocalPosition()), {recoilParent_.x + r, recoilParent_.y}, step));
      return;
    }
    recoilPhase_ = 2;
  }
  if (!overdue && g.LocalPosition().y - recoilHome_.y > 0.05f) {
    SetLocalXY(g, MoveTowards(XY(g.LocalPosition()), recoilHome_, step));
    return;
  }
  // Removes the last 0.05 and any sideways shake; otherwise the remainder would become part of the
  // next shot's home.
  SetLocalXY(g, recoilHome_);
  recoilPhase_ = 0;
  isShootAvaliable = true;
  if (ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>()) {
    if (kx::Animator* a = scope->anim.Get()) a->SetEnabled(true);
    if (recoilWasIdle_) scope->SwitchOnAnim();
  }
  // Has to follow the reset of recoilPhase_, since Reload refuses while a recoil runs.
  if (currentBulletsInRound <= 0) Reload();
}

void SniperScript::Reload() {
  LevelManager* lm = LevelManager::Instance();
  if ((lm && (lm->isGameOver || lm->isChangingWepon)) || avaliableBullets <= 0 || isReloading || recoilPhase_ != 0) return;
  isReloading = true;
  isShootAvaliable = false;
  if (kx::AudioSource* s = reloadSound.Get()) s->Play();
  if (ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>())
    if (kx::Animator* a = scope->anim.Get()) a->SetEnabled(false);
  // World space, unlike the recoil. The scope's Move does not shift the weapon while isReloading
  // is set, so this point remains the one to return to.
  reloadHome_ = gunTrans ? XY(gunTrans->GetTransform().Position()) : kx::Vec2(0.0f);
  reloadPhase_ = 1;
  reloadTime_ = 0.0f;
}

void SniperScript::StepReload(float dt) {
  kx::SceneObject* gun = gunTrans.Get();
  const kx::Vec2 away = reloadHome_ + reloadVec;
  const float step = lerbRateForReload * dt;
  reloadTime_ += dt;
  const bool overdue = reloadTime_ > kMaxPhaseSeconds || !(step > 0.0f);
  auto next = [this](int phase) {
    reloadPhase_ = phase;
    reloadTime_ = 0.0f;
  };
  switch (reloadPhase_) {
    case 1:
      if (gun && !overdue && Distance(XY(gun->GetTransform().Position()), away) >= 0.1f) {
        SetWorldXY(gun->GetTransform(), MoveTowards(XY(gun->GetTransform().Position()), away, step));
        break;
      }
      next(2);
      {
        kx::AudioSource* s = reloadSound.Get();
        const auto clip = s ? s->Clip() : nullptr;
        // A reload clip of 2 s gives a wait of 1 s; with no usable clip, the default waitForReload
        // of 1 gives 0.5 s.
        reloadWait_ = clip && clip->length > 0.0f ? clip->length * 0.5f : waitForReload * 0.5f;
      }
      break;
    case 2: {
      reloadWait_ -= dt;
      if (reloadWait_ > 0.0f) break;
      // Rounds left in the magazine stay there and only the shortfall moves. With 3 of 10 loaded
      // and 5 in reserve, 5 move, leaving 8 and 0. The outer max covers a magazine holding more
      // than bulletsPerRound, which would otherwise give rounds back.
      const int add = std::max(std::min(avaliableBullets, bulletsPerRound - currentBulletsInRound), 0);
      currentBulletsInRound += add;
      avaliableBullets -= add;
      if (GamePlayPannelScript* hud = GamePlayPannelScript::Instance()) {
        hud->UpdateBulletUI(currentBulletsInRound);
        hud->UpdateBulletText();
      }
      // The counts are already updated, but firing stays blocked until phase 3 ends.
      next(3);
      break;
    }
    case 3:
      if (gun && !overdue && Distance(XY(gun->GetTransform().Position()), reloadHome_) > 0.1f) {
        SetWorldXY(gun->GetTransform(), MoveTowards(XY(gun->GetTransform().Position()), reloadHome_, step));
        break;
      }
      if (gun) SetWorldXY(gun->GetTransform(), reloadHome_);
      reloadPhase_ = 0;
      isReloading = false;
      isShootAvaliable = true;
      if (ToughScriptForSnipper* scope = Owner().GetComponent<ToughScriptForSnipper>())
        if (kx::Animator* a = scope->anim.Get()) a->SetEnabled(true);
      break;
    default: break;
  }
}

// Leaves a bullet hole on walls and targets, and passes a target hit on to the Points component of
// the zone that was struck. A collider with neither tag gets nothing.
void SniperScript::Land(const Flight& f) {
  kx::Collider2D* collider = f.collider.Get();
  if (!collider || collider->IsMarkedForDestroy() || collider->Owner().IsMarkedForDestroy()) return;  // gone in flight
  kx::World& world = GetWorld();
  kx::SceneObject& hit = collider->Owner();
  TragetManagerScript* targets = TragetManagerScript::Instance();
  const float holeScale = targets ? targets->bulletHoleScale : 1.0f;
  kx::SceneObject* hole = bulletHole.empty() ? nullptr : world.Content().Template(bulletHole);
  if (hit.CompareTag(kWallTag)) {
    if (hole) {
      kx::SceneObject* made = world.Instantiate(*hole, {f.point.x, f.point.y, hit.GetTransform().Position().z - 0.05f}, kx::Quat(1.0f, 0.0f, 0.0f, 0.0f));
      // The target manager sets bulletHoleScale to the scale of its targets. Holes on targets are
      // not scaled here, as they are created under the target's own hierarchy.
      made->GetTransform().SetLocalScale(kx::Vec3(holeScale));
      if (hit.Parent()) made->SetParent(hit.Parent(), true);
      world.Destroy(made, 7.0f);
    }
  } else if (hit.CompareTag(kShootTragetTag)) {
    if (hole) {
      kx::SceneObject* parent = hit.Parent() ? hit.Parent() : &hit;
      kx::SceneObject* made = world.Instantiate(*hole, parent);
      made->GetTransform().SetPosition({f.point.x, f.point.y, parent->GetTransform().Position().z});
      // World x and y are placed first, then only the local z is replaced, so the hole sits at
      // -0.1 in its parent's space whatever the parent's depth.
      kx::Vec3 local = made->GetTransform().LocalPosition();
      made->GetTransform().SetLocalPosition({local.x, local.y, -0.1f});
    }
    if (Points* p = hit.GetComponent<Points>()) p->AddPoints();
  }
}

void SniperScript::OnFrame() {
  kx::World& world = GetWorld();
  const float dt = world.GetTime().DeltaTime();
  kx::Input& input = world.GetInput();
  if (input.TouchCount() == 0 && !input.GetKey(kx::Key::F)) playEmptySoundOnce = true;

  // Hits in flight land after their delay, and never in the frame of the shot.
  for (std::size_t i = 0; i < flights_.size();) {
    Flight& f = flights_[i];
    f.wait -= dt;
    // The first pass only marks the flight, even when its delay is zero, though that frame's dt
    // already counts towards the wait.
    if (!f.waitedAFrame || f.wait > 0.0f) {
      f.waitedAFrame = true;
      ++i;
      continue;
    }
    // Copied because the erase invalidates the reference f; the entry is gone from the list before
    // Land runs.
    const Flight landed = f;
    flights_.erase(flights_.begin() + static_cast<std::ptrdiff_t>(i));
    Land(landed);
  }
  if (recoilPhase_ != 0) StepRecoil(dt);
  if (reloadPhase_ != 0) StepReload(dt);

  LevelManager* lm = LevelManager::Instance();
  if (!lm) return;
  // Setting isGameOver blocks Shoot and Reload during the countdown, and also keeps this test from
  // starting a second one. Hits still in flight go on landing meanwhile.
  if (!finishing_ && !lm->isGameOver && !lm->isChangingWepon && currentBulletsInRound <= 0 && avaliableBullets <= 0 && lm->OtherSetsEmpty()) {
    lm->isGameOver = true;
    finishing_ = true;
    finishIn_ = 1.0f;
  }
  if (finishing_) {
    // Unscaled time, so a slowed or stopped game clock does not hold back the end of the level.
    finishIn_ -= world.GetTime().UnscaledDeltaTime();
    if (finishIn_ <= 0.0f) {
      finishing_ = false;
      lm->RequetToFinishLevel();
    }
  }
}

void SniperScript::DumpState(nlohmann::json& state) const {
  state["magazine"] = currentBulletsInRound;
  state["reserve"] = avaliableBullets;
  state["isReloading"] = isReloading;
  state["isShootAvaliable"] = isShootAvaliable;
  state["continuous"] = isContinues;
  state["inFlight"] = flights_.size();
}

// --- the scope ---

void ToughScriptForSnipper::VisitFields(kx::FieldVisitor& v) {
  v("clickDuration", clickDuration);
  v("anim", anim);
}

void ToughScriptForSnipper::OnCreate() {
  instance_ = kx::Ref<ToughScriptForSnipper>(this);
  // The handler captures this, so OnDestroy must remove it by owner before the component goes
  // away.
  LevelManager::ChangeInputMethod.Add(this, [this] { ChangeInput(); });
}

void ToughScriptForSnipper::OnDestroy() {
  LevelManager::ChangeInputMethod.RemoveOwner(this);
  if (instance_.Get() == this) instance_ = {};
}

// std::clamp is undefined when the lower bound exceeds the upper one, which happens when the view
// is smaller than its margins. Bounds of (2, 1) give 1.5.
float ToughScriptForSnipper::ClampAxis(float v, kx::Vec2 bounds) {
  if (bounds.x > bounds.y) return (bounds.x + bounds.y) * 0.5f;
  return std::clamp(v, bounds.x, bounds.y);
}

void ToughScriptForSnipper::OnFirstFrame() {
  kx::World& world = GetWorld();
  if (kx::Camera* input = kx::Camera::FindByTag(world, "InputCamera")) {
    // The view's corners, less margins, limit the weapon: a view from (-9, -5) to (9, 5) allows x
    // from -6 to 6 and y from -4 to 1. This is worked out once and does not follow later camera
    // changes.
    const kx::Vec3 lo = input->ViewportToWorldPoint({0.0f, 0.0f, 0.0f});
    const kx::Vec3 hi = input->ViewportToWorldPoint({1.0f, 1.0f, 0.0f});
    minAndManX = {lo.x + 3.0f, hi.x - 3.0f};
    minAndMaxY = {lo.y + 1.0f, hi.y - 4.0f};
  } else {
    minAndManX = {-6.0f, 6.0f};
    minAndMaxY = {-4.0f, 2.0f};
  }
  LevelManager* lm = LevelManager::Instance();
  // During a weapon change the level re-parents the camera once the weapon is home.
  if (!lm || !lm->isChangingWepon)
    if (kx::Camera* main = kx::Camera::Main(world)) main->Owner().SetParent(&Owner(), true);
  if (LevelManager::isAccelerometer) {
    // TiltAim adds its offsets to lastPos, so it needs a starting point before the first tilt
    // frame.
    lastPos = XY(GetTransform().Position());
    SwitchOffAnim();
  }
  const Level* level = lm ? lm->level() : nullptr;
  sensvity = level ? level->touchSettings.touchSensvity : 1.0f;
  interactable = true;
  if (kx::Animator* a = anim.Get()) a->speed = level ? level->touchSettings.animatorSpeed : 1.0f;
}

// The pointer refers into touchSetList and is good only until that list is next changed.
ToughScriptForSnipper::TouchSet* ToughScriptForSnipper::IsTouchFound(int fingerId) {
  for (TouchSet& t : touchSetList)
    if (t.touch == fingerId) return &t;
  return nullptr;
}

// Shifts the weapon by the change since lastPos, not to pos itself: from 1 to 1.5 with sensvity 2
// it moves by 1.
void ToughScriptForSnipper::Move(kx::Vec2 pos) {
  LevelManager* lm = LevelManager::Instance();
  SniperScript* weapon = GetComponent<SniperScript>();
  if (!(weapon && weapon->isReloading) && !(lm && lm->isChangingWepon)) {
    kx::Transform& t = GetTransform();
    const kx::Vec3 p = t.Position();
    const kx::Vec2 next = kx::Vec2(p.x, p.y) + (pos - lastPos) * sensvity;
    t.SetPosition({ClampAxis(next.x, minAndManX), ClampAxis(next.y, minAndMaxY), p.z});
  }
  // Updated even when the move was refused, so a drag made during a reload does not arrive as one
  // jump afterwards.
  lastPos = pos;
}

void ToughScriptForSnipper::SwitchOffAnim() {
  kx::Animator* a = anim.Get();
  if (!a) return;
  // Remembered only while the idle state plays, so that SwitchOnAnim resumes the sway where it
  // stopped and a repeated call does not overwrite the point.
  if (a->IsInState("idle")) normalizedTime = a->NormalizedTime();
  if (a->HasParameter("IsIdle")) a->SetBool("IsIdle", false);
}

void ToughScriptForSnipper::SwitchOnAnim() {
  kx::Animator* a = anim.Get();
  if (!a) return;
  if (a->HasParameter("IsIdle")) a->SetBool("IsIdle", true);
  a->Play("idle", 0, normalizedTime);
}

void ToughScriptForSnipper::ChangeInput() {
  if (LevelManager::isAccelerometer) {
    lastPos = XY(GetTransform().Position());
    SwitchOffAnim();
  } else {
    // Touch needs no starting point here, since TouchAim sets lastPos when a drag begins.
    SwitchOnAnim();
  }
}

// A finger becomes a drag only after being held for clickDuration, so shorter touches do not move
// the aim. One finger owns the drag at a time, and activeFinger_ and isMove are set and cleared
// together.
void ToughScriptForSnipper::TouchAim(float dt) {
  kx::World& world = GetWorld();
  const kx::Input& input = world.GetInput();
  kx::Camera* cam = kx::Camera::FindByTag(world, "InputCamera");
  if (!cam) cam = kx::Camera::Main(world);
  auto worldPoint = [cam](kx::Vec2 screen) { return cam ? XY(cam->ScreenToWorldPoint({screen.x, screen.y, 0.0f})) : screen; };
  // Sets of fingers no longer down are dropped.
  std::erase_if(touchSetList, [&input](const TouchSet& s) {
    for (const kx::Touch& t : input.Touches())
      if (t.fingerId == s.touch) return false;
    return true;
  });
  // Covers a finger that vanished without an ending phase; otherwise isMove would stay set and
  // block new drags.
  if (activeFinger_ >= 0 && !IsTouchFound(activeFinger_)) {
    activeFinger_ = -1;
    isMove = false;
  }
  for (const kx::Touch& t : input.Touches()) {
    TouchSet* set = IsTouchFound(t.fingerId);
    if (!set) {
      touchSetList.push_back({t.fingerId, TouchStatus::NOT_DEFINED, 0.0f, world.System<kx::ui::UiSystem>().IsPointerOverUi(t.position)});
      // Taken after the push_back, which may move the elements.
      set = &touchSetList.back();
    }
    set->timer += dt;
    const bool ending = t.phase == kx::TouchPhase::Ended || t.phase == kx::TouchPhase::Canceled;
    if (!set->overUi && !ending && set->timer >= clickDuration && !isMove) {
      // The drag starts from where the finger is now, so its first Move is by zero and the aim
      // does not jump. With clickDuration 0.1 and frames of 0.04 s this happens on the third
      // frame.
      lastPos = worldPoint(t.position);
      set->status = TouchStatus::WAITING;
      isMove = true;
      activeFinger_ = t.fingerId;
    }
    if (activeFinger_ == t.fingerId) {
      if (set->status == TouchStatus::WAITING) set->status = TouchStatus::MOVE;
      if (set->status == TouchStatus::MOVE) Move(worldPoint(t.position));
    }
    // Comes after the Move above, so the finger's last position still counts.
    if (ending) {
      if (activeFinger_ == t.fingerId) {
        isMove = false;
        activeFinger_ = -1;
      }
      const int id = t.fingerId;
      std::erase_if(touchSetList, [id](const TouchSet& s) { return s.touch == id; });
    }
  }
}

void ToughScriptForSnipper::TiltAim(float dt) {
  LevelManager* lm = LevelManager::Instance();
  const kx::Vec2 idle = lm ? lm->idlePosForAcc : kx::Vec2(0.0f, 0.7f);
  const float s = lm ? lm->sensitivityForAccel : 10.0f;
  const kx::Vec3 a = GetWorld().GetInput().Acceleration();
  // The weapon rests when the reading is (idle.x, -idle.y), by default (0, -0.7), hence the
  // differing signs. An x reading of 0.2 with dt 0.02 and s 10 adds 0.04, which Move then
  // multiplies by sensvity.
  Move({lastPos.x + (a.x - idle.x) * dt * s, lastPos.y + (a.y + idle.y) * dt * s});
}

void ToughScriptForSnipper::OnFrame() {
  if (!interactable) return;
  const float dt = GetWorld().GetTime().DeltaTime();
  if (LevelManager::isAccelerometer) TiltAim(dt);
  else TouchAim(dt);
}

void ToughScriptForSnipper::DumpState(nlohmann::json& state) const {
  const kx::Vec3 p = GetTransform().Position();
  state["position"] = {p.x, p.y};
  state["isMove"] = isMove;
  state["bounds"] = {minAndManX.x, minAndManX.y, minAndMaxY.x, minAndMaxY.y};
}

}  // namespace range
