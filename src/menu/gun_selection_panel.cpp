/*
 * Shows the gun catalogue as a scrolling row of tiles with the stats, lock state and buttons of
 * the selected gun. The tiles are built on the first frame, then the panel waits for their
 * previews, or for a time limit, before it restores the stored choice. After that the scroll list
 * leads: arrows, swipes and taps on side tiles only move it, and the frame update selects
 * whichever tile it reports as centred. Each selection is stored in the preferences and refreshes
 * the panel. Opening a gun needs the centred tile, an unlocked gun and a loaded preview object.
 */
#include "menu/gun_selection_panel.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "builder/item_unlock.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/snap_scroll_list.h"
#include "engine/ui/ui_system.h"
#include "menu/gun_tile_ui.h"
#include "rewards/game_reward_manager.h"
#include "rewards/game_reward_panel.h"
#include "storage/global_handler.h"
#include "storage/items.h"
#include "storage/pref_manager.h"
#include "storage/resource_manager.h"
#include "ui/workshop/stats_panel.h"

KX_REGISTER_COMPONENT(GunSelectionPanel);

namespace {

void Show(kx::SceneObject* o, bool on) {
  // Does nothing on a missing object or an unchanged state, so the refresh methods can call it
  // freely.
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}

void SetText(kx::ui::Text* t, const std::string& text) {
  if (t && t->GetText() != text) t->SetText(text);
}

// Replaces only the first {0}; a pattern without one comes back unchanged.
std::string Format(std::string pattern, const std::string& a) {
  auto at = pattern.find("{0}");
  if (at != std::string::npos) pattern.replace(at, 3, a);
  return pattern;
}

}  // namespace

void GunSelectionPanel::VisitFields(kx::FieldVisitor& v) {
  v("_tileTemplate", _tileTemplate);
  v("_content", _content);
  v("_scrollList", _scrollList);
  v("_nextBtn", _nextBtn);
  v("_prevBtn", _prevBtn);
  v("_statusPanel", _statusPanel);
  v("_watchVideoTxt", _watchVideoTxt);
  v("_unLockCoinsTxt", _unLockCoinsTxt);
  v("_watchVideoGroup", _watchVideoGroup);
  v("_unLockCoinsGroup", _unLockCoinsGroup);
  v("_gameRewardLockGroup", _gameRewardLockGroup);
  v("_watchVideoBtn", _watchVideoBtn);
  v("_unLockCoinsBtn", _unLockCoinsBtn);
  v("_timeLeftGameReward", _timeLeftGameReward);
  v("_lockEffect", _lockEffect);
  v("_gunNameTxt", _gunNameTxt);
  v("_statsGroup", _statsGroup);
  v("_openBtn", _openBtn);
  v("_sideScale", _sideScale);
  v("_swingDegrees", _swingDegrees);
  v("_swingSpeed", _swingSpeed);
  v("_swipeSound", _swipeSound);
  v("_previewWaitSeconds", _previewWaitSeconds);
}

void GunSelectionPanel::Validate(kx::ValidationReport& report) {
  if (!_scrollList) report.Error("_scrollList is not set");
  if (_tileTemplate.empty()) report.Error("_tileTemplate is not set");
  if (!_statusPanel) report.Error("_statusPanel is not set");
}

std::string GunSelectionPanel::LastOrCurrentSelectGunId(kx::World& world) {
  auto guns = ResourceManager::Guns();
  // With nothing stored, the first gun of the catalogue is the choice, or an empty id when there
  // is no gun.
  return world.Prefs().GetString(kGunIdKey, guns.empty() ? std::string() : guns.front()->Id());
}

int GunSelectionPanel::LastOrCurrentSelectGunNumber(kx::World& world) { return world.Prefs().GetInt(kGunNumberKey, 0); }

void GunSelectionPanel::OnCreate() {
  // The splash's paced load holds its reveal until every preview has initialised.
  SceneLoader::AddWaiter(this);
  if (kx::ui::Button* b = _nextBtn.Get()) b->onClick.Add(this, [this] { OnClickNext(); });
  if (kx::ui::Button* b = _prevBtn.Get()) b->onClick.Add(this, [this] { OnClickPrevious(); });
  if (kx::ui::Button* b = _watchVideoBtn.Get()) b->onClick.Add(this, [this] { OnClickWatchVideo(); });
  if (kx::ui::Button* b = _unLockCoinsBtn.Get()) b->onClick.Add(this, [this] { OnClickCoinUnLock(); });
  if (kx::ui::Button* b = _openBtn.Get()) b->onClick.Add(this, [this] { OnClickOpen(); });
}

