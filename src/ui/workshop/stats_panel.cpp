/*
 * Shows a list of statistics as tiles, reusing tiles instead of destroying them. SetCurrentStats
 * moves tiles between the shown list and the pool, instantiates the template only when both
 * together are too few, then hands each statistic to a tile. StatTileUI passes the numbers on to
 * its slider and keeps the statistic as given.
 */
#include "ui/workshop/stats_panel.h"

#include <algorithm>
#include <stdexcept>

#include "builder/gun_stats.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "ui/workshop/slider_with_difference.h"

KX_REGISTER_COMPONENT(StatTileUI);
KX_REGISTER_COMPONENT(StatsPanel);

void StatTileUI::VisitFields(kx::FieldVisitor& v) {
  v("_nameTxt", _nameTxt);
  v("_slider", _slider);
}

void StatTileUI::SetMaxStatValue(float max) {
  if (SliderWithDifference* s = _slider.Get()) s->SetMaxValue(max);
  _maxStat = max;
  // The slider keeps only clamped values, so the original is applied again: 80 shown under a
  // maximum of 50 is cut to 50, and returns to 80 when the maximum becomes 100.
  SetStat(_stat);
}

void StatTileUI::SetStat(const StatsAndDifference& stat) {
  if (kx::ui::Text* t = _nameTxt.Get()) {
    // A type whose name cannot be formatted leaves the tile unnamed, but its bar is still updated.
    try {
      t->SetText(StatExtension::ToFormatString(stat.stat.type));
    } catch (const std::exception& e) {
      kx::Log::Error(e.what());
      t->SetText("");
    }
  }
  if (SliderWithDifference* s = _slider.Get()) s->SetCurrentProgress({stat.stat.value, stat.Difference});
  _stat = stat;
}

void StatsPanel::VisitFields(kx::FieldVisitor& v) {
  v("_statsTileUITemplate", _statsTileUITemplate);
  v("_contentPanel", _contentPanel);
}

void StatsPanel::SetCurrentStats(std::optional<std::vector<StatsAndDifference>> stats) {
  // References to destroyed tiles are dropped first, because the code below counts and
  // dereferences the entries.
  auto prune = [](std::vector<kx::Ref<StatTileUI>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const kx::Ref<StatTileUI>& t) { return !t; }), list.end());
  };
  prune(_statTileUiList);
  prune(_statsPoolList);
  if (!stats) {
    for (auto& t : _statTileUiList) t->Owner().SetActive(false);
    _statsPoolList.insert(_statsPoolList.end(), _statTileUiList.begin(), _statTileUiList.end());
    _statTileUiList.clear();
    _stats.clear();
    return;
  }
  _stats = std::move(*stats);
  const std::size_t wanted = _stats.size();
  kx::ui::RectTransform* content = _contentPanel.Get();
  kx::SceneObject* tmpl = GetWorld().Content().Template(_statsTileUITemplate);
  // With 3 shown, 2 pooled and 6 wanted, one tile is made, and the refill loop below then takes
  // both pooled ones.
  while (_statTileUiList.size() + _statsPoolList.size() < wanted && content && tmpl) {
    kx::SceneObject* made = GetWorld().Instantiate(*tmpl, &content->Owner());
    auto* tile = made ? made->GetComponent<StatTileUI>() : nullptr;
    if (!tile) {
      kx::Log::Error("Something Wrong: the statistic tile template has no StatTileUI");
      if (made) GetWorld().Destroy(made);
      break;
    }
    _statTileUiList.emplace_back(tile);
  }
  while (_statTileUiList.size() > wanted) {
    _statTileUiList.front()->Owner().SetActive(false);
    _statsPoolList.push_back(_statTileUiList.front());
    _statTileUiList.erase(_statTileUiList.begin());
  }
  while (_statTileUiList.size() < wanted && !_statsPoolList.empty()) {
    _statTileUiList.push_back(_statsPoolList.front());
    _statsPoolList.erase(_statsPoolList.begin());
  }
  // Reached when a missing container or an unusable template kept the first loop from making
  // enough tiles.
  if (_statTileUiList.size() != wanted) {
    kx::Log::Error("Calculation wrong!");
    return;
  }
  for (auto& t : _statTileUiList) t->Owner().SetActive(true);
  // Pooling changes the list's order, so it is sorted by sibling index; statistic i then lands on
  // the i-th shown tile in the hierarchy.
  std::stable_sort(_statTileUiList.begin(), _statTileUiList.end(),
                   [](const kx::Ref<StatTileUI>& a, const kx::Ref<StatTileUI>& b) { return a->Owner().SiblingIndex() < b->Owner().SiblingIndex(); });
  for (std::size_t i = 0; i < wanted; ++i) {
    _statTileUiList[i]->SetMaxStatValue(Stat::DEF_MAX_VALUE);
    _statTileUiList[i]->SetStat(_stats[i]);
  }
}
