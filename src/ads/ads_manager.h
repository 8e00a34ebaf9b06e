#pragma once
// The advertising manager. No advertising network is built in yet: every request answers that
// nothing was shown and no banner appears. The calls are counted so that callers can be tested.
#include "core/singleton.h"
#include "engine/core/event.h"

enum class VideoType { Interstitial = 0, Rewarded = 1 };

class AdsManager : public Singleton<AdsManager> {
  KX_COMPONENT(AdsManager)
 public:
  static inline kx::Event<> OnBannerShowUpdate;
  bool IsBannerShowing() const { return isBannerShowing_; }

  // Starts the advertising networks.
  void Init() { ++initCalls_; }
  // True when an app-open advertisement was shown.
  bool TryShowAppOpenOnStart() {
    ++appOpenRequests_;
    return false;
  }
  bool IsAdsAvaliable(VideoType) const { return false; }
  void ShowIntestitialAfterContinue() { ++interstitialRequests_; }

  int InitCalls() const { return initCalls_; }
  int AppOpenRequests() const { return appOpenRequests_; }
  int InterstitialRequests() const { return interstitialRequests_; }

 private:
  bool isBannerShowing_ = false;
  int initCalls_ = 0;
  int appOpenRequests_ = 0;
  int interstitialRequests_ = 0;
};
