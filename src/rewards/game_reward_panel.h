#pragma once
// The daily-reward calendar panel: one tile per reward in day order, Collect while a reward
// waits and Close otherwise. The tiles are authored, or (with no authored tile and a tile
// template) made from the template, one per reward, so the calendar's length is the content's.
#include <string>
#include <vector>

#include "core/show_hidable.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace kx {
class AudioSource;
namespace ui {
class Button;
class RectTransform;
}
}  // namespace kx

class GameRewardTileUI;

class GameRewardPanel : public ShowHidable {
  KX_COMPONENT(GameRewardPanel)
 public:
  static constexpr const char* kTileMismatch = "Daily Reward Tile Not Matched";
  // Raised after each collection.
  static inline kx::Event<> OnRewardUnlocked;

  std::vector<kx::Ref<GameRewardTileUI>> _tileList;
  std::string _tileTemplate;             // made per reward under _tileParent when _tileList is empty
  kx::Ref<kx::SceneObject> _tileParent;
  kx::Ref<kx::ui::RectTransform> _window;  // widened with the number of made tiles, within bounds
  kx::Vec2 _windowWidth{820.0f, 1340.0f};
  float _windowWidthPerTile = 200.0f, _windowMargin = 420.0f;
  kx::Ref<kx::ui::Button> _collectBtn;
  kx::Ref<kx::ui::Button> _closeBtn;
  kx::Ref<kx::AudioSource> _fXOnCollected;

  kx::ui::Button* CollectBtn() const { return _collectBtn.Get(); }
  void OnClickCollect();
  void OnDailyRewardTileUIClicked(GameRewardTileUI* tile);
  void UpdateButtons();
  // Shows every tile's reward again (after the calendar changed).
  void Refresh();
  bool SetUp() const { return setUp_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  void MakeTiles(std::size_t count);
  bool setUp_ = false;
};
