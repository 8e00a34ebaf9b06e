/*
 * Records a mesh renderer's material as a name with its camouflage colours, pattern texture and
 * tiling, and puts them back on request. Create stores only the properties the material has, and
 * Restore sets only those the restored material has, so a record may hold more than its target
 * accepts. Texture and tiling entries share one list and are told apart by property name.
 */
#include "storage/saved_builds/material_save_part.h"

#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "storage/resource_manager.h"

namespace Database {
namespace {

std::string StoredName(std::string name) {
  const std::string instance = "(Instance)";
  // Searches again after each removal, so "Metal (Instance) (Instance)" ends as "Metal".
  for (auto at = name.find(instance); at != std::string::npos; at = name.find(instance)) name.erase(at, instance.size());
  std::erase(name, ' ');
  return name;
}

}  // namespace

const std::string MaterialSavePart::kType = "MaterialSavePart";
const std::vector<std::string> MaterialSavePart::COLORS = {"_CamoBlackTint", "_CamoRedTint", "_CamoGreenTint", "_CamoBlueTint"};
const std::vector<std::string> MaterialSavePart::TEXTURES = {"_CamoPatternMap"};
const std::vector<std::string> MaterialSavePart::TEX_SCALE = {"_PatternTiling"};

std::shared_ptr<MaterialSavePart> MaterialSavePart::Create(kx::SceneObject& go) {
  auto* renderer = go.GetComponent<kx::MeshRenderer>();
  if (!renderer) return nullptr;
  const kx::Material& material = renderer->CurrentMaterial();
  auto part = std::make_shared<MaterialSavePart>();
  part->materialName = StoredName(material.Name());
  for (const std::string& name : COLORS) {
    if (!material.HasColor(name)) continue;
    kx::Color c = material.GetColor(name);
    part->propertyAndColors.push_back({name, c.r, c.g, c.b, c.a});
  }
  for (const std::string& name : TEXTURES) {
    if (!material.HasProperty(name)) continue;
    kx::Texture* texture = material.GetTexture(name);
    // An empty texture name records that the property exists with no texture set; Restore then
    // clears it.
    part->propertyAndTextures.push_back({name, texture ? texture->Name() : "", 0.0f});
  }
  for (const std::string& name : TEX_SCALE)
    if (material.HasVector(name)) part->propertyAndTextures.push_back({name, "", material.GetVector(name).x});
  return part;
}

void MaterialSavePart::Restore(kx::SceneObject& go) const {
  auto* renderer = go.GetComponent<kx::MeshRenderer>();
  if (!renderer || materialName.empty()) return;
  // Looked up before the renderer is touched, so a missing material leaves everything as it was.
  std::shared_ptr<kx::Material> shared = ResourceManager::GetMaterial(materialName);
  if (!shared) return;
  // The named material goes on before the edits, which are made on the material the renderer then
  // wears.
  renderer->SetSharedMaterial(materialName);
  kx::Material& material = renderer->EditMaterial();
  for (const PropertyAndColor& c : propertyAndColors)
    if (material.HasColor(c.name)) material.SetColor(c.name, kx::Color(c.r, c.g, c.b, c.a));
  for (const PropertyAndTexture& t : propertyAndTextures) {
    if (t.name == TEX_SCALE.front()) {
      if (!material.HasVector(t.name)) continue;
      kx::Vec4 tiling = material.GetVector(t.name);
      // A stored scale of 2 turns (1, 1, 0.5, 0) into (2, 2, 0.5, 0).
      tiling.x = tiling.y = t.texScale;
      material.SetVector(t.name, tiling);
    } else if (material.HasProperty(t.name)) {
      if (t.textureName.empty()) {
        material.SetTexture(t.name, nullptr);
      } else if (auto texture = ResourceManager::GetTexture(t.textureName)) {
        material.SetTexture(t.name, std::move(texture));
      }
    }
  }
}

}  // namespace Database
