/*
 * Moves a gun's bolt between 0, closed, and its limit at the back, and derives feeding, chambering
 * and ejection from that position. The dragging hand, the return in UpdateHandleMovement and the
 * automatic cycle after a shot all go through SetNormalized, which moves the handle and lets
 * OnNormalizeChanged act on the round. currentBullet_ and LockedBullet together tell whether there
 * is no round, one on its way in, or one held by the bolt. The transition lock decides whether the
 * return may move the bolt. Handle is a simpler part that slides or turns under the hand and has
 * no return.
 */
#include "gun/bolt_carrier.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bullet.h"
#include "gun/gun.h"

KX_REGISTER_COMPONENT(SimpleBoltCarrier);
KX_REGISTER_COMPONENT(Handle);

namespace m = kx::maths;

namespace {
void Restart(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
kx::Vec3 WorldPos(const kx::Ref<kx::SceneObject>& r) { return r ? r->GetTransform().Position() : kx::Vec3(0.0f); }
}  // namespace

void BoltCarrier::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("handle", handle);
  v("handleMoveDelta", handleMoveDelta);
  v("bulletExitNormalized", bulletExitNormalized);
  v("loadBulletDetails", loadBulletDetails);
  v("bulletTemplate", bulletTemplate);
  v("bulletScale", bulletScale);
  v("handleReturnSpeed", handleReturnSpeed);
  v("maxNormalized", maxNormalized);
  v("boltForwardAudio", boltForwardAudio);
  v("boltBackwardAudio", boltBackwardAudio);
  v("gunMinMaxRotationWhenDrag", gunMinMaxRotationWhenDrag);
  v("throwToPoints", throwToPoints);
  v("throwMinAndMaxSpeed", throwMinAndMaxSpeed);
  v("bulletAngSpeedRange", bulletAngSpeedRange);
}

void BoltCarrier::Validate(kx::ValidationReport& report) {
  if (!handle) report.Error("handle is not set");
  if (!bulletTemplate) report.Error("bulletTemplate is not set");
  if (throwToPoints.empty()) report.Error("throwToPoints must hold at least one point");
  if (!(handleReturnSpeed > 0.0f)) report.Error("handleReturnSpeed must be positive");
  if (!(maxNormalized > 0.0f)) report.Error("maxNormalized must be positive");
  if (bulletExitNormalized > 1.0f) report.Error("bulletExitNormalized must be at most 1");
  // The length of the travel is a divisor in PushStartNormalize, so it must not be zero.
  if (handleMoveDelta._usePoints ? (!handleMoveDelta._minPoint || !handleMoveDelta._maxPoint ||
                                     handleMoveDelta.StartPosition() == handleMoveDelta.EndPosition())
                                  : handleMoveDelta._deltaPos == 0.0f)
    report.Error("handleMoveDelta has no extent");
  if (!loadBulletDetails.innerBulletPoint || !loadBulletDetails.outerBulletPoint || !loadBulletDetails.BottomPoint() ||
      loadBulletDetails.wayPath.pathPoints.empty()) {
    report.Error("loadBulletDetails needs the inner, outer and bottom points and at least one way point");
    return;
  }
  // UpdateBullet adds the bolt's travel to the inner point itself. If the points moved with the
  // handle, that travel would count twice.
  for (auto* p : {loadBulletDetails.innerBulletPoint.Get(), loadBulletDetails.outerBulletPoint.Get(), loadBulletDetails.BottomPoint(),
                  loadBulletDetails.EnterPoint()})
    if (p && handle && p->IsChildOf(handle.Get())) report.Error("bullet points must not move with the handle");
  kx::Vec2 L = loadBulletDetails.loadStartAndEndNormalizedOfHandle;
  // With end points the distance is taken as 0 here, and only x > y is checked. Otherwise push is
  // the share of the travel in which the bolt pushes the round from the enter to the inner point:
  // 0.3 units over a _deltaPos of 1.5 gives 0.2, and y may not be below that.
  float distance = handleMoveDelta._usePoints ? 0.0f : std::fabs(handleMoveDelta._deltaPos);
  if (distance > 0.0f) {
    float push = glm::length(WorldPos(loadBulletDetails.innerBulletPoint) -
                             (loadBulletDetails.EnterPoint() ? loadBulletDetails.EnterPoint()->GetTransform().Position() : kx::Vec3(0.0f))) /
                 distance;
    if (!(L.x > L.y && L.y >= push)) report.Error("the handle's load range needs x > y >= the push start");
    // A round may lock only after the bolt has begun to push it.
    if (loadBulletDetails.maxLockNormalized > push) report.Error("maxLockNormalized must not exceed the push start");
  } else if (!(L.x > L.y)) {
    report.Error("the handle's load range needs x > y");
  }
}

