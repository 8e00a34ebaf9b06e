#pragma once
// Cartridges and cases the bolt carrier handles and throws out, and their physics wrappers.
#include <memory>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/component.h"

namespace kx {
class SceneObject;
class Rigidbody2D;
class Rigidbody3D;
}  // namespace kx

class IRigid2D {
 public:
  virtual ~IRigid2D() = default;
  virtual float angularVelocity() const = 0;
  virtual void setAngularVelocity(float value) = 0;
  virtual bool isKinematic() const = 0;
  virtual void setIsKinematic(bool value) = 0;
  virtual kx::Vec2 velocity() const = 0;
  virtual void setVelocity(kx::Vec2 value) = 0;
};

class CustomRigidBody2D : public IRigid2D {
 public:
  explicit CustomRigidBody2D(kx::Rigidbody2D* rigid) : _rigid(rigid) {}
  float angularVelocity() const override;
  void setAngularVelocity(float value) override;
  bool isKinematic() const override;
  void setIsKinematic(bool value) override;
  kx::Vec2 velocity() const override;
  void setVelocity(kx::Vec2 value) override;

 private:
  kx::Ref<kx::Rigidbody2D> _rigid;
};

class CustomRigidBody3D : public IRigid2D {
 public:
  explicit CustomRigidBody3D(kx::Rigidbody3D* rigid) : _rigid(rigid) {}
  float angularVelocity() const override;  // length of the body's angular velocity
  void setAngularVelocity(float value) override;  // about world forward (0, 0, 1)
  bool isKinematic() const override;
  void setIsKinematic(bool value) override;
  kx::Vec2 velocity() const override;
  void setVelocity(kx::Vec2 value) override;

 private:
  kx::Ref<kx::Rigidbody3D> _rigid;
};

class Bullet : public kx::Component {
  KX_COMPONENT(Bullet)
 public:
  kx::Ref<kx::SceneObject> _bulletHead;

  virtual IRigid2D* Rigid() { return rigid_.get(); }
  virtual void SetRigid(std::unique_ptr<IRigid2D> rigid) { rigid_ = std::move(rigid); }
  virtual bool Front() const { return _front; }
  virtual void SetFront(bool value);
  bool Shooted() const { return _shooted; }
  void SetShooted(bool value);

  void VisitFields(kx::FieldVisitor& v) override { v("_bulletHead", _bulletHead); }

 protected:
  bool _shooted = false;
  bool _front = false;
  std::unique_ptr<IRigid2D> rigid_;
};

class Bullet2D : public Bullet {
  KX_COMPONENT(Bullet2D)
 public:
  IRigid2D* Rigid() override;
};

class Bullet3D : public Bullet {
  KX_COMPONENT(Bullet3D)
 public:
  IRigid2D* Rigid() override;
};

class BulletPKM : public Bullet2D {
  KX_COMPONENT(BulletPKM)
 public:
  bool Front() const override { return front_; }
  void SetFront(bool value) override;

 private:
  bool front_ = false;
};