// The event is shared by the whole class rather than owned by this panel, so the listener must be
// removed again on disable and on destroy, or it would call into a panel that is gone.
void GunSelectionPanel::OnEnable() { GameRewardPanel::OnRewardUnlocked.Add(this, [this] { UpdateLockDetails(); }); }

void GunSelectionPanel::OnDisable() { GameRewardPanel::OnRewardUnlocked.RemoveOwner(this); }

void GunSelectionPanel::OnDestroy() { GameRewardPanel::OnRewardUnlocked.RemoveOwner(this); }

void GunSelectionPanel::OnFirstFrame() {
  // The catalogue must be loaded first, because BuildList makes one tile for each gun in it.
  ResourceManager::Ensure(GetWorld());
  BuildList();
}

void GunSelectionPanel::BuildList() {
  built_ = true;
  UpdateArrows();
  kx::ui::SnapScrollList* list = _scrollList.Get();
  kx::SceneObject* original = GetWorld().Content().Template(_tileTemplate);
  if (!list || !original) {
    kx::Log::Error("Gun selection: no scroll list or tile template '" + _tileTemplate + "'");
    return;
  }
  for (IGunDetails* gun : ResourceManager::Guns()) {
    kx::SceneObject* o = GetWorld().Instantiate(*original);
    GunTileUI* tile = o ? o->GetComponent<GunTileUI>() : nullptr;
    if (!tile) {
      kx::Log::Error("Gun selection: the tile template '" + _tileTemplate + "' has no GunTileUI");
      if (o) GetWorld().Destroy(o);
      return;
    }
    o->SetName("Tile_" + gun->Id());
    list->AddPanel(o);
    // Set after the tile has joined the list, so it ends at scale one whatever happened to it on
    // the way in.
    o->GetTransform().SetLocalScale(kx::Vec3(1.0f));
    tile->Clicked.Add(this, [this](GunTileUI* t) { GunTileUIOnClicked(t); });
    tile->BundleStatusChanged.Add(this, [this](GunTileUI* t, GunTileUI::BundleStatus) {
      // Any tile can report a change, but the panel shows details of the selected gun only.
      if (t == SelectedTile()) RefreshForGun();
    });
    tile->SetGunDetails(gun);
    tile->SetLocked(GlobalHandler::IsItemLocked(*gun));
    _tiles.emplace_back(tile);
  }
  if (_tiles.empty()) {
    kx::Log::Warning("Gun selection: the catalogue has no gun");
    // OnFrame returns early without tiles, so an empty catalogue has to be marked as initialized
    // here.
    initialized_ = true;
    RefreshForGun();
  }
}

// Turns the stored id and number into a tile index. With the id found at position 4 and a stored
// number of 2 in a list of six, tile 4 is opened and Select stores 4 as the new number.
void GunSelectionPanel::Restore() {
  kx::World& world = GetWorld();
  const int count = static_cast<int>(_tiles.size());
  const std::string id = LastOrCurrentSelectGunId(world);
  const int number = LastOrCurrentSelectGunNumber(world);
  int found = -1;
  for (int i = 0; i < count; ++i)
    if (GunTileUI* t = _tiles[i].Get(); t && t->GunId() == id) {
      found = i;
      break;
    }
  // The id names the gun; a number that disagrees with it (a reordered catalogue) is rewritten.
  int index = found;
  // The stored number must also lie inside the catalogue; otherwise the first gun opens.
  if (found < 0 || number < 0 || number >= count) {
    kx::Log::Info("Gun selection: stored gun '" + id + "' (" + std::to_string(number) + ") is not in the catalogue; opening the first");
    index = 0;
  }
  // Without animation: an animated restore would rewrite the keys for every panel it passes.
  world.System<kx::ui::UiSystem>().LayoutNow();
  // Padding measures the view and the first tile, so it needs the finished layout, and it must
  // come before the jump because it shifts where each panel lies.
  PadContent();
  if (kx::ui::SnapScrollList* list = _scrollList.Get()) list->GoToPanel(index, false);
  // Forced, so the keys and the panel are brought up to date even when the index has not changed.
  Select(index, true);
}