void BoltCarrier::Init() { handleMoveDelta.SetTransform(handle.Get()); }

Bullet* BoltCarrier::GetCurrentBullet() const { return currentBullet_.Get(); }

// A round still being fed counts as empty, because LockedBullet turns true only when the bolt is
// below maxLockNormalized.
const char* BoltCarrier::ChamberState() const {
  Bullet* b = currentBullet_.Get();
  if (!b || !LockedBullet) return "empty";
  return b->Shooted() ? "spent" : "live";
}

void BoltCarrier::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["loaded"] = Loaded();
  state["chamber"] = ChamberState();
  state["lockedOpen"] = ReturnHandleLocked;
}

// normalized_ is stored before the calls below because UpdateBullet reads the member.
// OnNormalizeChanged runs even if the value is the same, so a bolt pulled against its end stop
// still tries to feed.
void BoltCarrier::SetNormalized(float value) {
  float previous = normalized_;
  normalized_ = m::Clamp(value, 0.0f, MaxNormalized());
  if (!IsHandleSplited()) SetHandleNormalized(normalized_);
  OnNormalizeChanged(previous, normalized_);
  HandleMoved.Raise(normalized_);
}

void BoltCarrier::SetHandleNormalized(float value) {
  value = m::Clamp01(value);
  if (value == handleNormalized_) return;
  float previous = handleNormalized_;
  handleNormalized_ = value;
  handleMoveDelta.SetNormalized(value);
  UpdateSoundsOnHandleMove(previous, value);
  OnHandleNormalizedChanged(previous, value);
}

// Lowering the limit takes the bolt with it; raising it leaves the bolt where it is.
void BoltCarrier::SetMaxNormalized(float value) {
  maxNormalized = value;
  if (normalized_ > value) SetNormalized(value);
}

// While locked, the bolt is left alone by UpdateHandleMovement. Unlocking keeps the transition on,
// because the return movement runs only in transition and ends it itself.
void BoltCarrier::SetLockTransition(bool value) {
  if (value == lockHandleTransition_) return;
  lockHandleTransition_ = value;
  if (value) SetIsInTransition(true);
}

kx::Vec3 BoltCarrier::GetDistanceOfNormalized(float n) const { return handleMoveDelta.GetLocalPosition(n) - handleMoveDelta.StartPosition(); }

// The position at which the closing bolt meets the round. From there both travel the same
// distance, so the round reaches the inner point just as the bolt reaches 0.
float BoltCarrier::PushStartNormalize() const {
  kx::SceneObject* enter = loadBulletDetails.EnterPoint();
  kx::Vec3 e = enter ? enter->GetTransform().Position() : kx::Vec3(0.0f);
  return glm::length(WorldPos(loadBulletDetails.innerBulletPoint) - e) / glm::length(GetDistanceOfNormalized(1.0f));
}

bool BoltCarrier::IsReadyToTakeBulletToShoot() const {
  Bullet* b = currentBullet_.Get();
  return Loaded() && b && !b->Shooted();
}

// The round is marked as shot but stays in the bolt as the spent case until the bolt passes the
// exit point. AutoLoad makes that movement; without it, the hand has to.
Bullet* BoltCarrier::TakeBulletToShoot() {
  if (!IsReadyToTakeBulletToShoot()) return nullptr;
  Bullet* b = currentBullet_.Get();
  b->SetShooted(true);
  OnTakeBullet(b);
  if (AutoLoadBullet()) AutoLoad();
  return b;
}

void BoltCarrier::EjectShellOrBullet(std::function<void()> onFinished) { StartRoutine(EjectShellOrBulletEnumerator(std::move(onFinished))); }

// Lets a bolt held open close again. Clearing the flag alone would not move it, since the return
// needs a transition. Throws std::logic_error for a bolt that does not hold open.
void BoltCarrier::UnlockReturnLocked() {
  if (!LockHandleIfNoBullet()) throw std::logic_error("The Bolt Carrier is not Lock Type");
  ReturnHandleLocked = false;
  SetIsInTransition(true);
}

void BoltCarrier::OnFrame() {
  UpdateHandleMovement();
  UpdateGunTilt();
}

