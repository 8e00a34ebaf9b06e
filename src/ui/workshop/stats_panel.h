/*
 * Keeps the state behind a list of stat rows. A tile holds one stat with its difference and a
 * maximum that starts at 100, and the panel holds its tiles in two lists, one in use and one
 * pooled. A caller hands the panel a whole list of stats, or nothing, and reads the list and the
 * tiles back through const references.
 */
#pragma once
// The statistics panel: a column of labelled bars (StatTileUI over SliderWithDifference),
// pooled: surplus tiles are hidden and reused, never destroyed.
#include <optional>
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "storage/items.h"

class SliderWithDifference;
namespace kx::ui {
class Text;
class RectTransform;
}  // namespace kx::ui

struct StatsAndDifference {
  Stat stat;
  float Difference = 0.0f;
};

class StatTileUI : public kx::Component {
  KX_COMPONENT(StatTileUI)
 public:
  kx::Ref<kx::ui::Text> _nameTxt;
  kx::Ref<SliderWithDifference> _slider;
  void SetMaxStatValue(float max);
  void SetStat(const StatsAndDifference& stat);
  const StatsAndDifference& GetStat() const { return _stat; }
  void VisitFields(kx::FieldVisitor& v) override;

 private:
  StatsAndDifference _stat;
  float _maxStat = 100.0f;
};

class StatsPanel : public kx::Component {
  KX_COMPONENT(StatsPanel)
 public:
  std::string _statsTileUITemplate = "ui/stat_tile";
  kx::Ref<kx::ui::RectTransform> _contentPanel;

  // None hides every tile into the pool.
  void SetCurrentStats(std::optional<std::vector<StatsAndDifference>> stats);
  // Refers to the panel's own vector, so a caller that needs the old values across a change of
  // stats has to copy them first.
  const std::vector<StatsAndDifference>& CurrentStats() const { return _stats; }
  const std::vector<kx::Ref<StatTileUI>>& TilesInUse() const { return _statTileUiList; }
  std::size_t PooledCount() const { return _statsPoolList.size(); }

  void VisitFields(kx::FieldVisitor& v) override;

 private:
  std::vector<kx::Ref<StatTileUI>> _statsPoolList;
  std::vector<kx::Ref<StatTileUI>> _statTileUiList;
  std::vector<StatsAndDifference> _stats;
};
