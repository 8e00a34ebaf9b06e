/*
 * Treats a gun's slots as one build that is initialised, saved, reverted and summed together.
 * Slots offer items, and an item's extras may be slots again, so the walks over this graph guard
 * against cycles. SetGun must come before Init, which prepares nested slots ahead of those that
 * carry them. Saving and reverting both drop open previews first, and the statistics add the
 * changes of the top-level slots to the gun's base figures. Validate checks the authored lists
 * that all this relies on.
 */
#include "builder/gun_builder.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "builder/gun_stats.h"
#include "builder/part_builder_kinds.h"
#include "core/init_behaviour.h"
#include "core/state_save.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "storage/resource_manager.h"

KX_REGISTER_COMPONENT(GunBuilder);

namespace {

// Depth-first search in which path holds the slots from the start down to the current one. An item
// without extras has depth 0, so a slot with only such items has depth 1, and a slot with an item
// that carries that slot has depth 2.
struct DepthWalk {
  std::vector<const IPartBuild*> path;
  bool cycle = false;

  int Of(const IPartBuild* builder) {
    auto* itemable = dynamic_cast<const IItemablePartBuild*>(builder);
    if (!itemable) return 0;
    if (std::find(path.begin(), path.end(), builder) != path.end()) {
      cycle = true;
      return 0;
    }
    path.push_back(builder);
    int depth = 0;
    for (const IBuildItem* item : itemable->GetBuildItemWithoutProgress()) depth = std::max(depth, Of(item) + 1);
    // Leaving the path here lets two sibling items carry the same slot without it being taken for
    // a cycle; only a slot met below itself sets the flag.
    path.pop_back();
    return depth;
  }
  int Of(const IBuildItem* item) {
    int depth = 0;
    if (!item || !item->HasExtra()) return 0;
    for (IExtraPart* extra : item->Extras())
      if (auto* nested = dynamic_cast<const IPartBuild*>(extra)) depth = std::max(depth, Of(nested));
    return depth;
  }
};

// Logs once after the whole walk, however often a cycle was met. The builder may be null, as in
// the item form of GetDepth, and the name is then empty.
void LogCycle(const DepthWalk& walk, const IPartBuild* builder) {
  if (walk.cycle) kx::Log::Error("Something Wrong: the nested slots below \"" + (builder ? builder->Name() : std::string()) + "\" form a cycle");
}

// Null entries are kept; PartBuilders and InitialBuilders filter them out.
template <class T>
std::vector<IPartBuild*> AsPartBuilds(const std::vector<kx::Ref<T>>& list) {
  std::vector<IPartBuild*> out;
  for (const auto& ref : list) out.push_back(ref.Get());
  return out;
}

// Types that IsStatsType rejects are left out, and if a type occurs twice the later value wins.
nlohmann::json StatsJson(const std::vector<Stat>& stats) {
  nlohmann::json out = nlohmann::json::object();
  for (const Stat& s : stats)
    if (IsStatsType(static_cast<int>(s.type))) out[StatExtension::ToFormatString(s.type)] = s.value;
  return out;
}

// Matches on the type name, so renaming such a component without changing this text would silently
// switch off the order check in Validate.
bool IsSaveAndRestore(const kx::Component* c) {
  return c && std::string(c->TypeName()).find("SaveAndRestore") != std::string::npos;
}

}  // namespace

namespace PartBuilderExtensions {

int GetDepth(const IPartBuild* builder) {
  DepthWalk walk;
  int depth = walk.Of(builder);
  LogCycle(walk, builder);
  return depth;
}

int GetDepth(const IBuildItem* item) {
  DepthWalk walk;
  int depth = walk.Of(item);
  LogCycle(walk, nullptr);
  return depth;
}

bool HasCycle(const IPartBuild* builder) {
  DepthWalk walk;
  walk.Of(builder);
  return walk.cycle;
}

}  // namespace PartBuilderExtensions

Gun* GunBuilder::GetGun() const { return dynamic_cast<Gun*>(gun_.Get()); }

void GunBuilder::SetGun(Gun* gun) { gun_.Reset(gun); }

// Leaves out null entries, which is why the loops over this list use its pointers without a test.
std::vector<IPartBuild*> GunBuilder::PartBuilders() const {
  std::vector<IPartBuild*> out;
  for (IPartBuild* p : AsPartBuilds(allPartBuilds))
    if (p) out.push_back(p);
  return out;
}

std::vector<IPartBuild*> GunBuilder::InitialBuilders() const {
  std::vector<IPartBuild*> out;
  for (IPartBuild* p : AsPartBuilds(_initialBuilders))
    if (p) out.push_back(p);
  return out;
}

