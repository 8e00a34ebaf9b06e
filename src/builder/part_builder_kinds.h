#pragma once
// The three kinds of slot: alternative scene objects, sprites on one sprite renderer, and
// materials on one mesh renderer. Each wraps its authored items in a decorator whose Locked
// reads the persistent unlock state.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builder/itemable_part_builder.h"
#include "engine/render/material.h"
#include "storage/saved_builds/sprite_build_marker.h"

namespace kx {
class MeshRenderer;
class SpriteRenderer;
}  // namespace kx

namespace builder {
// Names equal once every "(Instance)" and every space is removed.
bool SameName(const std::string& a, const std::string& b);
std::string StripName(std::string name);
}  // namespace builder

class IBuildItemGoType {
 public:
  virtual ~IBuildItemGoType() = default;
  virtual kx::SceneObject* PartGO() const = 0;
};
class IBuildItemSpriteType {
 public:
  virtual ~IBuildItemSpriteType() = default;
  virtual std::string Sprite() const = 0;
};
class IBuildItemMaterialType {
 public:
  virtual ~IBuildItemMaterialType() = default;
  virtual std::string Material() const = 0;
};

// An alternative part object; showing the item activates its object.
class BuildItemGoType : public kx::Component, public IBuildItemGoType, public IBuildItem, public IInitializable {
  KX_COMPONENT(BuildItemGoType)
 public:
  std::string _name;
  std::string _icon;
  std::vector<kx::Ref<kx::Component>> _extras;
  LockDetails _lockDetails;
  std::vector<Stat> _stats;

  // The gun's id and root object; setting them recomputes the id.
  void SetRoot(const std::string& rootId, const kx::SceneObject* root);
  const std::string& RootId() const { return rootId_; }

  kx::SceneObject* PartGO() const override { return &Owner(); }
  bool HasExtra() const override { return AnyExtra(_extras); }
  std::vector<IExtraPart*> Extras() const override { return ExtraPartsOf(_extras); }
  bool Active() const override { return Owner().ActiveSelf(); }
  void SetActive(bool active) override { Owner().SetActive(active); }
  // The gun's id followed by the object's path below the gun's root.
  std::string Id() const override;
  bool Locked() const override { return _lockDetails.preLocked; }
  // Throws std::logic_error("Not Implemented").
  void SetLocked(bool locked) override;
  std::string Name() const override;
  LockDetails GetLockDetails() const override { return _lockDetails; }
  // The authored icon, else the sprite of a sprite renderer here, else the default.
  std::string Icon() const override;
  std::vector<Stat> Stats() const override { return _stats; }
  bool Initialized() const override { return initialized_; }
  void Init() override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 private:
  void ComputeId();

  std::string _id;
  std::string rootId_;
  kx::Ref<kx::SceneObject> root_;
  bool initialized_ = false;
};

// A sprite alternative: a whole texture shown by the slot's sprite renderer.
class BuildItemSpriteType : public BuildItem, public IBuildItemSpriteType {
 public:
  static constexpr const char* SPRITE_FIELD = "_sprite";
  std::string _sprite;

  std::string Id() const override;
  std::string Sprite() const override { return _sprite; }
  std::string Name() const override { return _name.empty() ? _sprite : _name; }
  // Always the common sprite-type icon.
  std::string Icon() const override;

  void VisitFields(kx::FieldVisitor& v) {
    BuildItem::VisitFields(v);
    v(SPRITE_FIELD, _sprite);
  }
};

// A material alternative worn by the slot's mesh renderer.
class BuildItemMaterialType : public BuildItem, public IBuildItemMaterialType {
 public:
  static constexpr const char* MATERIAL_FIELD = "_material";
  static constexpr const char* USE_DEFAULT_MATERIAL_FIELD = "useDefaultMaterial";
  std::string _material;
  bool useDefaultMaterial = false;

  // The default part-build material when asked for, else the authored one.
  std::string Material() const override;
  std::string Id() const override { return Material(); }
  std::string Name() const override { return _name.empty() ? Material() : _name; }
  std::string Icon() const override;

  void VisitFields(kx::FieldVisitor& v) {
    BuildItem::VisitFields(v);
    v(MATERIAL_FIELD, _material);
    v(USE_DEFAULT_MATERIAL_FIELD, useDefaultMaterial);
  }
};

class GoTypePartBuilder : public ItemablePartBuilder {
  KX_COMPONENT(GoTypePartBuilder)
 public:
  std::vector<kx::Ref<BuildItemGoType>> _buildItemGoTypes;

  void Init() override;
  std::vector<IBuildItem*> GetBuildItemWithoutProgress() const override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  std::vector<std::unique_ptr<IUnLockableBuildItem>> GetInitialBuildItems() override;
  void OnItemSelected(IBuildItem* previous, IBuildItem* current) override;
  void OnItemReverted(IBuildItem* previous, IBuildItem* current) override;
  void OnRemovedSelection(IBuildItem* item) override;
};

class SpriteTypePartBuilder : public ItemablePartBuilder, public Database::ISpriteBuildMarker {
  KX_COMPONENT(SpriteTypePartBuilder)
 public:
  kx::Ref<kx::SpriteRenderer> spriteRenderer;
  std::vector<BuildItemSpriteType> _buildItemSpriteTypes;

  const std::vector<BuildItemSpriteType>& SpriteTypes() const { return _buildItemSpriteTypes; }
  void MarkAsDirty() {}
  void Init() override;
  std::vector<IBuildItem*> GetBuildItemWithoutProgress() const override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  std::vector<std::unique_ptr<IUnLockableBuildItem>> GetInitialBuildItems() override;
  void OnItemSelected(IBuildItem* previous, IBuildItem* current) override;
  void OnItemReverted(IBuildItem* previous, IBuildItem* current) override;
  void OnRemovedSelection(IBuildItem* item) override;

 private:
  struct SpriteLook {
    std::string sprite;
    kx::Color color;
  };
  void Show(IBuildItem* item);
  std::map<std::string, SpriteLook> _lastStateSpriteData;
  std::set<std::string> missing_;  // resources already reported
};

class MaterialTypePartBuilder : public ItemablePartBuilder {
  KX_COMPONENT(MaterialTypePartBuilder)
 public:
  kx::Ref<kx::MeshRenderer> meshRenderer;
  std::vector<BuildItemMaterialType> _buildItemMaterialTypes;

  const std::vector<BuildItemMaterialType>& MaterialTypes() const { return _buildItemMaterialTypes; }
  void MarkAsDirty() {}
  void Init() override;
  std::vector<IBuildItem*> GetBuildItemWithoutProgress() const override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  std::vector<std::unique_ptr<IUnLockableBuildItem>> GetInitialBuildItems() override;
  void OnItemSelected(IBuildItem* previous, IBuildItem* current) override;
  void OnItemReverted(IBuildItem* previous, IBuildItem* current) override;
  void OnRemovedSelection(IBuildItem* item) override;

 private:
  void Show(IBuildItem* item);
  // The look each item had when the player left it (colours, pattern, tiling): a copy of the
  // renderer's material.
  std::map<std::string, kx::Material> _lastStateMaterialData;
  std::set<std::string> missing_;  // resources already reported
};
