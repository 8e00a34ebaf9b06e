#pragma once
// A small state animator for UI properties: named states, each a clip of keyed tracks on
// anchored position, scale, rotation or alpha. Plays on scaled time, or on unscaled time so
// that shared panels still animate while the game is paused.
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"

namespace kx::ui {

// What panels need of an animator: play a state by name and follow its progress on a layer.
class IStateAnimator {
 public:
  virtual ~IStateAnimator() = default;
  // Playing the state that is already playing continues it.
  virtual void Play(const std::string& state, int layer = 0) = 0;
  virtual bool HasState(const std::string& state, int layer = 0) const = 0;
  virtual std::string CurrentStateName(int layer = 0) const = 0;
  // Time in the state divided by its clip length; keeps growing past 1 when it does not loop.
  virtual float NormalizedTime(int layer = 0) const = 0;
};

enum class UiProperty { AnchoredPosition = 0, Scale = 1, Alpha = 2, Rotation = 3 };
KX_ENUM_RANGE(UiProperty, AnchoredPosition, Rotation);

struct UiKey {
  float time = 0.0f;
  Vec2 value{0.0f};  // alpha and rotation use x
  void VisitFields(FieldVisitor& v) {
    v("time", time);
    v("value", value);
  }
};

struct UiTrack {
  UiProperty property = UiProperty::Alpha;
  Ref<SceneObject> target;  // its own object when empty
  std::vector<UiKey> keys;  // by time; linear between keys
  void VisitFields(FieldVisitor& v) {
    v("property", property);
    v("target", target);
    v("keys", keys);
  }
};

struct UiAnimState {
  std::string name;
  float length = 0.25f;  // seconds
  bool loop = false;
  std::vector<UiTrack> tracks;
  void VisitFields(FieldVisitor& v) {
    v("name", name);
    v("length", length);
    v("loop", loop);
    v("tracks", tracks);
  }
};

class UiAnimator : public Component, public IStateAnimator {
  KX_COMPONENT_NAMED(UiAnimator, "UiAnimator")

 public:
  std::vector<UiAnimState> states;
  std::string defaultState;
  bool unscaledTime = true;
  float speed = 1.0f;

  void Play(const std::string& state, int layer = 0) override;
  bool HasState(const std::string& state, int layer = 0) const override;
  std::string CurrentStateName(int layer = 0) const override { return current_ < 0 ? std::string() : states[static_cast<size_t>(current_)].name; }
  float NormalizedTime(int layer = 0) const override;

  // Moves the current state on and applies its tracks; the UI system calls it every frame.
  void Advance(float scaledDelta, float unscaledDelta);
  void VisitFields(FieldVisitor& v) override;

  // A ready-made fade-and-scale pair named "Show" and "Hide".
  void AddShowHideStates(float length);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Apply();
  int current_ = -1;
  float time_ = 0.0f;
  bool advanced_ = false;  // the current state has been advanced at least once
};

}  // namespace kx::ui
