/*
 * Converts between a normalized travel value and the poses of scene objects. The delta types work
 * in local space: they place a transform between a start and an end, read its place back as a
 * fraction, and in some cases turn a drag distance or angle into a change of that fraction. The
 * path types work in world space along a list of points, one fitting a given point onto the line
 * and the other sharing out the travel by a factor per leg. The positioner moves its object to the
 * target paired with an active or newly enabled emitter.
 */
#include "interaction/transform_delta.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

KX_REGISTER_COMPONENT(ActivationEmitter);
KX_REGISTER_COMPONENT(PositionerDependObject);

namespace m = kx::maths;

// Very short vectors give zero instead of a division that could yield NaN, so coincident path
// points simply have no direction.
kx::Vec3 UnitOrZero(const kx::Vec3& v) {
  float len = glm::length(v);
  return len <= 0.00001f ? kx::Vec3(0.0f) : v / len;
}

namespace {
kx::Transform* TransformOf(const kx::Ref<kx::SceneObject>& r) {
  kx::SceneObject* o = r.Get();
  return o ? &o->GetTransform() : nullptr;
}
// A missing object counts as the local origin, and in LocalRot as no rotation, so unset end points
// do not fail.
kx::Vec3 LocalPos(const kx::Ref<kx::SceneObject>& r) {
  kx::Transform* t = TransformOf(r);
  return t ? t->LocalPosition() : kx::Vec3(0.0f);
}
kx::Quat LocalRot(const kx::Ref<kx::SceneObject>& r) {
  kx::Transform* t = TransformOf(r);
  return t ? t->LocalRotation() : m::Identity();
}
// Compares whole lengths and does not project: delta (-0.5, 0, 0) on extent (2, 0, 0) gives 0.25,
// negated because the two point more than 90 degrees apart.
float SignedDistanceNormalized(const kx::Vec3& delta, const kx::Vec3& extent) {
  float d = glm::length(delta), e = glm::length(extent);
  float value = d / e;
  // With a length near zero there is no usable angle, so the ratio is returned without a sign.
  if (d * e < 1e-15f) return value;
  return m::Angle(delta, extent) > 90.0f ? -value : value;
}
}  // namespace

// ---- MoveDelta ----

kx::Transform* MoveDelta::Transform() const { return TransformOf(_transform); }
// The object's current local position becomes the start, so call this while it is at rest. Null
// keeps the earlier start, and end points, when used, take precedence over it.
void MoveDelta::SetTransform(kx::SceneObject* object) {
  _transform.Reset(object);
  if (object) _startPoint = object->GetTransform().LocalPosition();
}
kx::Vec3 MoveDelta::StartPosition() const { return _usePoints ? LocalPos(_minPoint) : _startPoint; }
kx::Vec3 MoveDelta::EndPosition() const {
  // For example, start (0, 1, 0) moved Left by 0.2 ends at (-0.2, 1, 0).
  return _usePoints ? LocalPos(_maxPoint) : _startPoint + DirectionVector(_moveDirection) * _deltaPos;
}
kx::Vec3 MoveDelta::GetLocalPosition(float n) const {
  // Values outside 0..1 stop at the ends, so SetNormalized cannot push the object past its travel.
  n = m::Clamp01(n);
  kx::Vec3 s = StartPosition();
  return s + (EndPosition() - s) * n;
}
// A ratio of distances, neither signed nor clamped: with the start at x = 0 and the end at x = 2,
// an object at x = -1 reads 0.5 and one at x = 3 reads 1.5.
float MoveDelta::GetNormalized() const {
  kx::Transform* t = Transform();
  if (!t) return 0.0f;
  kx::Vec3 s = StartPosition();
  return glm::length(t->LocalPosition() - s) / glm::length(EndPosition() - s);
}
void MoveDelta::SetNormalized(float n) {
  if (kx::Transform* t = Transform()) t->SetLocalPosition(GetLocalPosition(n));
}
float MoveDelta::GetDeltaNormalizedOfDistance(float distance) const { return distance / glm::length(EndPosition() - StartPosition()); }
float MoveDelta::GetDeltaNormalizedOfDistance(const kx::Vec3& delta) const {
  return SignedDistanceNormalized(delta, EndPosition() - StartPosition());
}

