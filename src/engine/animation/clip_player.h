#pragma once
// Plays named clip states on its object's tree. Sampled in the animation phase, after the
// per-frame steps and routines: each frame a playing state's time advances by the scaled
// delta times its speed, then the clip is applied at that time.
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/content/fields.h"
#include "engine/scene/component.h"

namespace kx {

struct ClipState {
  std::string name;
  ClipHandle clip;
  float time = 0.0f;  // seconds
  float speed = 1.0f;
  bool playing = false;

  float Length() const { return clip ? clip->length : 0.0f; }
  // time / length (0 for an empty clip).
  float NormalizedTime() const;
};

class ClipPlayer : public Component, public Animation::Animated {
  KX_COMPONENT(ClipPlayer)

 public:
  // Clip names loaded as states of the same name when the player is created.
  std::vector<std::string> clips;
  bool playAutomatically = false;  // plays the first listed clip when created
  bool useUnscaledTime = false;

  // Adds a state; replaces one of the same name. A null clip is refused (logged).
  bool AddClip(ClipHandle clip, const std::string& name);
  // Loads "clips/<clipName>.json" through the world's cache and adds it under its own name.
  bool AddClip(const std::string& clipName);
  void RemoveClip(const std::string& name);
  bool HasClip(const std::string& name) const { return FindState(name) != nullptr; }
  std::size_t StateCount() const { return states_.size(); }

  // Plays the state and stops every other one (they keep their times). An already playing
  // state continues without rewinding; a stopped one starts from its current time.
  // False (logged) for an unknown name.
  bool Play(const std::string& name);
  // The first state (the first listed clip).
  bool Play();
  // Stops every state and rewinds each to 0.
  void Stop();
  // Stops and rewinds one state.
  void Stop(const std::string& name);
  bool IsPlaying() const;
  bool IsPlaying(const std::string& name) const;

  // Per-state time in seconds (0 for an unknown name); writable whether playing or not.
  float GetTime(const std::string& name) const;
  void SetTime(const std::string& name, float seconds);
  void SetSpeed(const std::string& name, float speed);
  // Applies the playing states now at their current times.
  void Sample();

  ClipState* FindState(const std::string& name);
  const ClipState* FindState(const std::string& name) const;

  void VisitFields(FieldVisitor& v) override {
    v("clips", clips);
    v("playAutomatically", playAutomatically);
    v("useUnscaledTime", useUnscaledTime);
  }
  void Validate(ValidationReport& report) override;

  // Advances by one frame: a looping state wraps; a non-looping state that reaches its end is
  // applied at its end, then stops and rewinds to 0.
  void StepAnimation(float scaledDelta, float unscaledDelta) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<ClipState> states_;
  bool loaded_ = false;
};

}  // namespace kx
