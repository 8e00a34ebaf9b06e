/*
 * Pairs calendar rewards with tiles by position and lets the player collect the one that waits.
 * `OnCreate` wires the tiles and buttons, and `Refresh` pushes the current reward states into
 * them. A tile click and the Collect button both end in `OnDailyRewardTileUIClicked`, which has
 * the manager store the collection before anything is shown or raised. Tiles made from the
 * template may come from `OnCreate` or from an earlier `Refresh`, whichever runs first.
 */
#include "rewards/game_reward_panel.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/selectable.h"
#include "rewards/game_reward_manager.h"
#include "rewards/game_reward_tile_ui.h"

KX_REGISTER_COMPONENT(GameRewardPanel);

void GameRewardPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("_tileList", _tileList);
  v("_tileTemplate", _tileTemplate);
  v("_tileParent", _tileParent);
  v("_window", _window);
  v("_windowWidth", _windowWidth);
  v("_windowWidthPerTile", _windowWidthPerTile);
  v("_windowMargin", _windowMargin);
  v("_collectBtn", _collectBtn);
  v("_closeBtn", _closeBtn);
  v("_fXOnCollected", _fXOnCollected);
}

void GameRewardPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!_collectBtn) report.Error("_collectBtn is not set");
  if (!_closeBtn) report.Error("_closeBtn is not set");
  for (std::size_t i = 0; i < _tileList.size(); ++i)
    if (!_tileList[i]) report.Error("_tileList[" + std::to_string(i) + "] is not set");
}

void GameRewardPanel::MakeTiles(std::size_t count) {
  kx::World& world = GetWorld();
  kx::SceneObject* original = world.Content().Template(_tileTemplate);
  kx::SceneObject* parent = _tileParent ? _tileParent.Get() : &Owner();
  // `_tileList` stays empty here, so the next `Refresh` tries again.
  if (!original) {
    kx::Log::Error("Daily rewards: no tile template '" + _tileTemplate + "'");
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    kx::SceneObject* o = world.Instantiate(*original, parent);
    o->SetName("Day" + std::to_string(k));
    o->GetTransform().SetLocalScale(kx::Vec3(1.0f));
    _tileList.emplace_back(o->GetComponent<GameRewardTileUI>());
  }
  if (kx::ui::RectTransform* w = _window.Get()) {
    kx::Vec2 size = w->SizeDelta();
    // With the default sizes 3 tiles give 420 + 600 = 1020, while 7 give 1820, which is cut to
    // 1340.
    size.x = std::clamp(_windowMargin + _windowWidthPerTile * static_cast<float>(count), _windowWidth.x, _windowWidth.y);
    w->SetSizeDelta(size);
  }
  // A long calendar closes up its row so every day fits.
  auto* row = parent->GetComponent<kx::ui::HorizontalLayoutGroup>();
  auto* rowRect = kx::ui::FindRect(*parent);
  // Fewer than two tiles have no gap to adjust, and the division by `count - 1` below relies on
  // this.
  if (!row || !rowRect || count < 2 || _tileList.empty() || !_tileList[0]) return;
  // The new tiles and window width must be laid out before the rectangles are measured.
  world.System<kx::ui::UiSystem>().LayoutNow();
  const float tile = kx::ui::FindRect(_tileList[0]->Owner())->GetRect().width;
  const float room = rowRect->GetRect().width - tile * static_cast<float>(count);
  // Spacing can only shrink from its authored value, down to 0. With 80 units left over and 5
  // tiles, each of the 4 gaps gets at most 20.
  row->spacing = std::clamp(room / static_cast<float>(count - 1), 0.0f, row->spacing);
  world.System<kx::ui::UiSystem>().MarkDirty();
}

