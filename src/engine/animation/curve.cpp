/*
 * Builds keyframed curves and evaluates them at a time. Evaluate finds the two keys around the
 * time by binary search and blends them according to the mode, so the keys must be sorted: AddKey
 * keeps that order, and Sort restores it after keys are filled in directly.
 */
#include "engine/animation/curve.h"

#include <algorithm>

namespace kx {

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
  return Curve({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}}, CurveMode::Linear);
}

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) {
  // Zero tangents make the curve flat at both ends: from 0 to 1, a quarter of the way gives
  // 0.15625 instead of 0.25.
  return Curve({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}}, CurveMode::Custom);
}

Curve Curve::Constant(float value) { return Curve({{0.0f, value, 0.0f, 0.0f}}, CurveMode::Constant); }

void Curve::Sort() {
  // Stable, so keys with equal times keep their order and can form a step.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void Curve::AddKey(float time, float value) {
  Keyframe k{time, value, 0.0f, 0.0f};
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& key) { return t < key.time; });
  keys.insert(it, k);
}

namespace {

float Slope(const Keyframe& a, const Keyframe& b) {
  const float dt = b.time - a.time;
  return dt > 0.0f ? (b.value - a.value) / dt : 0.0f;
}

// Automatic tangent at key i: the slope between its neighbours, flat at the ends.
float AutoTangent(const std::vector<Keyframe>& k, std::size_t i) {
  if (i == 0 || i + 1 >= k.size()) return 0.0f;
  return Slope(k[i - 1], k[i + 1]);
}

}  // namespace

float Curve::Evaluate(float time) const {
  if (keys.empty()) return 0.0f;
  // A time that is not a number holds the first key.
  if (!(time > keys.front().time)) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // First key strictly after time; none when a key time is not a number.
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& key) { return t < key.time; });
  if (it == keys.end()) return keys.back().value;
  const std::size_t i1 = static_cast<std::size_t>(it - keys.begin());
  // Cannot underflow: time is greater than the first key's time here, so i1 is at least 1.
  const std::size_t i0 = i1 - 1;
  const Keyframe& a = keys[i0];
  const Keyframe& b = keys[i1];
  const float dt = b.time - a.time;
  if (!(dt > 0.0f)) return b.value;
  const float u = (time - a.time) / dt;
  switch (mode) {
    case CurveMode::Constant:
      return a.value;
    case CurveMode::Linear:
      return a.value + (b.value - a.value) * u;
    case CurveMode::Smooth:
    case CurveMode::Custom: {
      const float m0 = mode == CurveMode::Custom ? a.outTangent : AutoTangent(keys, i0);
      const float m1 = mode == CurveMode::Custom ? b.inTangent : AutoTangent(keys, i1);
      const float u2 = u * u, u3 = u2 * u;
      // Weights of the two values and two tangents. At u = 0 only h00 is 1 and at u = 1 only h01,
      // so the curve meets both keys; halfway they are 0.5, 0.125, 0.5 and -0.125.
      const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
      const float h10 = u3 - 2.0f * u2 + u;
      const float h01 = -2.0f * u3 + 3.0f * u2;
      const float h11 = u3 - u2;
      // Tangents are slopes per unit of time, so dt scales them to this segment.
      return h00 * a.value + h10 * dt * m0 + h01 * b.value + h11 * dt * m1;
    }
  }
  return a.value;
}

}  // namespace kx
