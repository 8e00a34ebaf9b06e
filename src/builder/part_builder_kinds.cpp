/*
 * Applies the choice made in a gun slot to the scene, by switching part objects on and off or by
 * changing the sprite or material of one renderer. GetInitialBuildItems wraps the authored items
 * in decorators, which add the stored lock state and, for sprites and materials, an active flag
 * read from what the renderer wears. The selection hooks then carry out each change of choice.
 * Sprite and material slots also store the look of an item when it is left, keyed by item id, so
 * that it comes back with the item. Extra has to be set before Init, because scene-object ids
 * begin with the gun's id.
 */
#include "builder/part_builder_kinds.h"

#include <set>
#include <stdexcept>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/render/resources.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "storage/global_handler.h"
#include "storage/resource_manager.h"

KX_REGISTER_COMPONENT(BuildItemGoType);
KX_REGISTER_COMPONENT(GoTypePartBuilder);
KX_REGISTER_COMPONENT(SpriteTypePartBuilder);
KX_REGISTER_COMPONENT(MaterialTypePartBuilder);

namespace builder {

// The search starts again from the front after each erase, so repeated suffixes go too, and each
// round shortens the name, so the loop ends. Spaces go last: "Gold (Instance) (Instance)" first
// becomes "Gold" with two trailing spaces and then "Gold".
std::string StripName(std::string name) {
  static const std::string kInstance = "(Instance)";
  for (std::size_t at; (at = name.find(kInstance)) != std::string::npos;) name.erase(at, kInstance.size());
  std::erase(name, ' ');
  return name;
}

bool SameName(const std::string& a, const std::string& b) { return StripName(a) == StripName(b); }

}  // namespace builder

namespace {

// Forwards an authored item; Locked reads the persistent state, and writing it stores the
// state only when the value equals the item's own lock.
template <class Item>
class LockDecorator : public ItemablePartBuilder::IUnLockableBuildItem {
 public:
  // Get() may be null once a scene object has been destroyed, so each forwarder tests it first. An
  // item that is gone reads as empty, unlocked and without extras.
  std::string Id() const override { return Get() ? Get()->Id() : std::string(); }
  // The authored item's own Locked is just its preLocked flag. The answer here comes from
  // GlobalHandler, so an item authored as locked can read as unlocked.
  bool Locked() const override { return Get() && GlobalHandler::IsItemLocked(*Get()); }
  void SetLocked(bool locked) override {
    if (Get() && locked == Get()->Locked()) GlobalHandler::SetItemLocked(*Get(), locked);
  }
  std::string Name() const override { return Get() ? Get()->Name() : std::string(); }
  LockDetails GetLockDetails() const override { return Get() ? Get()->GetLockDetails() : LockDetails{}; }
  std::string Icon() const override { return Get() ? Get()->Icon() : std::string(); }
  bool HasExtra() const override { return Get() && Get()->HasExtra(); }
  std::vector<IExtraPart*> Extras() const override { return Get() ? Get()->Extras() : std::vector<IExtraPart*>{}; }
  std::vector<Stat> Stats() const override { return Get() ? Get()->Stats() : std::vector<Stat>{}; }

 protected:
  virtual const Item* Get() const = 0;
};

// The item is a component and can be destroyed along with its scene object, so it is held through
// a kx::Ref. No active flag is kept here: Active asks the item, which reports whether its object
// is switched on.
class GoTypeDecorator final : public LockDecorator<BuildItemGoType>, public IBuildItemGoType {
 public:
  explicit GoTypeDecorator(BuildItemGoType* item) : item_(item) {}
  bool Active() const override { return item_ && item_->Active(); }
  void SetActive(bool active) override {
    if (item_) item_->SetActive(active);
  }
  kx::SceneObject* PartGO() const override { return item_ ? item_->PartGO() : nullptr; }

 protected:
  const BuildItemGoType* Get() const override { return item_.Get(); }

 private:
  kx::Ref<BuildItemGoType> item_;
};

// Sprite and material items live in their slot's own list, which outlives its decorators.
template <class Item>
class FlagDecorator : public LockDecorator<Item> {
 public:
  // The pointer refers to an element of the slot's vector, so adding or removing authored items
  // while decorators exist would leave it dangling. The active flag starts from what the renderer
  // showed at construction and then changes only through SetActive, which does not touch the
  // renderer; the slot's hooks do that.
  FlagDecorator(const Item* item, bool active) : item_(item), active_(active) {}
  bool Active() const override { return active_; }
  void SetActive(bool active) override { active_ = active; }
  const Item* Authored() const { return item_; }

