/*
 * Turns clip JSON into checked curves, applies them to a tree of scene objects, and keeps the
 * loaded clips and running players of a world. Clip reads a file once, has FromJson validate it
 * and shares the result as an immutable handle. Animate steps the registered players in turn,
 * while Sample writes the values for one moment into the objects found by path below a root.
 * Sample relies on what FromJson guarantees for a parsed clip, such as key lists that are sorted
 * and not empty.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/content/content_names.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace kx {

namespace {

struct PropertyName {
  const char* text;
  ClipProperty property;
};

// Maps both ways: ParseProperty looks up the text used in clip files, PropertyName the enum value.
// A property without a row here cannot be parsed and is printed as "?".
constexpr PropertyName kProperties[] = {
    {"position.x", ClipProperty::PositionX},       {"position.y", ClipProperty::PositionY},
    {"position.z", ClipProperty::PositionZ},       {"localEulerAngles.x", ClipProperty::EulerX},
    {"localEulerAngles.y", ClipProperty::EulerY},  {"localEulerAngles.z", ClipProperty::EulerZ},
    {"scale.x", ClipProperty::ScaleX},             {"scale.y", ClipProperty::ScaleY},
    {"scale.z", ClipProperty::ScaleZ},             {"active", ClipProperty::Active},
    {"color.r", ClipProperty::ColorR},             {"color.g", ClipProperty::ColorG},
    {"color.b", ClipProperty::ColorB},             {"color.a", ClipProperty::ColorA},
    {"sprite", ClipProperty::Sprite},
};

}  // namespace

std::optional<ClipProperty> AnimationClip::ParseProperty(const std::string& text) {
  for (const auto& p : kProperties)
    if (text == p.text) return p.property;
  return std::nullopt;
}

const char* AnimationClip::PropertyName(ClipProperty property) {
  for (const auto& p : kProperties)
    if (p.property == property) return p.text;
  return "?";
}

std::optional<AnimationClip> AnimationClip::FromJson(const Json& json, const std::string& name, std::string* error) {
  // Shared exit for bad input: prefixes the clip name, fills error if the caller passed one, and
  // yields an empty optional, so a partly read clip is never returned.
  auto fail = [&](const std::string& message) -> std::optional<AnimationClip> {
    if (error) *error = "clip '" + name + "': " + message;
    return std::nullopt;
  };
  if (!json.is_object()) return fail("expected an object");
  AnimationClip clip;
  clip.name = name;
  if (json.contains("loop")) {
    if (!json["loop"].is_boolean()) return fail("\"loop\" must be true or false");
    clip.loop = json["loop"].get<bool>();
  }
  // Latest key time over the curves, used as the clip length when the file gives none.
  float lastKey = 0.0f;
  if (json.contains("curves")) {
    const Json& curves = json["curves"];
    if (!curves.is_array()) return fail("\"curves\" must be a list");
    for (std::size_t ci = 0; ci < curves.size(); ++ci) {
      const Json& c = curves[ci];
      const std::string where = "curve " + std::to_string(ci) + ": ";
      if (!c.is_object()) return fail(where + "expected an object");
      ClipCurve cc;
      // Without a path the string stays empty, which Sample takes as the root object itself.
      if (c.contains("path")) {
        if (!c["path"].is_string()) return fail(where + "\"path\" must be a string");
        cc.path = c["path"].get<std::string>();
      }
      if (!c.contains("property") || !c["property"].is_string()) return fail(where + "missing \"property\"");
      auto prop = ParseProperty(c["property"].get<std::string>());
      if (!prop) return fail(where + "unknown property '" + c["property"].get<std::string>() + "'");
      cc.property = *prop;
      std::string tangents = "linear";
      if (c.contains("tangents")) {
        if (!c["tangents"].is_string()) return fail(where + "\"tangents\" must be a string");
        tangents = c["tangents"].get<std::string>();
      }
      if (tangents == "linear") {
        cc.curve.mode = CurveMode::Linear;
      } else if (tangents == "smooth") {
        cc.curve.mode = CurveMode::Smooth;
      } else if (tangents == "constant") {
        cc.curve.mode = CurveMode::Constant;
      } else if (tangents == "custom") {
        cc.curve.mode = CurveMode::Custom;
      } else {
        return fail(where + "unknown tangents '" + tangents + "'");
      }
      // Overrides the file's tangents. Linear keys 0 at 0 s and 1 at 1 s would cross Sample's 0.5
      // threshold halfway, switching the object between keys instead of on one.
      if (cc.property == ClipProperty::Active) cc.curve.mode = CurveMode::Constant;
      if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty()) return fail(where + "needs a non-empty \"keys\" list");
      // Sprite keys carry names instead of numbers, so they go into names and leave curve.keys
      // empty; the tangents setting has no effect on them.
      if (cc.property == ClipProperty::Sprite) {
        for (const Json& k : c["keys"]) {
          if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_string())
            return fail(where + "a sprite key is [time, \"name\"]");
          const float t = k[0].get<float>();
          if (!std::isfinite(t) || t < 0.0f) return fail(where + "key times must be finite and not negative");
          cc.names.emplace_back(t, k[1].get<std::string>());
        }
        // The sort is stable: of two keys with the same time, the one later in the file stays
        // later and wins in Sample.
        std::stable_sort(cc.names.begin(), cc.names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        lastKey = std::max(lastKey, cc.names.back().first);
        clip.curves.push_back(std::move(cc));
        continue;
      }
      bool anyTangent = false;
      for (const Json& k : c["keys"]) {
        if (!k.is_array() || (k.size() != 2 && k.size() != 4)) return fail(where + "a key is [time, value] or [time, value, in, out]");
        for (const Json& n : k)
          if (!n.is_number() && !n.is_boolean()) return fail(where + "key entries must be numbers");
        // Booleans count as 1 and 0, so an active key can be written as [0.5, true].
        auto num = [](const Json& n) { return n.is_boolean() ? (n.get<bool>() ? 1.0f : 0.0f) : n.get<float>(); };
        Keyframe kf{num(k[0]), num(k[1]), 0.0f, 0.0f};
        if (!std::isfinite(kf.time) || !std::isfinite(kf.value) || kf.time < 0.0f) return fail(where + "key times must be finite and not negative");
        if (k.size() == 4) {
          kf.inTangent = num(k[2]);
          kf.outTangent = num(k[3]);
          if (!std::isfinite(kf.inTangent) || !std::isfinite(kf.outTangent)) return fail(where + "tangents must be finite");
          anyTangent = true;
        }
        cc.curve.keys.push_back(kf);
      }
      // One key with explicit tangents turns the whole smooth curve into a custom one, in which
      // two-entry keys have tangents of 0. Linear and constant curves keep their mode.
      if (anyTangent && cc.curve.mode == CurveMode::Smooth) cc.curve.mode = CurveMode::Custom;
      cc.curve.Sort();
      lastKey = std::max(lastKey, cc.curve.EndTime());
      clip.curves.push_back(std::move(cc));
    }
  }
  if (json.contains("length")) {
    if (!json["length"].is_number()) return fail("\"length\" must be a number");
    auto length = FiniteFloat(json["length"]);
    if (!length || *length < 0.0f) return fail("\"length\" must be a float number, not negative");
    clip.length = *length;
  } else {
    // Curves ending at 0.5 s and 1.25 s give a length of 1.25; a clip without curves gets 0. A
    // length stated in the file is not compared with the keys.
    clip.length = lastKey;
  }
  // Checked after both branches so that a derived length is covered too: a looping clip whose sole
  // key is at 0 has no period to repeat and is refused.
  if (clip.loop && clip.length <= 0.0f) return fail("\"length\": a looping clip needs a length above 0");
  return clip;
}

void AnimationClip::Sample(SceneObject& root, float time) const {
  // Channels of one object are grouped so Euler components combine into one rotation.
  struct Pending {
    SceneObject* object;
    Vec3 euler;
    bool eulerSet[3];
  };
  std::vector<Pending> eulers;
  for (const ClipCurve& c : curves) {
    SceneObject* target = c.path.empty() ? &root : root.Find(c.path);
    // A path that matches nothing is skipped without a message, so the clip's other curves still
    // apply to a tree that lacks some objects.
    if (!target || target->IsDestroyed()) continue;
    const float v = c.curve.Evaluate(time);
    Transform& t = target->GetTransform();
    switch (c.property) {
      case ClipProperty::PositionX:
      case ClipProperty::PositionY:
      case ClipProperty::PositionZ: {
        Vec3 p = t.LocalPosition();
        // The axis index is the distance from the X value: PositionY gives 1. This needs X, Y and
        // Z to stay consecutive in ClipProperty, as do the scale, Euler and color cases with their
        // own first values. The vector is read first so that the other axes keep their values.
        p[static_cast<int>(c.property) - static_cast<int>(ClipProperty::PositionX)] = v;
        t.SetLocalPosition(p);
        break;
      }
      case ClipProperty::ScaleX:
      case ClipProperty::ScaleY:
      case ClipProperty::ScaleZ: {
        Vec3 s = t.LocalScale();
        s[static_cast<int>(c.property) - static_cast<int>(ClipProperty::ScaleX)] = v;
        t.SetLocalScale(s);
        break;
      }
      case ClipProperty::EulerX:
      case ClipProperty::EulerY:
      case ClipProperty::EulerZ: {
        auto it = std::find_if(eulers.begin(), eulers.end(), [&](const Pending& p) { return p.object == target; });
        if (it == eulers.end()) {
          eulers.push_back({target, Vec3(0.0f), {false, false, false}});
          it = eulers.end() - 1;
        }
        const int axis = static_cast<int>(c.property) - static_cast<int>(ClipProperty::EulerX);
        it->euler[axis] = v;
        it->eulerSet[axis] = true;
        break;
      }
      case ClipProperty::Active: {
        const bool active = v > 0.5f;
        // Called on a real change only, since switching an object can add or remove players while
        // the clip is being sampled.
        if (target->ActiveSelf() != active) target->SetActive(active);
        break;
      }
      case ClipProperty::ColorR:
      case ClipProperty::ColorG:
      case ClipProperty::ColorB:
      case ClipProperty::ColorA: {
        const int channel = static_cast<int>(c.property) - static_cast<int>(ClipProperty::ColorR);
        // A sprite renderer takes precedence over a mesh renderer on the same object; with
        // neither, the color curve has no effect.
        if (auto* sprite = target->GetComponent<SpriteRenderer>()) {
          sprite->color[channel] = v;
        } else if (auto* mesh = target->GetComponent<MeshRenderer>()) {
          mesh->color[channel] = v;
        }
        break;
      }
      case ClipProperty::Sprite: {
        auto* sprite = target->GetComponent<SpriteRenderer>();
        if (!sprite || c.names.empty()) break;
        // Before the first key the first name already applies. With keys at 0.2 and 0.5, time 0.1
        // gives the first name and 0.5 the second. The loop keeps the last match, which depends on
        // names being sorted by time.
        const std::string* name = &c.names.front().second;
        for (const auto& [t, n] : c.names)
          if (t <= time) name = &n;
        sprite->sprite = *name;
        break;
      }
    }
  }
  for (Pending& p : eulers) {
    // Checked again because an active curve handled after this entry was made may have run code
    // that destroyed the object.
    if (p.object->IsDestroyed()) continue;
    Transform& t = p.object->GetTransform();
    // Axes without a curve keep the object's current angle; the combined rotation is written once
    // per object.
    Vec3 e = t.LocalEulerAngles();
    for (int i = 0; i < 3; ++i)
      if (p.eulerSet[i]) e[i] = p.euler[i];
    t.SetLocalEulerAngles(e);
  }
}

// ---- Animation system ----

ClipHandle Animation::Clip(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  // A failed name is remembered, so repeated requests neither read the file again nor log the same
  // error again. Register clears the mark.
  if (failed_.count(name)) return nullptr;
  // The name becomes part of a file path below, so it has to pass this check before anything is
  // read.
  if (!IsSafeContentName(name)) {
    Log::Error("Animation clip name '" + name + "' is not allowed");
    failed_[name] = true;
    return nullptr;
  }
  std::string error;
  auto json = world_.Content().ReadJson("clips/" + name + ".json", &error);
  if (!json) {
    Log::Error("Animation clip '" + name + "' could not be loaded: " + error);
    failed_[name] = true;
    return nullptr;
  }
  auto clip = AnimationClip::FromJson(*json, name, &error);
  if (!clip) {
    Log::Error("Animation clip '" + name + "' is damaged: " + error);
    failed_[name] = true;
    return nullptr;
  }
  auto handle = std::make_shared<const AnimationClip>(std::move(*clip));
  clips_[name] = handle;
  return handle;
}

ClipHandle Animation::Register(AnimationClip clip) {
  std::string name = clip.name;
  auto handle = std::make_shared<const AnimationClip>(std::move(clip));
  // Replaces a clip of the same name for later lookups. Players holding the old handle keep the
  // old clip alive through the shared pointer.
  clips_[name] = handle;
  failed_.erase(name);
  return handle;
}

void Animation::Add(Object* owner, Animated* animated) {
  // Removing first keeps a player from being listed, and so stepped, twice. It also clears out
  // entries whose owners have died.
  Remove(animated);
  entries_.push_back({owner->Life(), animated});
}

void Animation::Remove(Animated* animated) {
  std::erase_if(entries_, [&](const Entry& e) { return e.animated == animated || e.life.expired() || !e.life.lock()->alive; });
}

void Animation::Animate(float scaledDelta, float unscaledDelta) {
  // A sampled clip may switch objects on or off, which adds or removes players: work on a
  // snapshot and skip entries whose owner died meanwhile.
  std::vector<Entry> snapshot = entries_;
  for (const Entry& e : snapshot) {
    auto life = e.life.lock();
    if (!life || !life->alive) continue;
    // An earlier player in this pass may have removed this one, whose pointer may then no longer
    // be valid; it is compared but not followed unless still listed. Players added during the pass
    // are first stepped on the next call.
    bool stillListed = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.animated == e.animated; });
    if (stillListed) e.animated->StepAnimation(scaledDelta, unscaledDelta);
  }
  std::erase_if(entries_, [](const Entry& e) {
    auto life = e.life.lock();
    return !life || !life->alive;
  });
}

}  // namespace kx
