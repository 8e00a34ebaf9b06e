/*
 * Holds the rounds of a revolver's cylinder and moves the cylinder, the ejector rod and the rounds
 * flying in. Drags reach two detectors built in OnCreate, which feed SetAngle and
 * SetHandleNormalized; on release, a frame routine snaps the cylinder to a chamber or returns the
 * rod to rest. A chamber counts as empty only when its holder has no round, so spent cases block
 * refilling until the rod throws them out. LoadBullets then flies new rounds into the empty
 * chambers with both detectors off. OnDisable brings whatever was under way to its end state.
 */
#include "gun/models/revolver/revolver_barrel.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "core/show_hidable.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bullet.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(RevolverBarrel);

namespace m = kx::maths;

namespace {
constexpr float kTurnPerUnit = -50.0f;   // degrees of cylinder turn per world unit dragged up
constexpr float kSnapSpeed = 360.0f;     // degrees per second
constexpr float kRodReturnSpeed = 5.0f;  // rod travel per second
// Distance left at which a loading round counts as arrived and is put exactly on its target.
constexpr float kArrived = 0.0001f;

void PlaySound(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}

// Floor, unlike a plain remainder, brings negative angles into range too: -50 gives 310. A tiny
// negative can round up to 360 itself, so code that derives an index from the result still applies
// a modulo.
float Wrap360(float v) { return v - 360.0f * std::floor(v / 360.0f); }
}  // namespace

void RevolverBarrel::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_bulletHolders", _bulletHolders);
  v("_cylinderDirection", _cylinderDirection);
  v("_cylinder", _cylinder);
  v("_cylinderBody", _cylinderBody);
  v("_cylinderTouchGo", _cylinderTouchGo);
  v("_cylinderSprites", _cylinderSprites);
  v("_barrelBulletsEject", _barrelBulletsEject);
  v("_onBarrelRotateSoundsEffect", _onBarrelRotateSoundsEffect);
  v("_bulletInSound", _bulletInSound);
  v("_handle", _handle);
  v("_handleDelta", _handleDelta);
  v("_bulletDepth", _bulletDepth);
  v("_bulletLength", _bulletLength);
  v("_bullet", _bullet);
  v("_rodStartSound", _rodStartSound);
  v("_rodEndSound", _rodEndSound);
  v("_loadAtStart", _loadAtStart);
}

void RevolverBarrel::Validate(kx::ValidationReport& report) {
  if (_bulletHolders.empty()) report.Error("_bulletHolders needs at least one chamber");
  for (const auto& h : _bulletHolders)
    if (!h.point) report.Error("_bulletHolders has a chamber without its point");
  if (_cylinder && _cylinderSprites.empty()) report.Error("_cylinderSprites needs at least one sprite for _cylinder");
  if (!_cylinder && !_cylinderBody) report.Error("the cylinder needs _cylinder (sprites) or _cylinderBody to be drawn");
  if (!_cylinderTouchGo) report.Error("_cylinderTouchGo is not set");
  if (!_handle) report.Error("_handle is not set");
  // The direction test sits in the else branch because it means something only once the rod has a
  // travel.
  if (!_handleDelta._isPositionMainDriver || !_handleDelta.HasExtent()) report.Error("_handleDelta needs a travel");
  // The rod's detector (and the simulator's push) drags along _moveDirection: that must push it in.
  else if (glm::dot(_handleDelta.EndPosition() - _handleDelta.StartPosition(), DirectionVector(_handleDelta._moveDirection)) <= 0.0f)
    report.Error("_handleDelta must travel along its _moveDirection");
  if (!_bullet) report.Error("_bullet is not set");
  else if (!_bullet->GetComponent<::Bullet>()) report.Error("_bullet has no Bullet component");
}

