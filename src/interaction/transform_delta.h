/*
 * Declares the types that carry authored motion and the components that react to activation. The
 * three delta classes share one scheme: VisitFields exposes the authored travel, while the bound
 * object and the start pose sit in private members that a caller sets at run time. Values then
 * pass both ways, a normalised number into a local pose, and a distance or an angle into a change
 * of that number. SimpleTransformPath and WayPath work from lists of scene objects instead, and
 * ActivationEmitter raises events whose argument type PositionerDependObject's handler takes.
 */
#pragma once
// Authored travel descriptions: a normalised 0..1 value mapped to a local pose and back, polyline
// paths with point projection, weighted way paths, and activation-following positioners.
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "interaction/interaction_detector.h"

namespace kx {
class SceneObject;
class Transform;
}  // namespace kx

// unit(v): v / |v|, or zero when |v| <= 0.00001.
kx::Vec3 UnitOrZero(const kx::Vec3& v);

// Travel in position alone. A fresh instance has a zero start point and a _deltaPos of 1, so a
// start anywhere else has to be handed over with SetStartPoint.
class MoveDelta {
 public:
  // The flag does not change what is visited: the two points and the direction with its distance
  // both reach the visitor, so authored values of either kind are kept when the flag is switched.
  bool _usePoints = false;
  kx::Ref<kx::SceneObject> _minPoint, _maxPoint;
  TransformDirection _moveDirection = TransformDirection::Right;
  float _deltaPos = 1.0f;

  void VisitFields(kx::FieldVisitor& v) {
    v("_usePoints", _usePoints);
    v("_minPoint", _minPoint);
    v("_maxPoint", _maxPoint);
    v("_moveDirection", _moveDirection);
    v("_deltaPos", _deltaPos);
  }

  kx::Transform* Transform() const;
  void SetTransform(kx::SceneObject* object);
  void SetStartPoint(const kx::Vec3& localPoint) { _startPoint = localPoint; }
  kx::Vec3 StartPosition() const;
  kx::Vec3 EndPosition() const;
  kx::Vec3 GetLocalPosition(float n) const;
  float GetNormalized() const;
  void SetNormalized(float n);
  float GetDeltaNormalizedOfDistance(float distance) const;
  float GetDeltaNormalizedOfDistance(const kx::Vec3& delta) const;
  // Reads _moveDirection alone; _usePoints and the two points have no bearing on the result.
  kx::Vec3 Direction() const { return DirectionVector(_moveDirection); }

 private:
  kx::Ref<kx::SceneObject> _transform;
  kx::Vec3 _startPoint{0.0f};
};

class RotDelta {
 public:
  bool _usePoints = false;
  kx::Ref<kx::SceneObject> _minPoint, _maxPoint;
  TransformDirection _rotDirection = TransformDirection::Forward;
  float _deltaRot = 10.0f;

  void VisitFields(kx::FieldVisitor& v) {
    v("_usePoints", _usePoints);
    v("_minPoint", _minPoint);
    v("_maxPoint", _maxPoint);
    v("_rotDirection", _rotDirection);
    v("_deltaRot", _deltaRot);
  }

  kx::Transform* Transform() const;
  void SetTransform(kx::SceneObject* object);
  void SetStartRotation(const kx::Quat& q) { _startRotation = q; }
  kx::Quat StartRotation() const;
  kx::Quat EndRotation() const;
  kx::Quat GetLocalRotation(float n) const;
  float GetNormalized() const;
  void SetNormalized(float n);
  // Scales by the authored turn: with the default _deltaRot of 10, an angle of 5 gives 0.5 and -5
  // gives -0.5, since the sign is kept and nothing is clamped. The angle must be in the unit of
  // _deltaRot, which must not be 0 because it is the divisor.
  float GetDeltaNormalizedOfAngle(float deltaAngle) const { return deltaAngle / _deltaRot; }

 private:
  kx::Ref<kx::SceneObject> _transform;
  kx::Quat _startRotation{1, 0, 0, 0};
};

class TransformDelta {
 public:
  bool _usePoints = false;
  kx::Ref<kx::SceneObject> _minPoint, _maxPoint;
  TransformDirection _moveDirection = TransformDirection::Right;
  float _deltaPos = 1.0f;
  // The defaults agree with each other: driven by position, the delta needs an extent and has
  // _deltaPos at 1, while _deltaRot may stay 0. Clearing this flag calls for a turn to be authored
  // as well.
  bool _isPositionMainDriver = true;
  TransformDirection _rotDirection = TransformDirection::Forward;
  float _deltaRot = 0.0f;

