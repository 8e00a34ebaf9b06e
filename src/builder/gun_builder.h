#pragma once
// The gun's builder: owns the gun's slots, initialises them in nesting order, tells the build
// panel which slots to show and where their buttons float, saves or reverts them together,
// and sums the statistics of the build.
#include <vector>

#include "builder/itemable_part_builder.h"
#include "builder/part_build.h"
#include "core/interfaces.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "storage/build_object_source.h"
#include "storage/items.h"

class Gun;

class IPartBuilderUIDetails {
 public:
  virtual ~IPartBuilderUIDetails() = default;
  virtual ItemablePartBuilder* PartBuilder() const = 0;
  virtual kx::SceneObject* ButtonTemplate() const = 0;
  // The point on the gun over which the slot's button floats.
  virtual kx::SceneObject* TargetTransform() const = 0;
};

class IBuilder : public IActivable {
 public:
  virtual Gun* GetGun() const = 0;
  // Every slot of the gun, nested ones included.
  virtual std::vector<IPartBuild*> PartBuilders() const = 0;
  // The top-level slots the build panel lists first.
  virtual std::vector<IPartBuild*> InitialBuilders() const = 0;
};

namespace PartBuilderExtensions {
// 0 for a slot that is not itemable or has no items; else 1 + the deepest of its items. A
// slot met again on the way down is a cycle: logged and counted as 0.
int GetDepth(const IPartBuild* builder);
int GetDepth(const IBuildItem* item);
// Whether the nesting below the slot runs into a cycle.
bool HasCycle(const IPartBuild* builder);
}  // namespace PartBuilderExtensions

class GunBuilder : public kx::Component,
                   public IInitializable,
                   public IBuilder,
                   public ISaveAndRevertable,
                   public ISaveable,
                   public IDirty,
                   public Database::IBuildObjectSource {
  KX_COMPONENT(GunBuilder)
 public:
  struct ButtonAndPartBuild : public IPartBuilderUIDetails {
    static constexpr const char* PART_BUILD_FIELD = "_partBuilder";
    static constexpr const char* TARGET_FIELD = "_targetTransform";
    kx::Ref<ItemablePartBuilder> _partBuilder;
    kx::Ref<kx::SceneObject> _buttonTemplate;
    kx::Ref<kx::SceneObject> _targetTransform;

    ItemablePartBuilder* PartBuilder() const override { return _partBuilder.Get(); }
    kx::SceneObject* ButtonTemplate() const override { return _buttonTemplate.Get(); }
    kx::SceneObject* TargetTransform() const override { return _targetTransform.Get(); }
    void VisitFields(kx::FieldVisitor& v) {
      v(PART_BUILD_FIELD, _partBuilder);
      v("_buttonTemplate", _buttonTemplate);
      v(TARGET_FIELD, _targetTransform);
    }
  };

  static constexpr const char* kNoGun = "Assign the gun before Initialized";

  std::vector<kx::Ref<PartBuild>> allPartBuilds;
  std::vector<kx::Ref<PartBuild>> _initialBuilders;
  std::vector<ButtonAndPartBuild> _buttonAndPartBuilders;

  bool Initialized() const override { return initialized_; }
  // Throws std::logic_error(kNoGun) when no gun was set. Deepest slots first, each given the
  // gun as its Extra.
  void Init() override;
  std::vector<IPartBuild*> PartBuilders() const override;
  std::vector<IPartBuild*> InitialBuilders() const override;
  // The slot's anchor, with the default button template whatever the entry holds; no part
  // builder and no anchor when the slot has no entry.
  ButtonAndPartBuild GetUIDetailsForPartBuilder(const ItemablePartBuilder* partBuilder) const;
  bool Active() const override { return active_; }
  void SetActive(bool active) override { active_ = active; }
  Gun* GetGun() const override;
  void SetGun(Gun* gun);

  bool Dirty() const override;
  // Reads Dirty, drops every uncommitted preview, then (when dirty) raises the state-save
  // notice and lets every slot save.
  void Save() override;
  // Drops previews and reverts every dirty slot.
  void Revert() override;

  // The objects of every scene-object build item, nested slots included.
  std::vector<kx::SceneObject*> BuildItemObjects() const override;

  // The gun's catalogue statistics; plus the committed items' changes; plus the changes of the
  // items on show; and previewed minus committed.
  std::vector<Stat> BaseStats() const;
  std::vector<Stat> CurrentStats() const;
  std::vector<Stat> PreviewedStats() const;
  std::vector<Stat> StatsDifference() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 private:
  std::vector<const ItemablePartBuilder*> TopLevelSlots() const;
  // Unapplied changes on show (an open material explorer) are dropped first.
  void DropPreviews();
  std::vector<Stat> Deltas(bool shown) const;

  kx::Ref<kx::Component> gun_;
  bool initialized_ = false;
  bool active_ = false;
};
