#pragma once
// Animation clips: keyed channels of descendants, loaded from content/clips/<name>.json and
// kept once per world.
//
// File format:
//   {"length": 0.15, "loop": false,
//    "curves": [{"path": "Recoil", "property": "position.x", "keys": [[0, 0], [0.05, -0.2]],
//                "tangents": "linear"}]}
// path: descendant path from the animated object ("" = the object itself).
// property: "position.x|y|z" (local), "localEulerAngles.x|y|z" (local, degrees),
// "scale.x|y|z" (local), "active" (value > 0.5 is active), "color.r|g|b|a" (the colour of
// the target's SpriteRenderer or MeshRenderer), "sprite" (keys [time, "sprite name"], held
// until the next key).
// tangents: "linear" (default), "smooth", "constant"; keys may also be
// [time, value, inTangent, outTangent] for custom tangents.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/curve.h"
#include "engine/content/json_fields.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;
class SceneObject;

enum class ClipProperty {
  PositionX, PositionY, PositionZ,
  EulerX, EulerY, EulerZ,
  ScaleX, ScaleY, ScaleZ,
  Active,
  ColorR, ColorG, ColorB, ColorA,
  Sprite,
};

struct ClipCurve {
  std::string path;
  ClipProperty property = ClipProperty::PositionX;
  Curve curve;
  // Sprite channels: names by key time (sorted), each held until the next.
  std::vector<std::pair<float, std::string>> names;
};

class AnimationClip {
 public:
  std::string name;
  float length = 0.0f;  // seconds
  bool loop = false;
  std::vector<ClipCurve> curves;

  // Parses a clip description; nullopt with a message in *error on failure.
  static std::optional<AnimationClip> FromJson(const Json& json, const std::string& name, std::string* error);
  // Property names as in the files, and back.
  static std::optional<ClipProperty> ParseProperty(const std::string& text);
  static const char* PropertyName(ClipProperty property);

  // Applies the channels at `time` (seconds, already wrapped or clamped) under `root`.
  // Missing paths are skipped.
  void Sample(SceneObject& root, float time) const;
};

using ClipHandle = std::shared_ptr<const AnimationClip>;

// The per-world clip cache and the animation phase of clip players and animators.
class Animation : public WorldSystem {
 public:
  explicit Animation(World& world) : world_(world) {}

  // "clips/<name>.json", loaded once; null (logged once) when missing or damaged.
  ClipHandle Clip(const std::string& name);
  // Adds a clip made in code (tests, tools), replacing one of the same name.
  ClipHandle Register(AnimationClip clip);

  void Animate(float scaledDelta, float unscaledDelta) override;

  // Players register while enabled; they are stepped in registration order.
  struct Animated {
    virtual ~Animated() = default;
    virtual void StepAnimation(float scaledDelta, float unscaledDelta) = 0;
  };
  void Add(Object* owner, Animated* animated);
  void Remove(Animated* animated);

 private:
  World& world_;
  std::map<std::string, ClipHandle> clips_;
  std::map<std::string, bool> failed_;
  struct Entry {
    std::weak_ptr<LifeToken> life;
    Animated* animated;
  };
  std::vector<Entry> entries_;
};

}  // namespace kx