void RevolverBarrel::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  nlohmann::json chambers = nlohmann::json::array();
  for (int i = 0; i < MaxBullets(); ++i) {
    ::Bullet* b = BulletAt(i);
    chambers.push_back(!b ? "empty" : b->Shooted() ? "spent" : "live");
  }
  state["chambers"] = chambers;
  state["currentBulletIndex"] = currentBulletIndex_;
  state["angle"] = angle_;
  state["rod"] = handleNormalized_;
  state["locked"] = Locked;
  state["loading"] = loading_;
  state["pending"] = pending_.size();
}

// ---- Bullet provider ----

::Bullet* RevolverBarrel::BulletAt(int chamber) const {
  // An index out of range reads as an empty chamber, so callers may probe without checking bounds
  // first.
  if (chamber < 0 || chamber >= MaxBullets()) return nullptr;
  return _bulletHolders[static_cast<size_t>(chamber)].bullet.Get();
}

int RevolverBarrel::CurrentBullets() const {
  // Only live rounds count here, while MaxReloadableBullet counts chambers with nothing in them.
  // With 2 live rounds, 3 spent cases and 1 empty chamber, this returns 2 and MaxReloadableBullet
  // returns 1.
  int n = 0;
  for (int i = 0; i < MaxBullets(); ++i)
    if (::Bullet* b = BulletAt(i); b && !b->Shooted()) ++n;
  return n;
}

int RevolverBarrel::MaxReloadableBullet() const {
  int n = 0;
  for (int i = 0; i < MaxBullets(); ++i)
    if (!BulletAt(i)) ++n;
  return n;
}

// Fires the round one chamber past currentBulletIndex_, wrapping at the end: with six chambers and
// index 5 it takes chamber 0. The round is only marked as shot and stays in its holder as a spent
// case; the index does not move here. An empty or spent chamber gives false and changes nothing.
bool RevolverBarrel::TakeBullet() {
  if (MaxBullets() == 0) return false;
  ::Bullet* b = BulletAt((currentBulletIndex_ + 1) % MaxBullets());
  if (!b || b->Shooted()) return false;
  b->SetShooted(true);
  return true;
}

// Any count other than -1 is logged and then ignored: the sequence fills every empty chamber it
// can.
void RevolverBarrel::Reload(int bulletsCount) {
  if (bulletsCount != -1) kx::Log::Warning("Bullet Count For Reload not supported to this gun");
  // One loading sequence at a time: a second would fill the same chambers.
  if (loading_) return;
  loadRoutine_ = StartRoutine(LoadBullets());
}

// ---- Cylinder angle ----

int RevolverBarrel::SpriteIndexFor(float degrees, int sprites, int chambers) {
  // The sprite set covers the turn from one chamber to the next and then repeats. With 6 chambers
  // and 4 sprites each sprite stands for 15 degrees: 50 degrees gives 3.33, so sprite 3, and 350
  // gives 23.33, rounded to 23, which is sprite 3 again.
  if (sprites <= 0 || chambers <= 0) return -1;
  float w = Wrap360(degrees);
  int i = static_cast<int>(std::nearbyint(w / (360.0f / static_cast<float>(chambers)) * static_cast<float>(sprites)));
  return ((i % sprites) + sprites) % sprites;
}

void RevolverBarrel::SetAngle(float degrees) {
  int s = static_cast<int>(_cylinderSprites.size());
  spriteIndex_ = SpriteIndexFor(degrees, s, MaxBullets());
  if (kx::SpriteRenderer* r = _cylinder.Get(); r && spriteIndex_ >= 0) r->sprite = _cylinderSprites[static_cast<size_t>(spriteIndex_)];
  if (kx::SceneObject* body = _cylinderBody.Get()) {
    kx::Vec3 e = body->GetTransform().LocalEulerAngles();
    e.x = Wrap360(degrees);
    body->GetTransform().SetLocalEulerAngles(e);
  }
  // The angle is stored unwrapped, so it can leave the 0 to 360 range after long drags; code that
  // needs a chamber or a sprite wraps it first.
  angle_ = degrees;
}

int RevolverBarrel::NearestChamber() const {
  int n = MaxBullets();
  if (n == 0) return 0;
  // With six chambers, 340 degrees gives 5.67, which rounds to 6; the modulo below turns that into
  // chamber 0.
  int i = static_cast<int>(std::nearbyint(Wrap360(angle_) / (360.0f / static_cast<float>(n))));
  return i % n;
}

