#pragma once
// The unlock flow a slot starts for a locked item: the player confirms, watches one rewarded
// video, and on success the item is unlocked directly. The confirmation and the video come
// from an installed flow (the workshop's pop-ups and the advertising layer); tests script it.
#include <functional>
#include <memory>

#include "storage/items.h"

enum class RewardedVideoResult { Watched = 0, Failed = 1, NoAds = 2 };

class IItemUnlockFlow {
 public:
  virtual ~IItemUnlockFlow() = default;
  // Asks the player to confirm unlocking the item; answers once.
  virtual void Confirm(const IItem& item, std::function<void(bool)> answer) = 0;
  // Plays one rewarded video; answers once.
  virtual void ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) = 0;
  // Shown when no rewarded video is available.
  virtual void ShowNoAds() {}
};

class ItemPurchaseHandler {
 public:
  // The flow in use; none means no video can be shown ("No Ads").
  static void SetFlow(std::shared_ptr<IItemUnlockFlow> flow);
  static IItemUnlockFlow* Flow();

  // Confirm, then video; on a watched video the item is unlocked through GlobalHandler and
  // `callback(true)` runs; a refusal or a failed video calls `callback(false)`; "No Ads"
  // calls nothing. The item's id and lock details are copied; it need not outlive the flow.
  static void BuyTheItemWithCoins(const IItem& item, std::function<void(bool)> callback, bool withCoins, bool directly);
};
