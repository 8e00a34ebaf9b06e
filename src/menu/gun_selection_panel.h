#pragma once
// The gun catalogue of the main menu: a snapping list with one tile per catalogue gun, each
// with a live preview; the centred tile is the selection, whose base statistics fill the stats
// panel and whose lock decides which unlock group shows. The selection is remembered in
// "LastOrCurrentSelectGunId1.0" and "LastOrCurrentSelectGunNumber1.0"; a stored id that is no
// longer in the catalogue, or a number out of range, opens tile 0 and rewrites both keys.
// Tapping the centred unlocked gun opens it in the workshop, once; a side tile is centred. The
// arrows step one gun and hide at either end of the list.
#include <string>
#include <vector>

#include "app/scene_loader.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Button;
class RectTransform;
class SnapScrollList;
class Text;
}  // namespace kx::ui
class GunTileUI;
class StatsPanel;
class IGunDetails;

class GunSelectionPanel : public kx::Component, public IWaiter {
  KX_COMPONENT(GunSelectionPanel)
 public:
  static constexpr const char* kGunIdKey = "LastOrCurrentSelectGunId1.0";
  static constexpr const char* kGunNumberKey = "LastOrCurrentSelectGunNumber1.0";
  static constexpr const char* kUnlocksIn = "Unlocks in {0} days";
  // An unlocked reward waits in the calendar; it has no countdown.
  static constexpr const char* kRewardWaiting = "Ready in Daily Rewards";

  std::string _tileTemplate = "menu/gun_tile";
  kx::Ref<kx::ui::RectTransform> _content;  // the list's content, padded so either end can centre
  kx::Ref<kx::ui::SnapScrollList> _scrollList;
  kx::Ref<kx::ui::Button> _nextBtn, _prevBtn;
  kx::Ref<StatsPanel> _statusPanel;
  kx::Ref<kx::ui::Text> _watchVideoTxt, _unLockCoinsTxt;
  kx::Ref<kx::SceneObject> _watchVideoGroup, _unLockCoinsGroup, _gameRewardLockGroup;
  kx::Ref<kx::ui::Button> _watchVideoBtn, _unLockCoinsBtn;
  kx::Ref<kx::ui::Text> _timeLeftGameReward;
  kx::Ref<kx::SceneObject> _lockEffect;
  kx::Ref<kx::ui::Text> _gunNameTxt;    // the selected gun's name
  kx::Ref<kx::SceneObject> _statsGroup;  // hidden with an empty catalogue
  kx::Ref<kx::ui::Button> _openBtn;      // opens the selected gun, as a tap on its tile does
  float _sideScale = 0.62f;              // preview size of a tile one step from the centre
  float _swingDegrees = 28.0f;           // the centred preview turns this far either way
  float _swingSpeed = 0.55f;             // radians of the swing per second
  std::string _swipeSound = "selector_click";  // when another gun comes to the centre
  float _previewWaitSeconds = 5.0f;  // real time; a preview still not ready then is not waited for

  const std::vector<kx::Ref<GunTileUI>>& Tiles() const { return _tiles; }
  GunTileUI* SelectedTile() const;
  int SelectedIndex() const { return _selectedIndex; }
  void SetSelectedIndex(int value);
  bool Initialized() const { return initialized_; }
  bool HaveToWait() const override { return !initialized_; }
  bool Opening() const { return opening_; }

  static std::string LastOrCurrentSelectGunId(kx::World& world);
  static int LastOrCurrentSelectGunNumber(kx::World& world);

  void RefreshForGun();
  void UpdateLockDetails();
  void OnClickNext();
  void OnClickPrevious();
  void OnClickWatchVideo();
  void OnClickCoinUnLock();
  void OnClickOpen();
  void GunTileUIOnClicked(GunTileUI* tile);

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnLateFrame() override;
  void OnDestroy() override;

 private:
  void BuildList();
  void Restore();
  void Select(int value, bool force);
  void PlacePreviews();
  void PadContent();
  void UpdateArrows();
  IGunDetails* SelectedGun() const;

  std::vector<kx::Ref<GunTileUI>> _tiles;
  int _selectedIndex = -1;
  bool built_ = false;
  bool initialized_ = false;
  bool opening_ = false;
  int lastClickFrame_ = -1;
  float swingTime_ = 0.0f;
  float waited_ = 0.0f;
  std::string daysText_;
};
