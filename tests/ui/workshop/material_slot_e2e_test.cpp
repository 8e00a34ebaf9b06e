// The build panel opens the material explorer for the painted finish of the rifle's receiver; the
// finish list's tiles.
#include <gtest/gtest.h>

#include "builder/itemable_part_builder.h"
#include "ui/workshop/build_part_tile_ui.h"
#include "ui/workshop/material_explorer.h"
#include "workshop_screens_fixture.h"

using screenstest::Screens;

TEST(MaterialSlotE2E, EquippingThePaintableFinishOpensTheExplorerAndFinishClosesIt) {
  Screens s;
  auto* explorer = s.W().FindObjectOfType<MaterialExplorer::MaterialExplorerPanel>(true);
  ASSERT_NE(explorer, nullptr);
  s.EnterBuildMode();
  EXPECT_FALSE(explorer->Showing()) << "the blued finish has nothing to paint";

  s.TapSlot("Finish");
  ItemablePartBuilder* finish = s.Slot("Finish");
  ASSERT_NE(finish, nullptr);
  s.DragAt(s.Tile(0), {-210.0f, 0.0f});
  s.Step(60);
  ASSERT_EQ(finish->CurrentlyActive(), 1);
  s.TapAt(s.ActionButton());
  s.Step(4);
  EXPECT_EQ(finish->Selected(), 1);
  s.Step(30);
  EXPECT_TRUE(explorer->Showing()) << "the camouflage finish carries a material builder";
  EXPECT_NE(explorer->GetMaterialBuilder(), nullptr);

  // Opening a colour tile needs the bottom of the screen: the part list gives way.
  explorer->SetSelected(0);
  s.Step(30);
  const nlohmann::json list = s.State()["build"]["list"];
  EXPECT_TRUE(list.is_null() || !list["showing"].get<bool>()) << list.dump();
  EXPECT_TRUE(explorer->Showing());
  ASSERT_TRUE(explorer->Selected().has_value());
  s.Back();  // closes the tile
  s.Step(30);
  EXPECT_FALSE(explorer->Selected().has_value());
  s.Back();  // the list's own undo entry: back to the slot buttons
  s.Step(30);
  EXPECT_EQ(s.State()["build"]["backOrFinish"], "Finish");

  s.Back();  // Finish
  s.Step(30);
  EXPECT_FALSE(explorer->Showing());
  EXPECT_EQ(s.State()["panel"], "simulation");
}

// The finish items carry no picture: their tiles show the name alone, the parts' tiles their icon.
TEST(MaterialSlotE2E, TilesOfItemsWithoutAPictureShowNoEmptySquare) {
  screenstest::Screens s;
  s.EnterBuildMode();
  for (const char* name : {"Finish", "Barrel"}) {
    SCOPED_TRACE(name);
    s.TapSlot(name);
    ASSERT_NE(s.List(), nullptr);
    ItemablePartBuilder* slot = s.Slot(name);
    ASSERT_NE(slot, nullptr);
    const int count = static_cast<int>(slot->BuildItems().size());
    ASSERT_GT(count, 1);
    int pictureless = 0;
    for (int i = 0; i < count; ++i) {
      pictureless += slot->BuildItems()[i]->Icon().empty() ? 1 : 0;
      BuildPartTileUI* tile = s.List()->TileAt(i);
      ASSERT_NE(tile, nullptr);
      ASSERT_NE(tile->iconImage.Get(), nullptr);
      EXPECT_EQ(tile->iconImage->Visible(), !slot->BuildItems()[i]->Icon().empty()) << i;
    }
    EXPECT_EQ(pictureless > 0, std::string(name) == "Finish");
    s.Back();
  }
}