void GunSelectionPanel::OnFrame() {
  if (!built_ || _tiles.empty()) return;
  if (!initialized_) {
    // A preview that never gets ready must not hold the menu (and the splash) for good.
    waited_ += GetWorld().GetTime().UnscaledDeltaTime();
    const bool late = waited_ >= _previewWaitSeconds;
    for (const auto& t : _tiles)
      if (GunTileUI* tile = t.Get(); tile && tile->Gun() && !tile->PreviewReady()) {
        if (!late) return;
        kx::Log::Warning("Gun selection: the preview of '" + tile->GunId() + "' is not ready; the menu goes on without it");
      }
    // Runs before the flag is set, so clicks are ignored until a selection exists. Following the
    // centred panel starts on the next frame.
    Restore();
    initialized_ = true;
    return;
  }
  if (kx::ui::SnapScrollList* list = _scrollList.Get()) {
    int centred = list->CenteredPanel();
    // A negative index selects nothing, and an unchanged one is skipped so the sound plays once
    // for each change.
    if (centred >= 0 && centred != _selectedIndex) {
      SetSelectedIndex(centred);
      if (kx::Camera* camera = kx::Camera::Main(GetWorld()); camera && !_swipeSound.empty())
        kx::AudioSource::PlayClipAtPoint(GetWorld(), _swipeSound, camera->Owner().GetTransform().Position());
    }
  }
}

void GunSelectionPanel::OnLateFrame() {
  swingTime_ += GetWorld().GetTime().UnscaledDeltaTime();
  // Padding can move the tiles, so it comes before the previews are placed over them.
  PadContent();
  PlacePreviews();
}

void GunSelectionPanel::PadContent() {
  kx::ui::RectTransform* content = _content.Get();
  kx::ui::SnapScrollList* list = _scrollList.Get();
  auto* group = content ? content->Owner().GetComponent<kx::ui::HorizontalLayoutGroup>() : nullptr;
  kx::ui::RectTransform* view = list ? kx::ui::FindRect(list->Owner()) : nullptr;
  kx::SceneObject* first = list ? list->Panel(0) : nullptr;
  kx::ui::RectTransform* tile = first ? kx::ui::FindRect(*first) : nullptr;
  if (!group || !view || !tile) return;
  // Half the width left beside a tile goes on each side, so the first and last guns can reach the
  // centre. A view of 1000 and a tile of 400 give 300; a tile wider than the view gives 0.
  int pad = std::max(0, static_cast<int>((view->GetRect().width - tile->GetRect().width) * 0.5f));
  // This runs every frame, so an unchanged padding must stop here, before the layout is rebuilt.
  if (group->padding.left == pad && group->padding.right == pad) return;
  group->padding.left = group->padding.right = pad;
  GetWorld().System<kx::ui::UiSystem>().MarkDirty();
  GetWorld().System<kx::ui::UiSystem>().LayoutNow();
  // The list keeps the selected gun centred when the screen changes.
  if (_selectedIndex >= 0) list->GoToPanel(_selectedIndex, false);
}

void GunSelectionPanel::PlacePreviews() {
  kx::Camera* camera = kx::Camera::Main(GetWorld());
  kx::ui::SnapScrollList* list = _scrollList.Get();
  if (!camera || !list || _tiles.empty()) return;
  // The positions read below are only right once pending layout changes have been applied.
  GetWorld().System<kx::ui::UiSystem>().LayoutIfDirty();
  kx::ui::RectTransform* view = kx::ui::FindRect(list->Owner());
  if (!view) return;
  const float centreX = view->WorldRect().Center().x;
  // The distance between the first two tiles is the unit for measuring how far a tile is from the
  // centre. With a single tile it stays 0, and that tile counts as centred.
  float spacing = 0.0f;
  if (_tiles.size() > 1 && _tiles[0] && _tiles[1]) {
    auto* a = kx::ui::FindRect(_tiles[0]->Owner());
    auto* b = kx::ui::FindRect(_tiles[1]->Owner());
    if (a && b) spacing = std::fabs(b->WorldRect().Center().x - a->WorldRect().Center().x);
  }
  for (const auto& t : _tiles) {
    GunTileUI* tile = t.Get();
    if (!tile) continue;
    auto* rect = kx::ui::FindRect(tile->Owner());
    float away = (rect && spacing > 0.0f) ? std::fabs(rect->WorldRect().Center().x - centreX) / spacing : 0.0f;
    // Falls from 1 at the centre to 0 one tile away. With a side scale of 0.7, a tile halfway out
    // has near 0.5, so it gets emphasis 0.85 and half the swing; a neighbour gets 0.7 and no
    // swing.
    float near = std::clamp(1.0f - away, 0.0f, 1.0f);
    float emphasis = _sideScale + (1.0f - _sideScale) * near;
    float yaw = _swingDegrees * std::sin(swingTime_ * _swingSpeed) * near;
    tile->PlacePreview(*camera, emphasis, yaw);
  }
}