void BoltCarrier::OnDisable() {
  SimpleIntractableGunPart::OnDisable();
  // Deactivation stops the cycle's routine: hand the bolt back to the return movement.
  if (autoCycling_) {
    if (FrameRoutine* r = handleRoutine.Get()) r->StopRoutineManually();
    handleRoutine.Reset();
    autoCycling_ = false;
    SetLockTransition(false);
  }
}

void BoltCarrier::OnNormalizeChanged(float, float n) {
  if (currentBullet_) UpdateBullet();
  if (n >= bulletExitNormalized) {
    Bullet* b = currentBullet_.Get();
    // A held round is replaced if EjectBulletOnLoadIfLoaded says so, an empty bolt is fed, and a
    // spent case is thrown out. A live round on its way in matches none of these, so one long pull
    // does not feed twice.
    if ((LockedBullet && EjectBulletOnLoadIfLoaded()) || (!b && !LockedBullet)) {
      LoadBulletAndEjectShellOrBullet();
    } else if (b && b->Shooted()) {
      EjectShellOrBullet(nullptr);
      // The ejection empties the bolt at once; feed now, since the bolt may already be at its
      // end stop and never come past the exit point again before it closes.
      if (!currentBullet_ && !LockedBullet) LoadBulletAndEjectShellOrBullet();
    }
  }
}

void BoltCarrier::LoadBulletAndEjectShellOrBullet() {
  // The ejection must empty currentBullet_ before its first wait, because the new round is stored
  // in the same field below.
  if (LockedBullet && currentBullet_) EjectShellOrBullet(nullptr);
  ReturnHandleLocked = false;
  IBulletProvider* provider = BulletProvider();
  kx::SceneObject* bottom = loadBulletDetails.BottomPoint();
  kx::SceneObject* tmpl = bulletTemplate.Get();
  // TakeBullet comes last in the test, so the provider gives up no round when the template or the
  // bottom point is missing.
  if (provider && tmpl && bottom && provider->TakeBullet()) {
    kx::SceneObject* made =
        GetWorld().Instantiate(*tmpl, bottom->GetTransform().Position(), bottom->GetTransform().Rotation(), &Owner());
    made->GetTransform().SetLocalScale(kx::Vec3(bulletScale));
    Bullet* bullet = made->GetComponent<Bullet>();
    if (!bullet) {
      kx::Log::Error("bulletTemplate '" + tmpl->Name() + "' has no Bullet component");
      GetWorld().Destroy(made);
    }
    currentBullet_.Reset(bullet);
    LockedBullet = false;
    if (bullet) UpdateBullet();
  } else {
    if (!tmpl || !bottom) kx::Log::Error("BoltCarrier on " + Owner().Path() + ": bulletTemplate or the feed's bottom point is missing");
    // With nothing to feed, a bolt of the locking kind stays open: dragging and returning both
    // stop at LockedNormalizedOfHandle until a later feed or UnlockReturnLocked clears the flag.
    ReturnHandleLocked = LockHandleIfNoBullet();
  }
}

void BoltCarrier::UpdateBullet() {
  Bullet* b = currentBullet_.Get();
  if (!b) return;
  // A held round goes back with the bolt as far as the outer point and waits there. With that
  // point 0.3 from the inner one and a travel of 1.5, it stops at a bolt position of 0.2.
  if (LockedBullet) {
    kx::Vec3 d = GetDistanceOfNormalized(normalized_);
    kx::Vec3 inner = WorldPos(loadBulletDetails.innerBulletPoint), outer = WorldPos(loadBulletDetails.outerBulletPoint);
    b->GetTransform().SetPosition(glm::length(d) <= glm::length(outer - inner) ? inner + d : outer);
  } else {
    kx::Vec3 p;
    kx::Quat q;
    CalculateBulletPointForHandleNormalized(normalized_, p, q);
    b->GetTransform().SetPosition(p);
    b->GetTransform().SetRotation(q);
    // The comparison is strict and the bolt cannot go below 0, so the limit has to be above 0 for
    // a round to lock.
    if (normalized_ < loadBulletDetails.maxLockNormalized) LockedBullet = true;
  }
}