void GameRewardPanel::OnCreate() {
  auto rewards = GameRewardManager::Rewards();
  if (_tileList.empty() && !_tileTemplate.empty()) MakeTiles(rewards.size());
  // A mismatch is logged and the panel carries on: surplus tiles are hidden below, and surplus
  // rewards get no tile.
  if (_tileList.size() != rewards.size())
    kx::Log::Error(std::string(kTileMismatch) + ": " + std::to_string(_tileList.size()) + " tiles, " +
                   std::to_string(rewards.size()) + " rewards");
  for (std::size_t k = 0; k < _tileList.size(); ++k) {
    GameRewardTileUI* tile = _tileList[k].Get();
    if (!tile) continue;
    if (k >= rewards.size()) {
      tile->Owner().SetActive(false);  // a tile with no reward is not shown
      continue;
    }
    tile->Clicked.Add(this, [this](GameRewardTileUI* t) { OnDailyRewardTileUIClicked(t); });
  }
  if (kx::ui::Button* b = _collectBtn.Get()) b->onClick.Add(this, [this] { OnClickCollect(); });
  if (kx::ui::Button* b = _closeBtn.Get())
    b->onClick.Add(this, [this] {
      // Ignored while the hide animation runs, so a second click does not start it again.
      if (Showing() && CurrentShowState() != ShowState::HideAnimation) Hide(true);
    });
  setUp_ = true;
  Refresh();
}

void GameRewardPanel::OnEnable() {
  ShowHidable::OnEnable();
  // Skipped until `OnCreate` has wired the tiles; it does its own refresh at the end.
  if (setUp_) Refresh();
}

void GameRewardPanel::Refresh() {
  auto rewards = GameRewardManager::Rewards();
  // Called on a hidden panel too (the menu refreshes it at every visit): its tiles exist then.
  if (_tileList.empty() && !_tileTemplate.empty()) MakeTiles(rewards.size());
  std::size_t n = std::min(rewards.size(), _tileList.size());
  for (std::size_t k = 0; k < n; ++k) {
    GameRewardTileUI* tile = _tileList[k].Get();
    if (!tile) continue;
    tile->SetMViewModel({rewards[k]});
    // At most one reward is available at a time, so the other days' tiles do not take clicks.
    tile->SetInteractable(GameRewardManager::IsRewardAvailable(*rewards[k]));
  }
  UpdateButtons();
}

// Exactly one of the two buttons is active, so a waiting reward leaves Collect as the only button.
void GameRewardPanel::UpdateButtons() {
  bool collectable = GameRewardManager::GetTodayReward() != nullptr;
  if (kx::ui::Button* b = _collectBtn.Get()) b->Owner().SetActive(collectable);
  if (kx::ui::Button* b = _closeBtn.Get()) b->Owner().SetActive(!collectable);
}

// Goes through the matching tile, so the button gives the same effect, event and sound as a click
// on the tile. Unlike that click, it then hides the panel.
void GameRewardPanel::OnClickCollect() {
  GameReward* today = GameRewardManager::GetTodayReward();
  if (!today) return;
  for (auto& ref : _tileList) {
    GameRewardTileUI* tile = ref.Get();
    if (tile && tile->GameReward() && tile->GameReward()->Id() == today->Id()) {
      OnDailyRewardTileUIClicked(tile);
      break;
    }
  }
  if (Showing() && CurrentShowState() != ShowState::HideAnimation) Hide(true);
}

// A tile already collected is ignored, while one that is neither collected nor today's throws,
// since `Refresh` keeps such tiles from being clickable.
void GameRewardPanel::OnDailyRewardTileUIClicked(GameRewardTileUI* tile) {
  if (!tile || !tile->GameReward()) return;
  const IGameReward& reward = *tile->GameReward();
  if (reward.Collected()) return;
  GameReward* today = GameRewardManager::GetTodayReward();
  if (!today || today->Id() != reward.Id()) throw InvalidOperationError();
  if (!GameRewardManager::CollectTodayReward()) return;
  // Tiles and buttons are updated before the event is raised, so listeners find the panel already
  // in its new state.
  Refresh();
  tile->CollectedEffect();
  OnRewardUnlocked.Raise();
  if (kx::AudioSource* fx = _fXOnCollected.Get()) fx->Play();
}

void GameRewardPanel::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  state["collectShown"] = _collectBtn && _collectBtn->Owner().ActiveSelf();
  state["closeShown"] = _closeBtn && _closeBtn->Owner().ActiveSelf();
}