 protected:
  const Item* Get() const override { return item_; }

 private:
  const Item* item_;
  bool active_;
};

class SpriteDecorator final : public FlagDecorator<BuildItemSpriteType>, public IBuildItemSpriteType {
 public:
  using FlagDecorator::FlagDecorator;
  std::string Sprite() const override { return Authored()->Sprite(); }
};

class MaterialDecorator final : public FlagDecorator<BuildItemMaterialType>, public IBuildItemMaterialType {
 public:
  using FlagDecorator::FlagDecorator;
  std::string Material() const override { return Authored()->Material(); }
};

// Works for both the bare component and its decorator, since both implement IBuildItemGoType. A
// null item or an item of another kind gives null, so the hooks need to test only the result.
kx::SceneObject* ObjectOf(IBuildItem* item) {
  auto* go = dynamic_cast<IBuildItemGoType*>(item);
  return go ? go->PartGO() : nullptr;
}

// An id is reported each time it turns up again, so three items with one id give two errors. Empty
// ids are passed over and never count as duplicates of each other.
void ReportDuplicateIds(const std::vector<std::string>& ids, kx::ValidationReport& report) {
  std::set<std::string> seen;
  for (const auto& id : ids)
    if (!id.empty() && !seen.insert(id).second) report.Error("two items of the slot share the id \"" + id + "\"");
}

// SameName ignores spaces, so "Red Dot" and "RedDot" would count as the same look when a slot
// works out which item is worn.
void ReportName(const std::string& what, const std::string& name, kx::ValidationReport& report) {
  if (name.find(' ') != std::string::npos) report.Error(what + " \"" + name + "\" contains a space");
}

}  // namespace

// ---- Scene-object items ----

void BuildItemGoType::SetRoot(const std::string& rootId, const kx::SceneObject* root) {
  // Both values feed the id, so they are stored before it is recomputed. This replaces the cached
  // id even after Init has run.
  rootId_ = rootId;
  root_.Reset(const_cast<kx::SceneObject*>(root));
  ComputeId();
}

void BuildItemGoType::ComputeId() { _id = rootId_ + GlobalHandler::GetUniqueID(Owner(), root_.Get()); }

// Until an id has been cached it is worked out afresh on each call and not stored. Once cached it
// is returned as it stands, so renaming or moving the object does not alter it until SetRoot is
// called again.
std::string BuildItemGoType::Id() const {
  if (!_id.empty()) return _id;
  return rootId_ + GlobalHandler::GetUniqueID(Owner(), root_.Get());
}

void BuildItemGoType::SetLocked(bool) { throw std::logic_error("Not Implemented"); }

std::string BuildItemGoType::Name() const { return _name.empty() ? Owner().Name() : _name; }

std::string BuildItemGoType::Icon() const {
  if (!_icon.empty()) return _icon;
  if (auto* sprite = Owner().GetComponent<kx::SpriteRenderer>(); sprite && !sprite->sprite.empty()) return sprite->sprite;
  return ResourceManager::DefaultNoSprite();
}

void BuildItemGoType::Init() {
  if (initialized_) return;
  ComputeId();
  initialized_ = true;
}

void BuildItemGoType::VisitFields(kx::FieldVisitor& v) {
  v("_name", _name);
  v("_icon", _icon);
  v("_extras", _extras);
  v("_lockDetails", _lockDetails);
  v("_stats", _stats);
}

// Only an item that starts locked and offers the video unlock needs a positive count. With both
// flags set, a count of 0 is an error and 3 passes; without hasVideoUnLock the count is not looked
// at.
void BuildItemGoType::Validate(kx::ValidationReport& report) {
  if (_lockDetails.preLocked && _lockDetails.hasVideoUnLock && _lockDetails.unLockVideoCount <= 0)
    report.Error("item has 0 watch video price fix it!!");
}

// ---- Scene-object slots ----

std::vector<std::unique_ptr<ItemablePartBuilder::IUnLockableBuildItem>> GoTypePartBuilder::GetInitialBuildItems() {
  std::vector<std::unique_ptr<IUnLockableBuildItem>> out;
  for (const auto& ref : _buildItemGoTypes) {
    // A null entry is logged and left out, so positions can shift against the authored list: from
    // A, null, B the result is A, B, with B at index 1.
    if (BuildItemGoType* item = ref.Get()) out.push_back(std::make_unique<GoTypeDecorator>(item));
    else kx::Log::Error(Owner().Path() + ": Build items null in : " + Name());
  }
  return out;
}

