/*
 * Runs a rifle bolt that is worked through a separate T-handle, together with a bullet gate. A
 * drag moves only the T-handle; UpdateHandleMovement then keeps the bolt at least as far back as
 * the T-handle, and after the release lets the bolt spring home, pushing the T-handle ahead of it.
 * During the automatic cycle drags are ignored and the T-handle just gives way to the bolt. The
 * gate toggles on a tap, and movement of the bolt's handle opens it if it is shut.
 */
#include "gun/models/double_magazine/american_riffle.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/show_hidable.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(AmericanRiffleBulletGate);
KX_REGISTER_COMPONENT(AmericanRiffle);
KX_REGISTER_COMPONENT(AmericanRiffleBoltCarrier);
KX_REGISTER_COMPONENT(AmericanRiffleAutoSimulator);

namespace m = kx::maths;

namespace {
void PlaySound(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
}  // namespace

// ---- Gate ----

void AmericanRiffleBulletGate::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_touchableGO", _touchableGO);
  v("_GateAnimator", _GateAnimator);
  v("_gateAudio", _gateAudio);
}

void AmericanRiffleBulletGate::Validate(kx::ValidationReport& report) {
  if (!_touchableGO) report.Error("_touchableGO is not set");
  kx::Animator* a = _GateAnimator.Get();
  if (!a) {
    report.Error("_GateAnimator is not set");
    return;
  }
  // Both states are looked up by exact name, and each one not found gets its own error.
  for (const char* state : {"Closed", "Open"}) {
    bool found = std::any_of(a->states.begin(), a->states.end(), [state](const kx::AnimatorState& s) { return s.name == state; });
    if (!found) report.Error(std::string("the gate animator needs the state '") + state + "'");
  }
  std::vector<std::string> triggers;
  for (const auto& p : a->parameters)
    if (p.type == kx::AnimatorParameterType::Trigger) triggers.push_back(p.name);
  // Sorting makes the order in the animator irrelevant; "close" comes before "open", as in the
  // list compared with. An extra or repeated trigger fails too.
  std::sort(triggers.begin(), triggers.end());
  if (triggers != std::vector<std::string>{kCloseTrigger, kOpenTrigger}) report.Error("the gate animator's triggers must be exactly \"open\" and \"close\"");
}

void AmericanRiffleBulletGate::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  // Null means the gate has not been set either way yet, which differs from closed.
  state["open"] = _open.has_value() ? nlohmann::json(*_open) : nlohmann::json(nullptr);
}

void AmericanRiffleBulletGate::OnCreate() {
  auto t = std::make_unique<TapInteractionDetector>(_touchableGO.Get(), InteractionProvider());
  t->SetEnableInteraction(EnableInteraction());
  t->DetectTap.Add(this, [this] { SetOpen(!Open()); });
  tap_ = t.get();
  AddInteractionDetector(std::move(t));
}

void AmericanRiffleBulletGate::SetOpen(bool value) {
  // An unset _open equals neither true nor false, so the first call goes through even when it asks
  // for closed. Later calls with the same value neither fire the trigger nor play the sound again.
  if (_open == value) return;
  _open = value;
  if (kx::Animator* a = _GateAnimator.Get()) a->SetTrigger(value ? kOpenTrigger : kCloseTrigger);
  PlaySound(_gateAudio);
}

// ---- Gun ----

void AmericanRiffle::VisitFields(kx::FieldVisitor& v) {
  GunWithMagazine::VisitFields(v);
  v("_bulletGate", _bulletGate);
  v("_safetySwitch", _safetySwitch);
}

void AmericanRiffle::Validate(kx::ValidationReport& report) {
  GunWithMagazine::Validate(report);
  if (!_safetySwitch) report.Error("_safetySwitch is not set");
  if (boltCarrier && !dynamic_cast<AmericanRiffleBoltCarrier*>(boltCarrier.Get())) report.Error("boltCarrier must be an AmericanRiffleBoltCarrier");
}

std::vector<GunPart*> AmericanRiffle::GunParts() const {
  std::vector<GunPart*> parts = GunWithMagazine::GunParts();
  // The gate is added only if the base list lacks it, so that it does not appear twice.
  if (AmericanRiffleBulletGate* g = _bulletGate.Get(); g && std::find(parts.begin(), parts.end(), g) == parts.end()) parts.push_back(g);
  return parts;
}

