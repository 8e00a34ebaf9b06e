/*
 * Moves one object through named states, each of which may apply a clip. Enabling registers the
 * animator with the world's Animation system, which steps it through StepAnimation: that takes at
 * most one transition accepted by Holds, or else advances the state time, and then applies the
 * pose. Parameters set by game code wait in values_ until a step reads them, so setting one
 * changes no state by itself. The state time is kept unwrapped; ApplyPose fits it into the clip's
 * range.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::Animator);

namespace kx {

const AnimatorState* Animator::FindState(const std::string& name) const {
  for (const auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

const AnimatorParameter* Animator::FindParameter(const std::string& name) const {
  for (const auto& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

bool Animator::HasParameter(const std::string& name) const { return FindParameter(name) != nullptr; }

void Animator::OnCreate() {
  if (ready_) return;
  ready_ = true;
  // Triggers start unset whatever their defaultValue says; bools take theirs.
  for (const auto& p : parameters) values_[p.name] = p.type == AnimatorParameterType::Bool ? p.defaultValue : false;
  // An unknown name is logged and leaves current_ empty, and StepAnimation then does nothing until
  // a Play succeeds.
  const std::string first = !defaultState.empty() ? defaultState : (states.empty() ? std::string() : states.front().name);
  if (!first.empty()) {
    if (FindState(first)) {
      Enter(first);
    } else {
      Log::Error("Animator on '" + Owner().Path() + "': no state named '" + first + "'");
    }
  }
}

void Animator::OnEnable() { GetWorld().System<Animation>().Add(this, this); }

void Animator::OnDisable() {
  if (auto* a = GetWorld().FindSystem<Animation>()) a->Remove(this);
}

void Animator::Enter(const std::string& state) {
  const AnimatorState* s = FindState(state);
  current_ = state;
  stateTime_ = 0.0f;
  endRaised_ = false;
  // Null for a state that names no clip or one that cannot be loaded: time still counts, but no
  // pose is applied and ClipEnded is not raised.
  clip_ = s && !s->clip.empty() ? GetWorld().System<Animation>().Clip(s->clip) : nullptr;
}

bool Animator::Play(const std::string& state, int layer, float normalizedTime) {
  if (layer != 0 && layer != -1) {
    Log::Warning("Animator on '" + Owner().Path() + "': no layer " + std::to_string(layer));
    return false;
  }
  if (!FindState(state)) {
    Log::Warning("Animator on '" + Owner().Path() + "': no state named '" + state + "'");
    return false;
  }
  Enter(state);
  // Values above 1 are kept: 1.5 on a looping 2 second clip gives 3 seconds, which ApplyPose wraps
  // to 1. NaN, infinity and negatives start at 0.
  const float t = std::isfinite(normalizedTime) ? std::max(normalizedTime, 0.0f) : 0.0f;
  stateTime_ = t * CurrentClipLength();
  ApplyPose();
  return true;
}

float Animator::CurrentClipLength() const { return clip_ ? clip_->length : 0.0f; }

bool Animator::Play(const std::string& state) {
  if (!FindState(state)) {
    Log::Warning("Animator on '" + Owner().Path() + "': no state named '" + state + "'");
    return false;
  }
  if (current_ == state) return true;
  Enter(state);
  return true;
}

float Animator::NormalizedTime() const {
  const float len = clip_ ? clip_->length : 0.0f;
  return len > 0.0f ? stateTime_ / len : 0.0f;
}

void Animator::SetBool(const std::string& name, bool value) {
  const AnimatorParameter* p = FindParameter(name);
  if (!p || p->type != AnimatorParameterType::Bool) {
    Log::Warning("Animator on '" + Owner().Path() + "': no bool parameter '" + name + "'");
    return;
  }
  values_[name] = value;
}

bool Animator::GetBool(const std::string& name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second;
}

void Animator::SetTrigger(const std::string& name) {
  const AnimatorParameter* p = FindParameter(name);
  if (!p || p->type != AnimatorParameterType::Trigger) {
    Log::Warning("Animator on '" + Owner().Path() + "': no trigger parameter '" + name + "'");
    return;
  }
  // Stays set until a transition using it is taken or ResetTrigger clears it.
  values_[name] = true;
}

void Animator::ResetTrigger(const std::string& name) {
  const AnimatorParameter* p = FindParameter(name);
  if (p && p->type == AnimatorParameterType::Trigger) values_[name] = false;
}

bool Animator::Holds(const AnimatorTransition& t) const {
  const bool anyState = t.from.empty() || t.from == "Any";
  // An any-state transition into the current state is refused, or a bool that stays set would
  // restart the state every frame.
  if (anyState ? t.to == current_ : t.from != current_) return false;
  // With exitTime 0.9, a 2 second clip must reach 1.8 seconds. On a loop the test keeps passing in
  // later rounds, because the time is not wrapped.
  if (t.exitTime >= 0.0f && NormalizedTime() < t.exitTime) return false;
  if (t.parameter.empty()) return t.exitTime >= 0.0f;
  const AnimatorParameter* p = FindParameter(t.parameter);
  if (!p) return false;
  const bool v = GetBool(t.parameter);
  return p->type == AnimatorParameterType::Trigger ? v : v == t.value;
}

void Animator::ApplyPose() {
  if (!clip_) return;
  const float len = clip_->length;
  float t = stateTime_;
  if (clip_->loop && len > 0.0f) {
    t = maths::Repeat(t, len);
  } else {
    t = std::clamp(t, 0.0f, len);
  }
  clip_->Sample(Owner(), t);
}

void Animator::StepAnimation(float scaledDelta, float unscaledDelta) {
  if (!IsActiveAndEnabled() || current_.empty()) return;
  // Any-state transitions come first, then the current state's, in list order; one per frame.
  const AnimatorTransition* taken = nullptr;
  for (int pass = 0; pass < 2 && !taken; ++pass)
    for (const auto& t : transitions) {
      const bool anyState = t.from.empty() || t.from == "Any";
      if (anyState != (pass == 0)) continue;
      if (Holds(t) && FindState(t.to)) {
        taken = &t;
        break;
      }
    }
  if (taken) {
    const AnimatorParameter* p = FindParameter(taken->parameter);
    // The taken transition uses up its own trigger; other triggers stay set for later frames.
    if (p && p->type == AnimatorParameterType::Trigger) values_[taken->parameter] = false;
    // Time does not advance in this frame, so the new state is first posed at 0.
    Enter(taken->to);
  } else {
    const AnimatorState* s = FindState(current_);
    const float dt = updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDelta : scaledDelta;
    stateTime_ += dt * speed * (s ? s->speed : 1.0f);
  }
  ApplyPose();
  if (clip_ && !clip_->loop && !endRaised_ && stateTime_ >= clip_->length) {
    // Flag and name are settled before Raise, because a listener may call Play, which clears the
    // flag for the new state and changes current_. Nothing is touched after Raise, since a
    // listener may also destroy the animator.
    endRaised_ = true;
    const std::string ended = current_;
    ClipEnded.Raise(ended);
  }
}

void Animator::Validate(ValidationReport& report) {
  for (const auto& t : transitions) {
    if (!FindState(t.to)) report.Error("Animator transition to unknown state '" + t.to + "'");
    if (!t.from.empty() && t.from != "Any" && !FindState(t.from)) report.Error("Animator transition from unknown state '" + t.from + "'");
    if (!t.parameter.empty() && !FindParameter(t.parameter)) report.Error("Animator transition uses unknown parameter '" + t.parameter + "'");
    // Holds would refuse such a transition every time.
    if (t.parameter.empty() && t.exitTime < 0.0f) report.Error("Animator transition needs a parameter or an exit time");
  }
  if (!defaultState.empty() && !FindState(defaultState)) report.Error("Animator default state '" + defaultState + "' is unknown");
}

}  // namespace kx