// Hands out the authored components themselves, without decorators, so Locked on these items gives
// the authored preLocked flag and not the stored state.
std::vector<IBuildItem*> GoTypePartBuilder::GetBuildItemWithoutProgress() const {
  std::vector<IBuildItem*> out;
  for (const auto& ref : _buildItemGoTypes)
    if (BuildItemGoType* item = ref.Get()) out.push_back(item);
  return out;
}

void GoTypePartBuilder::Init() {
  if (Initialized()) return;
  ItemablePartBuilder::Init();
  // Without a gun in Extra the prefix is empty and the root null, so the items' ids would not
  // carry the gun's id.
  auto* gun = dynamic_cast<Gun*>(Extra());
  const std::string rootId = gun ? gun->GunDetails().Id() : std::string();
  for (const auto& ref : _buildItemGoTypes)
    if (BuildItemGoType* item = ref.Get()) {
      item->SetRoot(rootId, gun ? &gun->Owner() : nullptr);
      item->Init();
    }
}

// The old object goes off before the new one comes on. If both items share one object it therefore
// ends up active; the other order would hide it.
void GoTypePartBuilder::OnItemSelected(IBuildItem* previous, IBuildItem* current) {
  if (kx::SceneObject* o = ObjectOf(previous)) o->SetActive(false);
  if (kx::SceneObject* o = ObjectOf(current)) o->SetActive(true);
}

// The mirror image of a selection: the rejected object is hidden first, then the earlier one is
// shown, so that a shared object stays visible.
void GoTypePartBuilder::OnItemReverted(IBuildItem* previous, IBuildItem* current) {
  if (kx::SceneObject* o = ObjectOf(current)) o->SetActive(false);
  if (kx::SceneObject* o = ObjectOf(previous)) o->SetActive(true);
}

void GoTypePartBuilder::OnRemovedSelection(IBuildItem* item) {
  if (kx::SceneObject* o = ObjectOf(item)) o->SetActive(false);
}

void GoTypePartBuilder::VisitFields(kx::FieldVisitor& v) {
  ItemablePartBuilder::VisitFields(v);
  v("_buildItemGoTypes", _buildItemGoTypes);
}

void GoTypePartBuilder::Validate(kx::ValidationReport& report) {
  if (buildName.empty()) report.Error("Part builder dosn't have name: " + Owner().Path());
  if (_buildItemGoTypes.empty()) report.Error("the slot has no items");
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < _buildItemGoTypes.size(); ++i) {
    const BuildItemGoType* item = _buildItemGoTypes[i].Get();
    if (!item) {
      report.Error("Build items null in : _buildItemGoTypes[" + std::to_string(i) + "]");
      continue;
    }
    // The ids are built without the gun's id or root. That is enough here, since they are compared
    // only with others of the same slot.
    ids.push_back(GlobalHandler::GetUniqueID(item->Owner()));
    ReportName("the item object name", item->Owner().Name(), report);
  }
  ReportDuplicateIds(ids, report);
}

// ---- Sprite items and slots ----

std::string BuildItemSpriteType::Id() const { return GlobalHandler::GetSpriteUniqueID(_sprite); }
std::string BuildItemSpriteType::Icon() const { return ResourceManager::SpriteTypePartBuildSprite(); }

std::vector<std::unique_ptr<ItemablePartBuilder::IUnLockableBuildItem>> SpriteTypePartBuilder::GetInitialBuildItems() {
  std::vector<std::unique_ptr<IUnLockableBuildItem>> out;
  kx::SpriteRenderer* renderer = spriteRenderer.Get();
  // A switched-off renderer means that nothing is chosen, as OnRemovedSelection leaves it that
  // way. No item is then marked active, even if the renderer still holds its sprite.
  const bool showing = renderer && renderer->Enabled();
  for (const auto& item : _buildItemSpriteTypes) {
    if (item.Id().empty()) {
      kx::Log::Error(Owner().Path() + ": a sprite item without a sprite is skipped");
      continue;
    }
    bool active = showing && builder::SameName(item.Sprite(), renderer->sprite);
    out.push_back(std::make_unique<SpriteDecorator>(&item, active));
  }
  return out;
}

std::vector<IBuildItem*> SpriteTypePartBuilder::GetBuildItemWithoutProgress() const {
  std::vector<IBuildItem*> out;
  for (const auto& item : _buildItemSpriteTypes) out.push_back(const_cast<BuildItemSpriteType*>(&item));
  return out;
}