kx::Routine AmericanRiffle::OnInitEnumerator() {
  // Guards against adding the handler twice. The flag is set only when a bolt carrier exists, so a
  // run without one can still couple the gate later. This comes before the base start-up is
  // awaited, so handle movement during it already opens the gate.
  if (!gateCoupled_)
    if (::BoltCarrier* bolt = boltCarrier.Get()) {
      gateCoupled_ = true;
      bolt->HandleMoved.Add(this, [this](float) {
        if (AmericanRiffleBulletGate* g = _bulletGate.Get(); g && !g->Open()) g->SetOpen(true);
      });
    }
  co_await GunWithMagazine::OnInitEnumerator();
}

// ---- Bolt carrier ----

void AmericanRiffleBoltCarrier::VisitFields(kx::FieldVisitor& v) {
  BoltCarrier::VisitFields(v);
  v("_boltHandleOfHandle", _boltHandleOfHandle);
  v("_boltHandleOfHandleMinPoint", _boltHandleOfHandleMinPoint);
  v("_lockedNormalizedOfHandle", _lockedNormalizedOfHandle);
  v("_lockHandleIfNoBullet", _lockHandleIfNoBullet);
  v("_latchAudio", _latchAudio);
}

void AmericanRiffleBoltCarrier::Validate(kx::ValidationReport& report) {
  BoltCarrier::Validate(report);
  // The T-handle is placed with the handle's own local travel. That fits only if both share a
  // parent, and as a child of the handle it would be moved twice.
  if (!_boltHandleOfHandle || !_boltHandleOfHandleMinPoint) report.Error("the T-handle needs _boltHandleOfHandle and _boltHandleOfHandleMinPoint");
  else if (handle && _boltHandleOfHandle->IsChildOf(handle.Get())) report.Error("_boltHandleOfHandle must not move with the handle");
  else if (handle && _boltHandleOfHandle->Parent() != handle->Parent()) report.Error("_boltHandleOfHandle must share the handle's parent");
  // Checked only when the lock is in use. A position of 0 would hold nothing open, and one beyond
  // maxNormalized is out of the bolt's reach.
  if (_lockHandleIfNoBullet && !(_lockedNormalizedOfHandle > 0.0f && _lockedNormalizedOfHandle <= maxNormalized))
    report.Error("_lockedNormalizedOfHandle must lie in the bolt's travel");
}

void AmericanRiffleBoltCarrier::DumpState(nlohmann::json& state) const {
  BoltCarrier::DumpState(state);
  state["handleOfHandle"] = _handleOfHandleNormalized;
}

void AmericanRiffleBoltCarrier::Init() {
  BoltCarrier::Init();
  // Without a T-handle object the main handle takes the touch instead.
  kx::SceneObject* touch = _boltHandleOfHandle ? _boltHandleOfHandle.Get() : handle.Get();
  auto d = std::make_unique<LinearInteractionDetector>(handleMoveDelta._moveDirection, touch, handle.Get(), InteractionProvider());
  d->DetectLinearMove.Add(this, [this](kx::Vec3 move) { OnMove(move); });
  detector_ = d.get();
  AddInteractionDetector(std::move(d));
}

void AmericanRiffleBoltCarrier::SetLockHandleOfHandleTransition(bool value) {
  _lockHandleOfHandleTransition = value;
  // Only raises the transition. Letting go must not end it, because the bolt still has to spring
  // home; UpdateHandleMovement ends it on arrival.
  if (value) SetIsInTransition(true);
}

void AmericanRiffleBoltCarrier::SetHandleOfHandleNormalized(float value) {
  // Stored before the objects are checked, so the bolt's logic works from the value even when
  // there is nothing to draw.
  _handleOfHandleNormalized = m::Clamp(value, 0.0f, MaxNormalized());
  kx::SceneObject* small = _boltHandleOfHandle.Get();
  kx::SceneObject* rest = _boltHandleOfHandleMinPoint.Get();
  if (!small || !rest) return;
  // Takes the main handle's offset from its start and applies it to the T-handle's rest point.
  // With a start at 1, a travel position of 3 and a rest point at 10, the T-handle lands at 12.
  small->GetTransform().SetLocalPosition(handleMoveDelta.GetLocalPosition(_handleOfHandleNormalized) - handleMoveDelta.StartPosition() +
                                         rest->GetTransform().LocalPosition());
}

void AmericanRiffleBoltCarrier::OnDetectorInteractionStart(IIntractable* d) {
  BoltCarrier::OnDetectorInteractionStart(d);
  if (d != detector_) return;
  PlaySound(_latchAudio);
  SetLockHandleOfHandleTransition(true);
}