GunTileUI* GunSelectionPanel::SelectedTile() const {
  // No selection or an index outside the list gives null, which callers take as no gun.
  if (_selectedIndex < 0 || _selectedIndex >= static_cast<int>(_tiles.size())) return nullptr;
  return _tiles[_selectedIndex].Get();
}

IGunDetails* GunSelectionPanel::SelectedGun() const {
  GunTileUI* tile = SelectedTile();
  return tile ? tile->GunDetails() : nullptr;
}

void GunSelectionPanel::SetSelectedIndex(int value) { Select(value, false); }

void GunSelectionPanel::Select(int value, bool force) {
  if (value < 0 || value >= static_cast<int>(_tiles.size())) return;
  // Repeating the current index would only write the same keys and refresh again, so it is skipped
  // unless forced.
  if (value == _selectedIndex && !force) return;
  _selectedIndex = value;
  GunTileUI* tile = SelectedTile();
  if (tile && !tile->Active()) tile->Owner().SetActive(true);
  if (IGunDetails* gun = SelectedGun()) {
    // Id and number are written together: Restore finds the gun by the id and uses the number as a
    // check.
    GetWorld().Prefs().SetString(kGunIdKey, gun->Id());
    GetWorld().Prefs().SetInt(kGunNumberKey, value);
  }
  RefreshForGun();
}

void GunSelectionPanel::RefreshForGun() {
  IGunDetails* gun = SelectedGun();
  Show(_statsGroup.Get(), gun != nullptr);
  if (StatsPanel* stats = _statusPanel.Get()) {
    if (!gun) {
      // Without a gun the stats are cleared, so those of an earlier gun do not stay on screen.
      stats->SetCurrentStats(std::nullopt);
    } else {
      std::vector<StatsAndDifference> values;
      // There is nothing to compare a bare gun with, so each difference is 0.
      for (const Stat& s : gun->BaseStats()) values.push_back({s, 0.0f});
      stats->SetCurrentStats(values);
    }
  }
  SetText(_gunNameTxt.Get(), gun ? gun->Name() : std::string());
  UpdateArrows();
  UpdateLockDetails();
}

// The list does not wrap: an arrow shows only while there is a gun its way.
void GunSelectionPanel::UpdateArrows() {
  // With five guns, index 0 shows only the next arrow, index 4 only the previous one, and those
  // between show both.
  const int count = static_cast<int>(_tiles.size());
  if (kx::ui::Button* next = _nextBtn.Get()) Show(&next->Owner(), _selectedIndex >= 0 && _selectedIndex + 1 < count);
  if (kx::ui::Button* previous = _prevBtn.Get()) Show(&previous->Owner(), _selectedIndex > 0);
}

// Works out which way of unlocking to offer. A reward lock shows the reward group and hides the
// coin group and lock effect; the video group depends only on its own flag; an unlocked gun shows
// the open button instead.
void GunSelectionPanel::UpdateLockDetails() {
  IGunDetails* gun = SelectedGun();
  const bool locked = gun && GlobalHandler::IsItemLocked(*gun);
  const LockDetails d = gun ? gun->GetLockDetails() : LockDetails{};
  const bool reward = locked && d.gameRewardLock;
  if (GunTileUI* tile = SelectedTile()) tile->SetLocked(locked);
  Show(_lockEffect.Get(), locked && !d.gameRewardLock);
  Show(_watchVideoGroup.Get(), locked && d.hasVideoUnLock);
  Show(_unLockCoinsGroup.Get(), locked && !d.gameRewardLock);
  Show(_gameRewardLockGroup.Get(), reward);
  // Cleared first, so the countdown of a gun viewed earlier cannot remain.
  daysText_.clear();
  if (reward) {
    const GameReward* found = nullptr;
    for (GameReward* r : GameRewardManager::Rewards())
      if (r->GunId() == gun->Id()) {
        found = r;
        break;
      }
    // A reward that is no longer locked while its gun still is shows the waiting text; a locked
    // one shows the days left.
    if (found && !GameRewardManager::IsRewardLocked(*found)) {
      daysText_ = kRewardWaiting;
    } else if (found) {
      daysText_ = Format(kUnlocksIn, std::to_string(GameRewardManager::DaysLeftToUnlock(*found)));
    } else {
      kx::Log::Error("Something Wrong: no daily reward unlocks '" + gun->Id() + "'");
    }
  }
  if (kx::ui::Text* t = _timeLeftGameReward.Get()) {
    Show(&t->Owner(), !daysText_.empty());
    SetText(t, daysText_);
  }
  if (locked && d.hasVideoUnLock)
    SetText(_watchVideoTxt.Get(), std::to_string(GlobalHandler::WatchedVideoCountForItem(*gun)) + "/" + std::to_string(d.unLockVideoCount));
  if (kx::ui::Button* open = _openBtn.Get()) Show(&open->Owner(), gun && !locked);
}