// Turns the cylinder from the current chamber towards the next as normalized goes from 0 to 1:
// with six chambers and index 2, 0.5 gives 150 degrees. Reaching 1 advances the index and clears
// Locked, so the caller must set Locked again before the next turn or the call throws.
void RevolverBarrel::SetLockRotateNormalizedElapse(float normalized) {
  if (!Locked) throw InvalidOperationError();
  int n = MaxBullets();
  if (n == 0) return;
  float step = 360.0f / static_cast<float>(n);
  SetAngle(step * static_cast<float>(currentBulletIndex_) + step * normalized);
  if (normalized >= 1.0f) {
    currentBulletIndex_ = (currentBulletIndex_ + 1) % n;
    Locked = false;
  }
}

// ---- Set-up ----

kx::Vec3 RevolverBarrel::RodWorldDirection() const {
  // The rod's direction is set in the space of the handle's parent, so it is turned to world space
  // on each call and follows the gun as it moves. Without a parent it is used as it is.
  kx::SceneObject* h = _handle.Get();
  kx::Vec3 local = DirectionVector(_handleDelta._moveDirection);
  kx::SceneObject* parent = h ? h->Parent() : nullptr;
  return UnitOrZero(parent ? parent->GetTransform().TransformDirection(local) : local);
}

// Builds the two drag detectors. AddInteractionDetector takes ownership, so the raw pointers kept
// for switching them on and off are read before the move.
void RevolverBarrel::OnCreate() {
  _handleDelta.SetTransform(_handle.Get());
  if (kx::SceneObject* touch = _cylinderTouchGo.Get()) {
    auto d = std::make_unique<LinearInteractionDetector>(_cylinderDirection, touch, touch, InteractionProvider());
    d->SetEnableInteraction(EnableInteraction());
    // Only the world-vertical part of the drag counts: 0.5 units up turns the cylinder by -25
    // degrees.
    d->DetectLinearMove.Add(this, [this](kx::Vec3 move) { SetAngle(Angle() + glm::dot(move, kx::Vec3(0, 1, 0)) * kTurnPerUnit); });
    barrelDetector_ = d.get();
    AddInteractionDetector(std::move(d));
  }
  if (kx::SceneObject* rod = _handle.Get()) {
    auto d = std::make_unique<LinearInteractionDetector>(_handleDelta._moveDirection, rod, &Owner(), InteractionProvider());
    d->SetEnableInteraction(EnableInteraction());
    d->DetectLinearMove.Add(this, [this](kx::Vec3 move) {
      // The drag is projected on the rod's world direction, so pulling back lowers the travel and
      // sideways movement adds nothing.
      SetHandleNormalized(m::Clamp01(HandleNormalized() + _handleDelta.GetDeltaNormalizedOfDistance(glm::dot(move, RodWorldDirection()))));
    });
    rodDetector_ = d.get();
    AddInteractionDetector(std::move(d));
  }
}

// Fills the chambers at once, without the flight that LoadBullets shows. Chambers that already
// have a round are left alone.
void RevolverBarrel::OnFirstFrame() {
  if (!_loadAtStart) return;
  for (int i = 0; i < MaxBullets(); ++i) {
    if (BulletAt(i)) continue;
    kx::SceneObject* point = _bulletHolders[static_cast<size_t>(i)].point.Get();
    if (!point) continue;
    if (::Bullet* b = MakeBullet(i, point->GetTransform().Position())) SeatBullet(b, i);
  }
}

