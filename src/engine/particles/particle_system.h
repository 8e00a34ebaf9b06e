#pragma once
// A CPU particle effect: bursts (and an optional steady rate) of particles moving in world
// space, stepped in the animation phase so the renderer can draw them. Random draws come
// from the world's seeded random source, so runs repeat exactly.
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;

struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float rotation = 0.0f;  // degrees about the view axis

  float Life01() const { return lifetime > 0.0f ? age / lifetime : 1.0f; }
};

class ParticleSystem : public Component {
  KX_COMPONENT(ParticleSystem)

 public:
  int burstCount = 10;          // particles emitted by each Play()
  float emissionRate = 0.0f;    // particles per second while playing, for `duration`
  float duration = 0.0f;        // seconds of steady emission after Play()
  float lifetime = 0.5f;        // seconds
  float lifetimeRandomness = 0.0f;  // 0..1: lifetime scaled by 1 - r * random
  float startSpeedMin = 1.0f;
  float startSpeedMax = 2.0f;
  Vec3 direction{0.0f, 1.0f, 0.0f};  // local emission axis
  float spreadAngle = 15.0f;   // degrees from the axis, in the x-y plane of the object
  float startSize = 0.2f;
  float endSize = 0.2f;
  Color startColor{1.0f};
  Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
  float gravity = 0.0f;        // multiples of 9.81 downwards
  float drag = 0.0f;           // velocity fraction lost per second
  bool additive = false;
  std::string texture;         // "" draws a soft round dot
  bool playOnAwake = false;
  bool useUnscaledTime = false;
  int maxParticles = 200;
  int sortingOrder = 0;
  // Light the live particles cast on lit surfaces (a flash): strength at emission, fading
  // with the youngest particle's age; 0 casts none.
  float lightStrength = 0.0f;
  Color lightColor{1.0f, 0.7f, 0.35f, 1.0f};
  // While set and alive, the system stands where this object is at each step and its live
  // particles move with it (a flash rides the muzzle as the gun recoils).
  Ref<SceneObject> follow;

  // Starts emitting: emits a burst every call, also while already playing.
  void Play();
  // Stops emitting; live particles finish unless `clear`.
  void Stop(bool clear = false);
  void Clear() { particles_.clear(); }
  // True while emitting or while particles are alive.
  bool IsPlaying() const { return emitting_ || !particles_.empty(); }
  bool IsEmitting() const { return emitting_; }
  void Emit(int count);

  const std::vector<Particle>& Particles() const { return particles_; }
  int PlayCount() const { return playCount_; }  // Play() calls since creation
  float SizeAt(const Particle& p) const;
  Color ColorAt(const Particle& p) const;
  // The light cast now (0 when none), from the system's position.
  float LightNow() const;

  // One step of the simulation (the animation phase calls it).
  void Simulate(float dt);

  void VisitFields(FieldVisitor& v) override {
    v("burstCount", burstCount);
    v("emissionRate", emissionRate);
    v("duration", duration);
    v("lifetime", lifetime);
    v("lifetimeRandomness", lifetimeRandomness);
    v("startSpeedMin", startSpeedMin);
    v("startSpeedMax", startSpeedMax);
    v("direction", direction);
    v("spreadAngle", spreadAngle);
    v("startSize", startSize);
    v("endSize", endSize);
    v("startColor", startColor);
    v("endColor", endColor);
    v("gravity", gravity);
    v("drag", drag);
    v("additive", additive);
    v("texture", texture);
    v("playOnAwake", playOnAwake);
    v("useUnscaledTime", useUnscaledTime);
    v("maxParticles", maxParticles);
    v("sortingOrder", sortingOrder);
    v("lightStrength", lightStrength);
    v("lightColor", lightColor);
    v("follow", follow);
  }
  void Validate(ValidationReport& report) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<Particle> particles_;
  bool emitting_ = false;
  float emitTime_ = 0.0f;
  float emitAccumulator_ = 0.0f;
  int playCount_ = 0;
};

// Steps the enabled particle systems; the renderer reads them from Enabled().
class ParticleSystems : public WorldSystem {
 public:
  explicit ParticleSystems(World&) {}
  void Animate(float scaledDelta, float unscaledDelta) override;
  void Add(ParticleSystem* system);
  void Remove(ParticleSystem* system);
  std::vector<ParticleSystem*> Enabled() const;

 private:
  std::vector<Ref<ParticleSystem>> systems_;
};

}  // namespace kx