void BoltCarrier::CalculateBulletPointForHandleNormalized(float n, kx::Vec3& position, kx::Quat& rotation) const {
  const kx::Vec2 L = loadBulletDetails.loadStartAndEndNormalizedOfHandle;
  const float P = PushStartNormalize();
  auto pose = [](kx::SceneObject* o, kx::Vec3& p, kx::Quat& q) {
    p = o ? o->GetTransform().Position() : kx::Vec3(0.0f);
    q = o ? o->GetTransform().Rotation() : m::Identity();
  };
  if (n > L.x) {
    pose(loadBulletDetails.BottomPoint(), position, rotation);
  } else if (n >= L.y) {
    // Validate demands x > y, which keeps this divisor above zero.
    loadBulletDetails.wayPath.CalculateValues(1.0f - (n - L.y) / (L.x - L.y), position, rotation);
  } else if (n >= P) {
    pose(loadBulletDetails.EnterPoint(), position, rotation);
  } else {
    kx::Vec3 enter;
    pose(loadBulletDetails.EnterPoint(), enter, rotation);
    kx::Vec3 inner = WorldPos(loadBulletDetails.innerBulletPoint);
    float reach = glm::length(inner - enter);
    // At n = 0.1 with a push start of 0.2 and a travel of 1.5, the round is 0.15 past the enter
    // point. The cap keeps rounding from taking it beyond the inner point.
    float push = std::min((P - n) * glm::length(GetDistanceOfNormalized(1.0f)), reach);
    position = enter + UnitOrZero(inner - enter) * push;
  }
}

// Callers depend on the part before the wait running at once: it clears the fields, so a new round
// can be stored straight away. The case lives on for 3 seconds, apart from the gun. onFinished
// follows after 0.1 seconds, even if there was no round to eject.
kx::Routine BoltCarrier::EjectShellOrBulletEnumerator(std::function<void()> onFinished) {
  kx::Ref<Bullet> bulletRef = currentBullet_;
  if (Bullet* bullet = bulletRef.Get()) {
    kx::World& world = GetWorld();
    kx::Vec3 direction(0.0f);
    if (throwToPoints.empty()) {
      kx::Log::Error("BoltCarrier on " + Owner().Path() + ": throwToPoints is empty; the case drops");
    } else {
      int index = world.GetRandom().Range(0, static_cast<int>(throwToPoints.size()));
      kx::Vec3 d = WorldPos(throwToPoints[static_cast<std::size_t>(index)]) - bullet->GetTransform().Position();
      // Only x and y count, as the velocity is two-dimensional. A point lying on the round gives
      // no direction; the case then starts with zero velocity and the division by zero is avoided.
      kx::Vec2 xy(d.x, d.y);
      float len = glm::length(xy);
      if (len >= 0.00001f) direction = kx::Vec3(xy / len, 0.0f);
    }
    bool live = !bullet->Shooted();
    float lo = throwMinAndMaxSpeed.x, hi = throwMinAndMaxSpeed.y;
    // A live round is thrown at a third of the speed: a range of 3 to 6 becomes 1 to 2.
    if (live) {
      lo /= 3.0f;
      hi /= 3.0f;
    }
    float speed = world.GetRandom().Range(lo, hi);
    bullet->Owner().SetParent(nullptr, true);
    if (IRigid2D* rigid = bullet->Rigid()) {
      rigid->setIsKinematic(false);
      rigid->setVelocity(kx::Vec2(direction) * speed);
      rigid->setAngularVelocity(world.GetRandom().Range(bulletAngSpeedRange.x, bulletAngSpeedRange.y));
    }
    bullet->SetFront(true);
    world.Destroy(&bullet->Owner(), 3.0f);
  }
  currentBullet_.Reset();
  LockedBullet = false;
  co_await kx::WaitSeconds{0.1f};
  if (onFinished) onFinished();
}

// Drives the bolt from 0 to 1; passing the exit point on the way ejects the case and feeds the
// next round. The lock keeps the return movement from pulling against it. At a speed of 8 this
// takes 0.125 seconds, and releasing the lock then lets UpdateHandleMovement close the bolt.
void BoltCarrier::AutoLoad() {
  SetIsInTransition(true);
  SetLockTransition(true);
  autoCycling_ = true;
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  handleRoutine.Reset(helper);
  helper->MoveTowards(
      0.0f, 1.0f, [this](float v) { SetNormalized(v); },
      [this] {
        autoCycling_ = false;
        // A finger that took the handle meanwhile keeps it; its release lets the bolt return.
        if (!IsInInteraction()) SetLockTransition(false);
      },
      ReturnHandleSpeed());
}

