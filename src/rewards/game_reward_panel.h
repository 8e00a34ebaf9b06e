#pragma once
// The daily-reward calendar panel: one tile per reward in day order, Collect while a reward
// waits and Close otherwise.
#include <vector>

#include "core/show_hidable.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace kx {
class AudioSource;
namespace ui {
class Button;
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
  bool setUp_ = false;
};
