/*
 * Runs a bolt action with two drags on one handle: a lift that turns it between down (0) and up
 * (1), and a pull that slides the bolt. Each gates the other: the lift is ignored unless the bolt
 * is within 0.01 of home, and the pull is ignored until the lift is above 0.98. The lift is shown
 * by switching between drawings, and letting go settles it on the drawing in view. The simulator
 * sends its four strokes through the same two detectors, so it is bound by the same gates.
 */
#include "gun/models/bolt_sniper/sniper.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/show_hidable.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "gun/trigger.h"

KX_REGISTER_COMPONENT(SniperBoltCarrier);
KX_REGISTER_COMPONENT(Sniper);
KX_REGISTER_COMPONENT(SniperAutoSimulator);

namespace m = kx::maths;

namespace {
void Restart(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
}  // namespace

// ---- Bolt ----

void SniperBoltCarrier::VisitFields(kx::FieldVisitor& v) {
  BoltCarrier::VisitFields(v);
  v("_unlockHandleDistance", _unlockHandleDistance);
  v("_handleUnLockStates", _handleUnLockStates);
  v("_unLockAudio", _unLockAudio);
  v("_lockAudio", _lockAudio);
}

void SniperBoltCarrier::Validate(kx::ValidationReport& report) {
  BoltCarrier::Validate(report);
  // OnLift divides by this distance. The negated test also rejects NaN, which a plain <= 0 would
  // let through.
  if (!(_unlockHandleDistance > 0.0f)) report.Error("_unlockHandleDistance must be positive");
  if (_handleUnLockStates.size() < 2) report.Error("_handleUnLockStates needs at least two drawings (down and up)");
  int active = 0;
  for (const auto& s : _handleUnLockStates) {
    if (!s) report.Error("_handleUnLockStates has an empty entry");
    else if (s->ActiveSelf()) ++active;
  }
  // The active drawing is what HandleUnLockIndex reads the handle's state from; with two active it
  // would report only the lower one.
  if (active != 1) report.Error("exactly one handle drawing must be active");
}

void SniperBoltCarrier::DumpState(nlohmann::json& state) const {
  BoltCarrier::DumpState(state);
  state["lift"] = _unlockNormalized;
  state["drawing"] = HandleUnLockIndex();
}

void SniperBoltCarrier::Init() {
  BoltCarrier::Init();
  auto pull = std::make_unique<LinearInteractionDetector>(handleMoveDelta._moveDirection, handle.Get(), handle.Get(), InteractionProvider());
  pull->DetectLinearMove.Add(this, [this](kx::Vec3 d) { OnPull(d); });
  pullDetector_ = pull.get();
  AddInteractionDetector(std::move(pull));
  // Both detectors sit on the same handle and differ in direction; the checks in OnLift and OnPull
  // decide which drag has an effect.
  auto lift = std::make_unique<LinearInteractionDetector>(TransformDirection::Up, handle.Get(), handle.Get(), InteractionProvider());
  lift->DetectLinearMove.Add(this, [this](kx::Vec3 d) { OnLift(d); });
  liftDetector_ = lift.get();
  AddInteractionDetector(std::move(lift));
}

int SniperBoltCarrier::HandleUnLockIndex() const {
  for (std::size_t i = 0; i < _handleUnLockStates.size(); ++i)
    if (kx::SceneObject* s = _handleUnLockStates[i].Get(); s && s->ActiveSelf()) return static_cast<int>(i);
  // With no drawing active, OnInteractionStateChanged leaves the lift where it is.
  return -1;
}

void SniperBoltCarrier::SetUnlockNormalized(float value) {
  // Kept for two later tests: which way the handle is turning, and which sound threshold it
  // crossed.
  float previous = _unlockNormalized;
  float v = m::Clamp01(value);
  const int count = static_cast<int>(_handleUnLockStates.size());
  if (count >= 2) {
    // Picks the nearest drawing. With three, a lift of 0.3 gives 0.6 and shows the middle one; 0.8
    // gives 1.6 and shows the last. With two, the last one appears above 0.5.
    int index = static_cast<int>(std::nearbyint(v * static_cast<float>(count - 1)));
    for (int i = 0; i < count; ++i)
      if (kx::SceneObject* s = _handleUnLockStates[static_cast<std::size_t>(i)].Get()) s->SetActive(i == index);
    // Applies only while rising. On the way down 0.9 still shows the last drawing, and jumping
    // back to 1 would keep small downward drags from ever lowering the handle.
    if (previous < v && index == count - 1) v = 1.0f;  // the last drawing is fully up
  }
  _unlockNormalized = v;
  double last = previous, n = v;
  // Sounds play on crossing a threshold, not on being past it: 0.3 to 0 plays the lock sound, and
  // a further call with 0 is silent.
  if (last > 0.05 && n <= 0.05) Restart(_lockAudio);
  if (last < 0.95 && n >= 0.95) Restart(_unLockAudio);
}

void SniperBoltCarrier::OnLift(kx::Vec3 move) {
  if (Normalized() > 0.01f) return;  // the handle turns only with the bolt home
  kx::Vec3 up = handle ? handle->GetTransform().TransformVector(kx::Vec3(0, 1, 0)) : kx::Vec3(0, 1, 0);
  // Only the part of the drag along the handle's own up direction counts. At the default distance
  // of 2, a drag of 0.5 that way adds 0.25.
  SetUnlockNormalized(_unlockNormalized + glm::dot(move, UnitOrZero(up)) / _unlockHandleDistance);
  // Turning the handle down cams a bolt that is almost home the rest of the way.
  if (!UnLockedHandle() && Normalized() > 0.0f) SetNormalized(0.0f);
}

void SniperBoltCarrier::OnPull(kx::Vec3 move) {
  if (!UnLockedHandle()) return;  // a locked handle holds the bolt
  // Since a rising lift jumps to 1 when the last drawing appears, the bolt comes free at that
  // moment. Lowering the handle to 0.98 or less holds the bolt again.
  SetNormalized(Normalized() + handleMoveDelta.GetDeltaNormalizedOfDistance(move));
}

void SniperBoltCarrier::UpdateHandleMovement() {
  // No spring: the bolt stays where it is left, and the part is moving while held or unlocked.
  SetIsInTransition(IsInInteraction() || _unlockNormalized > 0.0f);
}

void SniperBoltCarrier::OnInteractionStateChanged(bool value) {
  BoltCarrier::OnInteractionStateChanged(value);
  if (value) return;
  // Let go: the handle settles on the drawing it shows.
  const int count = static_cast<int>(_handleUnLockStates.size());
  int index = HandleUnLockIndex();
  // With three drawings, a lift left at 0.6 shows the middle one and settles at 1 / 2 = 0.5. Going
  // through SetUnlockNormalized means the settling can also play the lock or unlock sound.
  if (count >= 2 && index >= 0) SetUnlockNormalized(static_cast<float>(index) / static_cast<float>(count - 1));
}

// ---- Gun ----

::SafetySwitch* Sniper::SafetySwitch() const { return _safetySwitch.Get(); }

void Sniper::VisitFields(kx::FieldVisitor& v) {
  GunWithMagazine::VisitFields(v);
  v("_safetySwitch", _safetySwitch);
}

void Sniper::Validate(kx::ValidationReport& report) {
  GunWithMagazine::Validate(report);
  // Bolt() is null for an unset carrier as well as for one of another type, so this one error
  // covers both.
  if (!Bolt()) report.Error("boltCarrier must be a SniperBoltCarrier");
  if (!_safetySwitch) report.Error("_safetySwitch is not set");
}

// ---- Simulator ----

void SniperAutoSimulator::Load() {
  Gun* gun = GetGun();
  if (!gun || !gun->BoltCarrier()) throw InvalidOperationError();
  if (!dynamic_cast<SniperBoltCarrier*>(gun->BoltCarrier())) throw std::logic_error("");
  if (!CanLoad()) return;
  RunAction(BoltActionRoutine());
}

kx::Routine SniperAutoSimulator::BoltActionRoutine() {
  ActionScope scope(this);
  Gun* gun = GetGun();
  kx::Ref<SniperBoltCarrier> bolt(gun ? dynamic_cast<SniperBoltCarrier*>(gun->BoltCarrier()) : nullptr);
  // Both detectors are checked up front, so the action does not lift the handle and then find it
  // cannot pull.
  if (!bolt || !bolt->GetLinearInteractionDetector() || !bolt->HandleUnLockLinearInteractionDetector()) co_return;
  struct Step {
    LinearInteractionDetector* detector;
    bool positive;
    std::function<bool(SniperBoltCarrier&)> done;
  };
  // The order follows the gates: the lift must pass 0.98 before the bolt can move, so the first
  // step waits for 0.99, and the bolt must be home before the handle can turn down.
  const Step steps[] = {
      {bolt->HandleUnLockLinearInteractionDetector(), true, [](SniperBoltCarrier& b) { return b.UnlockNormalized() > 0.99f; }},
      {bolt->GetLinearInteractionDetector(), true, [](SniperBoltCarrier& b) { return b.Normalized() > 0.99f; }},
      {bolt->GetLinearInteractionDetector(), false, [](SniperBoltCarrier& b) { return b.Normalized() <= 0.0f; }},
      {bolt->HandleUnLockLinearInteractionDetector(), false, [](SniperBoltCarrier& b) { return b.UnlockNormalized() <= 0.0f; }},
  };
  for (const Step& step : steps) {
    auto* p = MakeProvider<LinearAutoInteractionProvider>(step.detector);
    p->Speed = SniperBoltCarrier::kSimulatorSpeed;
    p->PositiveDirection = step.positive;
    ApplyAutoInteractionProvider(p);
    p->Start();
    // Gives the wait its own copy of the test, next to its own reference to the bolt.
    auto done = step.done;
    auto drive = DriveUntil(p, [bolt, done] { return !bolt || done(*bolt); });
    co_await drive;
    if (!bolt || !step.done(*bolt)) co_return;  // timed out: the player takes over from here
  }
}
