/*
 * Turns finger input on a trigger into a clamped position, sounds and events, and turns taps on a
 * selector into animated mode changes. For the trigger, Init builds one linear or angular detector
 * whose callback adds the drag to the current position through SetNormalized. That call needs the
 * part to be in transition, which SetLockTransition arranges when the interaction starts and keeps
 * until the spring-back has finished. For the selector, a tap runs through MoveToNextMode,
 * NextMode and SetMode, and the mode changes once the rotation has completed.
 */
#include "gun/trigger.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun_settings.h"

KX_REGISTER_COMPONENT(Trigger);
KX_REGISTER_COMPONENT(TriggerWithSafty);
KX_REGISTER_COMPONENT(SafetySwitch);

namespace m = kx::maths;

namespace {
// An unset or vanished source is skipped, so sounds are optional for callers.
void Restart(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}
}  // namespace

void Trigger::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_handle", _handle);
  v("_handleTransformDelta", _handleTransformDelta);
  v("activateNormalized", activateNormalized);
  v("_triggerActivateSound", _triggerActivateSound);
  v("_triggerDeActivateSound", _triggerDeActivateSound);
}

void Trigger::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["activated"] = IsActivated();
}

void Trigger::Validate(kx::ValidationReport& report) {
  if (!_handle) report.Error("_handle is not set");
  const TransformDelta& d = _handleTransformDelta;
  // Coinciding end points would divide every drag by zero.
  if ((d._usePoints && (!d._minPoint || !d._maxPoint)) || !d.HasExtent()) report.Error("_handleTransformDelta has no extent");
  if (!d._usePoints && !d._isPositionMainDriver && d._deltaRot < 0.0f)
    report.Error("an angular trigger must be pulled by a positive turn about its axis");
  // The value is clamped to 0..1 and compared with >=, so a threshold of 0 would count as pulled
  // at rest and one above 1 could not be reached. The negated form also rejects NaN.
  if (!(activateNormalized > 0.0f && activateNormalized <= 1.0f)) report.Error("activateNormalized must be in (0, 1]");
}

// The driver chosen in the delta decides which detector is built; the other detector pointer stays
// null. Provider and enabled state are copied from the part at this moment.
void Trigger::Init() {
  _handleTransformDelta.SetTransform(_handle.Get());
  kx::SceneObject* h = _handle.Get();
  if (IsPositionMainDriver()) {
    auto d = std::make_unique<LinearInteractionDetector>(_handleTransformDelta._moveDirection, h, h, InteractionProvider());
    d->SetEnableInteraction(EnableInteraction());
    d->DetectLinearMove.Add(this, [this](kx::Vec3 drag) { SetNormalized(Normalized() + _handleTransformDelta.GetDeltaNormalizedOfDistance(drag)); });
    // The plain pointer is taken before ownership moves to the base part, because d can't be
    // relied on after the move.
    linear_ = d.get();
    AddInteractionDetector(std::move(d));
  } else {
    auto d = std::make_unique<AngularInteractionDetector>(_handleTransformDelta._rotDirection, h, h, InteractionProvider());
    d->SetEnableInteraction(EnableInteraction());
    d->DetectRotate.Add(this, [this](float angle) { SetNormalized(Normalized() + _handleTransformDelta.GetDeltaNormalizedOfAngle(angle)); });
    angular_ = d.get();
    AddInteractionDetector(std::move(d));
  }
  initilized_ = true;
}

// Runs the whole position update: clamp, pose the handle, store, play sounds, then raise events.
// The value is stored before the events, so listeners that read Normalized() see the new position,
// and HandleMoved comes before any ActivateStateChanged.
void Trigger::SetNormalized(float value) {
  if (!IsInTransition()) throw std::logic_error("Cannot Change if not in transition");
  float previous = normalized_;
  value = m::Clamp01(value);
  _handleTransformDelta.SetNormalized(value);
  normalized_ = value;
  double p = previous, n = value;
  // The sounds mark crossings near the ends of the travel, not the activation threshold: 0.90 to
  // 1.0 plays the activate sound, 0.96 to 1.0 doesn't. The comparison is in double, where 0.95f is
  // slightly below 0.95 and so doesn't count as reaching it.
  if (p < 0.95 && n > p && n >= 0.95) Restart(_triggerActivateSound);
  if (p > 0.05 && n < p && n <= 0.05) Restart(_triggerDeActivateSound);
  HandleMoved.Raise(previous, value);
  SetIsActivated(value >= activateNormalized);
}

