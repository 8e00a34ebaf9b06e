/*
 * Wires the menu's buttons and back key to their actions, opens the daily rewards when one is
 * waiting, and asks the player before quitting. Questions share one pop-up panel: a method hands
 * over an answer callback and returns, and the callback acts later, when the player has chosen.
 * While that pop-up is blocking, a further question is refused. Store, privacy and share actions
 * first mark the visit on the ads manager, if there is one. The banner placeholder follows an
 * event, whereas the reward badge is polled each frame.
 */
#include "menu/gun_selection_ui_manager.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "core/pop_up_panel.h"
#include "core/show_hidable.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "menu/gun_selection_panel.h"
#include "platform/links/link_service.h"
#include "platform/platform_info.h"
#include "rewards/game_reward_manager.h"
#include "rewards/game_reward_panel.h"
#include "storage/resource_manager.h"

namespace GunSelection {

KX_REGISTER_COMPONENT(UIManager);

namespace {

// Accepts null and calls SetActive only on a real change, which keeps the per-frame badge update
// cheap.
void Show(kx::SceneObject* o, bool on) {
  if (o && o->ActiveSelf() != on) o->SetActive(on);
}

// A panel in its hide animation counts as closed even if Showing is still true, so it can be shown
// again at once and the back key moves on to its next step.
bool Open(const ShowHidable* panel) { return panel && panel->Showing() && panel->CurrentShowState() != ShowState::HideAnimation; }

}  // namespace

void UIManager::VisitFields(kx::FieldVisitor& v) {
  v("_dailyRewardPanel", _dailyRewardPanel);
  v("_gunSelectionPanel", _gunSelectionPanel);
  v("_BannerPanel", _BannerPanel);
  v("_versionText", _versionText);
  v("_infoAnimator", _infoAnimator);
  v("_popUpPanel", _popUpPanel);
  v("_rewardBtn", _rewardBtn);
  v("_rewardBadge", _rewardBadge);
  v("_infoBtn", _infoBtn);
  v("_infoCloseBtn", _infoCloseBtn);
  v("_rateBtn", _rateBtn);
  v("_shareBtn", _shareBtn);
  v("_moreGamesBtn", _moreGamesBtn);
  v("_privacyBtn", _privacyBtn);
  v("_quitBtn", _quitBtn);
}

// Only these three references are reported; the other fields may stay empty because each is tested
// for null before use.
void UIManager::Validate(kx::ValidationReport& report) {
  if (!_dailyRewardPanel) report.Error("_dailyRewardPanel is not set");
  if (!_gunSelectionPanel) report.Error("_gunSelectionPanel is not set");
  if (!_popUpPanel) report.Error("_popUpPanel is not set");
}

// Store deep links on a phone; the store's web pages on the desktop and in the browser.
std::string UIManager::StoreDetailsLink() {
#ifdef __ANDROID__
  return "market://details?id=" + kx::platform::PackageIdentifier();
#else
  return "https://play.google.com/store/apps/details?id=" + kx::platform::PackageIdentifier();
#endif
}

std::string UIManager::PublisherLink() {
#ifdef __ANDROID__
  return "market://search?q=pub:Brontwell";
#else
  return "https://play.google.com/store/apps/developer?id=Brontwell";
#endif
}

void UIManager::OnCreate() {
  instance_.Reset(this);
  // Skips a button that is not set. The listener is registered with this component as its owner.
  auto bind = [this](const kx::Ref<kx::ui::Button>& b, void (UIManager::*action)()) {
    if (kx::ui::Button* button = b.Get()) button->onClick.Add(this, [this, action] { (this->*action)(); });
  };
  bind(_rewardBtn, &UIManager::ShowDailyRewards);
  bind(_infoBtn, &UIManager::ShowInfo);
  bind(_infoCloseBtn, &UIManager::HideInfo);
  bind(_rateBtn, &UIManager::RateApp);
  bind(_shareBtn, &UIManager::ShareApp);
  bind(_moreGamesBtn, &UIManager::MoreApps);
  bind(_privacyBtn, &UIManager::OnPrivacyPolicyClick);
  bind(_quitBtn, &UIManager::QuitGame);
  if (kx::ui::Button* quit = _quitBtn.Get()) Show(&quit->Owner(), !kx::platform::IsBrowser());
  if (kx::ui::Text* t = _versionText.Get()) t->SetText("Version " + kx::platform::ApplicationVersion());
  // The returned id is kept because OnDestroy needs it to remove the handler, whose lambda
  // captures this.
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kScene, [this] { return OnBack(); });
}

void UIManager::OnEnable() {
  // The event reports only later updates, and OnDisable unsubscribes, so the current state is read
  // once on every enable.
  OnBannerLoaded();
  AdsManager::OnBannerShowUpdate.Add(this, [this] { OnBannerLoaded(); });
}

void UIManager::OnDisable() { AdsManager::OnBannerShowUpdate.RemoveOwner(this); }

void UIManager::OnDestroy() {
  AdsManager::OnBannerShowUpdate.RemoveOwner(this);
  // An id of 0 means no handler was registered. The UI system is looked up with FindSystem and
  // tested, so removal is skipped when there is none.
  if (backHandler_)
    if (auto* ui = GetWorld().FindSystem<kx::ui::UiSystem>()) ui->RemoveBackHandler(backHandler_);
  backHandler_ = 0;
}

