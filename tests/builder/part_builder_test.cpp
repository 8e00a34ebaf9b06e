// A slot's preview, commit, save, revert and unlock cycle.
#include <gtest/gtest.h>

#include "builder_fixture.h"
#include "engine/core/log.h"
#include "storage/data_manager.h"
#include "storage/global_handler.h"

using buildertest::IdOf;
using buildertest::Rig;
using buildertest::RecordingSlot;
using buildertest::UnlockScope;
using State = ItemablePartBuilder::State;

namespace {
std::optional<int> None() { return std::nullopt; }
}  // namespace

TEST(PartBuilder, PreviewTwiceThenCommit) {
  Rig r;
  auto* slot = r.AddSlot("Barrels", {"A", "B", "C"}, {"A"});
  slot->Init();
  int committed = 0;
  std::string committedId;
  // Counts commits and keeps the last id, so a notice raised for a mere preview would show up as a
  // wrong count.
  slot->PartCommitted().Add([&](IBuildItem* i) { ++committed, committedId = IdOf(i); });
  ASSERT_TRUE(slot->SelectItem(slot->GetItem(1)->Id()));
  ASSERT_TRUE(slot->SelectItem(slot->GetItem(2)->Id()));
  slot->CommitSelection();
  // Each entry names the item left and the item shown. The second preview starts from B, with no
  // return to A in between.
  EXPECT_EQ(slot->Joined(), "selected(A,B) selected(B,C)");
  // Selected is the committed index and CurrentlyActive the shown one. They differ only while a
  // preview waits, so after the commit both are 2.
  EXPECT_EQ(slot->Selected(), 2);
  EXPECT_EQ(slot->CurrentlyActive(), 2);
  EXPECT_EQ(committed, 1);
  EXPECT_EQ(committedId, slot->GetItem(2)->Id());
  EXPECT_TRUE(slot->Dirty());
  EXPECT_EQ(slot->CurrentState(), State::None);
  EXPECT_FALSE(r.Shown(slot, "A"));
  EXPECT_FALSE(r.Shown(slot, "B"));
  EXPECT_TRUE(r.Shown(slot, "C"));
}

TEST(PartBuilder, AllInactiveStartsEmptyAndRevertClearsTheSlot) {
  Rig r;
  auto* slot = r.AddSlot("Optics", {"A", "B"}, {});
  slot->Init();
  // An empty slot is valid: with no item shown, Init leaves both indices without a value and
  // reports nothing dirty.
  EXPECT_EQ(slot->Selected(), None());
  EXPECT_EQ(slot->CurrentlyActive(), None());
  EXPECT_FALSE(slot->Dirty());
  slot->SelectItem(slot->GetItem(1)->Id());
  slot->CommitSelection();
  EXPECT_TRUE(slot->Dirty());
  // Clearing the record here leaves only what Revert itself triggers.
  slot->calls.clear();
  slot->Revert();
  // The baseline has no item to go back to, so B is reported as removed and hidden instead of
  // being swapped for another item.
  EXPECT_EQ(slot->Joined(), "removed(B)");
  EXPECT_EQ(slot->Selected(), None());
  EXPECT_EQ(slot->CurrentlyActive(), None());
  EXPECT_FALSE(slot->Dirty());
  EXPECT_FALSE(r.Shown(slot, "B"));
}

TEST(PartBuilder, SaveDropsAnUncommittedPreview) {
  Rig r;
  auto* slot = r.AddSlot("Stock", {"A", "B"}, {"A"});
  slot->Init();
  slot->SelectItem(slot->GetItem(1)->Id());
  slot->calls.clear();
  slot->Save();
  // The pair gives the item that returns first, then the preview that is dropped.
  EXPECT_EQ(slot->Joined(), "reverted(A,B)");
  EXPECT_EQ(slot->CurrentlyActive(), 0);
  EXPECT_EQ(slot->CurrentState(), State::None);
  EXPECT_FALSE(slot->Dirty());
  EXPECT_TRUE(r.Shown(slot, "A"));
  EXPECT_FALSE(r.Shown(slot, "B"));
}

TEST(PartBuilder, SaveDropsAPreviewOnTopOfACommitAndKeepsTheCommit) {
  Rig r;
  auto* slot = r.AddSlot("Stock", {"A", "B", "C"}, {"A"});
  slot->Init();
  slot->SelectItem(slot->GetItem(1)->Id());
  slot->CommitSelection();
  slot->SelectItem(slot->GetItem(2)->Id());
  // At this point A is the old baseline, B is committed and C is only previewed. Save drops C and
  // makes B the baseline.
  slot->Save();
  EXPECT_EQ(slot->Selected(), 1);
  EXPECT_EQ(slot->CurrentlyActive(), 1);
  EXPECT_FALSE(slot->Dirty());
  EXPECT_TRUE(r.Shown(slot, "B"));
  EXPECT_FALSE(r.Shown(slot, "C"));
  // The saved baseline is what a later revert returns to.
  slot->SelectItem(slot->GetItem(0)->Id());
  slot->CommitSelection();
  slot->Revert();
  // Index 1 is B, the item saved above. Going back to A would mean that Save had not moved the
  // baseline.
  EXPECT_EQ(slot->Selected(), 1);
  EXPECT_TRUE(r.Shown(slot, "B"));
  EXPECT_FALSE(r.Shown(slot, "A"));
  EXPECT_FALSE(slot->Dirty());
}

