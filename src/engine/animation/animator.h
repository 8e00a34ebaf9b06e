#pragma once
// A minimal state machine over clips on one layer: named states each with a clip and speed,
// bool and trigger parameters, and transitions taken at once when their condition holds.
#include <map>
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/scene/component.h"

namespace kx {

struct AnimatorState {
  std::string name;
  std::string clip;  // clip name under content/clips ("" = no motion)
  float speed = 1.0f;

  void VisitFields(FieldVisitor& v) {
    v("name", name);
    v("clip", clip);
    v("speed", speed);
  }
};

enum class AnimatorParameterType { Bool = 0, Trigger = 1 };
KX_ENUM_RANGE(AnimatorParameterType, Bool, Trigger);

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  bool defaultValue = false;

  void VisitFields(FieldVisitor& v) {
    v("name", name);
    v("type", type);
    v("defaultValue", defaultValue);
  }
};

// From `from` ("" or "Any" = any state other than `to`) to `to`, when `parameter` is set
// (a trigger, consumed by the transition) or equals `value` (a bool). With an empty parameter
// the transition waits for exitTime instead. exitTime >= 0 additionally requires the
// state's normalised time to reach it.
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::string parameter;
  bool value = true;
  float exitTime = -1.0f;

  void VisitFields(FieldVisitor& v) {
    v("from", from);
    v("to", to);
    v("parameter", parameter);
    v("value", value);
    v("exitTime", exitTime);
  }
};

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 1 };
KX_ENUM_RANGE(AnimatorUpdateMode, Normal, UnscaledTime);

class Animator : public Component, public Animation::Animated {
  KX_COMPONENT(Animator)

 public:
  std::vector<AnimatorState> states;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorTransition> transitions;
  std::string defaultState;  // "" = the first state
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  float speed = 1.0f;

  // Enters the state from its start; nothing happens when it is already the current state.
  // False (logged) for an unknown state.
  bool Play(const std::string& state);
  // Enters the state (again, when current) at normalizedTime of its clip on the given layer.
  // The animator has one layer: 0 (or -1, "the first"); others are refused (logged).
  bool Play(const std::string& state, int layer, float normalizedTime);
  // Length in seconds of the current state's clip, 0 without one.
  float CurrentClipLength() const;
  // Raised with the state's name once per entry, in the frame a non-looping clip reaches its
  // end. Listeners may destroy the animator's object.
  Event<const std::string&> ClipEnded;
  const std::string& CurrentStateName() const { return current_; }
  bool IsInState(const std::string& state) const { return current_ == state; }
  // Time in the current state over its clip's length; grows past 1 (loops count up). 0 for a
  // state without a clip (StateTime still grows).
  float NormalizedTime() const;
  float StateTime() const { return stateTime_; }

  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool HasParameter(const std::string& name) const;

  void VisitFields(FieldVisitor& v) override {
    v("states", states);
    v("parameters", parameters);
    v("transitions", transitions);
    v("defaultState", defaultState);
    v("updateMode", updateMode);
    v("speed", speed);
  }
  void Validate(ValidationReport& report) override;

  // Takes the first transition that holds, then advances the state and applies its clip.
  void StepAnimation(float scaledDelta, float unscaledDelta) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  const AnimatorState* FindState(const std::string& name) const;
  const AnimatorParameter* FindParameter(const std::string& name) const;
  void Enter(const std::string& state);
  bool Holds(const AnimatorTransition& t) const;
  void ApplyPose();

  std::string current_;
  float stateTime_ = 0.0f;
  ClipHandle clip_;
  std::map<std::string, bool> values_;
  bool ready_ = false;
  bool endRaised_ = false;
};

}  // namespace kx
