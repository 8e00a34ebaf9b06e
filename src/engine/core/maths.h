#pragma once
// Vector types and the exact single-precision helpers the game computes with.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>

namespace kx {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;

namespace maths {

inline constexpr float kRad2Deg = 57.29578f;
inline constexpr float kDeg2Rad = 0.01745329f;
inline constexpr float kEpsilon = 1e-5f;
// "Start equals end" is a difference below the smallest positive float.
inline constexpr float kSmallestFloat = std::numeric_limits<float>::denorm_min();

inline Quat Identity() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

float Clamp(float value, float lo, float hi);
float Clamp01(float value);
float Lerp(float a, float b, float t);  // t clamped to 0..1
// +1 for 0 and positive values, -1 for negative ones.
float Sign(float value);
float MoveTowards(float current, float target, float maxDelta);
// value modulo length, in 0..length.
float Repeat(float value, float length);
// Shortest signed difference from current to target in degrees, in -180..180.
float DeltaAngle(float current, float target);
float InverseLerp(float a, float b, float value);

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);  // t clamped
// Angle in degrees between two vectors; 0 when either is (nearly) zero.
float Angle(const Vec3& from, const Vec3& to);
float Angle(const Vec2& from, const Vec2& to);
float SignedAngle(const Vec2& from, const Vec2& to);

// Normalised linear interpolation along the shortest path, t clamped to 0..1.
Quat Nlerp(const Quat& a, const Quat& b, float t);
// Angle in degrees between two rotations; 0 when they are within the 0.999999 rule.
float Angle(const Quat& a, const Quat& b);
float Dot(const Quat& a, const Quat& b);
Quat AngleAxis(float degrees, const Vec3& axis);
// Euler angles in degrees, applied z, then x, then y.
Quat Euler(const Vec3& degrees);
Quat Euler(float x, float y, float z);
// Euler angles in degrees (each in 0..360) of the rotation, same convention.
Vec3 EulerAngles(const Quat& q);
Vec3 Rotate(const Quat& q, const Vec3& v);

}  // namespace maths
}  // namespace kx