::Bullet* RevolverBarrel::MakeBullet(int chamber, const kx::Vec3& at) {
  // The new round starts as a child of this part and belongs to no chamber until SeatBullet
  // registers it. Returns null when the template, the point or the Bullet component is missing, so
  // callers must check.
  kx::SceneObject* tmpl = _bullet.Get();
  kx::SceneObject* point = _bulletHolders[static_cast<size_t>(chamber)].point.Get();
  if (!tmpl || !point) {
    kx::Log::Error("RevolverBarrel on " + Owner().Path() + ": _bullet or a chamber point is missing");
    return nullptr;
  }
  kx::SceneObject* made = GetWorld().Instantiate(*tmpl, at, kx::Quat(1, 0, 0, 0), &Owner());
  made->GetTransform().SetPosition(at);
  auto* bullet = made->GetComponent<::Bullet>();
  if (!bullet) {
    kx::Log::Error("_bullet '" + tmpl->Name() + "' has no Bullet component");
    GetWorld().Destroy(made);
  }
  return bullet;
}

// Makes the round a child of the chamber's point, so that it turns with the cylinder, and records
// it in the holder, which is what makes the chamber count as full.
void RevolverBarrel::SeatBullet(::Bullet* bullet, int chamber) {
  BulletHolder& holder = _bulletHolders[static_cast<size_t>(chamber)];
  kx::SceneObject* point = holder.point.Get();
  if (point) {
    bullet->Owner().SetParent(point, true);
    bullet->GetTransform().SetPosition(point->GetTransform().Position());
  }
  holder.bullet.Reset(bullet);
}

// ---- Hand turning and the ejector rod ----

void RevolverBarrel::StopRoutine(kx::Ref<FrameRoutine>& routine) {
  if (FrameRoutine* r = routine.Get()) r->StopRoutineManually();
  // An empty reference means that no such move is running; the settled check and OnDisable rely on
  // it.
  routine.Reset();
}

// Holding the cylinder switches the rod off and the other way round, so the two are not dragged
// together. The release handler switches the other one back on.
void RevolverBarrel::OnDetectorInteractionStart(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionStart(d);
  if (d == barrelDetector_) {
    StopRoutine(cylinderRoutine_);  // a grab takes over from a running snap
    if (rodDetector_) rodDetector_->SetEnableInteraction(false);
    PlaySound(_onBarrelRotateSoundsEffect);
  } else if (d == rodDetector_) {
    StopRoutine(handleTransformRoutine_);
    if (barrelDetector_) barrelDetector_->SetEnableInteraction(false);
  }
  SetIsInTransition(true);
}

void RevolverBarrel::OnDetectorInteractionEnd(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionEnd(d);
  // The transition ends only when neither routine runs and no detector is held, for example not
  // when the rod is let go while the cylinder still snaps. The completion callbacks therefore
  // clear their own routine reference before calling this.
  auto settled = [this] {
    if (!cylinderRoutine_ && !handleTransformRoutine_ && !AnyDetectorInInteraction(nullptr)) SetIsInTransition(false);
  };
  if (d == barrelDetector_) {
    // A release during loading must not switch the rod back on; FinishLoading does that.
    if (rodDetector_) rodDetector_->SetEnableInteraction(EnableInteraction() && !loading_);
    int n = MaxBullets();
    // With six chambers, a release at 100 degrees is nearest to chamber 2, so the cylinder snaps
    // to 120.
    float target = n ? static_cast<float>(NearestChamber()) * 360.0f / static_cast<float>(n) : 0.0f;
    FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
    cylinderRoutine_.Reset(helper);
    helper->MoveTowardsAngle(
        Angle(), target, [this](float a) { SetAngle(a); },
        [this, settled] {
          // The index follows a hand turn only here, when the snap arrives; until then it still
          // names the earlier chamber.
          currentBulletIndex_ = NearestChamber();
          cylinderRoutine_.Reset();
          settled();
        },
        kSnapSpeed);
  } else if (d == rodDetector_) {
    if (barrelDetector_) barrelDetector_->SetEnableInteraction(EnableInteraction() && !loading_);
    FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
    handleTransformRoutine_.Reset(helper);
    helper->MoveTowards(
        HandleNormalized(), 0.0f, [this](float v) { SetHandleNormalized(v); },
        [this, settled] {
          handleTransformRoutine_.Reset();
          settled();
          // Raised last, with the routine reference already cleared, because a listener may start
          // a reload at once. The flag is cleared first so that one push raises the event once.
          if (rodPushedHome_) {
            rodPushedHome_ = false;
            RodReturned.Raise();
          }
        },
        kRodReturnSpeed);
  } else {
    settled();
  }
}

