/*
 * Turns the names and shapes that visual components declare into the objects they are drawn with,
 * asking the world's Resources on first use and keeping the pointers until the name or shape
 * changes. Property reads go through the slot's current material, while writes go through
 * EditMaterial, which first splits off a private copy so that other users of the shared material
 * see no change. Validate checks the declared values without resolving them.
 */
#include "engine/render/renderers.h"

#include "engine/content/component_registry.h"
#include "engine/content/content_names.h"
#include "engine/render/mesh.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::MeshRenderer);
KX_REGISTER_COMPONENT(kx::SpriteRenderer);
KX_REGISTER_COMPONENT(kx::DirectionalLight);
KX_REGISTER_COMPONENT(kx::Backdrop);

namespace kx {
namespace {
const std::string kBaseColor = "_Color";
}

// Looks the material up again only when the name differs from the last one, so a slot keeps the
// object it holds even if Resources::AddMaterial later stores another under the same name.
const Material& MaterialSlot::Shared(World& world, const std::string& name) {
  if (!shared_ || sharedName_ != name) {
    shared_ = world.System<Resources>().GetMaterial(name);
    sharedName_ = name;
  }
  return *shared_;
}

const Material& MaterialSlot::Current(World& world, const std::string& name) {
  if (instance_) return *instance_;
  return Shared(world, name);
}

// Once the copy exists the name is ignored: changing a renderer's `material` field alone has no
// effect on what is drawn until the instance is dropped.
Material& MaterialSlot::Instance(World& world, const std::string& name) {
  if (!instance_) {
    instance_ = std::make_shared<Material>(Shared(world, name));
    instance_->SetName(name + " (Instance)");
  }
  return *instance_;
}

const Material& MeshRenderer::SharedMaterial() { return slot_.Shared(GetWorld(), material); }
const Material& MeshRenderer::CurrentMaterial() { return slot_.Current(GetWorld(), material); }
Material& MeshRenderer::EditMaterial() { return slot_.Instance(GetWorld(), material); }

void MeshRenderer::SetSharedMaterial(const std::string& name) {
  material = name;
  // Current prefers the instance, so without this the new name would not be drawn.
  slot_.DropInstance();
}

// The `color` tint stays as it was, so it still multiplies the "_Color" that comes with the copy.
void MeshRenderer::SetMaterial(const Material& m) {
  auto copy = std::make_shared<Material>(m);
  slot_.SetInstance(std::move(copy));
}

void MeshRenderer::SetColor(const std::string& property, const Color& value) {
  EditMaterial().SetColor(property, value);
  // GetColor multiplies by the tint, so it goes back to white: with a tint of 0.5, setting 0.8
  // would otherwise read back as 0.4.
  if (property == kBaseColor) color = Color(1.0f);
}

Color MeshRenderer::GetColor(const std::string& property) {
  Color c = CurrentMaterial().GetColor(property);
  return property == kBaseColor ? c * color : c;
}

void MeshRenderer::SetFloat(const std::string& property, float value) { EditMaterial().SetFloat(property, value); }
float MeshRenderer::GetFloat(const std::string& property, float fallback) { return CurrentMaterial().GetFloat(property, fallback); }
void MeshRenderer::SetVector(const std::string& property, const Vec4& value) { EditMaterial().SetVector(property, value); }
Vec4 MeshRenderer::GetVector(const std::string& property) { return CurrentMaterial().GetVector(property); }
void MeshRenderer::SetTexture(const std::string& property, std::shared_ptr<Texture> texture) {
  EditMaterial().SetTexture(property, std::move(texture));
}
void MeshRenderer::SetTexture(const std::string& property, const std::string& textureName) {
  // A name that cannot be found yields the white substitute from Resources, so only an empty name
  // gives null.
  SetTexture(property, textureName.empty() ? nullptr : GetWorld().System<Resources>().GetTexture(textureName));
}
Texture* MeshRenderer::GetTexture(const std::string& property) { return CurrentMaterial().GetTexture(property); }
void MeshRenderer::SetTextureScale(const std::string& property, const Vec2& scale) { EditMaterial().SetTextureScale(property, scale); }
Vec2 MeshRenderer::GetTextureScale(const std::string& property) { return CurrentMaterial().GetTextureScale(property); }
void MeshRenderer::SetTextureOffset(const std::string& property, const Vec2& offset) { EditMaterial().SetTextureOffset(property, offset); }

const Mesh& MeshRenderer::GetMesh() {
  // Compared field by field each frame; the shared cache formats its key only on a change.
  if (!mesh_ || !(shape == meshShape_)) {
    mesh_ = GetWorld().System<Resources>().GetMesh(shape);
    meshShape_ = shape;
  }
  return *mesh_;
}

void MeshRenderer::Validate(ValidationReport& report) {
  if (!meshes::IsPrimitive(shape.primitive)) report.Error("MeshRenderer: unknown primitive \"" + shape.primitive + "\"");
  if (shape.primitive == "extrude" && shape.outline.size() < 3) report.Error("MeshRenderer: extrude needs an outline of at least three points");
  if (shape.size.x <= 0.0f || shape.size.y <= 0.0f || (shape.size.z <= 0.0f && shape.primitive != "extrude"))
    report.Error("MeshRenderer: size must be positive");
  if (shape.axis < 0 || shape.axis > 2) report.Error("MeshRenderer: axis must be 0, 1 or 2");
  if (!IsSafeContentName(material)) report.Error("MeshRenderer: material name \"" + material + "\" is not allowed");
}

Texture& SpriteRenderer::SpriteTexture() {
  // An empty `sprite` equals the initial textureName_, so without resolved_ the first call would
  // skip the lookup and dereference a null texture_.
  if (!resolved_ || textureName_ != sprite) {
    texture_ = GetWorld().System<Resources>().GetTexture(sprite.empty() ? "white" : sprite);
    textureName_ = sprite;
    resolved_ = true;
  }
  return *texture_;
}

}  // namespace kx
