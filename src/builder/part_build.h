#pragma once
// The contracts of a gun's customisable slots (part builders) and of their alternatives
// (build items).
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "storage/items.h"

class ISaveable {
 public:
  virtual ~ISaveable() = default;
  virtual void Save() = 0;
};

class IDirty {
 public:
  virtual ~IDirty() = default;
  // Differs from its last saved state.
  virtual bool Dirty() const = 0;
};

class ISaveAndRevertable {
 public:
  virtual ~ISaveAndRevertable() = default;
  // Returns to the last saved state.
  virtual void Revert() = 0;
};

// Marks a component that a build item carries as an extra: a nested part builder or a
// material builder.
class IExtraPart {
 public:
  virtual ~IExtraPart() = default;
};

namespace kx {
class MeshRenderer;
}

// An extra that edits the material of a material slot's renderer (a material builder): the
// slot tells it the renderer and the material its item wears.
class IMaterialSlotExtra {
 public:
  virtual ~IMaterialSlotExtra() = default;
  virtual void SetSlot(kx::MeshRenderer* renderer, const std::string& sampleMaterial) = 0;
};

// A part builder that may show changes not yet applied (an open material explorer); the gun
// builder drops them before it saves or reverts, so that what is saved is what is shown.
class IPreviewDroppable {
 public:
  virtual ~IPreviewDroppable() = default;
  virtual void DropPreview() = 0;
};

class IPartBuild : public ISaveable, public IDirty, public ISaveAndRevertable {
 public:
  // Context handed in by the owner (the gun builder stores the gun here).
  virtual kx::Object* Extra() const = 0;
  virtual std::string Name() const = 0;
};

// A slot of the gun. Nested slots are extras of the items that carry them.
class PartBuild : public kx::Component, public IPartBuild, public IExtraPart {
 public:
  std::string buildName;  // the slot's display name

  kx::Object* Extra() const override { return extra_.Get(); }
  void SetExtra(kx::Object* extra) { extra_.Reset(extra); }
  std::string Name() const override { return buildName; }

  void VisitFields(kx::FieldVisitor& v) override { v("buildName", buildName); }

 private:
  kx::Ref<kx::Object> extra_;
};

class IItemWithExtra {
 public:
  virtual ~IItemWithExtra() = default;
  virtual std::vector<IExtraPart*> Extras() const = 0;
  virtual bool HasExtra() const = 0;
};

class IBuildItem : public IItem {
 public:
  virtual bool HasExtra() const = 0;
  // The extras that are extra parts, in order.
  virtual std::vector<IExtraPart*> Extras() const = 0;
  // Whether this item is the one shown.
  virtual bool Active() const = 0;
  virtual void SetActive(bool active) = 0;
  // Changes to the gun's statistics while this item is shown (empty for none).
  virtual std::vector<Stat> Stats() const { return {}; }
};

// The authored extras of an item: the entries that are extra parts, in order, and whether any
// entry (extra part or not) is set.
std::vector<IExtraPart*> ExtraPartsOf(const std::vector<kx::Ref<kx::Component>>& extras);
bool AnyExtra(const std::vector<kx::Ref<kx::Component>>& extras);

// An authored item record: name, icon, lock details, extras and statistic changes; shown or
// hidden by its slot. Its id is its name unless a kind says otherwise.
class BuildItem : public IBuildItem, public IItemWithExtra {
 public:
  static constexpr const char* NAME_FIELD = "_name";
  static constexpr const char* ICON_FIELD = "_icon";
  static constexpr const char* LOCK_DETAILS_FIELD = "lockDetails";

  std::string _name;
  std::string _icon;
  LockDetails lockDetails;
  std::vector<kx::Ref<kx::Component>> _extras;
  std::vector<Stat> _stats;

  std::string Id() const override { return _name; }
  bool Locked() const override { return lockDetails.preLocked; }
  // Lock state is written through GlobalHandler; throws std::logic_error("Not Implemented").
  void SetLocked(bool locked) override;
  std::string Name() const override { return _name; }
  std::string Icon() const override { return _icon; }
  LockDetails GetLockDetails() const override { return lockDetails; }

  std::vector<IExtraPart*> Extras() const override { return ExtraPartsOf(_extras); }
  bool HasExtra() const override { return AnyExtra(_extras); }
  std::vector<Stat> Stats() const override { return _stats; }
  bool Active() const override { return active_; }
  void SetActive(bool active) override { active_ = active; }

  void VisitFields(kx::FieldVisitor& v) {
    v(NAME_FIELD, _name);
    v(ICON_FIELD, _icon);
    v(LOCK_DETAILS_FIELD, lockDetails);
    v("_extras", _extras);
    v("_stats", _stats);
  }

 private:
  bool active_ = false;
};