// Raises the event on a change of state alone, so dragging on beyond the threshold stays silent.
void Trigger::SetIsActivated(bool value) {
  if (value == isActivated_) return;
  isActivated_ = value;
  ActivateStateChanged.Raise(value);
}

// Locking puts the part in transition and cancels a running spring-back, which would otherwise
// pull against the finger. Unlocking starts a routine from the current position to 0 and leaves
// the transition on until it ends. It relies on an earlier lock having set the transition, since
// the routine's steps go through SetNormalized, which throws without it.
void Trigger::SetLockTransition(bool value) {
  lockTransition_ = value;
  if (value) {
    SetIsInTransition(true);
    if (FrameRoutine* r = triggerRoutine_.Get()) r->StopRoutineManually();
    triggerRoutine_.Reset();
    return;
  }
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  triggerRoutine_.Reset(helper);
  // SetNormalized is virtual, so a derived trigger's extra lever follows the spring-back too, and
  // the release raises the same events and sounds as a drag.
  helper->MoveTowards(Normalized(), 0.0f, [this](float v) { SetNormalized(v); }, [this] { SetIsInTransition(false); }, 8.0f);
}

void Trigger::OnDetectorInteractionStart(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionStart(d);
  SetLockTransition(true);
  // The time scale belongs to the world, so holding the trigger affects more than the gun; the end
  // of the interaction sets it back to 1.
  GetWorld().GetTime().SetTimeScale(gunsettings::SimulationSpeed(GetWorld()));
}

void Trigger::OnDetectorInteractionEnd(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionEnd(d);
  SetLockTransition(false);
  GetWorld().GetTime().SetTimeScale(1.0f);
}

void Trigger::OnDisable() {
  SimpleIntractableGunPart::OnDisable();
  // Leaving the scene (or hiding the gun) with the finger still on the trigger would keep the
  // slowed time scale for everything that follows.
  if (IsInInteraction()) {
    GetWorld().GetTime().SetTimeScale(1.0f);
  } else if (IsInTransition() && !lockTransition_) {
    // Deactivation stops the spring-back's routine: finish it now rather than stay in transition.
    if (FrameRoutine* r = triggerRoutine_.Get()) r->StopRoutineManually();
    triggerRoutine_.Reset();
    // Must precede the end of the transition, or SetNormalized would throw. Going through it also
    // tells listeners about the release if the trigger was still activated.
    SetNormalized(0.0f);
    SetIsInTransition(false);
  }
}

void TriggerWithSafty::VisitFields(kx::FieldVisitor& v) {
  Trigger::VisitFields(v);
  v("_safetyHandle", _safetyHandle);
  v("_safetyHandleDelta", _safetyHandleDelta);
}

// Reached through the virtual call in Trigger::OnCreate, so the second lever is bound during the
// same creation step.
void TriggerWithSafty::Init() {
  Trigger::Init();
  _safetyHandleDelta.SetTransform(_safetyHandle.Get());
}

void TriggerWithSafty::SetNormalized(float value) {
  Trigger::SetNormalized(value);
  // Uses Normalized() rather than the argument because the base call has clamped it: an input of
  // 1.3 poses the lever for 1.0.
  if (kx::SceneObject* lever = _safetyHandle.Get()) lever->GetTransform().SetLocalRotation(_safetyHandleDelta.GetLocalRotation(Normalized()));
}

// ---- Safety switch ----

const char* SafetySwitch::ModeName(SafetyMode mode) {
  switch (mode) {
    case SafetyMode::Lock: return "Lock";
    case SafetyMode::Continues: return "Continues";
    case SafetyMode::Single: return "Single";
  }
  // Reached by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

void SafetySwitch::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["mode"] = ModeName(CurrentSafetyMode());
}

void SafetySwitch::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("positionPoints", positionPoints);
  v("_switchType", _switchType);
  v("speed", speed);
  v("_touchableGO", _touchableGO);
  v("_defaultSafetyMode", _defaultSafetyMode);
  v("_clockDirection", _clockDirection);
  v("_audio", _audio);
}

void SafetySwitch::Validate(kx::ValidationReport& report) {
  // One point for Lock plus one for each fire mode the type offers.
  std::size_t needed = _switchType == SwitchType::SingleAndContinues ? 3 : 2;
  if (positionPoints.size() < needed) report.Error("positionPoints needs " + std::to_string(needed) + " points for this switch type");
  // Points hold the target rotations in world space. A child of the switch would turn along with
  // it and move its own target.
  for (auto& p : positionPoints) {
    if (!p) report.Error("positionPoints has an empty entry");
    else if (p->IsChildOf(&Owner())) report.Error("positionPoints must not be children of the switch");
  }
  if (!(speed > 0.0f)) report.Error("speed must be positive");
  if (!_touchableGO) report.Error("_touchableGO is not set");
  // For example, a default of Single on a Continues switch has no index and is reported here,
  // before OnCreate would throw on it.
  if (PointIndex(_defaultSafetyMode) < 0) report.Error("_defaultSafetyMode has no position on this switch type");
}