// ---- RotDelta ----

kx::Transform* RotDelta::Transform() const { return TransformOf(_transform); }
void RotDelta::SetTransform(kx::SceneObject* object) {
  _transform.Reset(object);
  if (object) _startRotation = object->GetTransform().LocalRotation();
}
kx::Quat RotDelta::StartRotation() const { return _usePoints ? LocalRot(_minPoint) : _startRotation; }
kx::Quat RotDelta::EndRotation() const {
  // The offset multiplies from the left, so it turns about the parent's axis, not the object's own
  // already rotated one.
  return _usePoints ? LocalRot(_maxPoint) : m::AngleAxis(_deltaRot, DirectionVector(_rotDirection)) * _startRotation;
}
kx::Quat RotDelta::GetLocalRotation(float n) const { return m::Nlerp(StartRotation(), EndRotation(), n); }
float RotDelta::GetNormalized() const {
  kx::Transform* t = Transform();
  if (!t) return 0.0f;
  kx::Quat s = StartRotation();
  // For a 60 degree travel, an object turned 15 degrees from the start reads 0.25, whichever way
  // it was turned.
  return m::Angle(t->LocalRotation(), s) / m::Angle(s, EndRotation());
}
void RotDelta::SetNormalized(float n) {
  if (kx::Transform* t = Transform()) t->SetLocalRotation(GetLocalRotation(n));
}

// ---- TransformDelta ----

kx::Transform* TransformDelta::Transform() const { return TransformOf(_transform); }
void TransformDelta::SetTransform(kx::SceneObject* object) {
  _transform.Reset(object);
  if (object) {
    _startPoint = object->GetTransform().LocalPosition();
    _startRotation = object->GetTransform().LocalRotation();
  }
}
kx::Vec3 TransformDelta::StartPosition() const { return _usePoints ? LocalPos(_minPoint) : _startPoint; }
kx::Vec3 TransformDelta::EndPosition() const {
  return _usePoints ? LocalPos(_maxPoint) : _startPoint + DirectionVector(_moveDirection) * _deltaPos;
}
kx::Quat TransformDelta::StartRotation() const { return _usePoints ? LocalRot(_minPoint) : _startRotation; }
kx::Quat TransformDelta::EndRotation() const {
  return _usePoints ? LocalRot(_maxPoint) : m::AngleAxis(_deltaRot, DirectionVector(_rotDirection)) * _startRotation;
}
kx::Vec3 TransformDelta::GetLocalPosition(float n) const {
  n = m::Clamp01(n);
  kx::Vec3 s = StartPosition();
  return s + (EndPosition() - s) * n;
}
kx::Quat TransformDelta::GetLocalRotation(float n) const { return m::Nlerp(StartRotation(), EndRotation(), n); }
float TransformDelta::GetNormalized() const {
  kx::Transform* t = Transform();
  if (!t) return 0.0f;
  // Only the driving channel is read back, though SetNormalized writes both; a part that only
  // turns has to be driven by rotation, since its position span is zero.
  if (_isPositionMainDriver) {
    kx::Vec3 s = StartPosition();
    return glm::length(t->LocalPosition() - s) / glm::length(EndPosition() - s);
  }
  kx::Quat s = StartRotation();
  return m::Angle(t->LocalRotation(), s) / m::Angle(s, EndRotation());
}
void TransformDelta::SetNormalized(float n) {
  if (kx::Transform* t = Transform()) {
    t->SetLocalPosition(GetLocalPosition(n));
    t->SetLocalRotation(GetLocalRotation(n));
  }
}
float TransformDelta::GetDeltaNormalizedOfDistance(float distance) const {
  return distance / glm::length(EndPosition() - StartPosition());
}
float TransformDelta::GetDeltaNormalizedOfDistance(const kx::Vec3& delta) const {
  return SignedDistanceNormalized(delta, EndPosition() - StartPosition());
}
// The span has no sign, so the sign of deltaAngle carries through: over 60 degrees, -15 gives
// -0.25.
float TransformDelta::GetDeltaNormalizedOfAngle(float deltaAngle) const {
  return deltaAngle / m::Angle(StartRotation(), EndRotation());
}
// Tests the same span that GetNormalized divides by for the current driver; false means that
// division would be by zero.
bool TransformDelta::HasExtent() const {
  if (_isPositionMainDriver) return glm::length(EndPosition() - StartPosition()) > 0.0f;
  return m::Angle(StartRotation(), EndRotation()) > 0.0f;
}

