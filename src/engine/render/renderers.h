#pragma once
// Visual components: meshes built from primitives and flat sprites. The renderer draws them;
// headless runs keep only their declared state.
//
// Materials: a renderer draws its named shared material until one of its properties is
// edited through it; the first edit gives the renderer its own copy (instance), so a shared
// material is never changed by one part. The `color` field tints the material's "_Color":
// GetColor("_Color") answers the tinted colour, and SetColor("_Color", c) makes the drawn
// colour exactly c.
#include <memory>
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace kx {

class Texture;
struct Mesh;

// A mesh made in code from a primitive: "box", "rounded_box", "cylinder", "cone", "sphere",
// "capsule", "extrude" (a 2D outline in x-y extruded along z by size.z), "rail" (an accessory
// rail along x with `segments` cross slots in its top, its teeth bevelled by `radius`) or "pin"
// (a cylinder with both ends chamfered by `radius`; eight segments or fewer give flat sides).
struct MeshShape {
  std::string primitive = "box";
  Vec3 size{1.0f};          // full extents in local units
  float radius = 0.05f;     // corner radius of rounded boxes; edge bevel of extrusions, rails, pins
  int segments = 24;        // round primitives; the slots of a rail
  std::vector<Vec2> outline;  // extrude: points in x-y, counter-clockwise
  std::vector<Vec2> hole;     // extrude: an opening through it, inside the outline (a port)
  // Round primitives run along this local axis: 0 = x, 1 = y, 2 = z.
  int axis = 1;
  // Cones: radius at the top (+axis end) over the radius at the base; 0 is a point.
  float taper = 0.0f;

  bool operator==(const MeshShape&) const = default;

  void VisitFields(FieldVisitor& v) {
    v("primitive", primitive);
    v("size", size);
    v("radius", radius);
    v("segments", segments);
    v("outline", outline);
    v("hole", hole);
    v("axis", axis);
    v("taper", taper);
  }
};

// Material handling shared by mesh and sprite renderers.
class MaterialSlot {
 public:
  // The named shared material, or the renderer's own copy once it has one.
  const Material& Current(World& world, const std::string& name);
  const Material& Shared(World& world, const std::string& name);
  // The renderer's own copy, made from the shared material on first use.
  Material& Instance(World& world, const std::string& name);
  bool HasInstance() const { return instance_ != nullptr; }
  void DropInstance() { instance_.reset(); }
  void SetInstance(std::shared_ptr<Material> material) { instance_ = std::move(material); }
  std::shared_ptr<Material> InstancePtr() const { return instance_; }

 private:
  std::shared_ptr<Material> shared_;
  std::string sharedName_;
  std::shared_ptr<Material> instance_;
};

class MeshRenderer : public Component {
  KX_COMPONENT(MeshRenderer)

 public:
  MeshShape shape;
  std::string material = "default";  // named shared material
  Color color{1.0f};                 // tint of the material's "_Color"
  int sortingOrder = 0;
  // False for meshes that fly off on their own (spent cases): the contact shadow, the
  // reflections and the edge smoothing stay placed by the rest.
  bool castsShadow = true;

  // Materials.
  const Material& SharedMaterial();
  // The material drawn now (the instance when there is one).
  const Material& CurrentMaterial();
  // The renderer's own material, made on first call.
  Material& EditMaterial();
  bool HasMaterialInstance() const { return slot_.HasInstance(); }
  // Switches to another shared material and drops the instance.
  void SetSharedMaterial(const std::string& name);
  // Replaces the instance by a copy of `m` (keeps this renderer's own copy).
  void SetMaterial(const Material& m);

  // Property access; the setters make the instance.
  void SetColor(const std::string& property, const Color& value);
  Color GetColor(const std::string& property);
  void SetFloat(const std::string& property, float value);
  float GetFloat(const std::string& property, float fallback = 0.0f);
  void SetVector(const std::string& property, const Vec4& value);
  Vec4 GetVector(const std::string& property);
  void SetTexture(const std::string& property, std::shared_ptr<Texture> texture);
  // By resource name (see Resources); an empty name clears the slot.
  void SetTexture(const std::string& property, const std::string& textureName);
  Texture* GetTexture(const std::string& property);
  void SetTextureScale(const std::string& property, const Vec2& scale);
  Vec2 GetTextureScale(const std::string& property);
  void SetTextureOffset(const std::string& property, const Vec2& offset);

  // The mesh of `shape`, rebuilt (from the shared cache) when the shape changes.
  const Mesh& GetMesh();

  void VisitFields(FieldVisitor& v) override {
    v("shape", shape);
    v("material", material);
    v("color", color);
    v("sortingOrder", sortingOrder);
    v("castsShadow", castsShadow);
  }
  void Validate(ValidationReport& report) override;

 private:
  MaterialSlot slot_;
  std::shared_ptr<const Mesh> mesh_;
  MeshShape meshShape_;  // what mesh_ was built for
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
  bool additive = false;  // blend by adding light instead of alpha

  // The sprite's texture (white when `sprite` is empty).
  Texture& SpriteTexture();

  void VisitFields(FieldVisitor& v) override {
    v("sprite", sprite);
    v("color", color);
    v("size", size);
    v("sortingOrder", sortingOrder);
    v("flipX", flipX);
    v("flipY", flipY);
    v("additive", additive);
  }

 private:
  std::shared_ptr<Texture> texture_;
  std::string textureName_;
  bool resolved_ = false;
};

// The scene's sun: a directional light along the object's forward axis, with a sky and a
// ground ambient colour. Without one the renderer uses a soft light from the upper left.
class DirectionalLight : public Component {
  KX_COMPONENT(DirectionalLight)

 public:
  Color color{1.0f, 0.97f, 0.92f, 1.0f};
  float intensity = 1.0f;
  Color ambientSky{0.46f, 0.5f, 0.56f, 1.0f};
  Color ambientGround{0.24f, 0.22f, 0.2f, 1.0f};
  float rimStrength = 0.35f;  // scene-wide multiplier of the materials' rim light

  void VisitFields(FieldVisitor& v) override {
    v("color", color);
    v("intensity", intensity);
    v("ambientSky", ambientSky);
    v("ambientGround", ambientGround);
    v("rimStrength", rimStrength);
  }
};

// A full-screen vertical gradient with a vignette, drawn behind everything a camera sees.
class Backdrop : public Component {
  KX_COMPONENT(Backdrop)

 public:
  Color topColor{0.30f, 0.33f, 0.37f, 1.0f};
  Color bottomColor{0.11f, 0.12f, 0.14f, 1.0f};
  float vignette = 0.35f;  // darkening at the corners, 0..1
  // Soft light spot behind the subject (viewport coordinates) and its strength.
  Vec2 spotCenter{0.5f, 0.55f};
  float spotStrength = 0.18f;
  std::string cameraTag;  // empty: every camera
  // A soft shadow under the pass's meshes, for a scene that shows one subject (not a row of them).
  bool contactShadow = true;

  void VisitFields(FieldVisitor& v) override {
    v("topColor", topColor);
    v("bottomColor", bottomColor);
    v("vignette", vignette);
    v("spotCenter", spotCenter);
    v("spotStrength", spotStrength);
    v("cameraTag", cameraTag);
    v("contactShadow", contactShadow);
  }
};

}  // namespace kx
