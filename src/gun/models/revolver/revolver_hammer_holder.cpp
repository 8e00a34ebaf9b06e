/*
 * Moves the hammer between rest (0) and fully drawn (1) and decides when it catches. Drags, the
 * return motion and deactivation all write the position through SetNormalized, which turns the
 * object, makes the catch, raises HammerMoved and plays sounds. Starting a drag makes the catch
 * possible, and ending it sends the hammer to the lock point if caught, otherwise to rest.
 */
#include "gun/models/revolver/revolver_hammer_holder.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(RevolverHammerHolder);

namespace m = kx::maths;

namespace {
constexpr float kReturnSpeed = 50.0f;

void PlaySound(const kx::Ref<kx::AudioSource>& source) {
  if (kx::AudioSource* s = source.Get()) s->Play();
}

// Shortest signed turn from a to b in degrees.
float ShortestTurn(float a, float b) {
  // The floor step brings the difference into 0 to 360, and more than 180 goes the other way
  // round: from 350 to 10, -340 becomes 20; from 10 to 350, 340 becomes -20.
  float d = b - a;
  d -= 360.0f * std::floor(d / 360.0f);
  return d > 180.0f ? d - 360.0f : d;
}
}  // namespace

const char* RevolverHammerHolder::StateName(State state) {
  switch (state) {
    case State::None: return "None";
    case State::Locking: return "Locking";
    case State::Locked: return "Locked";
  }
  return "Unknown";
}

void RevolverHammerHolder::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_hammer", _hammer);
  v("_minAndMaxLocalAngle", _minAndMaxLocalAngle);
  v("_lockNormalized", _lockNormalized);
  v("_direction", _direction);
  v("_hammerStartSound", _hammerStartSound);
  v("_hammerEndSound", _hammerEndSound);
}

void RevolverHammerHolder::Validate(kx::ValidationReport& report) {
  if (!_hammer) report.Error("_hammer is not set");
  if (!(_lockNormalized > 0.0f && _lockNormalized < 1.0f)) report.Error("_lockNormalized must be in (0, 1)");
  // Angles whole turns apart, such as 0 and 360, also count as no turn.
  if (ShortestTurn(_minAndMaxLocalAngle.x, _minAndMaxLocalAngle.y) == 0.0f) report.Error("_minAndMaxLocalAngle has no turn");
  // The hammer turns about its local z: a sideways axis would never pick up a thumb's turn.
  if (_direction != TransformDirection::Forward && _direction != TransformDirection::Backward)
    report.Error("_direction must be Forward or Backward (the hammer turns about its local z)");
}

void RevolverHammerHolder::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["state"] = StateName(state_);
}

void RevolverHammerHolder::OnCreate() {
  kx::SceneObject* h = _hammer.Get();
  if (!h) return;
  auto d = std::make_unique<AngularInteractionDetector>(_direction, h, h, InteractionProvider());
  d->SetEnableInteraction(EnableInteraction());
  d->DetectRotate.Add(this, [this](float delta) {
    float span = _minAndMaxLocalAngle.y - _minAndMaxLocalAngle.x;
    if (span == 0.0f) return;
    // Once caught, a drag can draw the hammer further but not below the lock point. With the
    // default angles 0 and 35, a turn of 7 degrees adds 0.2.
    float lower = state_ == State::Locked ? _lockNormalized : 0.0f;
    SetNormalized(m::Clamp(Normalized() + delta / span, lower, 1.0f));
  });
  detector_ = d.get();
  AddInteractionDetector(std::move(d));
}

void RevolverHammerHolder::SetNormalized(float value) {
  float last = normalized_;
  normalized_ = value;
  // Saved before the catch below, so a HammerMoved listener can tell that this very write caught
  // the hammer.
  stateBeforeWrite_ = state_;
  // Only Locking can catch. UnLock leaves None, so the hammer passes the lock point on its way
  // down.
  if (state_ == State::Locking && value >= _lockNormalized) state_ = State::Locked;
  if (kx::SceneObject* h = _hammer.Get()) {
    float x = _minAndMaxLocalAngle.x;
    kx::Vec3 e = h->GetTransform().LocalEulerAngles();
    e.z = x + m::Clamp01(value) * ShortestTurn(x, _minAndMaxLocalAngle.y);
    h->GetTransform().SetLocalEulerAngles(e);
  }
  HammerMoved.Raise(last, value);
  if (last > 0.01f && value <= 0.01f) PlaySound(_hammerStartSound);
  if (last < 0.9f && value >= 0.9f) PlaySound(_hammerEndSound);
}

void RevolverHammerHolder::StopReturn() {
  if (FrameRoutine* r = transformRoutine_.Get()) r->StopRoutineManually();
  transformRoutine_.Reset();
}

void RevolverHammerHolder::ReturnHandle() {
  // Two returns running at once would both write the position.
  StopReturn();
  SetIsInTransition(true);
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  transformRoutine_.Reset(helper);
  helper->MoveTowards(
      Normalized(), ReturnTarget(), [this](float v) { SetNormalized(v); },
      [this] {
        transformRoutine_.Reset();
        PlaySound(state_ == State::Locked ? _hammerStartSound : _hammerEndSound);
        // A detector still in use keeps the part in transition after the motion ends.
        if (!AnyDetectorInInteraction(nullptr)) SetIsInTransition(false);
      },
      kReturnSpeed);
}

void RevolverHammerHolder::UnLock() {
  if (state_ != State::Locked) return;
  // Must precede ReturnHandle, which picks its target from the state: while Locked, that is the
  // lock point and not 0.
  state_ = State::None;
  ReturnHandle();
}

void RevolverHammerHolder::OnDetectorInteractionStart(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionStart(d);
  StopReturn();
  SetIsInTransition(true);
  if (state_ == State::None) state_ = State::Locking;
}

void RevolverHammerHolder::OnDetectorInteractionEnd(IIntractable* d) {
  SimpleIntractableGunPart::OnDetectorInteractionEnd(d);
  ReturnHandle();
}

void RevolverHammerHolder::OnDisable() {
  SimpleIntractableGunPart::OnDisable();
  // Deactivation stops the return motion: put the hammer where it was going.
  if (!transformRoutine_ && !IsInTransition()) return;
  StopReturn();
  SetNormalized(ReturnTarget());
  SetIsInTransition(false);
}
