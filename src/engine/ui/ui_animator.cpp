/*
 * Writes keyed values onto rect transforms, canvas groups and graphics. Play selects a state by
 * name and applies its pose at time zero; Advance then moves the clock and applies the tracks
 * again. One state is current at a time, held as an index into the public state list, so entries
 * up to that index must not be removed or reordered while it is in use. The clock itself is never
 * wrapped or limited; that happens only when the tracks are sampled.
 */
#include "engine/ui/ui_animator.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(UiAnimator);

void UiAnimator::VisitFields(FieldVisitor& v) {
  v("states", states);
  v("defaultState", defaultState);
  v("unscaledTime", unscaledTime);
  v("speed", speed);
}

void UiAnimator::OnEnable() {
  GetWorld().System<UiSystem>().Register(this);
  // The current state and its time survive disabling, so an animator that is enabled again carries
  // on instead of restarting the default state.
  if (current_ < 0 && !defaultState.empty()) Play(defaultState);
}

void UiAnimator::OnDisable() {
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->Unregister(this);
}

bool UiAnimator::HasState(const std::string& state, int layer) const {
  return std::any_of(states.begin(), states.end(), [&](const UiAnimState& s) { return s.name == state; });
}

void UiAnimator::Play(const std::string& state, int layer) {
  // A finished clip is still the current state, so asking for it again does not rewind it.
  if (current_ >= 0 && states[static_cast<size_t>(current_)].name == state) return;  // already playing: continue
  auto it = std::find_if(states.begin(), states.end(), [&](const UiAnimState& s) { return s.name == state; });
  if (it == states.end()) {
    Log::Warning("UiAnimator on '" + Owner().Path() + "' has no state '" + state + "'");
    return;
  }
  current_ = static_cast<int>(it - states.begin());
  time_ = 0.0f;
  // Until the first Advance the progress reads 0, even for a clip without length, which would
  // otherwise report 1 straight away.
  advanced_ = false;
  // Shows the first pose at once, so the old pose does not linger until the next Advance.
  Apply();
}

float UiAnimator::NormalizedTime(int layer) const {
  if (current_ < 0 || !advanced_) return 0.0f;
  float length = states[static_cast<size_t>(current_)].length;
  if (length <= 0.0f) return 1.0f;
  // A clip of 0.2 seconds that has run for 0.3 reports 1.5.
  return time_ / length;
}

void UiAnimator::Advance(float scaledDelta, float unscaledDelta) {
  if (current_ < 0) return;
  time_ += (unscaledTime ? unscaledDelta : scaledDelta) * speed;
  advanced_ = true;
  Apply();
}

namespace {
Vec2 Sample(const std::vector<UiKey>& keys, float t) {
  // A track without keys yields zero, and Apply still writes that to the target.
  if (keys.empty()) return Vec2(0.0f);
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    // The first key at or after t ends the search, so the keys must be sorted by time.
    if (t <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      // Between keys at 1.0 and 2.0, t = 1.25 gives k = 0.25, a quarter of the way from one value
      // to the next.
      float k = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
      return keys[i - 1].value + (keys[i].value - keys[i - 1].value) * k;
    }
  }
  return keys.back().value;
}
}  // namespace

void UiAnimator::Apply() {
  const UiAnimState& state = states[static_cast<size_t>(current_)];
  float t = time_;
  // A loop of 0.25 seconds at time 0.7 samples 0.2; a clip that does not loop holds its last pose.
  if (state.loop && state.length > 0.0f) t = std::fmod(t, state.length);
  else t = std::min(t, std::max(state.length, 0.0f));
  for (const UiTrack& track : state.tracks) {
    SceneObject* target = track.target ? track.target.Get() : &Owner();
    if (!target) continue;
    Vec2 value = Sample(track.keys, t);
    switch (track.property) {
      case UiProperty::AnchoredPosition:
        if (auto* rt = FindRect(*target)) rt->SetAnchoredPosition(value);
        break;
      case UiProperty::Scale:
        if (auto* rt = FindRect(*target)) rt->SetScale(value);
        break;
      case UiProperty::Rotation:
        if (auto* rt = FindRect(*target)) rt->SetRotation(value.x);
        break;
      case UiProperty::Alpha:
        // A canvas group is preferred because its alpha carries down to the elements below it.
        if (auto* group = target->GetComponent<CanvasGroup>()) group->alpha = value.x;
        else if (auto* g = target->GetComponent<Graphic>()) g->SetAlpha(value.x);
        break;
    }
  }
}

void UiAnimator::AddShowHideStates(float length) {
  UiAnimState show{"Show", length, false, {}};
  show.tracks.push_back({UiProperty::Alpha, {}, {{0.0f, Vec2(0.0f)}, {length, Vec2(1.0f)}}});
  show.tracks.push_back({UiProperty::Scale, {}, {{0.0f, Vec2(0.85f)}, {length, Vec2(1.0f)}}});
  UiAnimState hide{"Hide", length, false, {}};
  hide.tracks.push_back({UiProperty::Alpha, {}, {{0.0f, Vec2(1.0f)}, {length, Vec2(0.0f)}}});
  hide.tracks.push_back({UiProperty::Scale, {}, {{0.0f, Vec2(1.0f)}, {length, Vec2(0.85f)}}});
  // Appended at the end, so the current index stays valid. Play takes the first match, so an
  // earlier state with the same name wins.
  states.push_back(std::move(show));
  states.push_back(std::move(hide));
}

}  // namespace kx::ui
