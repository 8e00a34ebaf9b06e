/*
 * Stores position, rotation and scale relative to the parent and derives world values from them on
 * request through the owner's parent chain. Setters given world values convert them with the
 * parent's pose at that moment and keep only the local result, so a later move of the parent
 * carries the object along.
 */
#pragma once
// Local pose of a scene object and its conversions to and from world space.
#include "engine/core/maths.h"

namespace kx {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  const Vec3& LocalPosition() const { return localPosition_; }
  const Quat& LocalRotation() const { return localRotation_; }
  const Vec3& LocalScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p) { localPosition_ = p; }
  void SetLocalRotation(const Quat& r) { localRotation_ = r; }
  void SetLocalScale(const Vec3& s) { localScale_ = s; }
  Vec3 LocalEulerAngles() const { return maths::EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& degrees) { localRotation_ = maths::Euler(degrees); }

  Vec3 Position() const;
  void SetPosition(const Vec3& world);
  Quat Rotation() const;
  void SetRotation(const Quat& world);
  Vec3 EulerAngles() const { return maths::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(maths::Euler(degrees)); }
  Vec3 LossyScale() const;

  Mat4 LocalMatrix() const;
  Mat4 LocalToWorld() const;
  Mat4 WorldToLocal() const;

  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  // Rotation only.
  Vec3 TransformDirection(const Vec3& local) const;
  Vec3 InverseTransformDirection(const Vec3& world) const;
  // Rotation and scale.
  Vec3 TransformVector(const Vec3& local) const;
  Vec3 InverseTransformVector(const Vec3& world) const;

  Vec3 Right() const { return TransformDirection(Vec3(1, 0, 0)); }
  Vec3 Up() const { return TransformDirection(Vec3(0, 1, 0)); }
  Vec3 Forward() const { return TransformDirection(Vec3(0, 0, 1)); }

  // The delta is added along the parent's axes, whatever the object's own rotation.
  void Translate(const Vec3& delta) { localPosition_ += delta; }
  SceneObject& Owner() const { return owner_; }

 private:
  // A reference, so a transform stays bound to one owner for life.
  SceneObject& owner_;
  Vec3 localPosition_{0.0f};
  // The w component comes first: this is the identity rotation.
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
};

}  // namespace kx
