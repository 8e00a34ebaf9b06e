#pragma once
// The advertising manager: banner, interstitial, rewarded and app-open advertisements from a
// primary network with a backup for interstitials and rewarded videos, each kind through a
// waterfall of units from the highest price floor down; the counters and timers that decide
// when they appear live in the preferences as UTC ticks.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/ads/ad_network.h"
#include "engine/core/event.h"
#include "storage/pref_manager.h"

namespace kx::ui {
class CanvasGroup;
}

struct AdIDWithFloor {
  int Floor = 0;
  std::string AdUnitID;
  AdIDWithFloor() = default;
  AdIDWithFloor(int floor, std::string adUnitID) : Floor(floor), AdUnitID(std::move(adUnitID)) {}
};

struct Constants {
  static constexpr const char* GAME_START_COUNT = "GAME_START_COUNTER";
  static constexpr const char* consentCheckPath = "/getconfig/pubvendors";
};

class AdsManager : public Singleton<AdsManager> {
  KX_COMPONENT(AdsManager)
 public:
  enum class VideoType { Interstitial = 0, Rewarded = 1, RewardedInterstitial = 2 };

  static constexpr const char* kGameOverLeft = "GameOverLeft";
  static constexpr const char* kInMainActivity = "InMainActivity";
  static constexpr const char* kLastInterstitalShowedTime = "LastInterstitalShowedTime";
  static constexpr const char* kShowTimeBanner = "ShowTimeBanner";
  static constexpr const char* kLastTimeAOShowed = "LastTimeAOShowed";
  static constexpr const char* kLastTimeAppOpenAdShowed = "LastTimeAppOpenAdShowed";

  // Raised on every write of IsBannerShowing.
  static inline kx::Event<> OnBannerShowUpdate;
  // Sets the banner state as a network would report it (tests); raises OnBannerShowUpdate on a change.
  void SetBannerShowing(bool showing) {
    if (showing != isBannerShowing_) SetIsBannerShowing(showing);
  }
  // The player left through an advertisement or one of the game's links: the next return to
  // the foreground shows no app-open advertisement.
  static inline bool VisitingMyLinks = false;

  // The showing-ads cover and its canvas group (may be empty).
  kx::Ref<kx::SceneObject> _showingAdsPanel;
  kx::Ref<kx::ui::CanvasGroup> _showingAdsCanvasGroup;

  bool IsBannerShowing() const { return isBannerShowing_; }
  // The shown banner's height as a fraction of the screen height (0 while none shows).
  float BannerHeight() const;
  bool ShowingAds() const { return showingAds_; }
  bool Inilized() const { return inilized_; }

  // Once per run, after the consent question.
  void Init();
  void InitOtherPrimaryAds();
  static bool IsAdsAvaliable(VideoType type);
  // Rewarded: completed(true) when the reward is earned, then (primary) completed(false) on
  // close. Nothing available, or an advertisement already showing: completed(false) once.
  // Interstitial: never called.
  static void ShowAds(VideoType type, std::function<void(bool)> completed = {});
  void ShowIntestitialAfterContinue();
  bool TryShowAppOpenOnStart();
  // Drops every loaded advertisement and tells both networks that consent is withdrawn.
  void OnRevokeConsent();
  void ShowBanner() { BannerShowPrimary(); }
  void HideBanner() { BannerHidePrimary(); }
  void OnGameOver() { ShowInterstitialOnGameOver(); }

  // Stored values; times are UTC, the minimum date when absent or damaged.
  int GameOverLeft() const;
  int InMainActivity() const;
  static DateTime StoredTime(const char* key);
  bool BannerNotBlockedDueToClicks() const;
  bool AppOpenABlocked() const;
  bool IsAppOpenAdAvailable() const;
  bool IsRewardedPrimaryReady() const { return isLoadedRewardedPrimary_; }
  bool IsPrimaryInterstititalReady() const;
  bool IsBackupAdsRewardedAvaliable() const { return backupRewardedAvailable_; }
  bool IsBackupAdsInterstitialAvaliable() const { return backupInterstitialAvailable_; }
  // The backup's flag for Rewarded and Interstitial; false otherwise.
  bool IsBackupAdsReady(VideoType type) const {
    return type == VideoType::Rewarded ? backupRewardedAvailable_ : type == VideoType::Interstitial && backupInterstitialAvailable_;
  }
  int StartCount() const { return startCount_; }
  int BanerClickCont() const { return banerClickCont_; }

  const std::vector<AdIDWithFloor>& InterstitialAdListID() const { return _interstitialAdListID; }
  const std::vector<AdIDWithFloor>& BannerPrimaryListID() const { return BannerPrimaryListID_; }
  const std::vector<AdIDWithFloor>& AppOpenListID() const { return AppOpenListID_; }
  const std::vector<AdIDWithFloor>& RewarededAdListID() const { return RewarededAdListID_; }
  const std::vector<AdIDWithFloor>& RewarededAdListID_BACKUP() const { return RewarededAdListID_BACKUP_; }
  const std::vector<AdIDWithFloor>& InterstitialAdListID_BACKUP() const { return InterstitialAdListID_BACKUP_; }
  struct Positions {
    int banner = 0, appOpen = 0, rewarded = 0, interstitial = 0, rewardedBackup = 0, interstitialBackup = 0;
  };
  const Positions& WaterfallPositions() const { return pos_; }