void AmericanRiffleBoltCarrier::OnDetectorInteractionEnd(IIntractable* d) {
  BoltCarrier::OnDetectorInteractionEnd(d);
  if (d != detector_) return;
  SetLockHandleOfHandleTransition(false);
  // A finger kept on the T-handle past the automatic cycle held the cycle's lock; let it go.
  if (!autoCycling_) SetLockTransition(false);
}

void AmericanRiffleBoltCarrier::OnMove(kx::Vec3 move) {
  if (autoCycling_) return;  // the cycle owns the bolt; the T-handle waits for it
  // The bolt is not touched here; it catches up in UpdateHandleMovement.
  SetHandleOfHandleNormalized(HandleOfHandleNormalized() + handleMoveDelta.GetDeltaNormalizedOfDistance(move));
}

void AmericanRiffleBoltCarrier::UpdateHandleMovement() {
  if (!IsInTransition()) return;
  const float dt = GetWorld().GetTime().DeltaTime();
  // The spring pulls towards the hold-open position when the handle is to lock, otherwise towards
  // fully home.
  const float target = ReturnHandleLocked ? LockedNormalizedOfHandle() : 0.0f;
  if (_lockHandleOfHandleTransition && !autoCycling_) {
    // The T-handle's position is the bolt's lower bound. With it at 0.6, a bolt at 0.2 is carried
    // to 0.6; eased to 0.4, the bolt follows at the held speed but not past 0.4. The min keeps the
    // lower bound from exceeding the upper one if MaxNormalized() has since become smaller.
    float lo = std::min(HandleOfHandleNormalized(), MaxNormalized());
    SetNormalized(m::Clamp(m::MoveTowards(Normalized(), target, kHeldReturnSpeed * dt), lo, MaxNormalized()));
    return;
  }
  // While the transition is locked, as in the automatic cycle, the bolt is not moved from here;
  // the T-handle is only kept from staying further back than the bolt.
  if (LockTransition()) {
    SetHandleOfHandleNormalized(std::min(Normalized(), HandleOfHandleNormalized()));
    return;
  }
  SetNormalized(m::Clamp(m::MoveTowards(Normalized(), target, ReturnHandleSpeed() * dt), 0.0f, MaxNormalized()));
  // Comes after the bolt's move so that it uses the new position: a bolt now at 0.5 pushes a
  // T-handle at 0.6 to 0.5, while one at 0.3 stays put.
  SetHandleOfHandleNormalized(std::min(Normalized(), HandleOfHandleNormalized()));
  // The step does not overshoot, so a bolt at 0.05 with a step of 0.1 lands on 0 and the
  // transition ends in that same update.
  if (target >= Normalized()) SetIsInTransition(false);
}

void AmericanRiffleBoltCarrier::OnDisable() {
  BoltCarrier::OnDisable();
  // Left set, this would keep the held branch running after the part is enabled again, with no
  // finger on the T-handle.
  _lockHandleOfHandleTransition = false;
}

// ---- Simulator ----

void AmericanRiffleAutoSimulator::Load() {
  Gun* gun = GetGun();
  if (!gun || !gun->BoltCarrier()) throw InvalidOperationError();
  // A missing or wrong bolt carrier throws, whereas a load that is not possible now just returns.
  if (!dynamic_cast<AmericanRiffleBoltCarrier*>(gun->BoltCarrier())) throw std::logic_error("Not Implemented");
  if (!CanLoad()) return;
  RunAction(SmallHandleLoadRoutine());
}

kx::Routine AmericanRiffleAutoSimulator::SmallHandleLoadRoutine() {
  ActionScope scope(this);
  Gun* gun = GetGun();
  kx::Ref<AmericanRiffleBoltCarrier> bolt(gun ? dynamic_cast<AmericanRiffleBoltCarrier*>(gun->BoltCarrier()) : nullptr);
  if (!bolt || !bolt->GetLinearInteractionDetector()) co_return;
  auto* p = MakeProvider<LinearAutoInteractionProvider>(bolt->GetLinearInteractionDetector());
  p->Speed = kHandleSpeed;
  ApplyAutoInteractionProvider(p);
  p->Start();
  // Fully back, or as far as the bolt goes now; the release lets it chamber.
  auto drive = DriveUntil(p, [bolt] { return !bolt || bolt->Normalized() > std::min(kLoadedNormalized, bolt->MaxNormalized() - 0.001f); });
  // One stroke is enough, as the spring does the rest. The wait watches the bolt, not the
  // T-handle. If MaxNormalized() is 0.6, the bolt stops at 0.6 and could not pass a strict test
  // against that value, so the threshold is at most 0.599.
  co_await drive;
}
