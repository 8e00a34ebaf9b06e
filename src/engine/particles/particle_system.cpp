/*
 * Emits, moves and retires particles on the CPU. A component joins the world's ParticleSystems
 * when enabled and leaves it when disabled; that system calls Simulate on each enabled member with
 * scaled or unscaled time. Play resets the emission clock and fires a burst, and Simulate adds the
 * steady rate through the same Emit, so the particle cap holds for both. Size, colour and light
 * are worked out on request from particle age.
 */
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::ParticleSystem);

namespace kx {

void ParticleSystem::OnEnable() {
  GetWorld().System<ParticleSystems>().Add(this);
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  emitting_ = false;
  particles_.clear();
  if (auto* s = GetWorld().FindSystem<ParticleSystems>()) s->Remove(this);
}

void ParticleSystem::Play() {
  ++playCount_;
  emitting_ = true;
  // Restarts the steady emission from its beginning; particles already alive stay.
  emitTime_ = 0.0f;
  emitAccumulator_ = 0.0f;
  Emit(burstCount);
}

void ParticleSystem::Stop(bool clear) {
  emitting_ = false;
  if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
  if (count <= 0) return;
  Random& rng = GetWorld().GetRandom();
  const Transform& t = GetTransform();
  const Vec3 origin = t.Position();
  Vec3 axis = direction;
  // A zero direction cannot be normalised, so it falls back to straight up.
  if (glm::length(axis) > 0.0f) axis = glm::normalize(axis);
  else axis = Vec3(0.0f, 1.0f, 0.0f);
  for (int i = 0; i < count; ++i) {
    if (static_cast<int>(particles_.size()) >= std::max(maxParticles, 0)) break;
    Particle p;
    p.position = origin;
    // The order of the draws (angle, speed, lifetime, rotation) is part of what makes runs repeat;
    // changing it changes every later draw from the shared source.
    const float angle = rng.Range(-spreadAngle, spreadAngle);
    const Vec3 local = maths::Rotate(maths::AngleAxis(angle, Vec3(0, 0, 1)), axis);
    const float speed = rng.Range(startSpeedMin, startSpeedMax);
    p.velocity = t.TransformDirection(local) * speed;
    // With lifetime 0.5, randomness 0.4 and a draw of 0.5, the particle lives 0.5 * (1 - 0.2) =
    // 0.4 seconds.
    p.lifetime = lifetime * (1.0f - std::clamp(lifetimeRandomness, 0.0f, 1.0f) * rng.Value());
    p.rotation = rng.Range(0.0f, 360.0f);
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt < 0.0f) dt = 0.0f;
  // (Not an object below the system's own: it would move away from it at every step.)
  if (SceneObject* target = follow.Get(); target && !target->IsChildOf(&Owner())) {
    Transform& t = GetTransform();
    const Vec3 to = target->GetTransform().Position();
    // Taken before the system moves, so the live particles shift by the same distance.
    const Vec3 shift = to - t.Position();
    t.SetPosition(to);
    for (Particle& p : particles_) p.position += shift;
  }
  if (emitting_) {
    // Only the part of the step inside the duration emits: with duration 1, 0.875 already elapsed
    // and dt 0.25, that is 0.125 seconds.
    const float within = std::min(dt, std::max(duration - emitTime_, 0.0f));
    emitTime_ += dt;
    if (emissionRate > 0.0f && within > 0.0f) {
      // Never more than the system can hold in one step (also keeps the conversion defined).
      emitAccumulator_ = std::min(emitAccumulator_ + emissionRate * within, static_cast<float>(std::max(maxParticles, 0)));
      // The fraction carries over: 20 per second at dt 0.125 gives 2.5, so 2 are emitted and 0.5
      // stays for the next step, which emits 3.
      const int n = static_cast<int>(emitAccumulator_);
      emitAccumulator_ -= static_cast<float>(n);
      Emit(n);
    }
    // With a duration of 0 this ends emission at the first step, leaving just the burst from Play.
    if (emitTime_ >= duration) emitting_ = false;
  }
  const Vec3 g(0.0f, -9.81f * gravity, 0.0f);
  // Drag 2 at dt 0.1 keeps 0.8 of the velocity. The floor at 0 makes a long step stop the particle
  // instead of reversing it.
  const float keep = std::max(0.0f, 1.0f - drag * dt);
  // Particles emitted in this step are moved and aged by the full dt as well.
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += g * dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

float ParticleSystem::SizeAt(const Particle& p) const {
  const float u = std::clamp(p.Life01(), 0.0f, 1.0f);
  return startSize + (endSize - startSize) * u;
}

Color ParticleSystem::ColorAt(const Particle& p) const {
  const float u = std::clamp(p.Life01(), 0.0f, 1.0f);
  return startColor + (endColor - startColor) * u;
}

float ParticleSystem::LightNow() const {
  if (!(lightStrength > 0.0f) || particles_.empty()) return 0.0f;
  float youngest = 1.0f;
  // Finds the youngest particle, so a fresh emission brings the light back to full strength. At
  // half its life k is 0.5 and a quarter of the strength is left.
  for (const Particle& p : particles_) youngest = std::min(youngest, std::clamp(p.Life01(), 0.0f, 1.0f));
  float k = 1.0f - youngest;
  return lightStrength * k * k;
}

void ParticleSystem::Validate(ValidationReport& report) {
  if (lightStrength < 0.0f) report.Error("ParticleSystem lightStrength must not be negative");
  if (!(lifetime > 0.0f)) report.Error("ParticleSystem lifetime must be positive");
  if (burstCount < 0) report.Error("ParticleSystem burstCount must not be negative");
  if (startSpeedMax < startSpeedMin) report.Error("ParticleSystem startSpeedMax is below startSpeedMin");
  if (maxParticles <= 0) report.Error("ParticleSystem maxParticles must be positive");
}

void ParticleSystems::Add(ParticleSystem* system) {
  // Removing first prevents a double entry, which would step the system twice a frame; Remove also
  // drops references that have died.
  Remove(system);
  systems_.emplace_back(system);
}

void ParticleSystems::Remove(ParticleSystem* system) {
  std::erase_if(systems_, [&](const Ref<ParticleSystem>& r) { return !r || r.Get() == system; });
}

std::vector<ParticleSystem*> ParticleSystems::Enabled() const {
  std::vector<ParticleSystem*> out;
  for (const auto& r : systems_)
    if (ParticleSystem* s = r.Get(); s && s->IsActiveAndEnabled()) out.push_back(s);
  return out;
}

void ParticleSystems::Animate(float scaledDelta, float unscaledDelta) {
  // Enabled returns a separate list, so a change to the registered systems does not disturb this
  // loop.
  for (ParticleSystem* s : Enabled()) s->Simulate(s->useUnscaledTime ? unscaledDelta : scaledDelta);
  std::erase_if(systems_, [](const Ref<ParticleSystem>& r) { return !r; });
}

}  // namespace kx