void SpriteTypePartBuilder::Init() {
  if (Initialized()) return;
  _lastStateSpriteData.clear();
  ItemablePartBuilder::Init();
}

// Switches the renderer back on, which undoes an earlier removal, then sets the sprite and last
// the stored colour. A missing texture is reported once per name and leaves the old sprite in
// place. An item with no stored look keeps whatever colour the renderer has at that moment.
void SpriteTypePartBuilder::Show(IBuildItem* item) {
  kx::SpriteRenderer* renderer = spriteRenderer.Get();
  auto* sprite = dynamic_cast<IBuildItemSpriteType*>(item);
  if (!renderer || !sprite) return;
  renderer->SetEnabled(true);
  if (!sprite->Sprite().empty()) {
    if (renderer->GetWorld().System<kx::Resources>().TextureExists(sprite->Sprite())) renderer->sprite = sprite->Sprite();
    else if (missing_.insert(sprite->Sprite()).second)
      kx::Log::Warning(Owner().Path() + ": sprite \"" + sprite->Sprite() + "\" not found; the look is kept");
  }
  if (auto it = _lastStateSpriteData.find(item->Id()); it != _lastStateSpriteData.end()) renderer->color = it->second.color;
}

// The look of the item being left has to be read before Show overwrites the renderer. For example,
// if A was tinted red and B is chosen, red is stored under A's id and returns when A is chosen
// again. If the renderer was off or had no sprite, the stored entry is dropped so that an outdated
// look cannot come back.
void SpriteTypePartBuilder::OnItemSelected(IBuildItem* previous, IBuildItem* current) {
  kx::SpriteRenderer* renderer = spriteRenderer.Get();
  if (previous && renderer) {
    if (renderer->Enabled() && !renderer->sprite.empty()) _lastStateSpriteData[previous->Id()] = {renderer->sprite, renderer->color};
    else _lastStateSpriteData.erase(previous->Id());
  }
  Show(current);
}

// Shows the earlier item with its stored colour. The look of the item being dropped is not stored,
// unlike in OnItemSelected.
void SpriteTypePartBuilder::OnItemReverted(IBuildItem* previous, IBuildItem*) { Show(previous); }

void SpriteTypePartBuilder::OnRemovedSelection(IBuildItem*) {
  // An empty sprite would draw a white quad: the renderer is switched off instead.
  if (kx::SpriteRenderer* renderer = spriteRenderer.Get()) renderer->SetEnabled(false);
}

void SpriteTypePartBuilder::VisitFields(kx::FieldVisitor& v) {
  ItemablePartBuilder::VisitFields(v);
  v("spriteRenderer", spriteRenderer);
  v("_buildItemSpriteTypes", _buildItemSpriteTypes);
}

void SpriteTypePartBuilder::Validate(kx::ValidationReport& report) {
  if (buildName.empty()) report.Error("Part builder dosn't have name: " + Owner().Path());
  if (!spriteRenderer) report.Error("spriteRenderer is not set");
  else if (&spriteRenderer->Owner() != &Owner()) report.Error("the SpriteTypePartBuilder must sit on its renderer's object");
  if (_buildItemSpriteTypes.empty()) report.Error("the slot has no items");
  std::vector<std::string> ids;
  for (const auto& item : _buildItemSpriteTypes) {
    if (item.Sprite().empty()) report.Error("a sprite item has no sprite");
    if (item.lockDetails.preLocked && item.lockDetails.unLockVideoCount == 0)
      report.Error("item has 0 watch video price fix it!! " + item.Name());
    ReportName("the sprite name", item.Sprite(), report);
    ids.push_back(item.Id());
  }
  ReportDuplicateIds(ids, report);
}

// ---- Material items and slots ----

std::string BuildItemMaterialType::Material() const {
  return useDefaultMaterial ? ResourceManager::DefaultPartBuildMaterial() : _material;
}

std::string BuildItemMaterialType::Icon() const { return _icon.empty() ? ResourceManager::DefaultNoSprite() : _icon; }

std::vector<std::unique_ptr<ItemablePartBuilder::IUnLockableBuildItem>> MaterialTypePartBuilder::GetInitialBuildItems() {
  std::vector<std::unique_ptr<IUnLockableBuildItem>> out;
  kx::MeshRenderer* renderer = meshRenderer.Get();
  const bool showing = renderer && renderer->Enabled();
  // The name worn may carry an "(Instance)" suffix or spaces, so the comparison below goes through
  // SameName and not plain equality.
  const std::string worn = renderer ? renderer->CurrentMaterial().Name() : std::string();
  for (const auto& item : _buildItemMaterialTypes) {
    if (item.Id().empty()) {
      kx::Log::Error(Owner().Path() + ": a material item without a material is skipped");
      continue;
    }
    out.push_back(std::make_unique<MaterialDecorator>(&item, showing && builder::SameName(item.Material(), worn)));
  }
  return out;
}

