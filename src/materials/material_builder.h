#pragma once
// A part builder that paints a material instead of swapping items: one colour choice per
// colour property (each with its palette), one pattern choice with the pattern's tiling.
// Every colour and pattern is locked per gun. Choices are previewed on the slot's renderer,
// confirmed by Save and undone by Revert; the tiling counts as a change like the choices.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/part_build.h"
#include "core/interfaces.h"
#include "engine/core/object.h"
#include "materials/material_builds.h"
#include "storage/global_handler.h"
#include "storage/items.h"
#include "storage/material_groups.h"

namespace kx {
class Material;
class MeshRenderer;
class Texture;
}  // namespace kx

class MaterialBuilder : public PartBuild, public IInitializable, public IMaterialSlotExtra, public IPreviewDroppable {
  KX_COMPONENT(MaterialBuilder)
 public:
  // Raised when the owner is about to save or revert: an open explorer closes and reverts
  // what it has not applied.
  kx::Event<> PreviewDropRequested;
  void DropPreview() override { PreviewDropRequested.Raise(); }

  static constexpr const char* TILING_PROPERTY = "_PatternTiling";

  class ColorBuild;
  class MyTextureBuild;

  // Content paths of the palettes and the pattern list; empty for the defaults.
  std::string colorPropertyGroup;
  std::string propertyAndTextureGroupScriptable;

  kx::MeshRenderer* meshRenderer() const { return meshRenderer_.Get(); }
  const std::string& sampleMaterial() const { return sampleMaterial_; }
  void SetSlot(kx::MeshRenderer* renderer, const std::string& sampleMaterial) override;

  bool Initialized() const override { return initialized_; }
  // Builds the colour builds, then the texture build; nothing without a gun in Extra.
  void Init() override;

  // Made on first use when Init has not run.
  std::vector<IColorBuild*> ColorBuilds();
  ITextureBuild* textureBuild();

  bool Dirty() const override;
  void Save() override;
  void Revert() override;

  // Reads every choice back from the material, without writing it.
  void Refresh();
  // Writes every current choice to the material again.
  void ApplySelection();
  // Takes the current and the confirmed choices from the material (after a restore).
  void RestoreFromMaterial();

  // The material the builds paint: the renderer's, while it wears this builder's item; null
  // otherwise, so another item's material is never painted.
  kx::MeshRenderer* PaintedRenderer() const;
  // The look the choices start from: the renderer's material while it wears this builder's
  // item, else the item's own material; null when neither exists.
  const kx::Material* LookMaterial() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  MaterialBuilder();
  ~MaterialBuilder() override;

 private:
  void CreateBuilds();
  std::vector<PropertyAndColorGroup> ColourGroups();
  PropertyAndTextureGroup PatternGroup();

  kx::Ref<kx::MeshRenderer> meshRenderer_;
  std::string sampleMaterial_;
  std::shared_ptr<kx::Material> sampleCache_;
  std::unique_ptr<GunDetails> gun_;
  std::vector<std::unique_ptr<ColorBuild>> colorBuilds_;
  std::unique_ptr<MyTextureBuild> textureBuild_;
  bool built_ = false;
  bool initialized_ = false;
};

class MaterialBuilder::ColorBuild : public IColorBuild {
 public:
  kx::Event<const IColorBuild&> OnSaved;

  ColorBuild(MaterialBuilder& owner, std::string property, std::vector<ColorItem> items, IItem* gun);
  kx::Event<int>& OnSelectionChanged() override { return selectionChanged_; }
  const std::string& propertyName() const override { return property_; }
  const std::vector<IColorItem*>& colors() const override { return colors_; }
  kx::MeshRenderer* meshRenderer() const override { return owner_.meshRenderer(); }
  int selected() const override { return selected_; }
  int confirmed() const { return confirmed_; }
  void SetSelected(int index) override;
  void RefreshSelection() override;
  bool Dirty() const override { return selected_ != confirmed_; }
  void Save() override;
  void Revert() override;
  // The nearest palette colour to the look's value.
  int NearestToLook() const;
  void Restore();

 private:
  MaterialBuilder& owner_;
  std::string property_;
  std::vector<ColorItem> items_;  // never resized: the wrappers point into it
  std::vector<ColorItemDecorator> wrapped_;
  std::vector<IColorItem*> colors_;
  kx::Event<int> selectionChanged_;
  int confirmed_ = 0, selected_ = 0;
};

class MaterialBuilder::MyTextureBuild : public ITextureBuild {
 public:
  MyTextureBuild(MaterialBuilder& owner, std::string property, std::vector<TextureItem> items, IItem* gun);
  kx::Event<int>& SelectionChanged() override { return selectionChanged_; }
  const std::string& PropertyName() const override { return property_; }
  kx::MeshRenderer* MeshRenderer() const override { return owner_.meshRenderer(); }
  const std::vector<ITextureItem*>& Textures() const override { return textures_; }
  int Selected() const override { return selected_; }
  int Confirmed() const { return confirmed_; }
  // An index outside -1 .. count-1 is refused (logged).
  void SetSelected(int index) override;
  float TexScale() const override { return texScale_; }
  float ConfirmedTexScale() const { return confirmedTexScale_; }
  void SetTexScale(float scale) override;
  void RefreshSelection() override;
  bool Dirty() const override { return selected_ != confirmed_ || texScale_ != confirmedTexScale_; }
  void Save() override;
  void Revert() override;
  void Restore();
  // The selected pattern is locked for this gun.
  bool SelectedLocked() const;

 private:
  int IndexOfLook() const;
  void Write(int index) const;
  void WriteTiling() const;

  MaterialBuilder& owner_;
  std::string property_;
  std::vector<TextureItem> items_;  // never resized: the wrappers point into it
  std::vector<TextureItemDecorator> wrapped_;
  std::vector<ITextureItem*> textures_;
  kx::Event<int> selectionChanged_;
  std::shared_ptr<kx::Texture> original_;  // the texture the material had (index -1)
  float texScale_ = 1.0f, confirmedTexScale_ = 1.0f;
  int confirmed_ = -1, selected_ = -1;
};