void RevolverBarrel::SetHandleNormalized(float value) {
  float last = handleNormalized_;
  value = m::Clamp01(value);
  _handleDelta.SetNormalized(value);
  handleNormalized_ = value;
  // Each call above 0.9 ejects again, but after the first the holders are empty and nothing more
  // happens.
  if (value > 0.9f) {
    ThrowOutBullets();
    rodPushedHome_ = true;
  }
  // Sounds play on crossing a threshold, not while staying past it: 0.5 to 0.95 plays the end
  // sound, and 0.2 to 0 plays the start sound as the rod comes to rest.
  if (last > 0.01f && value <= 0.01f) PlaySound(_rodStartSound);
  else if (last < 0.9f && value >= 0.9f) PlaySound(_rodEndSound);
}

// Throws out live rounds as well as spent cases.
void RevolverBarrel::ThrowOutBullets() {
  kx::World& world = GetWorld();
  for (auto& holder : _bulletHolders) {
    ::Bullet* b = holder.bullet.Get();
    if (!b) continue;
    if (kx::AudioSource* s = _barrelBulletsEject.Get()) s->PlayOneShot();
    // Thrown rounds leave the cylinder: they must not turn or swing with it.
    b->Owner().SetParent(nullptr, true);
    if (IRigid2D* rigid = b->Rigid()) {
      rigid->setIsKinematic(false);
      rigid->setAngularVelocity(world.GetRandom().Range(0.0f, 1.0f) * 1000.0f);
    }
    // Destruction is delayed so the round can be seen falling, but the holder is cleared now, so
    // the chamber can be refilled meanwhile.
    world.Destroy(&b->Owner(), 3.0f);
    holder.bullet.Reset();
  }
}

// ---- Loading ----

