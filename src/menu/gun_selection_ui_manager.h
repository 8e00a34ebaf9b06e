#pragma once
// The main menu around the gun list: the daily-reward panel (opened by itself when a reward
// waits, checked again at every visit), its button and badge, the information panel, the
// banner placeholder, the version text, the back key, and the rate, share, more games, privacy
// and quit buttons (quit is hidden in the browser). Outside links go through the link service.
#include <functional>
#include <string>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx::ui {
class Button;
class Text;
}  // namespace kx::ui
class GameRewardPanel;
class GunSelectionPanel;
class PopUpPanel;
class ShowHidable;

namespace GunSelection {

class UIManager : public kx::Component {
  KX_COMPONENT_NAMED(UIManager, "GunSelection::UIManager")
 public:
  static constexpr const char* kExitTitleBack = "Confirm Exit?";
  static constexpr const char* kExitTitle = "Confirm Exit";
  static constexpr const char* kExitMessage = "Do you want to quit the game?";
  static constexpr const char* kShareTitle = "Share Game";
  static constexpr const char* kShareMessage = "Share Kalvex?";
  static constexpr const char* kMoreTitle = "More Games";
  static constexpr const char* kMoreMessage = "Check our other games on store?";
  static constexpr const char* kPrivacyUrl = "https://brontwell.com/kalvex/privacy";

  kx::Ref<GameRewardPanel> _dailyRewardPanel;
  kx::Ref<GunSelectionPanel> _gunSelectionPanel;
  kx::Ref<kx::SceneObject> _BannerPanel;
  kx::Ref<kx::ui::Text> _versionText;
  kx::Ref<ShowHidable> _infoAnimator;
  kx::Ref<PopUpPanel> _popUpPanel;
  kx::Ref<kx::ui::Button> _rewardBtn, _infoBtn, _infoCloseBtn, _rateBtn, _shareBtn, _moreGamesBtn, _privacyBtn, _quitBtn;
  kx::Ref<kx::SceneObject> _rewardBadge;

  static UIManager* Instance() { return instance_.Get(); }
  GameRewardPanel* DailyRewardPanel() const { return _dailyRewardPanel.Get(); }
  ::GunSelectionPanel* SelectionPanel() const { return _gunSelectionPanel.Get(); }

  static std::string StoreDetailsLink();
  static std::string PublisherLink();
  void ShowDailyRewards();
  void ShowInfo();
  void HideInfo();
  void RateApp();
  void ShareApp();
  void MoreApps();
  void QuitGame();
  void OnPrivacyPolicyClick();
  void OnBannerLoaded();
  // The back key's steps; true when it was used.
  bool OnBack();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  bool Confirm(const std::string& title, const std::string& message, std::function<void(bool)> answer);
  void OpenLink(const std::string& url);

  static inline kx::Ref<UIManager> instance_;
  kx::ListenerId backHandler_ = 0;
};

}  // namespace GunSelection
