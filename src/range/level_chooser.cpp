/*
 * Runs the choice of a group, then of a level, and starts the range scene. Enabling either list
 * marks it pending, and its next OnFrame with a GameManager present rebuilds the tiles. A tap on a
 * group stores its id in the preferences and swaps the panels, and the level list picks the id up
 * from there when it builds. UIManagerForLevelChooser decides which panel opens first, handles
 * Back, and drops the stored id whenever the level list is not showing.
 */
#include "range/level_chooser.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "app/game_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "range/level_tiles.h"
#include "storage/data_manager.h"

KX_REGISTER_COMPONENT(LevelGroupPannelScript);
KX_REGISTER_COMPONENT(LevelPannelScript);
KX_REGISTER_COMPONENT(UIManagerForLevelChooser);

namespace {

// Does nothing for a missing object or one already in the wanted state, so callers can pass
// optional references and repeat calls freely.
void Show(kx::SceneObject* o, bool on) {
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}

// Each enabling rebuilds its list, so the old tiles must go first or they would appear twice.
// References whose object is already gone are skipped.
void ClearTiles(kx::World& world, std::vector<kx::Ref<kx::SceneObject>>& tiles) {
  for (auto& t : tiles)
    if (kx::SceneObject* o = t.Get()) world.Destroy(o);
  tiles.clear();
}

// Null if the template name is empty or unknown, or if there is no parent. The local scale is set
// to 1 whatever the template had.
kx::SceneObject* MakeTile(kx::World& world, const std::string& templateName, kx::SceneObject* parent) {
  kx::SceneObject* original = templateName.empty() ? nullptr : world.Content().Template(templateName);
  if (!original || !parent) return nullptr;
  kx::SceneObject* tile = world.Instantiate(*original, parent);
  tile->GetTransform().SetLocalScale(kx::Vec3(1.0f));
  return tile;
}

std::string ScrollKey(int groupId) { return LevelPannelScript::kScrollKeyPrefix + std::to_string(groupId); }

}  // namespace

// --- group list ---

void LevelGroupPannelScript::VisitFields(kx::FieldVisitor& v) {
  v("parent", parent);
  v("tileTemplate", tileTemplate);
  v("levelPannelScript", levelPannelScript);
}

// levelPannelScript is not demanded here; Choose does without it, but then no level list opens.
void LevelGroupPannelScript::Validate(kx::ValidationReport& report) {
  if (!parent) report.Error("parent is not set");
  if (tileTemplate.empty()) report.Error("tileTemplate is not set");
}

void LevelGroupPannelScript::OnFrame() {
  // The flag stays set until a GameManager exists, so an early enabling is delayed rather than
  // lost. SetUpPannel relies on this check when it dereferences the instance.
  if (pending_ && GameManager::Instance()) {
    pending_ = false;
    SetUpPannel();
  }
}

void LevelGroupPannelScript::SetUpPannel() {
  ClearTiles(GetWorld(), tileList);
  GameManager& gm = *GameManager::Instance();
  const auto& groups = gm.LevelGroups();
  if (groups.empty()) kx::Log::Warning("Level chooser: no level groups to show");
  for (const range::LevelGroup& g : groups) {
    kx::SceneObject* tile = MakeTile(GetWorld(), tileTemplate, parent.Get());
    // Every tile uses the same template and parent, so the first failure ends the loop with one
    // error instead of one per group.
    if (!tile) {
      kx::Log::Error("Level chooser: the group tile template '" + tileTemplate + "' cannot be made");
      return;
    }
    tile->SetName("Group" + std::to_string(g.id));
    if (auto* script = tile->GetComponentInChildren<LevelGroupUITileScript>(true)) {
      // The callback outlives this loop, so it keeps a copy of the id and not the reference g.
      const int id = g.id;
      script->InitUI({&g, gm.IsLevelGroupLocked(g.id)}, [this, id] { Choose(id); });
    }
    tileList.emplace_back(tile);
  }
}

void LevelGroupPannelScript::Choose(int groupId) {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  gm->SetCurrentLevelGroup(groupId);
  // Must be stored before the level list builds, as that list reads its group from this key.
  GetWorld().Prefs().SetInt(LevelPannelScript::kLastLevelGroupKey, groupId);
  Show(&Owner(), false);
  if (LevelPannelScript* levels = levelPannelScript.Get()) Show(&levels->Owner(), true);
}