void UIManager::OnFirstFrame() {
  ResourceManager::Ensure(GetWorld());
  // Checked at every visit, so a session left open still unlocks the next day.
  if (GameRewardManager* rewards = GameRewardManager::Instance()) rewards->UnlockNextReardIfCan();
  // Refreshed after the unlock attempt, so that the panel and the check below both see a reward
  // unlocked just now.
  if (GameRewardPanel* panel = _dailyRewardPanel.Get()) panel->Refresh();
  if (GameRewardManager::GetTodayReward()) ShowDailyRewards();
}

void UIManager::OnFrame() {
  if (kx::SceneObject* badge = _rewardBadge.Get()) Show(badge, GameRewardManager::GetTodayReward() != nullptr);
}

// Without an ads manager the placeholder is hidden.
void UIManager::OnBannerLoaded() {
  AdsManager* ads = AdsManager::Instance();
  Show(_BannerPanel.Get(), ads && ads->IsBannerShowing());
}

// Closes one thing per press: the reward panel first, then the information panel. With neither
// open, a blocking pop-up swallows the key, and otherwise the exit question appears. Every path
// returns true, so the key is always reported as used.
bool UIManager::OnBack() {
  if (GameRewardPanel* panel = _dailyRewardPanel.Get(); Open(panel)) {
    panel->Hide(true);
    return true;
  }
  if (ShowHidable* info = _infoAnimator.Get(); Open(info)) {
    info->Hide(true);
    return true;
  }
  PopUpPanel* popUp = _popUpPanel.Get();
  if (popUp && popUp->Blocking()) return true;
  // The answer arrives after this method has returned, so the callback holds a Ref and tests it
  // instead of capturing this.
  kx::Ref<UIManager> self(this);
  Confirm(kExitTitleBack, kExitMessage, [self](bool yes) {
    if (UIManager* m = self.Get(); m && yes) m->GetWorld().Quit();
  });
  return true;
}

// True means the question was shown, not that the player agreed. When there is no pop-up or it is
// blocking, the answer callback is dropped without being called.
bool UIManager::Confirm(const std::string& title, const std::string& message, std::function<void(bool)> answer) {
  PopUpPanel* popUp = _popUpPanel.Get();
  if (!popUp) {
    kx::Log::Error("Something Wrong: the menu has no pop-up panel");
    return false;
  }
  if (popUp->Blocking()) return false;
  popUp->ShowAsConfirmation(title, message, std::move(answer));
  return true;
}

void UIManager::OpenLink(const std::string& url) {
  // Set before the link service is called, so the flag is already up while Open runs.
  if (AdsManager* ads = AdsManager::Instance()) ads->VisitingMyLinks = true;
  GetWorld().System<kx::platform::LinkService>().Open(url);
}

void UIManager::ShowDailyRewards() {
  GameRewardPanel* panel = _dailyRewardPanel.Get();
  if (panel && !Open(panel)) panel->Show(true);
}

void UIManager::ShowInfo() {
  if (ShowHidable* info = _infoAnimator.Get(); info && !Open(info)) info->Show(true);
}

void UIManager::HideInfo() {
  if (ShowHidable* info = _infoAnimator.Get(); Open(info)) info->Hide(true);
}

// Uses the pop-up's own rating dialogue rather than Confirm, and so repeats the missing and
// blocking checks itself.
void UIManager::RateApp() {
  PopUpPanel* popUp = _popUpPanel.Get();
  if (!popUp || popUp->Blocking()) return;
  kx::Ref<UIManager> self(this);
  popUp->ShowForRateOnStore([self](bool yes) {
    UIManager* m = self.Get();
    if (!m) return;
    if (yes) {
      m->OpenLink(StoreDetailsLink());
      // Agreeing to visit the store is what counts as rated; whether a rating was left is not
      // known here.
      ResourceManager::SetRated(true);
    } else {
      ResourceManager::OnClickLater();
    }
  });
}

void UIManager::ShareApp() {
  kx::Ref<UIManager> self(this);
  Confirm(kShareTitle, kShareMessage, [self](bool yes) {
    UIManager* m = self.Get();
    if (!m || !yes) return;
    // Sharing does not pass through OpenLink, so the flag is set here as well.
    if (AdsManager* ads = AdsManager::Instance()) ads->VisitingMyLinks = true;
    // A failed share is not shown to the player.
    m->GetWorld().System<kx::platform::LinkService>().Share("Pimp weapons", StoreDetailsLink());
  });
}

void UIManager::MoreApps() {
  kx::Ref<UIManager> self(this);
  Confirm(kMoreTitle, kMoreMessage, [self](bool yes) {
    if (UIManager* m = self.Get(); m && yes) m->OpenLink(PublisherLink());
  });
}

void UIManager::QuitGame() {
  kx::Ref<UIManager> self(this);
  Confirm(kExitTitle, kExitMessage, [self](bool yes) {
    if (UIManager* m = self.Get(); m && yes) m->GetWorld().Quit();
  });
}

// Opens directly, without the confirmation that the share and more games buttons ask for.
void UIManager::OnPrivacyPolicyClick() { OpenLink(kPrivacyUrl); }

// Panel states go through Open, so a panel that is animating out is reported as not showing.
void UIManager::DumpState(nlohmann::json& state) const {
  state["rewardWaiting"] = GameRewardManager::GetTodayReward() != nullptr;
  state["infoShowing"] = Open(_infoAnimator.Get());
  state["rewardPanelShowing"] = Open(_dailyRewardPanel.Get());
  state["quitShown"] = _quitBtn && _quitBtn->Owner().ActiveSelf();
  state["quitRequested"] = GetWorld().QuitRequested();
}

}  // namespace GunSelection
