#pragma once
// A keyframed float curve. Outside its keys it holds the first or last value.
#include <string>
#include <vector>

#include "engine/content/fields.h"

namespace kx {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;   // slope arriving at the key (Custom mode)
  float outTangent = 0.0f;  // slope leaving the key (Custom mode)

  void VisitFields(FieldVisitor& v) {
    v("time", time);
    v("value", value);
    v("inTangent", inTangent);
    v("outTangent", outTangent);
  }
};

enum class CurveMode {
  Linear = 0,    // straight segments: a + (b - a) * u
  Smooth = 1,    // Hermite with automatic tangents (neighbour slopes; flat at the ends)
  Custom = 2,    // Hermite with the keys' own tangents
  Constant = 3,  // steps: holds each key's value until the next key
};
KX_ENUM_RANGE(CurveMode, Linear, Constant);

class Curve {
 public:
  std::vector<Keyframe> keys;  // sorted by time
  CurveMode mode = CurveMode::Linear;

  Curve() = default;
  Curve(std::vector<Keyframe> k, CurveMode m) : keys(std::move(k)), mode(m) {}
  static Curve Linear(float t0, float v0, float t1, float v1);
  static Curve EaseInOut(float t0, float v0, float t1, float v1);
  static Curve Constant(float value);

  float Evaluate(float time) const;
  bool Empty() const { return keys.empty(); }
  float StartTime() const { return keys.empty() ? 0.0f : keys.front().time; }
  float EndTime() const { return keys.empty() ? 0.0f : keys.back().time; }
  void AddKey(float time, float value);  // keeps keys sorted
  // Sorts the keys by time (loaders call it).
  void Sort();

  void VisitFields(FieldVisitor& v) {
    v("keys", keys);
    v("mode", mode);
  }
};

}  // namespace kx