void GunBuilder::Init() {
  Gun* gun = GetGun();
  // The gun is tested before the early return, so a call without one throws even after a
  // successful Init.
  if (!gun) throw std::logic_error(kNoGun);
  if (initialized_) return;
  std::vector<std::pair<int, IPartBuild*>> ordered;
  for (IPartBuild* p : PartBuilders()) ordered.emplace_back(PartBuilderExtensions::GetDepth(p), p);
  // Deepest first, so a nested slot is ready before the slot whose item carries it. The stable
  // sort keeps list order among equals: depths 1, 2, 1 run as the second, the first, then the
  // third.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [depth, p] : ordered) {
    // The slot receives the gun before its own Init runs.
    if (auto* part = dynamic_cast<PartBuild*>(p)) part->SetExtra(gun);
    if (auto* init = dynamic_cast<IInitializable*>(p)) init->Init();
  }
  // Set last, so if a slot throws, the builder still counts as uninitialised and a later call goes
  // through all slots again.
  initialized_ = true;
}

GunBuilder::ButtonAndPartBuild GunBuilder::GetUIDetailsForPartBuilder(const ItemablePartBuilder* partBuilder) const {
  ButtonAndPartBuild details;
  // The null test keeps a null argument from matching an entry whose slot is unset.
  for (const auto& entry : _buttonAndPartBuilders)
    if (partBuilder && entry._partBuilder.Get() == partBuilder) {
      details._partBuilder = entry._partBuilder;
      details._targetTransform = entry._targetTransform;
      break;
    }
  // Every slot gets the default button; the field is the resource holder's authored one.
  if (ResourceManager* resources = ResourceManager::Instance()) details._buttonTemplate = resources->_defaultPartBuildButton;
  return details;
}

void GunBuilder::DropPreviews() {
  for (IPartBuild* p : PartBuilders())
    if (auto* droppable = dynamic_cast<IPreviewDroppable*>(p)) droppable->DropPreview();
}

bool GunBuilder::Dirty() const {
  for (IPartBuild* p : PartBuilders())
    if (p->Dirty()) return true;
  return false;
}

void GunBuilder::Save() {
  DropPreviews();
  // Read after the previews are dropped but before waiting items are reverted, so those reverts
  // cannot change the answer.
  const bool dirty = Dirty();
  // Runs even when nothing is dirty, so an item that was only tried on does not stay after a save.
  for (IPartBuild* p : PartBuilders())
    if (auto* slot = dynamic_cast<ItemablePartBuilder*>(p); slot && slot->CurrentState() == ItemablePartBuilder::State::WaitingForCommit)
      slot->RevertItem();
  if (!dirty) return;
  if (StateSaveManager::StateChanged.Empty()) kx::Log::Error("Something Wrong: no saved-build store listens; the build is not stored");
  static const std::vector<Database::SavePartFactory*> kNoFactories;
  // The notice goes out before any slot saves, so listeners run while the slots are still in their
  // unsaved state.
  StateSaveManager::NotifyStateChanged(nullptr, kNoFactories);
  for (IPartBuild* p : PartBuilders()) p->Save();
}

void GunBuilder::Revert() {
  DropPreviews();
  // A dirty slot reverts as a whole; a clean one only gives up an item that waits for commit.
  for (IPartBuild* p : PartBuilders()) {
    if (p->Dirty()) p->Revert();
    else if (auto* slot = dynamic_cast<ItemablePartBuilder*>(p); slot && slot->CurrentState() == ItemablePartBuilder::State::WaitingForCommit)
      slot->RevertItem();
  }
}

