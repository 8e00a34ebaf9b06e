/*
 * Composes local poses up the chain of parents to get world values, and undoes them from the root
 * down to turn world values into local ones. Nothing is cached: a read costs time in proportion to
 * the depth and sees a change to an ancestor at once. Points are scaled, then rotated, then moved
 * at each level.
 */
#include "engine/scene/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/scene_object.h"

namespace kx {

namespace {
// An axis scaled to zero has no inverse; it yields 0 here instead of infinity or NaN.
Vec3 SafeDivide(const Vec3& v, const Vec3& s) {
  return Vec3(s.x != 0.0f ? v.x / s.x : 0.0f, s.y != 0.0f ? v.y / s.y : 0.0f, s.z != 0.0f ? v.z / s.z : 0.0f);
}
}  // namespace

Mat4 Transform::LocalMatrix() const {
  Mat4 m = glm::translate(Mat4(1.0f), localPosition_);
  m = m * glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

Mat4 Transform::LocalToWorld() const {
  Mat4 m = LocalMatrix();
  // Parents multiply on the left, so the object's own matrix applies to a point first.
  for (SceneObject* p = owner_.Parent(); p; p = p->Parent()) m = p->GetTransform().LocalMatrix() * m;
  return m;
}

Mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vec3 Transform::Position() const {
  SceneObject* parent = owner_.Parent();
  if (!parent) return localPosition_;
  return parent->GetTransform().TransformPoint(localPosition_);
}

void Transform::SetPosition(const Vec3& world) {
  SceneObject* parent = owner_.Parent();
  localPosition_ = parent ? parent->GetTransform().InverseTransformPoint(world) : world;
}

Quat Transform::Rotation() const {
  Quat r = localRotation_;
  for (SceneObject* p = owner_.Parent(); p; p = p->Parent()) r = p->GetTransform().localRotation_ * r;
  return r;
}

void Transform::SetRotation(const Quat& world) {
  SceneObject* parent = owner_.Parent();
  // Solves parent * local = world for local.
  localRotation_ = parent ? glm::inverse(parent->GetTransform().Rotation()) * world : world;
}

Vec3 Transform::LossyScale() const {
  Vec3 s = localScale_;
  // Multiplied axis by axis without the rotations between levels, so under a rotated, unevenly
  // scaled parent it is only an approximation.
  for (SceneObject* p = owner_.Parent(); p; p = p->Parent()) s *= p->GetTransform().localScale_;
  return s;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  Vec3 p = localPosition_ + localRotation_ * (localScale_ * local);
  SceneObject* parent = owner_.Parent();
  return parent ? parent->GetTransform().TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  SceneObject* parent = owner_.Parent();
  // Ancestors are undone first, then this level in reverse order: with position 5, scale 2 and no
  // rotation, 7 on an axis gives (7 - 5) / 2 = 1.
  Vec3 p = parent ? parent->GetTransform().InverseTransformPoint(world) : world;
  return SafeDivide(glm::inverse(localRotation_) * (p - localPosition_), localScale_);
}

Vec3 Transform::TransformDirection(const Vec3& local) const { return Rotation() * local; }

Vec3 Transform::InverseTransformDirection(const Vec3& world) const { return glm::inverse(Rotation()) * world; }

Vec3 Transform::TransformVector(const Vec3& local) const {
  Vec3 v = localRotation_ * (localScale_ * local);
  SceneObject* parent = owner_.Parent();
  return parent ? parent->GetTransform().TransformVector(v) : v;
}

Vec3 Transform::InverseTransformVector(const Vec3& world) const {
  SceneObject* parent = owner_.Parent();
  Vec3 v = parent ? parent->GetTransform().InverseTransformVector(world) : world;
  return SafeDivide(glm::inverse(localRotation_) * v, localScale_);
}

}  // namespace kx