  // Calls from the loading panel and the splash, counted for state dumps.
  int InitCalls() const { return initCalls_; }
  int AppOpenRequests() const { return appOpenRequests_; }
  int InterstitialRequests() const { return interstitialRequests_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnLevelFinishedLoading(kx::Scene* scene, kx::LoadSceneMode mode) override;

 private:
  kx::ads::AdNetworkService* Service() const;
  kx::ads::AdNetwork* Primary() const;
  kx::ads::AdNetwork* Backup() const;
  void EnsureNetworks();
  void Subscribe();
  void Unsubscribe();
  kx::ads::AdRequest CreateAdRequest() const;
  void SetIsBannerShowing(bool value);
  void SetShowingAds(bool value) { showingAds_ = value; }
  void SetCover(bool active);
  bool CoverActive() const;

  void RequestBannerAd(const std::string& id);
  void BannerShowPrimary();
  void BannerHidePrimary();
  void DisableBannerAdsToShow();
  void RequestAndLoadRewardedAd(const std::string& id);
  void RequestAndLoadInterstitialAd_Floor(const std::string& id);
  void RequestAndLoadAppOpenAd(const std::string& id);
  void LoadBackupAds(const std::vector<AdIDWithFloor>& list, int position);
  void LoadBannerWaterfall() { RequestBannerAd(BannerPrimaryListID_[pos_.banner].AdUnitID); }
  void LoadAppOpenWaterfall() { RequestAndLoadAppOpenAd(AppOpenListID_[pos_.appOpen].AdUnitID); }
  void LoadRewardedWaterfall() { RequestAndLoadRewardedAd(RewarededAdListID_[pos_.rewarded].AdUnitID); }
  void LoadInterstitialWaterfall() { RequestAndLoadInterstitialAd_Floor(_interstitialAdListID[pos_.interstitial].AdUnitID); }
  void AfterPause(float seconds, std::function<void()> step);

  void ShowRewardedAd();
  void ShowInterstitalWithLoadingPanel();
  void ShowInterstitialAdPrimary();
  void ShowInterstitialOnBackup();
  void ShowOpenAppPrimary();
  void ShowAdsInMainActivity();
  void ShowInterstitialOnGameOver();
  void ResetAdsCount();
  void OnInterstitalClosedPartial();
  void OnAppStateChanged(bool foreground);
  kx::Routine StartAnimation();
  kx::Routine ShowIntestitialAfterContinueCor();
  kx::Routine InitOtherPrimaryAdsCor();
  kx::Routine ChangeAlpha(float startAlpha, float endAlpha, float time);
  kx::Routine Delayed(float seconds, std::function<void()> step);

  // Primary network callbacks.
  void OnPrimaryLoaded(const std::string& unit);
  void OnPrimaryFailedToLoad(const std::string& unit, int code, const std::string& message);
  void OnPrimaryOpened(const std::string& unit);
  void OnPrimaryEarned(const std::string& unit);
  void OnPrimaryClosed(const std::string& unit, kx::ads::Completion completion);
  void OnPrimaryFailedToShow(const std::string& unit, int code, const std::string& message);
  // Backup network callbacks.
  void OnBackupAdsAdLoaded(const std::string& unit);
  void OnBackupAdsFailedToLoad(const std::string& unit, int code, const std::string& message);
  void OnBackupAdsShowStart(const std::string& unit);
  void OnBackupAdsShowClick(const std::string& unit);
  void OnBackupAdsShowComplete(const std::string& unit, kx::ads::Completion state);
  void OnBackupAdsShowFailure(const std::string& unit, int code, const std::string& message);
  bool IsBackupRewardedUnit(const std::string& unit) const;
  bool IsBackupInterstitialUnit(const std::string& unit) const;

  std::vector<AdIDWithFloor> _interstitialAdListID;
  std::vector<AdIDWithFloor> BannerPrimaryListID_;
  std::vector<AdIDWithFloor> AppOpenListID_;
  std::vector<AdIDWithFloor> RewarededAdListID_;
  std::vector<AdIDWithFloor> RewarededAdListID_BACKUP_;
  std::vector<AdIDWithFloor> InterstitialAdListID_BACKUP_;
  std::vector<std::string> testIds_;
  std::string gameIdBackupAds_;

  bool showingAds_ = false;
  bool inilized_ = false;
  bool isBannerShowing_ = false;
  int startCount_ = 0;
  std::string lastSceneName_;
  std::function<void(bool)> RewardedGrantBackupAds;
  std::function<void(bool)> PrimaryOnRewarded;
  bool backupInterstitialAvailable_ = false;
  bool backupRewardedAvailable_ = false;
  std::string bannerViewPrimary_;
  int banerClickCont_ = 0;
  bool isBannerLoaded_ = false;
  std::string appOpenRequest_;
  std::string appOpenAd_;
  DateTime loadTime_;
  std::string rewardedAdPrimary_;
  bool isLoadedRewardedPrimary_ = false;
  std::string interstitialPrimary_;
  Positions pos_;
  bool subscribed_ = false;
  kx::ads::AdNetwork* subscribedPrimary_ = nullptr;
  kx::ads::AdNetwork* subscribedBackup_ = nullptr;
  int initCalls_ = 0;
  int appOpenRequests_ = 0;
  int interstitialRequests_ = 0;
};
