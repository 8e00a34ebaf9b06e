#pragma once
// 2D queries against the enabled colliders, and the 2D bodies' fixed-step integration.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;
class Collider2D;
class Rigidbody2D;
class SceneObject;

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vec2 point{0.0f};
  float distance = 0.0f;
  explicit operator bool() const { return collider != nullptr; }
};

// The object layers a query considers (bit n selects layer n).
struct LayerMask {
  std::uint32_t bits = ~0u;
  static LayerMask Of(std::initializer_list<int> layers) {
    LayerMask m{0u};
    for (int l : layers)
      if (l >= 0 && l < 32) m.bits |= 1u << static_cast<unsigned>(l);
    return m;
  }
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> static_cast<unsigned>(layer)) & 1u; }
};

class Physics2D : public WorldSystem {
 public:
  explicit Physics2D(World&) {}

  // The collider containing the point. When several do, the one nearest to the camera wins
  // (smallest world z, the camera looking along +z), then the one registered last.
  Collider2D* OverlapPoint(const Vec2& world, bool includeTriggers = true) const;
  // Every collider containing the point, in the same order (winner first).
  std::vector<Collider2D*> OverlapPointAll(const Vec2& world, bool includeTriggers = true) const;
  // Only colliders whose object's layer is in the mask; the first is what a ray along +z
  // through the point meets first.
  std::vector<Collider2D*> OverlapPointAll(const Vec2& world, LayerMask mask, bool includeTriggers = true) const;
  Collider2D* OverlapPoint(const Vec2& world, LayerMask mask, bool includeTriggers = true) const;
  // The scene object of OverlapPoint's collider, or null.
  SceneObject* ObjectAtPoint(const Vec2& world) const;
  // Nearest entry along the ray; a ray starting inside a shape hits it at distance 0.
  RaycastHit2D Raycast(const Vec2& origin, const Vec2& direction,
                       float maxDistance = std::numeric_limits<float>::infinity(), bool includeTriggers = true) const;

  Vec2 gravity{0.0f, -9.81f};

  void FixedStep(float fixedDelta) override;

  // Registration (colliders and bodies call these when enabled and disabled).
  void Add(Collider2D* collider);
  void Remove(Collider2D* collider);
  void Add(Rigidbody2D* body);
  void Remove(Rigidbody2D* body);
  std::size_t ColliderCount() const;

 private:
  bool Usable(const Collider2D* c, bool includeTriggers) const;

  std::vector<Ref<Collider2D>> colliders_;
  std::vector<Ref<Rigidbody2D>> bodies_;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace kx
