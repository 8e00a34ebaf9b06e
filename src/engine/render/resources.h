#pragma once
// Named-resource loading for rendering: materials, textures and meshes. The same name gives
// the same object for the life of the world.
//
// Materials: content/materials/<name>.json (see Material::ReadJson), or the built-ins
//   "default" (lit white), "unlit", "sprite" (unlit, alpha) and "additive".
// Textures: content/textures/<name>.png (also .jpg, .tga, .bmp), or generated ones:
//   "white", "black", "checker", "camo/<style>" (woodland, desert, digital, tiger, urban,
//   arctic, multicam, stripes), "fx/soft_circle", "fx/spark", "fx/muzzle_flash", "fx/smoke",
//   "grain/metal", "grain/brushed", "grain/polymer".
// Missing ones, and names IsSafeContentName refuses, are logged once and replaced by a safe
// default under the asked name.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;
struct MeshShape;

class Resources : public WorldSystem {
 public:
  explicit Resources(World& world);

  std::shared_ptr<Material> GetMaterial(const std::string& name);
  std::shared_ptr<Texture> GetTexture(const std::string& name);
  std::shared_ptr<const Mesh> GetMesh(const MeshShape& shape);

  bool HasMaterial(const std::string& name) const { return materials_.count(name) > 0; }
  bool HasTexture(const std::string& name) const { return textures_.count(name) > 0; }
  // Whether the name can be found (in content or generated) without loading it; false for a
  // name that was asked for and replaced by a default.
  bool MaterialExists(const std::string& name) const;
  bool TextureExists(const std::string& name) const;

  // Adds or replaces a named resource made at run time.
  void AddTexture(std::shared_ptr<Texture> texture);
  void AddMaterial(std::shared_ptr<Material> material);

  std::size_t MeshCount() const { return meshes_.size(); }

 private:
  std::shared_ptr<Texture> Generate(const std::string& name) const;
  std::string FindTextureFile(const std::string& name) const;
  void WarnOnce(const std::string& message);

  World& world_;
  std::map<std::string, std::shared_ptr<Material>> materials_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, std::shared_ptr<const Mesh>> meshes_;
  std::set<std::string> warned_;
  std::set<std::string> substitutedMaterials_, substitutedTextures_;
};

}  // namespace kx
