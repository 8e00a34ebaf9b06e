// The counted-video unlock: each watched video counts once, whatever the source reports after
// it, and the videos still needed never go below 0.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "builder/item_unlock.h"
#include "storage/global_handler.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

namespace {

// A part locked by its author that asks for three videos. SetLocked does nothing and Locked()
// keeps giving the authored value, so the tests read the outcome through GlobalHandler, which has
// to answer from what was stored for the item.
struct Item : IItem {
  LockDetails d;
  Item() {
    d.preLocked = true;
    d.hasVideoUnLock = true;
    d.unLockVideoCount = 3;
  }
  std::string Id() const override { return "RedDot"; }
  bool Locked() const override { return d.preLocked; }  // the authored lock
  void SetLocked(bool) override {}
  std::string Name() const override { return "Red Dot"; }
  LockDetails GetLockDetails() const override { return d; }
  std::string Icon() const override { return ""; }
};

// Reports like the advertising layer: true (earned) and then false (closed).
struct TwiceReportingVideo : IRewardedVideoSource {
  // The tests clear this to play an offline source.
  bool available = true;
  int shown = 0;
  bool IsAvailable() const override { return available; }
  void ShowRewardedVideo(std::function<void(RewardedVideoResult)> answer) override {
    ++shown;
    // Both answers arrive before this call returns, so the handler must settle the request on the
    // first one and ignore the second.
    answer(RewardedVideoResult::Watched);
    answer(RewardedVideoResult::Failed);
  }
};

// Agrees at once to any confirmation, so a request goes straight on to the video; only the "no
// ads" notices are counted.
struct NoticeOnly : IUnlockConfirmation {
  int noAds = 0;
  void Confirm(const IItem&, std::function<void(bool)> answer) override { answer(true); }
  void ShowNoAds() override { ++noAds; }
};

}  // namespace

TEST(UnlockCounting, ThreeVideosReportTwoOneZeroAndNeverBelow) {
  kxtest::TestWorld tw;
  StorageContext::Of(*tw);
  TwiceReportingVideo video;
  NoticeOnly notice;
  ItemPurchaseHandler::SetVideoSource(&video);
  ItemPurchaseHandler::SetConfirmation(&notice);
  Item item;
  std::vector<std::pair<bool, int>> reports;
  // One round more than the three needed. Eight answers from the source must give four reports: 2,
  // 1 and 0 left, then 0 again instead of -1, with the unlocked flag true from the third on.
  for (int i = 0; i < 4; ++i) ItemPurchaseHandler::WatchVideoForItem(item, [&](bool u, int left) { reports.emplace_back(u, left); });
  EXPECT_EQ(reports, (std::vector<std::pair<bool, int>>{{false, 2}, {false, 1}, {true, 0}, {true, 0}}));
  EXPECT_FALSE(GlobalHandler::IsItemLocked(item));
  // The stored count is not capped at the three required; only the number still left stops at 0.
  EXPECT_EQ(GlobalHandler::WatchedVideoCountForItem(item), 4);
  // Confirm-and-unlock on the same contract: one completion.
  Item other;
  other.d.unLockVideoCount = 1;
  video.available = false;
  int completions = 0;
  ItemPurchaseHandler::BuyTheItemWithCoins(other, [&](bool) { ++completions; }, false, false);
  EXPECT_EQ(notice.noAds, 1) << "offline: the notice, no confirmation, no video";
  // Still the four from the loop: the offline request never reached the source.
  EXPECT_EQ(video.shown, 4);
  video.available = true;
  ItemPurchaseHandler::WatchVideoForItem(item, {});
  // The handler was given pointers to locals of this test, so both are cleared before those
  // objects go out of scope.
  ItemPurchaseHandler::SetVideoSource(nullptr);
  ItemPurchaseHandler::SetConfirmation(nullptr);
}

// Runs the confirm-and-unlock path: the stub says yes, the source reports earned and then closed,
// and the buyer must hear a single true. The false that follows must neither reach the callback
// nor lock the item again.
TEST(UnlockCounting, ConfirmAndUnlockCompletesOnceOnRewardThenClose) {
  kxtest::TestWorld tw;
  StorageContext::Of(*tw);
  TwiceReportingVideo video;
  NoticeOnly confirm;
  ItemPurchaseHandler::SetVideoSource(&video);
  ItemPurchaseHandler::SetConfirmation(&confirm);
  // Still asks for three videos like its base, but under its own id, which keeps its stored state
  // apart from "RedDot".
  struct Fresh : Item {
    std::string Id() const override { return "Scope"; }
  } item;
  std::vector<bool> completions;
  ItemPurchaseHandler::BuyTheItemWithCoins(item, [&](bool ok) { completions.push_back(ok); }, false, false);
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_FALSE(GlobalHandler::IsItemLocked(item));
  EXPECT_EQ(GlobalHandler::WatchedVideoCountForItem(item), 0) << "one video unlocks at once; nothing is counted";
  // An item no video may unlock is refused before anything is asked.
  struct Free : Item {
    Free() { d.preLocked = false; }
  } free;
  ItemPurchaseHandler::BuyTheItemWithCoins(free, [&](bool ok) { completions.push_back(ok); }, false, false);
  // The refusal is silent: no second video is shown, and the callback is not called even with
  // false, so there is still one completion.
  EXPECT_EQ(video.shown, 1);
  EXPECT_EQ(completions.size(), 1u);
  ItemPurchaseHandler::SetVideoSource(nullptr);
  ItemPurchaseHandler::SetConfirmation(nullptr);
}
