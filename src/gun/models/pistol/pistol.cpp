/*
 * Ties the pistol's hammer to its slide and delays the shot until the hammer has fallen. Slide
 * movement turns the hammer between its down and cocked rotations inside a set interval of the
 * slide's travel. A pull on a loaded slide starts the fall, keeps the caller's callback in
 * pendingShot_, and fires the inherited shot when the fall ends. While falling_ is set the fall
 * alone owns the hammer, so slide movement and further pulls are turned away.
 */
#include "gun/models/pistol/pistol.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"

KX_REGISTER_COMPONENT(Pistol);

namespace m = kx::maths;

namespace {
kx::Quat RotationOf(const kx::Ref<kx::SceneObject>& o) { return o ? o->GetTransform().Rotation() : m::Identity(); }
}  // namespace

void Pistol::VisitFields(kx::FieldVisitor& v) {
  GunWithMagazine::VisitFields(v);
  v("gunShootType", gunShootType);
  v("safetySwitch", safetySwitch);
  v("hammerDetails", hammerDetails);
  v("_hammerAudio", _hammerAudio);
}

void Pistol::Validate(kx::ValidationReport& report) {
  GunWithMagazine::Validate(report);
  const HammerDetails& h = hammerDetails;
  if (!h.hammerTrans || !h.minPoint || !h.maxPoint) report.Error("hammerDetails needs the hammer and its min and max points");
  else if (m::Angle(RotationOf(h.minPoint), RotationOf(h.maxPoint)) <= 0.0f) report.Error("hammerDetails min and max points must differ in rotation");
  kx::Vec2 s = h.startAndEndNormalizedOfBoltCarrier;
  // OnSlideMoved divides by y - x, so the interval must not be empty.
  if (!(s.x >= 0.0f && s.x < s.y && s.y <= 1.0f)) report.Error("hammerDetails slide interval needs 0 <= x < y <= 1");
  if (!boltCarrier) report.Error("the pistol needs its slide as boltCarrier");
}

kx::Transform* Pistol::Hammer() const {
  kx::SceneObject* h = hammerDetails.hammerTrans.Get();
  return h ? &h->GetTransform() : nullptr;
}

// The hammer's angle from the down point as a share of the full swing: 15 degrees of 60 gives
// 0.25. A missing hammer or a zero swing gives 0.
float Pistol::HammerCocked() const {
  kx::Transform* h = Hammer();
  if (!h) return 0.0f;
  float full = m::Angle(RotationOf(hammerDetails.minPoint), RotationOf(hammerDetails.maxPoint));
  return full > 0.0f ? m::Clamp01(m::Angle(RotationOf(hammerDetails.minPoint), h->Rotation()) / full) : 0.0f;
}

void Pistol::DumpState(nlohmann::json& state) const {
  GunWithMagazine::DumpState(state);
  state["hammer"] = HammerCocked();
  state["hammerFalling"] = falling_;
}

kx::Routine Pistol::OnInitEnumerator() {
  // Subscribes only before the first initialisation completes, so a later run does not add a
  // second handler.
  if (!Initialized())
    if (::BoltCarrier* slide = boltCarrier.Get()) slide->HandleMoved.Add(this, [this](float n) { OnSlideMoved(n); });
  co_await GunWithMagazine::OnInitEnumerator();
}

void Pistol::OnSlideMoved(float n) {
  kx::Transform* h = Hammer();
  // Recorded before the early returns, so the next call compares against the true previous
  // position even if this one leaves the hammer alone.
  const float last = std::exchange(lastSlide_, n);
  if (!h || falling_) return;
  const kx::Vec2 s = hammerDetails.startAndEndNormalizedOfBoltCarrier;
  if (!(s.x < s.y)) return;
  // Below the interval the hammer stays, unless the slide came from inside it in one step:
  // then the hammer follows as if the slide had stopped at x.
  if (n < s.x) {
    if (last < s.x) return;
    // With an interval of 0.2 to 0.6, a jump from 0.5 to 0.05 is treated as 0.2, which gives the
    // fully down rotation.
    n = s.x;
  }
  const kx::Quat down = RotationOf(hammerDetails.minPoint), cocked = RotationOf(hammerDetails.maxPoint);
  if (n > s.y) {
    h->SetRotation(cocked);
    return;
  }
  // Maps the slide's place in the interval to a blend: with 0.2 to 0.6, a slide at 0.3 gives 0.25.
  kx::Quat candidate = m::Nlerp(down, cocked, (n - s.x) / (s.y - s.x));
  ::BoltCarrier* slide = boltCarrier.Get();
  // A slide closing on a round leaves the hammer cocked; it only ever cocks it further.
  bool chambering = slide && slide->GetCurrentBullet();
  if (!chambering || m::Angle(candidate, down) > m::Angle(h->Rotation(), down)) h->SetRotation(candidate);
}

void Pistol::ShootTheBullet(std::function<void(bool)> onFinished) {
  // A second pull during the fall is refused at once, so it cannot overwrite the callback of the
  // shot already pending.
  if (falling_) {
    if (onFinished) onFinished(false);
    return;
  }
  ::SafetySwitch* safety = SafetySwitch();
  if (safety && safety->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock) {
    GunWithMagazine::ShootTheBullet(std::move(onFinished));  // the hammer stays; the lock is reported
    return;
  }
  ::BoltCarrier* slide = boltCarrier.Get();
  kx::Transform* h = Hammer();
  if (!slide || !slide->Loaded()) {
    if (onFinished) onFinished(false);
    return;
  }
  // Without a hammer there is no fall to wait for, so the shot goes off immediately.
  if (!h) {
    GunWithMagazine::ShootTheBullet(std::move(onFinished));
    return;
  }
  falling_ = true;
  // Kept both as the start of the blend and as the rotation that OnDisable restores.
  fallStart_ = h->Rotation();
  pendingShot_ = std::move(onFinished);
  if (kx::AudioSource* a = _hammerAudio.Get()) a->Play();
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  fall_.Reset(helper);
  helper->MoveTowards(
      0.0f, 1.0f,
      [this](float v) {
        if (kx::Transform* t = Hammer()) t->SetRotation(m::Nlerp(fallStart_, RotationOf(hammerDetails.minPoint), v));
      },
      [this] {
        // The flag is cleared before the shot so that slide movement caused by it can cock the
        // hammer again. The callback is moved out of pendingShot_ first, leaving the member empty
        // for a new pull.
        falling_ = false;
        fall_.Reset();
        GunWithMagazine::ShootTheBullet(std::exchange(pendingShot_, nullptr));
      },
      SpeedFactor() * kHammerFallSpeed);
}

void Pistol::OnDisable() {
  GunWithMagazine::OnDisable();
  if (!falling_) return;
  // Deactivated mid-fall: the fall is undone (hammer cocked again, round still chambered).
  if (FrameRoutine* r = fall_.Get()) r->StopRoutineManually();
  fall_.Reset();
  falling_ = false;
  if (kx::Transform* h = Hammer()) h->SetRotation(fallStart_);
  if (auto done = std::exchange(pendingShot_, nullptr)) done(false);
}