void GunSelectionPanel::OnClickNext() {
  if (kx::ui::SnapScrollList* list = _scrollList.Get(); list && _selectedIndex + 1 < static_cast<int>(_tiles.size()))
    list->GoToPanel(_selectedIndex + 1);
}

void GunSelectionPanel::OnClickPrevious() {
  if (kx::ui::SnapScrollList* list = _scrollList.Get(); list && _selectedIndex > 0) list->GoToPanel(_selectedIndex - 1);
}

void GunSelectionPanel::OnClickWatchVideo() {
  IGunDetails* gun = SelectedGun();
  if (!gun) return;
  // The answer may come after the panel is gone, so the callback keeps a reference it can test
  // instead of a bare pointer.
  kx::Ref<GunSelectionPanel> self(this);
  ItemPurchaseHandler::WatchVideoForItem(*gun, [self](bool, int) {
    // Refreshes whatever the outcome and for the gun selected by then, which may be another one.
    if (GunSelectionPanel* p = self.Get()) p->RefreshForGun();
  });
}

void GunSelectionPanel::OnClickCoinUnLock() {
  IGunDetails* gun = SelectedGun();
  if (!gun) return;
  kx::Ref<GunSelectionPanel> self(this);
  ItemPurchaseHandler::BuyTheItemWithCoins(
      *gun,
      [self](bool ok) {
        // A purchase that fails changes nothing on the panel.
        if (GunSelectionPanel* p = self.Get(); p && ok) p->RefreshForGun();
      },
      false, true);
}

void GunSelectionPanel::OnClickOpen() {
  // Takes the same path as a tap on the tile, so the same checks apply.
  if (GunTileUI* tile = SelectedTile()) GunTileUIOnClicked(tile);
}

void GunSelectionPanel::GunTileUIOnClicked(GunTileUI* tile) {
  // The open button and a tap on the tile can both arrive in one frame: the first one acts.
  const int frame = static_cast<int>(GetWorld().GetTime().FrameCount());
  // Taps are also ignored before the stored choice is restored and once a scene load has been
  // accepted.
  if (!tile || opening_ || !initialized_ || frame == lastClickFrame_) return;
  lastClickFrame_ = frame;
  auto it = std::find_if(_tiles.begin(), _tiles.end(), [tile](const kx::Ref<GunTileUI>& t) { return t.Get() == tile; });
  if (it == _tiles.end()) return;
  const int index = static_cast<int>(it - _tiles.begin());
  if (index != _selectedIndex) {
    // A side tile comes to the centre first, so the gun opened is the one whose stats show.
    if (kx::ui::SnapScrollList* list = _scrollList.Get()) list->GoToPanel(index);
    return;
  }
  IGunDetails* gun = tile->GunDetails();
  if (!gun || GlobalHandler::IsItemLocked(*gun) || !tile->Gun()) return;
  // Keeps the result of the request: after a refusal the flag stays false and a later tap can try
  // again.
  opening_ = GameManager::LoadBuildScene(gun->Id());
}

void GunSelectionPanel::DumpState(nlohmann::json& state) const {
  state["initialized"] = initialized_;
  state["tiles"] = _tiles.size();
  state["selectedIndex"] = _selectedIndex;
  IGunDetails* gun = SelectedGun();
  state["selectedGunId"] = gun ? gun->Id() : "";
  state["locked"] = gun && GlobalHandler::IsItemLocked(*gun);
  state["opening"] = opening_;
  // Reports what is really switched on in the scene; an unset reference counts as hidden.
  auto shown = [](const kx::Ref<kx::SceneObject>& o) { return o && o->ActiveSelf(); };
  state["watchVideoGroup"] = shown(_watchVideoGroup);
  state["unLockCoinsGroup"] = shown(_unLockCoinsGroup);
  state["gameRewardLockGroup"] = shown(_gameRewardLockGroup);
  state["lockEffect"] = shown(_lockEffect);
  state["nextShown"] = _nextBtn && _nextBtn->Owner().ActiveSelf();
  state["previousShown"] = _prevBtn && _prevBtn->Owner().ActiveSelf();
  state["watchVideoText"] = _watchVideoTxt ? _watchVideoTxt->GetText() : "";
  state["daysText"] = daysText_;
}