std::vector<IBuildItem*> MaterialTypePartBuilder::GetBuildItemWithoutProgress() const {
  std::vector<IBuildItem*> out;
  for (const auto& item : _buildItemMaterialTypes) out.push_back(const_cast<BuildItemMaterialType*>(&item));
  return out;
}

// The renderer gets its own material before the base Init and before the items' painters receive
// it, so their edits do not reach other users of the shared one.
void MaterialTypePartBuilder::Init() {
  if (Initialized()) return;
  _lastStateMaterialData.clear();
  // The slot never edits a shared material.
  if (kx::MeshRenderer* renderer = meshRenderer.Get()) renderer->EditMaterial();
  ItemablePartBuilder::Init();
  // The material builders of the items paint this slot's renderer.
  for (const auto& item : _buildItemMaterialTypes)
    for (IExtraPart* extra : item.Extras())
      if (auto* painter = dynamic_cast<IMaterialSlotExtra*>(extra)) painter->SetSlot(meshRenderer.Get(), item.Material());
}

void MaterialTypePartBuilder::Show(IBuildItem* item) {
  kx::MeshRenderer* renderer = meshRenderer.Get();
  auto* material = dynamic_cast<IBuildItemMaterialType*>(item);
  if (!renderer || !material) return;
  renderer->SetEnabled(true);
  const std::string name = material->Material();
  if (!name.empty()) {
    if (renderer->GetWorld().System<kx::Resources>().MaterialExists(name)) {
      // Putting on the shared material replaces the slot's own copy, so EditMaterial has to follow
      // each time. Without it, later colour edits would land on the shared material.
      renderer->SetSharedMaterial(name);
      renderer->EditMaterial();
    } else if (missing_.insert(name).second) {
      kx::Log::Warning(Owner().Path() + ": material \"" + name + "\" not found; the look is kept");
    }
  }
  // A stored look replaces the whole material, including the one just set, so the player's edits
  // win over the authored state. It is applied even when the named material was not found.
  if (auto it = _lastStateMaterialData.find(item->Id()); it != _lastStateMaterialData.end()) renderer->SetMaterial(it->second);
}

// A copy of the worn material is stored under the old item's id before Show replaces it, and
// overwrites any earlier copy for that item. With the renderer off there is no look to keep, so
// the entry is removed.
void MaterialTypePartBuilder::OnItemSelected(IBuildItem* previous, IBuildItem* current) {
  kx::MeshRenderer* renderer = meshRenderer.Get();
  if (previous && renderer) {
    if (renderer->Enabled()) _lastStateMaterialData.insert_or_assign(previous->Id(), renderer->CurrentMaterial());
    else _lastStateMaterialData.erase(previous->Id());
  }
  Show(current);
}

void MaterialTypePartBuilder::OnItemReverted(IBuildItem* previous, IBuildItem*) { Show(previous); }

void MaterialTypePartBuilder::OnRemovedSelection(IBuildItem*) {
  // An empty material would be replaced by the default one: the renderer is switched off.
  if (kx::MeshRenderer* renderer = meshRenderer.Get()) renderer->SetEnabled(false);
}

void MaterialTypePartBuilder::VisitFields(kx::FieldVisitor& v) {
  ItemablePartBuilder::VisitFields(v);
  v("meshRenderer", meshRenderer);
  v("_buildItemMaterialTypes", _buildItemMaterialTypes);
}

// Ids come from Material(), so two items with useDefaultMaterial set share one id and are
// reported, even if their _material names differ.
void MaterialTypePartBuilder::Validate(kx::ValidationReport& report) {
  if (buildName.empty()) report.Error("Part builder dosn't have name: " + Owner().Path());
  if (!meshRenderer) report.Error("meshRenderer is not set");
  if (_buildItemMaterialTypes.empty()) report.Error("the slot has no items");
  std::vector<std::string> ids;
  for (const auto& item : _buildItemMaterialTypes) {
    if (!item.useDefaultMaterial && item._material.empty()) report.Error("a material item has no material");
    ReportName("the material name", item._material, report);
    ids.push_back(item.Id());
  }
  ReportDuplicateIds(ids, report);
}