TEST(PartBuilder, RevertDropsAPreviewWithoutACommit) {
  Rig r;
  auto* slot = r.AddSlot("Grip", {"A", "B"}, {"A"});
  slot->Init();
  slot->SelectItem(slot->GetItem(1)->Id());
  slot->Revert();
  // With nothing committed, Revert still has to end the pending preview, or the slot would go on
  // waiting for a commit.
  EXPECT_EQ(slot->CurrentState(), State::None);
  EXPECT_TRUE(r.Shown(slot, "A"));
  EXPECT_FALSE(r.Shown(slot, "B"));
}

TEST(PartBuilder, SelectingTheShownItemOrAnUnknownIdChangesNothing) {
  Rig r;
  auto* slot = r.AddSlot("Grip", {"A", "B"}, {"A"});
  slot->Init();
  // Selecting the shown item succeeds but triggers no callback and leaves no preview waiting,
  // which is why the commit below throws.
  EXPECT_TRUE(slot->SelectItem(slot->GetItem(0)->Id()));
  EXPECT_FALSE(slot->SelectItem("missing"));
  EXPECT_TRUE(slot->calls.empty());
  EXPECT_EQ(slot->CurrentlyActive(), 0);
  try {
    slot->CommitSelection();
    FAIL() << "a commit without a preview must throw";
  } catch (const std::logic_error& e) {
    // The leading space is part of the message.
    EXPECT_STREQ(e.what(), " The Current state is not in waiting for commit");
  }
}

TEST(PartBuilder, InitLeavesExactlyOneItemShown) {
  Rig r;
  // B and C both start shown, a state the slot has to repair during Init.
  auto* slot = r.AddSlot("Barrels", {"A", "B", "C"}, {"B", "C"});
  // The capture must exist before Init, because that is where the message is logged.
  kx::LogCapture log;
  slot->Init();
  // The first shown item in list order wins, here index 1, and later ones are hidden.
  EXPECT_EQ(slot->Selected(), 1);
  EXPECT_TRUE(r.Shown(slot, "B"));
  EXPECT_FALSE(r.Shown(slot, "C")) << "a second shown item would stay visible next to every preview";
  EXPECT_TRUE(log.Contains("Something Wrong"));
  // Previewing A hides B, and nothing else shows.
  slot->SelectItem(slot->GetItem(0)->Id());
  EXPECT_TRUE(r.Shown(slot, "A"));
  EXPECT_FALSE(r.Shown(slot, "B"));
  EXPECT_FALSE(r.Shown(slot, "C"));
}

// Bad indices give null, not an exception, so callers can pass -1 for "no item" and test the
// result.
TEST(PartBuilder, GetItemOutOfRangeIsNone) {
  Rig r;
  auto* empty = r.AddSlot("Empty", {}, {});
  empty->Init();
  EXPECT_EQ(empty->GetItem(0), nullptr);
  auto* slot = r.AddSlot("Two", {"A", "B"}, {"A"});
  slot->Init();
  EXPECT_EQ(slot->GetItem(-1), nullptr);
  EXPECT_EQ(slot->GetItem(2), nullptr);
  EXPECT_NE(slot->GetItem(1), nullptr);
}

TEST(PartBuilder, ALockedItemPreviewsButDoesNotCommit) {
  Rig r;
  auto* slot = r.AddSlot("Muzzle", {"A", "B"}, {"A"});
  // Set before Init, and with no unlock stored for this id the item reads as locked.
  r.Item(slot, "B")->_lockDetails.preLocked = true;
  slot->Init();
  ASSERT_TRUE(slot->GetItem(1)->Locked());
  ASSERT_TRUE(slot->SelectItem(slot->GetItem(1)->Id()));
  EXPECT_TRUE(r.Shown(slot, "B"));
  // The lock is enforced at commit, not at preview, so players can look at a locked part. The
  // refused commit leaves A selected and the slot clean.
  EXPECT_THROW(slot->CommitSelection(), std::logic_error);
  EXPECT_EQ(slot->Selected(), 0);
  EXPECT_FALSE(slot->Dirty());
  slot->Save();
  EXPECT_TRUE(r.Shown(slot, "A")) << "Finish never keeps a locked preview";
}

