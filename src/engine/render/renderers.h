#pragma once
// Visual components: meshes built from primitives and flat sprites. The renderer draws them;
// headless runs keep only their declared state.
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"

namespace kx {

// A mesh made in code from a primitive: "box", "rounded_box", "cylinder", "cone", "sphere",
// "capsule" or "extrude" (a 2D outline in x-y extruded along z by size.z).
struct MeshShape {
  std::string primitive = "box";
  Vec3 size{1.0f};          // full extents in local units
  float radius = 0.05f;     // corner radius of rounded boxes
  int segments = 24;        // round primitives
  std::vector<Vec2> outline;  // extrude: points in x-y, counter-clockwise
  // Round primitives run along this local axis: 0 = x, 1 = y, 2 = z.
  int axis = 1;

  void VisitFields(FieldVisitor& v) {
    v("primitive", primitive);
    v("size", size);
    v("radius", radius);
    v("segments", segments);
    v("outline", outline);
    v("axis", axis);
  }
};

class MeshRenderer : public Component {
  KX_COMPONENT(MeshRenderer)

 public:
  MeshShape shape;
  std::string material = "default";  // named shared material
  Color color{1.0f};                 // base colour ("_Color") of this renderer
  int sortingOrder = 0;

  void VisitFields(FieldVisitor& v) override {
    v("shape", shape);
    v("material", material);
    v("color", color);
    v("sortingOrder", sortingOrder);
  }
};

class SpriteRenderer : public Component {
  KX_COMPONENT(SpriteRenderer)

 public:
  std::string sprite;   // texture name; empty draws a plain quad
  Color color{1.0f};
  Vec2 size{1.0f, 1.0f};  // world units
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;

  void VisitFields(FieldVisitor& v) override {
    v("sprite", sprite);
    v("color", color);
    v("size", size);
    v("sortingOrder", sortingOrder);
    v("flipX", flipX);
    v("flipY", flipY);
  }
};

}  // namespace kx
