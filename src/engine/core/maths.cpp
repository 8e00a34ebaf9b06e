/*
 * Computes the game's scalar, vector and rotation arithmetic as free functions that share no
 * state. Interpolation passes its factor through Clamp01, so it stops at the ends instead of
 * running past them. Euler and EulerAngles rely on one axis order and must change together.
 */
#include "engine/core/maths.h"

#include <algorithm>
#include <cmath>

namespace kx::maths {

float Clamp(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }
float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float Sign(float value) { return value >= 0.0f ? 1.0f : -1.0f; }

float MoveTowards(float current, float target, float maxDelta) {
  // Landing exactly on the target prevents overshoot; a negative maxDelta never passes this test
  // and steps away from the target.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float Repeat(float value, float length) {
  // Flooring keeps negative input positive: -30 with length 360 gives 330.
  return Clamp(value - std::floor(value / length) * length, 0.0f, length);
}

float DeltaAngle(float current, float target) {
  float r = Repeat(target - current, 360.0f);
  // From 10 to 350, r is 340 and the result -20; exactly 180 stays positive.
  return r > 180.0f ? r - 360.0f : r;
}

float InverseLerp(float a, float b, float value) {
  if (a == b) return 0.0f;
  return Clamp01((value - a) / (b - a));
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
  Vec3 d = target - current;
  float sq = d.x * d.x + d.y * d.y + d.z * d.z;
  // The zero test stands apart because a negative maxDistance skips the second one and would reach
  // a division by zero.
  if (sq == 0.0f || (maxDistance >= 0.0f && sq <= maxDistance * maxDistance)) return target;
  float dist = std::sqrt(sq);
  return current + d / dist * maxDistance;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  t = Clamp01(t);
  return a + (b - a) * t;
}

float Angle(const Vec3& from, const Vec3& to) {
  float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine just past 1, where acos gives NaN.
  float d = Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(d) * kRad2Deg;
}

float Angle(const Vec2& from, const Vec2& to) { return Angle(Vec3(from, 0.0f), Vec3(to, 0.0f)); }

float SignedAngle(const Vec2& from, const Vec2& to) {
  float a = Angle(from, to);
  float s = Sign(from.x * to.y - from.y * to.x);
  return a * s;
}

float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Nlerp(const Quat& a, const Quat& b, float t) {
  t = Clamp01(t);
  // A quaternion and its negation are the same rotation; flipping b takes the shorter way.
  Quat target = Dot(a, b) < 0.0f ? -b : b;
  Quat r(a.w + (target.w - a.w) * t, a.x + (target.x - a.x) * t, a.y + (target.y - a.y) * t, a.z + (target.z - a.z) * t);
  float len = std::sqrt(Dot(r, r));
  if (len < kEpsilon) return Identity();
  return Quat(r.w / len, r.x / len, r.y / len, r.z / len);
}

float Angle(const Quat& a, const Quat& b) {
  float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  // The cutoff makes differences under about 0.16 degrees read as 0.
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quat AngleAxis(float degrees, const Vec3& axis) {
  float len = std::sqrt(glm::dot(axis, axis));
  if (len < kEpsilon) return Identity();
  Vec3 n = axis / len;
  float half = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(half);
  return Quat(std::cos(half), n.x * s, n.y * s, n.z * s);
}

Quat Euler(const Vec3& degrees) {
  Quat qx = AngleAxis(degrees.x, Vec3(1, 0, 0));
  Quat qy = AngleAxis(degrees.y, Vec3(0, 1, 0));
  Quat qz = AngleAxis(degrees.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

namespace {
float Wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative remainder plus 360 can round to 360 itself.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

Vec3 EulerAngles(const Quat& q) {
  // Inverse of R = Ry * Rx * Rz.
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]
  float sx = Clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x near 90 or -90 degrees, y and z turn about the same axis, so y takes the whole turn
    // and z is set to 0.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return Vec3(Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg));
}

Vec3 Rotate(const Quat& q, const Vec3& v) { return q * v; }

}  // namespace kx::maths