// ---- SimpleTransformPath ----

float SimpleTransformPath::TotalLength() const {
  float total = 0.0f;
  // Writing i + 1 on the left avoids the unsigned wraparound that size() - 1 would cause on an
  // empty list.
  for (std::size_t i = 0; i + 1 < _transforms.size(); ++i) {
    kx::Transform* a = TransformOf(_transforms[i]);
    kx::Transform* b = TransformOf(_transforms[i + 1]);
    if (a && b) total += glm::length(b->Position() - a->Position());
  }
  return total;
}

// Picks a segment by its nearest starting point, moves to a neighbouring segment if the point lies
// past an end, then derives every output from the corrected place on that segment. Throws if the
// path is empty or any of its objects is missing.
void SimpleTransformPath::Calculate(const kx::Vec3& point, kx::Vec3& direction, float& normalized, kx::Quat& angle,
                                    kx::Vec3& correctedPosition) const {
  if (_transforms.empty()) throw std::runtime_error("Path Not Found");
  std::vector<kx::Vec3> pos;
  std::vector<kx::Quat> rot;
  for (const auto& r : _transforms) {
    kx::Transform* t = TransformOf(r);
    if (!t) throw std::runtime_error("Path Not Found");
    pos.push_back(t->Position());
    rot.push_back(t->Rotation());
  }
  // A single point has no segment, so its own pose is returned with no direction.
  if (pos.size() < 2) {
    direction = kx::Vec3(0.0f);
    normalized = 0.0f;
    angle = rot[0];
    correctedPosition = pos[0];
    return;
  }
  const std::size_t segments = pos.size() - 1;
  std::size_t k = 0;
  float best = std::numeric_limits<float>::infinity();
  // The last point is no candidate because no segment starts there. On a tie the earlier point
  // wins.
  for (std::size_t i = 0; i < segments; ++i) {
    float key = glm::length(point - pos[i]);
    if (key < best) {
      best = key;
      k = i;
    }
  }
  const kx::Vec3 A = pos[k], B = pos[k + 1];
  // An angle over 90 degrees at A or B means the point lies beyond that end of the segment.
  float alpha = m::Angle(point - A, B - A);
  float beta = m::Angle(point - B, A - B);
  std::size_t base = k;
  kx::Vec3 corrected;
  if (alpha > 90.0f) {
    if (k > 0) {
      // The distance from the corner is carried onto the previous segment, without projecting.
      // With A at (1, 0, 0), the previous point at the origin and the point at (0.7, 0.4, 0), the
      // distance is 0.5 and the result (0.5, 0, 0).
      corrected = A + UnitOrZero(pos[k - 1] - A) * glm::length(point - A);
      base = k - 1;
    } else {
      corrected = A;
    }
  } else if (beta > 90.0f) {
    // Also guarantees that pos[k + 2] exists; on the last segment the result stops at B instead.
    if (k + 1 < segments) {
      corrected = B + UnitOrZero(pos[k + 2] - B) * glm::length(point - B);
      base = k + 1;
    } else {
      corrected = B;
    }
  } else {
    kx::Vec3 u = UnitOrZero(B - A);
    // Between both ends, the point is dropped at right angles onto the segment.
    corrected = A + u * glm::dot(point - A, u);
  }
  kx::Vec3 baseDir = UnitOrZero(pos[base + 1] - pos[base]);
  // Measured on base, which may be the neighbour chosen above, so that it adds up with the full
  // segments before it.
  float left = glm::dot(corrected - pos[base], baseDir);
  float before = 0.0f;
  for (std::size_t i = 0; i < base; ++i) before += glm::length(pos[i + 1] - pos[i]);
  float total = TotalLength();
  // With segments of length 1 and 3 and a place 1.5 into the second, this is (1 + 1.5) / 4 =
  // 0.625. Points that all coincide give 0.
  normalized = total > 0.0f ? m::Clamp01((before + left) / total) : 0.0f;
  direction = baseDir;
  float segLen = glm::length(pos[base + 1] - pos[base]);
  angle = m::Nlerp(rot[base], rot[base + 1], segLen > 0.0f ? left / segLen : 0.0f);
  correctedPosition = corrected;
}

