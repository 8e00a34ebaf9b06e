#pragma once
// 2D colliders in the x-y plane of their object. Shapes follow the object's world transform
// (position, rotation and scale), projected onto world x-y. A collider takes part in queries
// while it is enabled and its object is active in the hierarchy.
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"

namespace kx {

class Collider2D : public Component {
 public:
  Vec2 offset{0.0f};  // local, before the object's transform
  bool isTrigger = false;

  // True when the world point (x, y) lies inside the shape (edges included).
  virtual bool OverlapPoint(const Vec2& world) const = 0;
  // Nearest entry of a ray into the shape: distance along the unit direction, and the point.
  virtual bool IntersectRay(const Vec2& origin, const Vec2& direction, float maxDistance, float& distance) const = 0;
  // Axis-aligned bounds in world x-y (min, max).
  virtual void WorldBounds(Vec2& min, Vec2& max) const = 0;
  // World z of the collider, used to order overlapping hits (smaller is nearer the camera).
  float WorldZ() const;
  // Order in which colliders were first registered; later wins ties.
  std::uint64_t Serial() const { return serial_; }

  void VisitFields(FieldVisitor& v) override {
    v("offset", offset);
    v("isTrigger", isTrigger);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // Local x-y affine of the object to world x-y: world = linear * local + translation.
  void WorldAffine(float linear[4], Vec2& translation) const;
  Vec2 LocalToWorld2D(const Vec2& local) const;

 private:
  friend class Physics2D;
  std::uint64_t serial_ = 0;
};

// Shapes given by a polygon in local space.
class PolygonShapeCollider2D : public Collider2D {
 public:
  bool OverlapPoint(const Vec2& world) const override;
  bool IntersectRay(const Vec2& origin, const Vec2& direction, float maxDistance, float& distance) const override;
  void WorldBounds(Vec2& min, Vec2& max) const override;
  // Corners in world x-y.
  std::vector<Vec2> WorldPoints() const;

 protected:
  virtual std::vector<Vec2> LocalPoints() const = 0;
};

class BoxCollider2D : public PolygonShapeCollider2D {
  KX_COMPONENT(BoxCollider2D)

 public:
  Vec2 size{1.0f, 1.0f};  // full extents, local units

  bool OverlapPoint(const Vec2& world) const override;
  void VisitFields(FieldVisitor& v) override {
    Collider2D::VisitFields(v);
    v("size", size);
  }
  void Validate(ValidationReport& report) override;

 protected:
  std::vector<Vec2> LocalPoints() const override;
};

class PolygonCollider2D : public PolygonShapeCollider2D {
  KX_COMPONENT(PolygonCollider2D)

 public:
  std::vector<Vec2> points;  // local outline, either winding

  void VisitFields(FieldVisitor& v) override {
    Collider2D::VisitFields(v);
    v("points", points);
  }
  void Validate(ValidationReport& report) override;

 protected:
  std::vector<Vec2> LocalPoints() const override;
};

// The radius scales with the larger of the object's x and y scale.
class CircleCollider2D : public Collider2D {
  KX_COMPONENT(CircleCollider2D)

 public:
  float radius = 0.5f;

  bool OverlapPoint(const Vec2& world) const override;
  bool IntersectRay(const Vec2& origin, const Vec2& direction, float maxDistance, float& distance) const override;
  void WorldBounds(Vec2& min, Vec2& max) const override;
  Vec2 WorldCenter() const;
  float WorldRadius() const;

  void VisitFields(FieldVisitor& v) override {
    Collider2D::VisitFields(v);
    v("radius", radius);
  }
  void Validate(ValidationReport& report) override;
};

}  // namespace kx