  void VisitFields(kx::FieldVisitor& v) {
    v("_usePoints", _usePoints);
    v("_minPoint", _minPoint);
    v("_maxPoint", _maxPoint);
    v("_moveDirection", _moveDirection);
    v("_deltaPos", _deltaPos);
    v("_isPositionMainDriver", _isPositionMainDriver);
    v("_rotDirection", _rotDirection);
    v("_deltaRot", _deltaRot);
  }

  kx::Transform* Transform() const;
  void SetTransform(kx::SceneObject* object);
  void SetStartPoint(const kx::Vec3& p) { _startPoint = p; }
  void SetStartRotation(const kx::Quat& q) { _startRotation = q; }
  kx::Vec3 StartPosition() const;
  kx::Vec3 EndPosition() const;
  kx::Quat StartRotation() const;
  kx::Quat EndRotation() const;
  kx::Vec3 GetLocalPosition(float n) const;
  kx::Quat GetLocalRotation(float n) const;
  float GetNormalized() const;
  void SetNormalized(float n);
  float GetDeltaNormalizedOfDistance(float distance) const;
  float GetDeltaNormalizedOfDistance(const kx::Vec3& delta) const;
  float GetDeltaNormalizedOfAngle(float deltaAngle) const;
  bool IsPositionMainDriver() const { return _isPositionMainDriver; }
  // Authoring check: a position-driven delta needs an extent, a rotation-driven one a turn.
  bool HasExtent() const;

 private:
  kx::Ref<kx::SceneObject> _transform;
  kx::Vec3 _startPoint{0.0f};
  kx::Quat _startRotation{1, 0, 0, 0};
};

class SimpleTransformPath {
 public:
  // Borrowed pointers: a Segment keeps neither transform alive, so it must not outlive the objects
  // they belong to.
  struct Segment {
    kx::Transform* StartPoint;
    kx::Transform* EndPoint;
  };
  // Call order is path order. An object added twice takes two entries and is counted twice by
  // Count.
  void AddTransform(kx::SceneObject* object) { _transforms.emplace_back(object); }
  std::size_t Count() const { return _transforms.size(); }
  float TotalLength() const;
  // Throws std::runtime_error("Path Not Found") on an empty path.
  void Calculate(const kx::Vec3& point, kx::Vec3& direction, float& normalized, kx::Quat& angle, kx::Vec3& correctedPosition) const;
  kx::Vec3 GetDirection(const kx::Vec3& point) const;

 private:
  std::vector<kx::Ref<kx::SceneObject>> _transforms;
};

struct WayPathPoint {
  kx::Ref<kx::SceneObject> point;
  float speedFactor = 1.0f;
  void VisitFields(kx::FieldVisitor& v) {
    v("point", point);
    v("speedFactor", speedFactor);
  }
};

// The start is held apart from pathPoints, so the list can be empty while a start is set, and code
// that walks the list has to take the start from its own field.
struct WayPath {
  kx::Ref<kx::SceneObject> startPoint;
  std::vector<WayPathPoint> pathPoints;
  void VisitFields(kx::FieldVisitor& v) {
    v("startPoint", startPoint);
    v("pathPoints", pathPoints);
  }
  kx::SceneObject* EndPoint() const;
  float TotalFactor() const;
  void AddPoint(WayPathPoint p) { pathPoints.push_back(std::move(p)); }
  void CalculateValues(float normalized, kx::Vec3& position, kx::Quat& rotation) const;
};

// Both events pass the owning scene object, not the emitter, so one handler attached to several
// emitters can tell from the argument which of them fired.
class ActivationEmitter : public kx::Component {
  KX_COMPONENT(ActivationEmitter)
 public:
  kx::Event<kx::SceneObject*> Enabled;
  kx::Event<kx::SceneObject*> Disabled;

 protected:
  void OnEnable() override { Enabled.Raise(&Owner()); }
  void OnDisable() override { Disabled.Raise(&Owner()); }
};

class PositionerDependObject : public kx::Component {
  KX_COMPONENT(PositionerDependObject)
 public:
  struct Pair {
    kx::Ref<ActivationEmitter> eventEmitter;
    kx::Ref<kx::SceneObject> targetTransform;
    void VisitFields(kx::FieldVisitor& v) {
      v("eventEmitter", eventEmitter);
      v("targetTransform", targetTransform);
    }
  };
  std::vector<Pair> pairs;
  void VisitFields(kx::FieldVisitor& v) override { v("pairs", pairs); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnEmitterEnabled(kx::SceneObject* object);
};