TEST(PartBuilder, UnlockAFreeItemStartsNothing) {
  Rig r;
  UnlockScope scope;
  auto* slot = r.AddSlot("Muzzle", {"A", "B"}, {"A"});
  slot->Init();
  int finished = 0;
  // Nothing needs unlocking, so neither the confirmation nor the callback runs. Callers must not
  // wait for the callback on a free item.
  slot->UnlockItem(slot->GetItem(1)->Id(), [&](bool) { ++finished; });
  EXPECT_EQ(scope.flow->confirms, 0);
  EXPECT_EQ(finished, 0);
}

TEST(PartBuilder, UnlockAnUnknownIdIsLoggedAndStartsNothing) {
  Rig r;
  UnlockScope scope;
  auto* slot = r.AddSlot("Muzzle", {"A"}, {"A"});
  slot->Init();
  kx::LogCapture log;
  int finished = 0;
  slot->UnlockItem("missing", [&](bool) { ++finished; });
  EXPECT_TRUE(log.Contains("missing"));
  EXPECT_EQ(scope.flow->confirms, 0);
  EXPECT_EQ(finished, 0);
}

// The callback runs only after a watched video, and then with true. A refusal, a failed video and
// missing ads all end without it, and only missing ads raise a notice.
TEST(PartBuilder, UnlockOutcomes) {
  struct Case {
    const char* name;
    bool confirm;
    RewardedVideoResult video;
    bool unlocked;
    // The number of callback calls expected, not a flag; noAds below likewise counts notices.
    int finished;
    int noAds;
  };
  const Case cases[] = {
      {"watched", true, RewardedVideoResult::Watched, true, 1, 0},
      {"video failed", true, RewardedVideoResult::Failed, false, 0, 0},
      {"refused", false, RewardedVideoResult::Watched, false, 0, 0},
      {"no ads", true, RewardedVideoResult::NoAds, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one item id, and later ones expect no stored key, so each needs a fresh rig
    // after the first has written its unlock.
    Rig r;
    UnlockScope scope;
    scope.flow->confirm = c.confirm;
    scope.flow->video = c.video;
    auto* slot = r.AddSlot("Muzzle", {"A", "B"}, {"A"});
    r.Item(slot, "B")->_lockDetails.preLocked = true;
    // Marks the locked item as one that a video can unlock.
    r.Item(slot, "B")->_lockDetails.hasVideoUnLock = true;
    slot->Init();
    const std::string id = slot->GetItem(1)->Id();
    std::vector<bool> results;
    slot->UnlockItem(id, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(static_cast<int>(results.size()), c.finished);
    if (!results.empty()) {
      EXPECT_TRUE(results[0]);
    }
    EXPECT_EQ(scope.flow->noAds, c.noAds);
    EXPECT_EQ(slot->GetItem(1)->Locked(), !c.unlocked);
    // Failure must leave no key at all, rather than a key holding 0.
    EXPECT_EQ(DataManager::HasKey("locked_" + id), c.unlocked);
    if (c.unlocked) {
      EXPECT_EQ(DataManager::GetInt("locked_" + id, 0), 1);
    }
  }
}

TEST(PartBuilder, WithoutAVideoSourceTheNoAdsNoticeShows) {
  Rig r;
  // False leaves the scope without a video source. The request then ends like the "no ads" case:
  // one notice, no callback, item still locked.
  UnlockScope scope(false);
  auto* slot = r.AddSlot("Muzzle", {"A", "B"}, {"A"});
  r.Item(slot, "B")->_lockDetails.preLocked = true;
  slot->Init();
  int finished = 0;
  slot->UnlockItem(slot->GetItem(1)->Id(), [&](bool) { ++finished; });
  EXPECT_EQ(scope.flow->noAds, 1);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(slot->GetItem(1)->Locked());
}

TEST(PartBuilder, AnUnlockAnsweredAfterTheSlotIsGoneCallsNothing) {
  Rig r;
  UnlockScope scope;
  // The flow keeps its answer in held instead of giving it at once, so the test decides when the
  // player replies.
  scope.flow->hold = true;
  auto* slot = r.AddSlot("Muzzle", {"A", "B"}, {"A"});
  r.Item(slot, "B")->_lockDetails.preLocked = true;
  r.Item(slot, "B")->_lockDetails.hasVideoUnLock = true;
  slot->Init();
  int finished = 0;
  slot->UnlockItem(slot->GetItem(1)->Id(), [&](bool) { ++finished; });
  ASSERT_TRUE(scope.flow->held);
  r.tw->Destroy(&slot->Owner());
  // The step lets the destruction take effect before the answer arrives.
  r.tw.Step();
  // The late answer has to notice that its slot is gone. Otherwise it would work on a destroyed
  // object and call back.
  scope.flow->held();
  EXPECT_EQ(finished, 0);
}
