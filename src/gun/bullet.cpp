#include "gun/bullet.h"

#include "engine/content/component_registry.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(Bullet);
KX_REGISTER_COMPONENT(Bullet2D);
KX_REGISTER_COMPONENT(Bullet3D);
KX_REGISTER_COMPONENT(BulletPKM);

float CustomRigidBody2D::angularVelocity() const { return _rigid ? _rigid->angularVelocity : 0.0f; }
void CustomRigidBody2D::setAngularVelocity(float value) {
  if (_rigid) _rigid->angularVelocity = value;
}
bool CustomRigidBody2D::isKinematic() const { return _rigid ? _rigid->isKinematic : true; }
void CustomRigidBody2D::setIsKinematic(bool value) {
  if (_rigid) _rigid->isKinematic = value;
}
kx::Vec2 CustomRigidBody2D::velocity() const { return _rigid ? _rigid->velocity : kx::Vec2(0.0f); }
void CustomRigidBody2D::setVelocity(kx::Vec2 value) {
  if (_rigid) _rigid->velocity = value;
}

float CustomRigidBody3D::angularVelocity() const { return _rigid ? glm::length(_rigid->angularVelocity) : 0.0f; }
void CustomRigidBody3D::setAngularVelocity(float value) {
  if (_rigid) _rigid->angularVelocity = kx::Vec3(0.0f, 0.0f, 1.0f) * value;
}
bool CustomRigidBody3D::isKinematic() const { return _rigid ? _rigid->isKinematic : true; }
void CustomRigidBody3D::setIsKinematic(bool value) {
  if (_rigid) _rigid->isKinematic = value;
}
kx::Vec2 CustomRigidBody3D::velocity() const { return _rigid ? kx::Vec2(_rigid->velocity) : kx::Vec2(0.0f); }
void CustomRigidBody3D::setVelocity(kx::Vec2 value) {
  if (_rigid) _rigid->velocity = kx::Vec3(value, 0.0f);
}

void Bullet::SetShooted(bool value) {
  _shooted = value;
  if (kx::SceneObject* head = _bulletHead.Get()) head->SetActive(!value);
}

void Bullet::SetFront(bool value) {
  if (value == _front) return;
  _front = value;
  kx::Vec3 p = GetTransform().Position();
  p.z += value ? -10.0f : 5.0f;
  GetTransform().SetPosition(p);
}

IRigid2D* Bullet2D::Rigid() {
  if (!rigid_)
    if (auto* body = GetComponent<kx::Rigidbody2D>()) rigid_ = std::make_unique<CustomRigidBody2D>(body);
  return rigid_.get();
}

IRigid2D* Bullet3D::Rigid() {
  if (!rigid_)
    if (auto* body = GetComponent<kx::Rigidbody3D>()) rigid_ = std::make_unique<CustomRigidBody3D>(body);
  return rigid_.get();
}

void BulletPKM::SetFront(bool value) {
  if (value == front_) return;
  front_ = value;
  kx::Vec3 p = GetTransform().Position();
  p.z -= 5.0f;
  GetTransform().SetPosition(p);
}