kx::Vec3 SimpleTransformPath::GetDirection(const kx::Vec3& point) const {
  kx::Vec3 d, c;
  float n;
  kx::Quat q;
  Calculate(point, d, n, q, c);
  return d;
}

// ---- WayPath ----

kx::SceneObject* WayPath::EndPoint() const { return pathPoints.empty() ? startPoint.Get() : pathPoints.back().point.Get(); }

float WayPath::TotalFactor() const {
  float s = 0.0f;
  for (const auto& p : pathPoints) s += p.speedFactor;
  return s;
}

void WayPath::CalculateValues(float normalized, kx::Vec3& position, kx::Quat& rotation) const {
  auto poseOf = [](kx::SceneObject* o, kx::Vec3& p, kx::Quat& q) {
    if (o) {
      p = o->GetTransform().Position();
      q = o->GetTransform().Rotation();
    } else {
      p = kx::Vec3(0.0f);
      q = m::Identity();
    }
  };
  if (pathPoints.empty()) {
    poseOf(startPoint.Get(), position, rotation);
    return;
  }
  // Each leg takes a share of the range equal to its factor, whatever its length. With factors 1
  // and 3, normalized 0.5 gives target 2, which lies one third into the second leg.
  float target = TotalFactor() * normalized;
  float s = 0.0f;
  for (std::size_t i = 0; i < pathPoints.size(); ++i) {
    float f = pathPoints[i].speedFactor;
    s += f;
    if (target < s) {
      // A leg with factor 0 is passed over for any target of 0 or more; the check prevents a
      // division by zero when a negative target selects it as the first leg.
      float t = f == 0.0f ? 0.0f : m::Clamp01((target - (s - f)) / f);
      kx::Vec3 fromP, toP;
      kx::Quat fromQ, toQ;
      poseOf(i == 0 ? startPoint.Get() : pathPoints[i - 1].point.Get(), fromP, fromQ);
      poseOf(pathPoints[i].point.Get(), toP, toQ);
      position = fromP + (toP - fromP) * t;
      rotation = m::Nlerp(fromQ, toQ, t);
      return;
    }
  }
  // Reached when the target is at or past the total, as with normalized 1, because the comparison
  // above is strict.
  poseOf(pathPoints.back().point.Get(), position, rotation);
}

// ---- PositionerDependObject ----

void PositionerDependObject::OnEnable() {
  for (auto& p : pairs)
    if (ActivationEmitter* e = p.eventEmitter.Get()) e->Enabled.Add(this, &PositionerDependObject::OnEmitterEnabled);
  // Emitters that were active before the subscription will not announce it, so the first active
  // one in list order places the object now. The search ends there even if that pair has no
  // target.
  for (auto& p : pairs) {
    ActivationEmitter* e = p.eventEmitter.Get();
    if (e && e->Owner().ActiveSelf()) {
      if (kx::SceneObject* t = p.targetTransform.Get()) GetTransform().SetPosition(t->GetTransform().Position());
      break;
    }
  }
}

// Without this removal, emitters would go on moving the object while it is disabled.
void PositionerDependObject::OnDisable() {
  for (auto& p : pairs)
    if (ActivationEmitter* e = p.eventEmitter.Get()) e->Enabled.Remove(this, &PositionerDependObject::OnEmitterEnabled);
}

void PositionerDependObject::OnEmitterEnabled(kx::SceneObject* object) {
  for (auto& p : pairs) {
    ActivationEmitter* e = p.eventEmitter.Get();
    // The event carries the emitter's object, so the pair is found by owner; if several pairs
    // share it, the first decides.
    if (e && &e->Owner() == object) {
      if (kx::SceneObject* t = p.targetTransform.Get()) GetTransform().SetPosition(t->GetTransform().Position());
      return;
    }
  }
}