// Sounds mark the crossing of a threshold: 0.90 to 0.97 plays, 0.96 to 0.99 does not. While the
// handle is held the flag stays set, so each return to the closed end sounds; after release it
// sounds once.
void BoltCarrier::UpdateSoundsOnHandleMove(double last, double n) {
  if (last < 0.95 && n > last && n >= 0.95 && IsInInteraction()) Restart(boltForwardAudio);
  if (last > 0.05 && n < last && _haveToPlayReleaseSound && n <= 0.05) {
    _haveToPlayReleaseSound = IsInInteraction();
    Restart(boltBackwardAudio);
  }
}

void BoltCarrier::OnInteractionStateChanged(bool value) {
  SimpleIntractableGunPart::OnInteractionStateChanged(value);
  if (value) {
    _haveToPlayReleaseSound = true;
    intractionStartNormalized = handleNormalized_;
  } else {
    _returningGunRotationFirstTime = true;
    // Let go at 0.05 or less, the handle has no return left to sound. The cleared flag also keeps
    // the next automatic cycle from playing the closing sound.
    _haveToPlayReleaseSound = handleNormalized_ > 0.05f;
  }
}

void BoltCarrier::UpdateGunTilt() {
  Gun* gun = GetGun();
  if (!gun || !gun->Pivot()) return;
  const kx::Vec2 r = gunMinMaxRotationWhenDrag;
  if (IsInInteraction()) {
    // The tilt grows with the pull since the grip and reaches r.y at full travel. With r = (-2,
    // 10) and a start of 0, a handle at 0.5 gives 5. The floor of 0.3 softens short pulls: from
    // 0.9 to 1 it gives about 3.3 instead of 10. Pushing the other way goes negative, but not
    // below r.x.
    float tilt = std::max(r.x, (handleNormalized_ - intractionStartNormalized) * r.y / std::max(1.0f - intractionStartNormalized, 0.3f));
    gun->SetGunRoatation(tilt);
    return;
  }
  // After release the gun first swings to r.x and, once there, settles to 0.
  float goal = _returningGunRotationFirstTime ? r.x : 0.0f;
  float tilt = m::MoveTowards(gun->GunRoatation(), goal, GetWorld().GetTime().DeltaTime() * ReturnHandleSpeed());
  gun->SetGunRoatation(tilt);
  if (_returningGunRotationFirstTime && tilt - r.x < 0.01f) _returningGunRotationFirstTime = false;
}

// ---- SimpleHandleBoltCarrier ----

void SimpleHandleBoltCarrier::Init() {
  BoltCarrier::Init();
  auto detector = std::make_unique<LinearInteractionDetector>(handleMoveDelta._moveDirection, handle.Get(), handle.Get(), InteractionProvider());
  detector->DetectLinearMove.Add(this, [this](kx::Vec3 d) { LinearInteractionDetectorOnDetectLinearMove(d); });
  // Ownership passes to the base below; this pointer only tells the handle's detector from others
  // in the start and end calls.
  detector_ = detector.get();
  AddInteractionDetector(std::move(detector));
}

void SimpleHandleBoltCarrier::OnDetectorInteractionStart(IIntractable* d) {
  BoltCarrier::OnDetectorInteractionStart(d);
  // The hand now moves the bolt; without the lock the return would pull against it every frame.
  if (d == detector_) SetLockTransition(true);
}

void SimpleHandleBoltCarrier::OnDetectorInteractionEnd(IIntractable* d) {
  BoltCarrier::OnDetectorInteractionEnd(d);
  // Let go during an automatic cycle, the bolt stays locked until the cycle ends and releases it.
  // If the cycle ends first while the hand holds on, the release happens here.
  if (d == detector_ && !autoCycling_) SetLockTransition(false);
}

void SimpleHandleBoltCarrier::LinearInteractionDetectorOnDetectLinearMove(kx::Vec3 delta) {
  if (autoCycling_) return;  // nobody moves the bolt while it cycles by itself
  // A bolt held open can't be dragged shut: locked at 0.8, a drag of -0.2 from 0.85 ends at 0.8,
  // not 0.65.
  float floor = ReturnHandleLocked ? LockedNormalizedOfHandle() : 0.0f;
  SetNormalized(std::max(Normalized() + handleMoveDelta.GetDeltaNormalizedOfDistance(delta), floor));
}