kx::Routine RevolverBarrel::LoadBullets() {
  // Launches one round per kLoadInterval, so several can be in flight together; with six empty
  // chambers the last starts at least 1.5 seconds after the first.
  if (loading_) co_return;
  loading_ = true;
  if (barrelDetector_) barrelDetector_->SetEnableInteraction(false);
  if (rodDetector_) rodDetector_->SetEnableInteraction(false);
  // Taken once at the start. Chambers with a spent case are not listed and keep it.
  std::vector<int> empty;
  for (int i = 0; i < MaxBullets(); ++i)
    if (!BulletAt(i)) empty.push_back(i);
  pending_.clear();
  struct Flight {
    kx::Ref<::Bullet> bullet;
    int chamber;
    int leg;
  };
  std::vector<Flight> flights;
  Gun* gun = GetGun();
  const kx::Time& time = co_await kx::FrameTime{};
  size_t next = 0;
  float untilNext = 0.0f;
  while (next < empty.size() || !flights.empty()) {
    if (next < empty.size() && untilNext <= 0.0f) {
      int c = empty[next++];
      kx::Vec3 p = _bulletHolders[static_cast<size_t>(c)].point->GetTransform().Position();
      kx::Vec3 r = gun ? gun->GetTransform().Right() : kx::Vec3(1, 0, 0);
      // The round starts behind and below its chamber. With the default lengths, gun right along x
      // and a chamber at (2, 1, 0), it starts at (1.5, 0.5, 0), rises to (1.5, 1, 0) on leg 0 and
      // slides in to (2, 1, 0) on leg 1.
      if (::Bullet* b = MakeBullet(c, p - r * _bulletLength - kx::Vec3(0, 1, 0) * _bulletDepth)) {
        flights.push_back({kx::Ref<::Bullet>(b), c, 0});
        // Mirrors the local flight list in a member, because OnDisable cannot reach the routine's
        // locals and must seat these rounds.
        pending_.push_back({kx::Ref<::Bullet>(b), c});
      }
      untilNext = kLoadInterval;
    }
    co_await kx::NextFrame{};
    float dt = time.DeltaTime();
    untilNext -= dt;
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = flights.size(); i-- > 0;) {
      Flight& f = flights[i];
      ::Bullet* b = f.bullet.Get();
      kx::SceneObject* point = _bulletHolders[static_cast<size_t>(f.chamber)].point.Get();
      if (!b || !point) {
        // A flight whose round or point is gone is dropped, or the loop would never end. The
        // pending entry goes first because f refers into flights and is invalid after the erase.
        std::erase_if(pending_, [&](const PendingBullet& p) { return p.chamber == f.chamber; });
        flights.erase(flights.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // Targets are worked out anew each frame, so the round keeps to a gun that moves during
      // loading.
      kx::Vec3 p = point->GetTransform().Position();
      kx::Vec3 r = gun ? gun->GetTransform().Right() : kx::Vec3(1, 0, 0);
      kx::Vec3 end = f.leg == 0 ? p - r * _bulletLength : p;
      kx::Vec3 at = b->GetTransform().Position();
      kx::Vec3 to = end - at;
      float dist = glm::length(to);
      float stepLen = kLoadFlightSpeed * dt;
      // At 0.016 seconds a step is 0.32, so a 0.5 leg takes two frames. A round already on its
      // target falls through to the arrival code, which avoids dividing by a zero distance.
      if (dist - stepLen > kArrived) {
        b->GetTransform().SetPosition(at + to / dist * stepLen);
        continue;
      }
      b->GetTransform().SetPosition(end);
      if (f.leg == 0) {
        f.leg = 1;
        continue;
      }
      if (kx::AudioSource* s = _bulletInSound.Get()) s->PlayOneShot();
      SeatBullet(b, f.chamber);
      std::erase_if(pending_, [&](const PendingBullet& pb) { return pb.chamber == f.chamber; });
      flights.erase(flights.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  FinishLoading();
}

void RevolverBarrel::FinishLoading() {
  pending_.clear();
  loading_ = false;
  // Restores what the part currently allows, not plain true: the crane's reload keeps this part
  // switched off until its own sequence ends.
  if (barrelDetector_) barrelDetector_->SetEnableInteraction(EnableInteraction());
  if (rodDetector_) rodDetector_->SetEnableInteraction(EnableInteraction());
}

void RevolverBarrel::OnDisable() {
  SimpleIntractableGunPart::OnDisable();
  // Deactivation stops the loading, snap and rod routines: finish each at once.
  if (loading_) {
    // Rounds in flight are seated first, so the next loop sees their chambers as full and makes
    // new rounds only for those not yet launched.
    for (PendingBullet& p : pending_)
      if (::Bullet* b = p.bullet.Get()) SeatBullet(b, p.chamber);
    for (int i = 0; i < MaxBullets(); ++i) {
      if (BulletAt(i)) continue;
      kx::SceneObject* point = _bulletHolders[static_cast<size_t>(i)].point.Get();
      if (!point) continue;
      if (::Bullet* b = MakeBullet(i, point->GetTransform().Position())) SeatBullet(b, i);
    }
    FinishLoading();
  }
  if (cylinderRoutine_) {
    StopRoutine(cylinderRoutine_);
    int n = MaxBullets();
    currentBulletIndex_ = NearestChamber();
    if (n) SetAngle(static_cast<float>(currentBulletIndex_) * 360.0f / static_cast<float>(n));
  }
  if (handleTransformRoutine_) {
    StopRoutine(handleTransformRoutine_);
    SetHandleNormalized(0.0f);
  }
  // An interrupted push is forgotten, so a later short push does not raise RodReturned for it.
  rodPushedHome_ = false;
  if (!AnyDetectorInInteraction(nullptr)) SetIsInTransition(false);
  // A grab may have switched the other detector off, so both are set again.
  if (barrelDetector_) barrelDetector_->SetEnableInteraction(EnableInteraction());
  if (rodDetector_) rodDetector_->SetEnableInteraction(EnableInteraction());
}
