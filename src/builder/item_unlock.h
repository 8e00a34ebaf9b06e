#pragma once
// The unlock flow a slot starts for a locked item: the player confirms, watches one rewarded
// video, and on success the item is unlocked directly. The confirmation comes from the
// workshop's pop-ups and the video from the advertising layer; both are installed here (tests
// script them). An installed scene component that is destroyed reads as not installed.
#include <functional>
#include <memory>

#include "storage/items.h"

enum class RewardedVideoResult { Watched = 0, Failed = 1, NoAds = 2 };

class IUnlockConfirmation {
 public:
  virtual ~IUnlockConfirmation() = default;
  // Asks the player to confirm unlocking the item; answers once.
  virtual void Confirm(const IItem& item, std::function<void(bool)> answer) = 0;
  // Tells the player that no rewarded video is available.
  virtual void ShowNoAds() = 0;
};

class IRewardedVideoSource {
 public:
  virtual ~IRewardedVideoSource() = default;
  // Whether a video could be played now (false offline).
  virtual bool IsAvailable() const { return true; }
  // Plays one rewarded video; the flow takes its first answer only.
  virtual void ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) = 0;
};

class ItemPurchaseHandler {
 public:
  // Non-owning; null uninstalls.
  static void SetConfirmation(IUnlockConfirmation* confirmation);
  static void SetVideoSource(IRewardedVideoSource* source);

  // Checked first: an item not locked by design logs an error and starts nothing; without an
  // available video the "No Ads" notice shows. Then confirm, then video; on a watched video the item is unlocked through GlobalHandler and
  // `callback(true)` runs; a refusal or a failed video calls `callback(false)`; without a video
  // (none installed, or "No Ads") the notice shows and nothing is called. The item's id and
  // lock details are copied, so it need not outlive the flow.
  // Counted videos: one video; on a watched one it counts towards the item's unLockVideoCount
  // and `completed(unlocked, videos still needed ≥ 0)` runs once. Failed, skipped or no video:
  // nothing is written or called (no video logs "No Ads" and shows the notice).
  static void WatchVideoForItem(const IItem& item, std::function<void(bool, int)> completed);
  static void BuyTheItemWithCoins(const IItem& item, std::function<void(bool)> callback, bool withCoins, bool directly);
};
