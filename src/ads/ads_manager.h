#pragma once
// The advertising manager. Until the SDKs are wired this form shows no banner and serves
// rewarded videos from a local placeholder that keeps the real contract: nothing is available
// without internet reachability, and a watched video reports true (reward earned) and then
// false (closed). While the placeholder plays its cover shows a countdown; the close button
// skips it (false only).
#include <functional>

#include "core/singleton.h"
#include "engine/core/event.h"

namespace kx::ui {
class Text;
class Button;
}  // namespace kx::ui

class AdsManager : public Singleton<AdsManager> {
  KX_COMPONENT(AdsManager)
 public:
  enum class VideoType { Interstitial = 0, Rewarded = 1, RewardedInterstitial = 2 };

  static inline kx::Event<> OnBannerShowUpdate;
  bool IsBannerShowing() const { return isBannerShowing_; }
  // What the banner network reports; raises OnBannerShowUpdate on a change.
  void SetBannerShowing(bool showing) {
    if (showing == isBannerShowing_) return;
    isBannerShowing_ = showing;
    OnBannerShowUpdate.Raise();
  }

  // Placeholder video length in unscaled seconds, and its cover (may be empty).
  float placeholderSeconds = 3.0f;
  kx::Ref<kx::SceneObject> _showingAdsPanel;
  kx::Ref<kx::ui::Text> _countdownTxt;
  kx::Ref<kx::ui::Button> _closeButton;
  // Stands in for the platform's internet reachability.
  bool internetReachable = true;
  bool VisitingMyLinks = false;

  // False without a manager, offline, while a video plays, and always for RewardedInterstitial.
  static bool IsAdsAvaliable(VideoType type);
  // Rewarded: `completed(true)` when the reward is earned, then `completed(false)` on close.
  // Nothing available: `completed(false)` once. Interstitial: never called.
  static void ShowAds(VideoType type, std::function<void(bool)> completed = {});
  bool Playing() const { return static_cast<bool>(playing_); }

  // Starts the advertising networks (none is built in yet: counted only).
  void Init() { ++initCalls_; }
  // True when an app-open advertisement was shown (never yet: counted only).
  bool TryShowAppOpenOnStart() {
    ++appOpenRequests_;
    return false;
  }
  void ShowIntestitialAfterContinue() { ++interstitialRequests_; }
  int InitCalls() const { return initCalls_; }
  int AppOpenRequests() const { return appOpenRequests_; }
  int InterstitialRequests() const { return interstitialRequests_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFrame() override;

 private:
  void ClosePlaceholder(bool earned);
  bool isBannerShowing_ = false;
  std::function<void(bool)> playing_;
  float remaining_ = 0.0f;
  int shown_ = 0;
  int initCalls_ = 0;
  int appOpenRequests_ = 0;
  int interstitialRequests_ = 0;
};