void LevelGroupPannelScript::DumpState(nlohmann::json& state) const { state["tiles"] = tileList.size(); }

// --- level list ---

void LevelPannelScript::VisitFields(kx::FieldVisitor& v) {
  v("parent", parent);
  v("tileTemplate", tileTemplate);
  v("scrollRect", scrollRect);
  v("currentMissionTxt", currentMissionTxt);
}

void LevelPannelScript::Validate(kx::ValidationReport& report) {
  if (!parent) report.Error("parent is not set");
  if (tileTemplate.empty()) report.Error("tileTemplate is not set");
}

void LevelPannelScript::OnFrame() {
  if (pending_ && GameManager::Instance()) {
    pending_ = false;
    SetUpPannel();
  }
}

void LevelPannelScript::SetUpPannel() {
  ClearTiles(GetWorld(), tileList);
  GameManager& gm = *GameManager::Instance();
  const range::LevelGroup* group = nullptr;
  kx::PreferenceStore& prefs = GetWorld().Prefs();
  // The stored id may name a group that no longer exists. The lookup then gives null and the first
  // group is used, just as when nothing was stored.
  if (prefs.HasKey(kLastLevelGroupKey)) group = gm.GetLevelGroup(prefs.GetInt(kLastLevelGroupKey));
  if (!group && !gm.LevelGroups().empty()) group = &gm.LevelGroups().front();
  if (!group) {
    kx::Log::Warning("Level chooser: no level group to list");
    if (kx::ui::Text* t = currentMissionTxt.Get()) t->SetText("");
    return;
  }
  // Comes before the tiles, because the lock and top score lookups below pass a level number alone
  // and depend on the current group.
  gm.SetCurrentLevelGroup(group->id);
  if (kx::ui::Text* t = currentMissionTxt.Get()) t->SetText(group->groupName);
  for (const range::Level& l : group->levels) {
    kx::SceneObject* tile = MakeTile(GetWorld(), tileTemplate, parent.Get());
    if (!tile) {
      kx::Log::Error("Level chooser: the level tile template '" + tileTemplate + "' cannot be made");
      return;
    }
    const int no = l.levelDetails.levelNo;
    tile->SetName("Level" + std::to_string(no));
    if (auto* script = tile->GetComponentInChildren<LevelUITileScript>(true))
      script->InitUI({&l, gm.IsLevelLocked(no), GameManager::GetStarForPoints(l, gm.GetTopPointsForLevel(no))}, [this, no] { Choose(no); });
    tileList.emplace_back(tile);
  }
  // Last, since the scroll range depends on the tiles just added.
  LoadScrollPos(group->id);
}

void LevelPannelScript::LoadScrollPos(int id) {
  kx::ui::ScrollRect* scroll = scrollRect.Get();
  // A group whose position was never saved keeps the scroll position as it is.
  if (!scroll || !DataManagerGS::HasKey(ScrollKey(id))) return;
  // The content must have its new size before a position can be set on it.
  GetWorld().System<kx::ui::UiSystem>().LayoutNow();
  scroll->SetVerticalNormalizedPosition(DataManagerGS::GetFloat(ScrollKey(id), 1.0f));
}

void LevelPannelScript::SaveScrollPos() {
  GameManager* gm = GameManager::Instance();
  kx::ui::ScrollRect* scroll = scrollRect.Get();
  // A negative id means no group is current, so there is no key to save under.
  if (!gm || !scroll || gm->CurrentLevelGroupId() < 0) return;
  DataManagerGS::SetFloat(ScrollKey(gm->CurrentLevelGroupId()), scroll->VerticalNormalizedPosition());
}

void LevelPannelScript::DeleteLastEnteredGroup() { GetWorld().Prefs().DeleteKey(kLastLevelGroupKey); }

void LevelPannelScript::Choose(int levelNo) {
  GameManager* gm = GameManager::Instance();
  // After a successful LoadScene further taps are ignored, so a quick second tap cannot change the
  // level or load again.
  if (!gm || leaving_) return;
  // Saved under the current group's id while the list still exists.
  SaveScrollPos();
  gm->SetCurrentLevel(gm->CurrentLevelGroupId(), levelNo);
  // A false result leaves leaving_ clear, so the player can tap a level again.
  leaving_ = GameManager::LoadScene("ShootingRange", false);
}