// Uses an explicit stack taken from the back, so the last listed slot is visited first and the
// result does not follow list order. Each object appears once, even when several items share it.
std::vector<kx::SceneObject*> GunBuilder::BuildItemObjects() const {
  std::vector<kx::SceneObject*> out;
  std::set<const IPartBuild*> seen;
  std::vector<const IPartBuild*> pending;
  for (IPartBuild* p : PartBuilders()) pending.push_back(p);
  while (!pending.empty()) {
    const IPartBuild* p = pending.back();
    pending.pop_back();
    // Skipping slots already seen is what ends the loop when the nesting has a cycle, and it saves
    // repeated work on shared slots.
    if (!seen.insert(p).second) continue;
    auto* itemable = dynamic_cast<const IItemablePartBuild*>(p);
    if (!itemable) continue;
    for (IBuildItem* item : itemable->GetBuildItemWithoutProgress()) {
      if (auto* go = dynamic_cast<IBuildItemGoType*>(item))
        if (kx::SceneObject* o = go->PartGO(); o && std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
      for (IExtraPart* extra : item->Extras())
        if (auto* nested = dynamic_cast<const IPartBuild*>(extra)) pending.push_back(nested);
    }
  }
  return out;
}

// A slot is top-level unless an item of a listed slot carries it as an extra.
std::vector<const ItemablePartBuilder*> GunBuilder::TopLevelSlots() const {
  std::set<const IExtraPart*> nested;
  std::vector<const ItemablePartBuilder*> slots;
  for (IPartBuild* p : PartBuilders()) {
    auto* slot = dynamic_cast<const ItemablePartBuilder*>(p);
    if (!slot) continue;
    slots.push_back(slot);
    for (IBuildItem* item : slot->GetBuildItemWithoutProgress())
      for (IExtraPart* extra : item->Extras()) nested.insert(extra);
  }
  // Removal waits until all extras are gathered, because a nested slot may be listed before its
  // parent.
  std::erase_if(slots, [&](const ItemablePartBuilder* s) { return nested.count(static_cast<const IExtraPart*>(s)) > 0; });
  return slots;
}

// Nested slots are not asked directly, so their changes must arrive through the StatDeltas of the
// slot above; adding them here as well would count them twice.
std::vector<Stat> GunBuilder::Deltas(bool shown) const {
  std::vector<Stat> out;
  for (const ItemablePartBuilder* slot : TopLevelSlots()) AddStats(out, slot->StatDeltas(shown));
  return out;
}

std::vector<Stat> GunBuilder::BaseStats() const {
  Gun* gun = GetGun();
  // Falls back to a gun on the same object, so the figures are available before SetGun. With no
  // gun at all the base is empty.
  if (!gun) gun = Owner().GetComponent<Gun>();
  return gun ? gun->GunDetails().BaseStats() : std::vector<Stat>{};
}

std::vector<Stat> GunBuilder::CurrentStats() const { return (StatGroup(BaseStats()) + StatGroup(Deltas(false))).Stats(); }

std::vector<Stat> GunBuilder::PreviewedStats() const { return (StatGroup(BaseStats()) + StatGroup(Deltas(true))).Stats(); }

// The base figures would cancel out, so they are left out. With a base of 50, a committed change
// of 5 and a shown change of 8, the current value is 55, the previewed value 58 and the difference
// 3.
std::vector<Stat> GunBuilder::StatsDifference() const { return (StatGroup(Deltas(true)) - StatGroup(Deltas(false))).Stats(); }

void GunBuilder::VisitFields(kx::FieldVisitor& v) {
  v("allPartBuilds", allPartBuilds);
  v("_initialBuilders", _initialBuilders);
  v("_buttonAndPartBuilders", _buttonAndPartBuilders);
}

void GunBuilder::Validate(kx::ValidationReport& report) {
  for (const auto& p : allPartBuilds)
    if (!p) report.Error("allPartBuilds have some null items");
  for (const auto& p : allPartBuilds)
    if (p && PartBuilderExtensions::HasCycle(p.Get())) report.Error("the nested slots below \"" + p->Name() + "\" form a cycle");
  // Every slot below the gun is listed.
  for (auto* slot : Owner().GetComponentsInChildren<ItemablePartBuilder>(true))
    if (std::none_of(allPartBuilds.begin(), allPartBuilds.end(), [&](const auto& p) { return p.Get() == slot; }))
      report.Error(" Part builder not in all partbuilds:" + slot->Owner().Path());
  for (const auto& entry : _buttonAndPartBuilders)
    if (!entry._targetTransform)
      report.Error(std::string(" ") + (entry._partBuilder ? entry._partBuilder->Name() : std::string("?")) + "-Camera Point");
  for (const auto& p : _initialBuilders)
    if (!p) report.Error("_initialBuilders have some null items");

  // The saved build is restored before the slots read their selection, and no entry of the
  // gun's initialisation lists sits under an object a build item may hide.
  auto* gun = Owner().GetComponent<InitBehaviour>();
  // The remaining checks concern the initialisation lists, which only exist with an InitBehaviour.
  if (!gun) return;
  auto indexOf = [&](auto&& match) {
    for (std::size_t i = 0; i < gun->laterInitializables.size(); ++i)
      if (match(gun->laterInitializables[i].Get())) return static_cast<int>(i);
    return -1;
  };
  // An index of -1 means the component is not in the list.
  const int builderAt = indexOf([&](const kx::Component* c) { return c == this; });
  const int restoreAt = indexOf(IsSaveAndRestore);
  const bool hasRestore = std::any_of(Owner().Components().begin(), Owner().Components().end(),
                                      [](const auto& c) { return IsSaveAndRestore(c.get()); });
  // A restore component on the gun must be listed, and ahead of the builder if that is listed too:
  // restore at 2 with the builder at 1 is an error, while an unlisted builder sets no order.
  if (hasRestore && (restoreAt < 0 || (builderAt >= 0 && restoreAt > builderAt)))
    report.Error("laterInitializables: SaveAndRestore must come before GunBuilder");
  std::vector<kx::SceneObject*> hideable = BuildItemObjects();
  for (auto* list : {&gun->earlierInitializables, &gun->laterInitializables})
    for (const auto& ref : *list)
      if (const kx::Component* c = ref.Get())
        for (kx::SceneObject* o : hideable)
          if (c->Owner().IsChildOf(o)) report.Error("an initialisation entry sits under the build item " + o->Path());
}

// The statistics are summed anew from the slots, not read from a cache, so the dump reflects the
// preview on show at that moment.
void GunBuilder::DumpState(nlohmann::json& state) const {
  state["initialized"] = initialized_;
  state["active"] = active_;
  state["dirty"] = Dirty();
  state["baseStats"] = StatsJson(BaseStats());
  state["stats"] = StatsJson(CurrentStats());
  state["previewedStats"] = StatsJson(PreviewedStats());
  state["statsDifference"] = StatsJson(StatsDifference());
}
