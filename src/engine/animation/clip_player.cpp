/*
 * Keeps a list of named clip states and applies the playing ones to its object's tree. Creation
 * loads the listed clips through the world's cache, and enabling registers the player with the
 * Animation system, which then steps it each frame. A step advances each playing state's time,
 * then samples its clip. Sampling can run hooks that change this same list, so a step finishes its
 * changes to a state before it samples.
 */
#include "engine/animation/clip_player.h"

#include <algorithm>
#include <cmath>

#include "engine/content/content_names.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::ClipPlayer);

namespace kx {

float ClipState::NormalizedTime() const {
  const float len = Length();
  return len > 0.0f ? time / len : 0.0f;
}

ClipState* ClipPlayer::FindState(const std::string& name) {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

const ClipState* ClipPlayer::FindState(const std::string& name) const {
  for (const auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

bool ClipPlayer::AddClip(ClipHandle clip, const std::string& name) {
  if (!clip) {
    Log::Error("ClipPlayer on '" + Owner().Path() + "': no clip to add as '" + name + "'");
    return false;
  }
  if (ClipState* s = FindState(name)) {
    // The state keeps its place in the list and its speed; only clip, time and playing are reset.
    s->clip = std::move(clip);
    s->time = 0.0f;
    s->playing = false;
    return true;
  }
  ClipState s;
  s.name = name;
  s.clip = std::move(clip);
  states_.push_back(std::move(s));
  return true;
}

bool ClipPlayer::AddClip(const std::string& clipName) {
  return AddClip(GetWorld().System<Animation>().Clip(clipName), clipName);
}

void ClipPlayer::RemoveClip(const std::string& name) {
  std::erase_if(states_, [&](const ClipState& s) { return s.name == name; });
}

bool ClipPlayer::Play(const std::string& name) {
  ClipState* target = FindState(name);
  if (!target) {
    Log::Warning("ClipPlayer on '" + Owner().Path() + "': no clip named '" + name + "'");
    return false;
  }
  for (auto& s : states_)
    if (&s != target) s.playing = false;
  target->playing = true;
  return true;
}

bool ClipPlayer::Play() {
  if (states_.empty()) return false;
  return Play(states_.front().name);
}

void ClipPlayer::Stop() {
  for (auto& s : states_) {
    s.playing = false;
    s.time = 0.0f;
  }
}

void ClipPlayer::Stop(const std::string& name) {
  if (ClipState* s = FindState(name)) {
    s->playing = false;
    s->time = 0.0f;
  }
}

bool ClipPlayer::IsPlaying() const {
  return std::any_of(states_.begin(), states_.end(), [](const ClipState& s) { return s.playing; });
}

bool ClipPlayer::IsPlaying(const std::string& name) const {
  const ClipState* s = FindState(name);
  return s && s->playing;
}

float ClipPlayer::GetTime(const std::string& name) const {
  const ClipState* s = FindState(name);
  return s ? s->time : 0.0f;
}

void ClipPlayer::SetTime(const std::string& name, float seconds) {
  // Not clamped: a time past the end of a non-looping clip makes the next step finish the state if
  // it is playing.
  if (ClipState* s = FindState(name)) s->time = seconds;
}

void ClipPlayer::SetSpeed(const std::string& name, float speed) {
  if (ClipState* s = FindState(name)) s->speed = speed;
}

void ClipPlayer::Sample() {
  for (const auto& s : states_) {
    if (!s.playing || !s.clip) continue;
    const float len = s.clip->length;
    float t = s.time;
    if (s.clip->loop && len > 0.0f) t = maths::Repeat(t, len);
    // A non-looping time outside the clip shows its first or last pose. The stored time is left as
    // it is.
    s.clip->Sample(Owner(), std::clamp(t, 0.0f, len));
  }
}

void ClipPlayer::StepAnimation(float scaledDelta, float unscaledDelta) {
  if (!IsActiveAndEnabled()) return;
  const float dt = useUnscaledTime ? unscaledDelta : scaledDelta;
  // Sampling may switch objects and so run hooks that change the states: index by name.
  std::vector<std::string> playing;
  for (const auto& s : states_)
    if (s.playing) playing.push_back(s.name);
  for (const std::string& name : playing) {
    // Looked up again for each name, since sampling an earlier state may have removed or stopped
    // this one.
    ClipState* s = FindState(name);
    if (!s || !s->playing || !s->clip) continue;
    // This handle keeps the clip alive during Sample even if a hook removes the state.
    ClipHandle clip = s->clip;
    const float len = clip->length;
    s->time += dt * s->speed;
    if (clip->loop) {
      const float t = len > 0.0f ? maths::Repeat(s->time, len) : 0.0f;
      // With a length of 0.5, a time of 1.2 is stored as 0.2. A time driven below 0 by a negative
      // speed is stored unwrapped; only the sampled time is wrapped.
      if (len > 0.0f && s->time >= len) s->time = t;
      clip->Sample(Owner(), t);
    } else if (s->time >= len || (s->speed < 0.0f && s->time <= 0.0f)) {
      // A reversed state ends at 0, so one started from time 0 ends in its first step; call
      // SetTime first to play it backwards.
      const float end = s->speed < 0.0f ? 0.0f : len;
      // Stopped and rewound before sampling, so a hook that plays the state again is not overruled
      // and s is not used after a hook may have removed it.
      s->playing = false;
      s->time = 0.0f;
      clip->Sample(Owner(), end);
    } else {
      clip->Sample(Owner(), std::max(s->time, 0.0f));
    }
    // A hook may have destroyed the player, so the remaining names are dropped.
    if (IsDestroyed()) return;
  }
}

void ClipPlayer::Validate(ValidationReport& report) {
  for (const std::string& name : clips) {
    if (name.empty()) {
      report.Error("ClipPlayer lists an empty clip name");
    } else if (!IsSafeContentName(name)) {
      report.Error("ClipPlayer clip name '" + name + "' is not allowed");
    } else if (!GetWorld().System<Animation>().Clip(name)) {
      report.Error("ClipPlayer clip '" + name + "' cannot be loaded from clips/" + name + ".json");
    }
  }
}

void ClipPlayer::OnCreate() {
  if (loaded_) return;
  loaded_ = true;
  // A state already added under a listed name is kept, and a name listed twice is loaded once.
  for (const std::string& name : clips)
    if (!FindState(name)) AddClip(name);
}

void ClipPlayer::OnEnable() {
  GetWorld().System<Animation>().Add(this, this);
  // Runs on every enable. Disabling leaves the states alone, so one that was still playing carries
  // on from its time; otherwise the first listed clip is started.
  if (playAutomatically && !clips.empty() && !IsPlaying()) Play(clips.front());
}

void ClipPlayer::OnDisable() {
  if (auto* a = GetWorld().FindSystem<Animation>()) a->Remove(this);
}

}  // namespace kx