// Moves the bolt one step per frame toward 0, or toward the held-open position. At speed 6 and 60
// frames a second a step is 0.1, so a full travel takes about ten frames.
void SimpleHandleBoltCarrier::UpdateHandleMovement() {
  if (!IsInTransition() || LockTransition()) return;
  float target = ReturnHandleLocked ? LockedNormalizedOfHandle() : 0.0f;
  if (Normalized() <= target && Normalized() <= MaxNormalized()) {
    // Released at (or below) its rest position: nothing to move, so the transition is over.
    SetIsInTransition(false);
    return;
  }
  SetNormalized(m::Clamp(m::MoveTowards(Normalized(), target, ReturnHandleSpeed() * GetWorld().GetTime().DeltaTime()), 0.0f, MaxNormalized()));
  if (!(Normalized() > target)) SetIsInTransition(false);
}

void SimpleBoltCarrier::VisitFields(kx::FieldVisitor& v) {
  BoltCarrier::VisitFields(v);
  v("lockHandleIfNoBullet", lockHandleIfNoBullet);
  v("lockedNormalizedOfHandle", lockedNormalizedOfHandle);
  v("autoLoadBullet", autoLoadBullet);
  v("ejectBulletOnLoadIfLoaded", ejectBulletOnLoadIfLoaded);
}

// ---- Handle ----

void Handle::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_handle", _handle);
  v("_handleTransformDelta", _handleTransformDelta);
  v("_haveButton", _haveButton);
  v("_button", _button);
  v("_buttonTransformDelta", _buttonTransformDelta);
  v("_soundStart", _soundStart);
  v("_soundEnd", _soundEnd);
}

void Handle::Validate(kx::ValidationReport& report) {
  if (!_handle) report.Error("_handle is not set");
  const TransformDelta& d = _handleTransformDelta;
  if ((d._usePoints && (!d._minPoint || !d._maxPoint)) || !d.HasExtent()) report.Error("_handleTransformDelta has no extent");
  if (_haveButton && !_button) report.Error("_button is not set");
}

// The delta's main driver decides whether the handle slides or turns. Both detectors add their
// change to the current value through the virtual SetNormalized, so a derived part's override
// receives the drags too.
void Handle::OnCreate() {
  _handleTransformDelta.SetTransform(_handle.Get());
  if (_haveButton && _button) _buttonTransformDelta.SetTransform(_button.Get());
  std::unique_ptr<InteractionDetector> detector;
  if (_handleTransformDelta.IsPositionMainDriver()) {
    auto d = std::make_unique<LinearInteractionDetector>(_handleTransformDelta._moveDirection, _handle.Get(), _handle.Get(), InteractionProvider());
    d->DetectLinearMove.Add(this, [this](kx::Vec3 v) { SetNormalized(Normalized() + _handleTransformDelta.GetDeltaNormalizedOfDistance(v)); });
    detector = std::move(d);
  } else {
    auto d = std::make_unique<AngularInteractionDetector>(_handleTransformDelta._rotDirection, _handle.Get(), _handle.Get(), InteractionProvider());
    d->DetectRotate.Add(this, [this](float a) { SetNormalized(Normalized() + _handleTransformDelta.GetDeltaNormalizedOfAngle(a)); });
    detector = std::move(d);
  }
  // The detector has its own switch, which must start out equal to the part's.
  detector->SetEnableInteraction(EnableInteraction());
  AddInteractionDetector(std::move(detector));
}

void Handle::OnDetectorInteractionStart(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionStart(d);
  if (_haveButton && _button) _buttonTransformDelta.SetNormalized(1.0f);
  // Must be on before the first drag arrives, since SetNormalized throws outside a transition.
  SetIsInTransition(true);
}

void Handle::OnDetectorInteractionEnd(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionEnd(d);
  if (_haveButton && _button) _buttonTransformDelta.SetNormalized(0.0f);
  // No return follows: the handle stays where it was let go.
  SetIsInTransition(false);
}

void Handle::SetNormalized(float value) {
  if (!IsInTransition()) throw std::logic_error("Cannot Change if not in transition");
  value = m::Clamp01(value);
  float previous = normalized_;
  _handleTransformDelta.SetNormalized(value);
  normalized_ = value;
  double last = previous, n = value;
  if (IsInInteraction()) {
    // Only a held handle sounds, and only on crossing: 0.90 to 0.97 plays _soundEnd, and moving on
    // to 0.99 does not repeat it.
    if (last < 0.95 && n >= 0.95) Restart(_soundEnd);
    if (last > 0.05 && n <= 0.05) Restart(_soundStart);
  }
  // Raised last, so a listener that reads the handle finds the new position in place. It is raised
  // even if clamping left the value unchanged.
  HandleMoved.Raise(value);
}
