// The build panel end to end: slot buttons, snapping part lists that preview as they scroll,
// Tap To Equip, Back through the undo stack and Finish.
#include "workshop_screens_fixture.h"

#include "storage/pref_manager.h"
#include "storage/resource_manager.h"
#include "engine/ui/scroll_rect.h"
#include "ui/workshop/step_scroller.h"

using screenstest::Screens;

TEST(BuildPanelE2E, ScrollPreviewEquipBackAndFinish) {
  Screens s;
  EXPECT_EQ(s.State()["panel"], "simulation");
  s.EnterBuildMode();
  nlohmann::json st = s.State();
  EXPECT_EQ(st["panel"], "build");
  EXPECT_EQ(st["build"]["backOrFinish"], "Finish");
  EXPECT_EQ(st["build"]["shownSlots"].size(), 9u);

  s.TapSlot("Barrel");
  st = s.State();
  ASSERT_TRUE(st["build"]["list"].is_object());
  EXPECT_EQ(st["build"]["list"]["slot"], "Barrel");
  EXPECT_EQ(st["undoDepth"], 1);
  EXPECT_EQ(st["build"]["backOrFinish"], "Back");
  EXPECT_TRUE(st["build"]["shownSlots"].empty()) << "the list replaces the slot buttons";
  const int committed = st["build"]["list"]["selectionIndex"];
  EXPECT_EQ(st["build"]["list"]["centred"], committed);
  EXPECT_EQ(st["build"]["list"]["action"], "Tap To Equip");

  // A drag of one tile to the left: the next item is centred and shown on the gun.
  ItemablePartBuilder* barrel = s.Slot("Barrel");
  ASSERT_EQ(committed, 1);
  s.DragAt(s.Tile(1), {-210.0f, 0.0f});
  s.Step(60);
  st = s.State();
  EXPECT_EQ(st["build"]["list"]["centred"], 2);
  EXPECT_EQ(barrel->CurrentlyActive(), 2) << "the preview follows the list";
  EXPECT_TRUE(barrel->GetItem(2)->Active());
  EXPECT_EQ(st["build"]["list"]["action"], "Tap To Unlock") << "the heavy barrel is locked";
  // Back to the first tile, which is free: Tap To Equip commits it.
  s.DragAt(s.Tile(2), {420.0f, 0.0f}, 8);
  s.Step(60);
  EXPECT_EQ(s.State()["build"]["list"]["centred"], 0);
  EXPECT_EQ(barrel->CurrentlyActive(), 0);
  s.TapAt(s.ActionButton());
  s.Step(4);
  EXPECT_EQ(barrel->Selected(), 0);
  EXPECT_TRUE(barrel->Dirty());

  // Back undoes the list opening: the slot buttons return, the equipped item stays.
  s.Back();
  st = s.State();
  EXPECT_TRUE(st["build"]["list"].is_null());
  EXPECT_EQ(st["undoDepth"], 0);
  EXPECT_EQ(st["build"]["backOrFinish"], "Finish");
  EXPECT_EQ(st["build"]["shownSlots"].size(), 9u);
  EXPECT_EQ(barrel->Selected(), 0);

  // Finish saves and returns to simulation mode.
  s.Back();
  s.Step(10);
  st = s.State();
  EXPECT_EQ(st["panel"], "simulation");
  EXPECT_EQ(s.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_FALSE(barrel->Dirty());
  EXPECT_TRUE(PrefManager::HasKey("save_objectGun_MagazineRifle"));
}

TEST(BuildPanelE2E, BackWalksTheOpenedListsThenFinishes) {
  Screens s;
  s.EnterBuildMode();
  s.TapSlot("Stock");
  // A second list opened from the first (as a nested slot's button does).
  s.Panel()->OnRequestToPartBuild(s.Slot("Grip"));
  s.Step(15);
  EXPECT_EQ(s.State()["build"]["list"]["slot"], "Grip");
  EXPECT_EQ(s.State()["undoDepth"], 2);
  s.Back();
  EXPECT_EQ(s.State()["build"]["list"]["slot"], "Stock");
  EXPECT_TRUE(s.State()["build"]["list"]["showing"]);
  s.Back();
  EXPECT_TRUE(s.State()["build"]["list"].is_null());
  EXPECT_EQ(s.State()["build"]["shownSlots"].size(), 9u);
  s.Step(20);
  EXPECT_EQ(s.W().FindObjectsOfType<BuildPartScrollPanel>(true).size(), 0u) << "hidden lists are destroyed";
  EXPECT_EQ(s.State()["build"]["backOrFinish"], "Finish");
  s.Back();
  s.Step(10);
  EXPECT_EQ(s.State()["panel"], "simulation");
}

TEST(BuildPanelE2E, ASecondRequestWhileAListSetsUpLeavesNoStrayList) {
  Screens s;
  s.EnterBuildMode();
  s.Panel()->OnRequestToPartBuild(s.Slot("Stock"));
  s.Panel()->OnRequestToPartBuild(s.Slot("Grip"));  // same frame: ignored
  s.Step(20);
  EXPECT_EQ(s.State()["build"]["list"]["slot"], "Stock");
  EXPECT_EQ(s.State()["undoDepth"], 1);
  EXPECT_EQ(s.W().FindObjectsOfType<BuildPartScrollPanel>(true).size(), 1u);
}

TEST(BuildPanelE2E, HidingTheListDropsAnUncommittedPreview) {
  Screens s;
  s.EnterBuildMode();
  s.TapSlot("Muzzle");
  ItemablePartBuilder* muzzle = s.Slot("Muzzle");
  const auto committed = muzzle->Selected();
  s.TapAt(s.Tile(committed == 0 ? 1 : 0));  // navigates: previews without committing
  s.Step(60);
  EXPECT_NE(muzzle->CurrentlyActive(), committed);
  s.Back();
  s.Step(15);
  EXPECT_EQ(muzzle->CurrentlyActive(), committed);
  EXPECT_FALSE(muzzle->Dirty());
}

TEST(BuildPanelE2E, RatingPromptAfterTheEighthRealShowing) {
  Screens s;
  EXPECT_EQ(ResourceManager::RatingTotalLeftToShow(), 8) << "initialising the panel is not a showing";
  ResourceManager::SetIsBasicTutorialCompleted(true);
  auto backFromAList = [&] {
    s.TapSlot("Stock");
    s.Back();
    return s.State()["popUp"]["state"] != "Hide";
  };
  for (int showing = 1; showing <= 7; ++showing) {
    s.EnterBuildMode();
    EXPECT_FALSE(backFromAList()) << "showing " << showing;
    s.Back();  // Finish
    s.Step(10);
  }
  s.EnterBuildMode();
  ASSERT_TRUE(backFromAList());
  EXPECT_EQ(s.State()["popUp"]["title"], "Rate us on store?");
  s.TapAt(s.PopUpButton(1));  // "Yes"
  s.Step(20);
  EXPECT_TRUE(ResourceManager::Rated());
  EXPECT_FALSE(backFromAList()) << "never again once rated";
}

TEST(BuildPanelE2E, AListLeftAtRestOffCentreSnapsAndCommits) {
  // Content moved with no velocity: 60 units off the committed tile snaps back to it; 0.3
  // units off the next tile (already within the snap distance) still commits that tile.
  struct Case {
    int towards;
    float off;
    int centred;
  };
  for (const Case& c : {Case{1, -60.0f, 1}, Case{2, 0.3f, 2}}) {
    Screens s;
    s.EnterBuildMode();
    s.TapSlot("Barrel");
    StepScroller* scroller = s.List()->Scroller();
    const float step = s.List()->tileWidth + s.List()->tileSpacing;
    const float centreOfOne = scroller->ContentX();
    scroller->scoRect->SetContentPosition({centreOfOne - step * static_cast<float>(c.towards - 1) + c.off, 0.0f});
    scroller->scoRect->StopMovement();
    s.Step(60);
    EXPECT_EQ(s.State()["build"]["list"]["centred"], c.centred);
    EXPECT_NEAR(scroller->ContentX(), centreOfOne - step * static_cast<float>(c.centred - 1), 0.01f);
    EXPECT_EQ(s.Slot("Barrel")->CurrentlyActive(), c.centred) << "the preview matches the centred tile";
  }
}
