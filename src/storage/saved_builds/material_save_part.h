#pragma once
// The material a renderer wears, with its camouflage tints, pattern and tiling.
#include <memory>

#include "storage/saved_builds/save_part.h"
#include "storage/saved_builds/save_records.h"

namespace Database {

class MaterialSavePart : public ISavePart, public MaterialSaveFields {
 public:
  static const std::string kType;  // "MaterialSavePart"
  static const std::vector<std::string> COLORS;     // the four camouflage tints
  static const std::vector<std::string> TEXTURES;   // "_CamoPatternMap"
  static const std::vector<std::string> TEX_SCALE;  // "_PatternTiling"

  MaterialSavePart() = default;
  explicit MaterialSavePart(MaterialSaveFields fields) : MaterialSaveFields(std::move(fields)) {}

  // Null unless the object has a mesh renderer. The name drops every "(Instance)" and space.
  static std::shared_ptr<MaterialSavePart> Create(kx::SceneObject& go);

  const std::string& PartType() const override { return kType; }
  // Gives the renderer a fresh copy of the named material and applies the stored properties
  // it has; "_PatternTiling" sets x and y only. A material or texture that cannot be found
  // keeps the current look (logged once).
  void Restore(kx::SceneObject& go) const override;
};

class CamoSavePartFactory : public SavePartFactory {
 public:
  std::string SaveType() const override { return MaterialSavePart::kType; }
  std::shared_ptr<ISavePart> Create(kx::SceneObject& go) const override { return MaterialSavePart::Create(go); }
};

}  // namespace Database
