#pragma once
// Light bodies: velocity and spin integrated in the fixed step, with gravity. No collision
// response. A kinematic body still moves by its velocity but ignores gravity.
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;

// Moves in world x-y and turns about world z. Per step (semi-implicit Euler, single
// precision): velocity += gravity * gravityScale * dt (dynamic only); position += velocity * dt;
// z angle += angularVelocity * dt.
class Rigidbody2D : public Component {
  KX_COMPONENT(Rigidbody2D)

 public:
  bool isKinematic = false;
  bool simulated = true;
  Vec2 velocity{0.0f};
  float angularVelocity = 0.0f;  // degrees per second
  float gravityScale = 1.0f;

  void Step(float dt, const Vec2& gravity);
  void AddImpulseVelocity(const Vec2& dv) { velocity += dv; }

  void VisitFields(FieldVisitor& v) override {
    v("isKinematic", isKinematic);
    v("simulated", simulated);
    v("velocity", velocity);
    v("angularVelocity", angularVelocity);
    v("gravityScale", gravityScale);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Same rule in 3D; angular velocity is degrees per second about each world axis.
class Rigidbody3D : public Component {
  KX_COMPONENT(Rigidbody3D)

 public:
  bool isKinematic = false;
  bool useGravity = true;
  Vec3 velocity{0.0f};
  Vec3 angularVelocity{0.0f};  // degrees per second

  void Step(float dt, const Vec3& gravity);

  void VisitFields(FieldVisitor& v) override {
    v("isKinematic", isKinematic);
    v("useGravity", useGravity);
    v("velocity", velocity);
    v("angularVelocity", angularVelocity);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class Physics3D : public WorldSystem {
 public:
  explicit Physics3D(World&) {}
  Vec3 gravity{0.0f, -9.81f, 0.0f};

  void FixedStep(float fixedDelta) override;
  void Add(Rigidbody3D* body);
  void Remove(Rigidbody3D* body);

 private:
  std::vector<Ref<Rigidbody3D>> bodies_;
};

}  // namespace kx
