// The assault rifle's and the pistol's build slots in the workshop: each offers its
// alternatives with one shown, a previewed suppressor silences the shot, and committed
// furniture comes back after a restart.
#include <gtest/gtest.h>

#include <string>

#include "app/game_manager.h"
#include "builder/gun_builder.h"
#include "builder/part_builder_kinds.h"
#include "engine/camera/camera.h"
#include "core/build_level_manager.h"
#include "engine/scene/scene_object.h"
#include "gun/gun.h"
#include "support/test_world.h"

namespace {

// Loads the build scene for one gun on a given data directory. Two shops built one after the other
// on the same directory stand for a run and its restart.
struct Shop {
  Shop(const std::string& gunId, const std::string& dataDir) : tw(dataDir) {
    // Has to be set before LoadScene, which gets only the scene's name and no gun id.
    GameManager::BuildLoadGunDetails.gunId = gunId;
    tw->LoadScene("Build");
    manager = Build::LevelManager::Instance();
    // Gives up silently after 40 frames (1.25 s), so tests check TheGun() before using the helpers
    // that dereference it.
    for (int i = 0; i < 40 && !(manager && manager->Initialized()); ++i) tw.Step(1.0f / 32.0f);
  }
  void Step(int frames = 1) { tw.Step(1.0f / 32.0f, frames); }
  Gun* TheGun() { return manager ? manager->Gun() : nullptr; }
  GunBuilder* Builder() { return TheGun()->builder.Get(); }
  GoTypePartBuilder* Slot(const std::string& name) {
    // A slot of another builder kind gives null, just like a missing one.
    for (IPartBuild* p : Builder()->PartBuilders())
      if (p->Name() == name) return dynamic_cast<GoTypePartBuilder*>(p);
    return nullptr;
  }
  std::string Shown(const std::string& slotName) {
    GoTypePartBuilder* slot = Slot(slotName);
    // With nothing active, -1 is looked up; a null item or a missing slot reads as "-".
    IBuildItem* item = slot ? slot->GetItem(slot->CurrentlyActive().value_or(-1)) : nullptr;
    return item ? item->Name() : "-";
  }
  bool Choose(const std::string& slotName, const std::string& itemName) {
    GoTypePartBuilder* slot = Slot(slotName);
    if (!slot) return false;
    // The comma expression commits only after SelectItem accepted the item, then yields true; a
    // refused item is never committed.
    for (IBuildItem* item : slot->BuildItems())
      if (item->Name() == itemName) return slot->SelectItem(item->Id()) && (slot->CommitSelection(), true);
    return false;
  }

  kxtest::TestWorld tw;
  Build::LevelManager* manager = nullptr;
};

struct ModelBuild {
  const char* gun;
  const char* furnitureSlot;
  const char* defaultItem;
  const char* otherItem;
};
const ModelBuild kBuilds[] = {{"AssaultRifle", "Stock", "Wooden Stock", "Polymer Stock"}, {"Pistol", "Grip", "Checkered Grips", "Wooden Grips"}};

}  // namespace

TEST(ModelBuilds, FurnitureAndSuppressorAreChosenAndKeptAcrossARestart) {
  for (const ModelBuild& b : kBuilds) {
    SCOPED_TRACE(b.gun);
    kxtest::TempDir data;
    {
      Shop s(b.gun, data.path);
      ASSERT_NE(s.TheGun(), nullptr);
      for (const char* slot : {b.furnitureSlot, "Muzzle"}) {
        ASSERT_NE(s.Slot(slot), nullptr) << slot;
        int shown = 0;
        // Active() adds 0 or 1, so the sum is the number of alternatives shown at once.
        for (IBuildItem* item : s.Slot(slot)->BuildItems()) shown += item->Active();
        EXPECT_EQ(shown, 1) << slot;
      }
      EXPECT_EQ(s.Shown(b.furnitureSlot), b.defaultItem);
      s.manager->SetCurrentMode(Mode::BuildMode);
      ShootDetailsProvider* details = s.TheGun()->shootDetailsProvider.Get();
      // The baseline: without it, the check after the preview could not show that the suppressor
      // made the difference.
      EXPECT_FALSE(details->IsSliencer());
      // The suppressor is locked: previewed only, it silences the shot but is never kept.
      GoTypePartBuilder* muzzle = s.Slot("Muzzle");
      for (IBuildItem* item : muzzle->BuildItems())
        if (item->Name() == "Suppressor") {
          // SelectItem without CommitSelection is the preview. Choose below commits the furniture
          // slot only, so Save runs while the muzzle choice is still uncommitted.
          EXPECT_TRUE(muzzle->SelectItem(item->Id()));
        }
      EXPECT_TRUE(details->IsSliencer());
      ASSERT_TRUE(s.Choose(b.furnitureSlot, b.otherItem));
      s.Builder()->Save();
      s.manager->SetCurrentMode(Mode::SimulationMode);
      s.Step(3);
    }
    // The first shop is destroyed by now, and the directory outlives both, so the furniture can
    // only come from what was saved.
    Shop s(b.gun, data.path);
    ASSERT_NE(s.TheGun(), nullptr);
    EXPECT_EQ(s.Shown(b.furnitureSlot), b.otherItem);
    EXPECT_NE(s.Shown("Muzzle"), "Suppressor");
    EXPECT_FALSE(s.TheGun()->shootDetailsProvider->IsSliencer());
    // Restoring the saved choices must not itself count as an unsaved change.
    EXPECT_FALSE(s.Builder()->Dirty());
  }
}