// Maps a mode to its place in positionPoints, or -1 if the type lacks it. The enum value can't
// serve as the index: Single is 2, yet on a two-position Single switch it sits at index 1.
int SafetySwitch::PointIndex(SafetyMode mode) const {
  if (mode == SafetyMode::Lock) return 0;
  switch (_switchType) {
    case SwitchType::SingleAndContinues: return mode == SafetyMode::Continues ? 1 : 2;
    case SwitchType::Single: return mode == SafetyMode::Single ? 1 : -1;
    case SwitchType::Continues: return mode == SafetyMode::Continues ? 1 : -1;
  }
  return -1;
}

kx::Quat SafetySwitch::GetRotationForMode(SafetyMode mode) const {
  int i = PointIndex(mode);
  if (i < 0 || static_cast<std::size_t>(i) >= positionPoints.size() || !positionPoints[static_cast<std::size_t>(i)])
    throw std::invalid_argument("This Safety Mode Doesn't exist");
  return positionPoints[static_cast<std::size_t>(i)]->GetTransform().Rotation();
}

// Changes the stored mode and tells listeners but doesn't turn the switch; a repeated mode raises
// nothing.
void SafetySwitch::SetCurrentSafetyMode(SafetyMode mode) {
  if (mode == currentSafetyMode_) return;
  currentSafetyMode_ = mode;
  SafetyModeChanged.Raise(mode);
}

// The stored mode starts as Lock, so the event fires here just when the default is another mode.
// The switch snaps to its pose without animation.
void SafetySwitch::OnCreate() {
  SetCurrentSafetyMode(_defaultSafetyMode);
  GetTransform().SetRotation(GetRotationForMode(currentSafetyMode_));
  auto tap = std::make_unique<TapInteractionDetector>(_touchableGO.Get(), InteractionProvider());
  tap->SetEnableInteraction(EnableInteraction());
  tap->DetectTap.Add(this, [this] { MoveToNextMode(nullptr); });
  tap_ = tap.get();
  AddInteractionDetector(std::move(tap));
}

// Turns the switch first and changes the mode on arrival, so until then CurrentSafetyMode and
// NextMode still go by the old mode. The target rotation is read once, at the call, and a mode
// without a point throws there. onFinished may be empty and runs after SafetyModeChanged.
void SafetySwitch::SetMode(SafetyMode mode, std::function<void()> onFinished) {
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  helper->MoveTowards(
      GetTransform().Rotation(), GetRotationForMode(mode), [this](kx::Quat q) { GetTransform().SetRotation(q); },
      [this, mode, onFinished] {
        SetCurrentSafetyMode(mode);
        if (onFinished) onFinished();
      },
      speed);
}

SafetySwitch::SafetyMode SafetySwitch::NextMode() const {
  switch (_switchType) {
    case SwitchType::SingleAndContinues:
      if (currentSafetyMode_ == SafetyMode::Lock) return SafetyMode::Continues;
      // With _clockDirection true the three-position order is Lock, Continues, Single, Lock; with
      // it false, Continues goes back to Lock.
      if (currentSafetyMode_ == SafetyMode::Continues) return _clockDirection ? SafetyMode::Single : SafetyMode::Lock;
      return SafetyMode::Lock;
    case SwitchType::Single:
      return currentSafetyMode_ == SafetyMode::Single ? SafetyMode::Lock : SafetyMode::Single;
    case SwitchType::Continues:
      if (currentSafetyMode_ == SafetyMode::Lock) return SafetyMode::Continues;
      if (currentSafetyMode_ == SafetyMode::Continues) return SafetyMode::Lock;
      return SafetyMode::Single;
  }
  return SafetyMode::Lock;
}

void SafetySwitch::MoveToNextMode(std::function<void(SafetyMode)> onFinished) {
  // The click sounds as the movement starts, ahead of the mode change.
  Restart(_audio);
  SafetyMode next = NextMode();
  SetMode(next, [this, next, onFinished] {
    if (!onFinished) return;
    if (next == SafetyMode::Lock) _clockDirection = true;
    else if (next == SafetyMode::Single) _clockDirection = false;
    onFinished(next);
  });
}
