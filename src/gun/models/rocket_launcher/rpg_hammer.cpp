/*
 * Turns a hammer between two rest rotations taken from marker objects. A tap goes through
 * ToggleMode to SetMode, which starts a frame routine towards the target, and FinishTurn then
 * settles the rotation, the mode and the callback. Deactivation and a missing marker reach the
 * same FinishTurn without waiting for the motion.
 */
#include "gun/models/rocket_launcher/rpg_hammer.h"

#include <nlohmann/json.hpp>

#include "core/frame_routine.h"
#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(RPGHammer);

const char* RPGHammer::ModeName(Mode mode) { return mode == Mode::Pressed ? "Pressed" : "Normal"; }

void RPGHammer::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("positionPoints", positionPoints);
  v("speed", speed);
  v("_touchableGO", _touchableGO);
  v("_Hammer_attack", _Hammer_attack);
  v("_HammerBack", _HammerBack);
}

void RPGHammer::Validate(kx::ValidationReport& report) {
  if (positionPoints.size() != 2 || !positionPoints[0] || !positionPoints[1])
    report.Error("positionPoints needs two points (Normal, Pressed)");
  if (!(speed > 0.0f)) report.Error("speed must be positive");
  if (!_touchableGO) report.Error("_touchableGO is not set");
}

void RPGHammer::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["mode"] = ModeName(mode_);
  state["turning"] = turning_;
}

kx::SceneObject* RPGHammer::Point(Mode mode) const {
  // A list that is too short gives null here, which callers treat as no rotation to apply.
  size_t i = mode == Mode::Pressed ? 1 : 0;
  return i < positionPoints.size() ? positionPoints[i].Get() : nullptr;
}

void RPGHammer::OnCreate() {
  if (kx::SceneObject* p = Point(mode_)) GetTransform().SetLocalRotation(p->GetTransform().LocalRotation());
  kx::SceneObject* touch = _touchableGO.Get();
  if (!touch) return;
  auto tap = std::make_unique<TapInteractionDetector>(touch, InteractionProvider());
  tap->SetEnableInteraction(EnableInteraction());
  tap->DetectTap.Add(this, [this] { ToggleMode(); });
  tap_ = tap.get();
  AddInteractionDetector(std::move(tap));
}

void RPGHammer::SetMode(Mode mode, std::function<void()> onFinished) {
  if (FrameRoutine* r = turn_.Get()) r->StopRoutineManually();
  turn_.Reset();
  // The sound follows the mode being left, since mode_ is not updated until FinishTurn.
  if (kx::AudioSource* s = (mode_ == Mode::Pressed ? _Hammer_attack : _HammerBack).Get()) s->Play();
  target_ = mode;
  onFinished_ = std::move(onFinished);
  turning_ = true;
  SetIsInTransition(true);
  kx::SceneObject* point = Point(mode);
  // With no marker to turn to, the mode still changes and the callback still runs, both before
  // SetMode returns.
  if (!point) {
    FinishTurn();
    return;
  }
  FrameRoutine* helper = FrameRoutine::Create(GetWorld(), &Owner(), true);
  turn_.Reset(helper);
  helper->MoveTowards(
      GetTransform().LocalRotation(), point->GetTransform().LocalRotation(),
      [this](kx::Quat q) { GetTransform().SetLocalRotation(q); }, [this] { FinishTurn(); }, speed);
}

// Reads the settled mode, so toggling during a turn from Normal to Pressed asks for Pressed again.
void RPGHammer::ToggleMode() { SetMode(mode_ == Mode::Pressed ? Mode::Normal : Mode::Pressed, nullptr); }

void RPGHammer::FinishTurn() {
  turn_.Reset();
  if (kx::SceneObject* p = Point(target_)) GetTransform().SetLocalRotation(p->GetTransform().LocalRotation());
  mode_ = target_;
  turning_ = false;
  SetIsInTransition(false);
  // The callback is moved out and the member cleared before the call, so a callback that starts
  // another turn through SetMode can store its own without losing it.
  if (auto done = std::move(onFinished_)) {
    onFinished_ = nullptr;
    done();
  }
}

void RPGHammer::OnDisable() {
  SimpleIntractableGunPart::OnDisable();
  // Deactivation stops the turn: end it where it was going.
  if (!turning_) return;
  // The routine is stopped first, then FinishTurn does its work at once, so a waiting callback
  // runs during deactivation.
  if (FrameRoutine* r = turn_.Get()) r->StopRoutineManually();
  FinishTurn();
}
