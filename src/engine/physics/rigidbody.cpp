/*
 * Integrates the velocity and spin of light bodies. Enabling a body registers it with its world's
 * physics system and disabling takes it out; Physics3D::FixedStep then calls Step on its
 * registered bodies that are still alive and enabled. Step changes the velocity before it moves
 * the body, so gravity acts on the position within the same step.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>

#include "engine/content/component_registry.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::Rigidbody2D);
KX_REGISTER_COMPONENT(kx::Rigidbody3D);

namespace kx {

void Rigidbody2D::OnEnable() { GetWorld().System<Physics2D>().Add(this); }
void Rigidbody2D::OnDisable() {
  if (auto* s = GetWorld().FindSystem<Physics2D>()) s->Remove(this);
}

void Rigidbody2D::Step(float dt, const Vec2& g) {
  if (!simulated) return;
  if (!isKinematic) velocity += g * (gravityScale * dt);
  Transform& t = GetTransform();
  if (velocity.x != 0.0f || velocity.y != 0.0f) {
    const Vec3 p = t.Position();
    t.SetPosition(Vec3(p.x + velocity.x * dt, p.y + velocity.y * dt, p.z));
  }
  // Multiplying on the left turns about the world's z axis, whatever the body's present rotation.
  if (angularVelocity != 0.0f) t.SetRotation(maths::AngleAxis(angularVelocity * dt, Vec3(0, 0, 1)) * t.Rotation());
}

void Rigidbody3D::OnEnable() { GetWorld().System<Physics3D>().Add(this); }
void Rigidbody3D::OnDisable() {
  if (auto* s = GetWorld().FindSystem<Physics3D>()) s->Remove(this);
}

void Rigidbody3D::Step(float dt, const Vec3& g) {
  if (!isKinematic && useGravity) velocity += g * dt;
  Transform& t = GetTransform();
  if (velocity != Vec3(0.0f)) t.SetPosition(t.Position() + velocity * dt);
  const float degrees = glm::length(angularVelocity);
  // The length is the speed and the quotient the unit axis: (0, 30, 40) turns 50 degrees per
  // second about (0, 0.6, 0.8). The test avoids dividing by zero.
  if (degrees > 0.0f) t.SetRotation(maths::AngleAxis(degrees * dt, angularVelocity / degrees) * t.Rotation());
}

void Physics3D::Add(Rigidbody3D* body) {
  // Keeps a body added twice from being stepped twice.
  Remove(body);
  bodies_.emplace_back(body);
}

void Physics3D::Remove(Rigidbody3D* body) {
  std::erase_if(bodies_, [&](const Ref<Rigidbody3D>& r) { return !r || r.Get() == body; });
}

void Physics3D::FixedStep(float dt) {
  // Stepping a copy keeps the loop valid if bodies_ changes meanwhile.
  std::vector<Ref<Rigidbody3D>> bodies = bodies_;
  for (const auto& r : bodies)
    if (Rigidbody3D* b = r.Get(); b && b->IsActiveAndEnabled() && !b->IsMarkedForDestroy()) b->Step(dt, gravity);
  std::erase_if(bodies_, [](const Ref<Rigidbody3D>& r) { return !r; });
}

}  // namespace kx