void LevelPannelScript::DumpState(nlohmann::json& state) const {
  state["tiles"] = tileList.size();
  if (kx::ui::ScrollRect* s = scrollRect.Get()) state["scroll"] = s->VerticalNormalizedPosition();
}

// --- the chooser ---

void UIManagerForLevelChooser::VisitFields(kx::FieldVisitor& v) {
  v("starText", starText);
  v("selectText", selectText);
  v("_BannerPanel", _BannerPanel);
  v("GroupPanel", GroupPanel);
  v("LevelPanel", LevelPanel);
  v("backButton", backButton);
}

void UIManagerForLevelChooser::Validate(kx::ValidationReport& report) {
  if (!GroupPanel) report.Error("GroupPanel is not set");
  if (!LevelPanel) report.Error("LevelPanel is not set");
}

void UIManagerForLevelChooser::OnCreate() {
  auto banner = [this] {
    AdsManager* ads = AdsManager::Instance();
    Show(_BannerPanel.Get(), ads && ads->IsBannerShowing());
  };
  // Called once by hand, because the event reports later changes and not the state at creation.
  banner();
  AdsManager::OnBannerShowUpdate.Add(this, banner);
  if (kx::ui::Button* b = backButton.Get()) b->onClick.Add(this, [this] { Back(); });
  // The UI system's back action takes the same path as the on-screen button.
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kScene, [this] {
    Back();
    return true;
  });
}

void UIManagerForLevelChooser::OnDestroy() {
  // The event is static and outlives this object, so a listener left behind would run with a
  // dangling this.
  AdsManager::OnBannerShowUpdate.RemoveOwner(this);
  // An id of 0 means no handler was added. FindSystem allows for a UI system that is already gone
  // while the world is torn down.
  if (backHandler_)
    if (auto* ui = GetWorld().FindSystem<kx::ui::UiSystem>()) ui->RemoveBackHandler(backHandler_);
  backHandler_ = 0;
}

void UIManagerForLevelChooser::OnFirstFrame() {
  if (GameManager* gm = GameManager::Instance()) allStars = gm->GetAllStars();
  if (kx::ui::Text* t = starText.Get()) t->SetText("X " + std::to_string(allStars));
  // The stored key decides the first panel: present opens the level list, absent the group list.
  // It must be read before OnLateFrame, which deletes it while the level list is hidden.
  const bool levels = GetWorld().Prefs().HasKey(LevelPannelScript::kLastLevelGroupKey);
  Show(LevelPanel.Get(), levels);
  Show(GroupPanel.Get(), !levels);
}

void UIManagerForLevelChooser::OnLateFrame() {
  kx::SceneObject* levels = LevelPanel.Get();
  const bool showingLevels = levels && levels->ActiveSelf();
  if (kx::ui::Text* t = selectText.Get()) {
    const char* text = showingLevels ? "SELECT LEVEL" : "SELECT GROUP";
    if (t->GetText() != text) t->SetText(text);
  }
  // Keeps the key tied to the level list: leaving the scene from the group list brings the player
  // back to the groups, and leaving from the levels back to the levels.
  if (!showingLevels) GetWorld().Prefs().DeleteKey(LevelPannelScript::kLastLevelGroupKey);
}

void UIManagerForLevelChooser::Back() {
  kx::SceneObject* levels = LevelPanel.Get();
  if (levels && levels->ActiveSelf()) {
    if (auto* list = levels->GetComponent<LevelPannelScript>()) {
      // Both steps belong to going back one list: the position is saved for the next visit, and
      // the group is forgotten so that the scene does not reopen on it.
      list->SaveScrollPos();
      list->DeleteLastEnteredGroup();
    }
    Show(levels, false);
    Show(GroupPanel.Get(), true);
    return;
  }
  GameManager::LoadScene("Build", false);
}

void UIManagerForLevelChooser::DumpState(nlohmann::json& state) const {
  kx::SceneObject* levels = LevelPanel.Get();
  state["showing"] = levels && levels->ActiveSelf() ? "levels" : "groups";
  state["allStars"] = allStars;
  if (GameManager* gm = GameManager::Instance()) state["currentGroup"] = gm->CurrentLevelGroupId();
}
