// The magazine rifle's build in the workshop: its slots, previews that move the muzzle and
// feed, statistics that follow the build, the state dump, and a build kept across restarts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/game_manager.h"
#include "builder/attachment_point.h"
#include "builder/gun_builder.h"
#include "builder/gun_stats.h"
#include "builder/part_builder_kinds.h"
#include "core/build_level_manager.h"
#include "core/state_save.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/render/resources.h"
#include "engine/scene/scene_object.h"
#include "gun/bullet_provider.h"
#include "gun/gun.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"
#include "engine/camera/camera.h"
#include "support/test_world.h"

namespace {

// Loads the real workshop scene with the magazine rifle and checks its build from the outside:
// slots, muzzle and feed, statistics, state dump and saved builds. Shop loads the scene, waits for
// the level manager, and offers helpers that look slots and items up by display name. A test
// usually enters build mode, calls Choose to preview or commit, then reads the gun, the statistics
// or the dump. Finish saves every slot before leaving build mode, so only committed items survive.
constexpr float kDt = 1.0f / 32.0f;
// Gun id and path are joined without a slash, as in the item ids. Adding "Barrel/Carbine" gives a
// complete id.
const std::string kBody = "MagazineRiflePivot/Recoil/Body/";

// The workshop scene with the rifle, on a data folder that can outlive it.
struct Shop {
  explicit Shop(const std::string& dataDir = "") : tw(dataDir) {
    // A static that tells the scene which gun to build, so it has to be set before LoadScene.
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    tw->LoadScene("Build");
    manager = Build::LevelManager::Instance();
    // Gives initialisation at most 40 frames and stops as soon as it is done. If the manager never
    // gets ready the constructor still returns, so tests check the pointers they need.
    for (int i = 0; i < 40 && !(manager && manager->Initialized()); ++i) Step();
  }
  // A frame lasts 1/32 s, which a float holds exactly, so the time steps add no rounding of their
  // own.
  void Step(int frames = 1) { tw.Step(kDt, frames); }
  Gun* TheGun() { return manager ? manager->Gun() : nullptr; }
  GunBuilder* Builder() { return TheGun() ? TheGun()->builder.Get() : nullptr; }
  // Returns null for an unknown name, and also for a slot of another kind, such as the material
  // finish.
  GoTypePartBuilder* Slot(const std::string& name) {
    for (IPartBuild* p : Builder()->PartBuilders())
      if (p->Name() == name) return dynamic_cast<GoTypePartBuilder*>(p);
    return nullptr;
  }
  std::string ShownName(GoTypePartBuilder* slot) {
    // An empty slot passes -1, for which GetItem returns null, and the result is "-".
    IBuildItem* item = slot->GetItem(slot->CurrentlyActive().value_or(-1));
    return item ? item->Name() : "-";
  }
  // Reading through a group makes a missing statistic 0 instead of an error.
  float Stat(StatsType type) { return StatGroup(Builder()->CurrentStats())[type].value; }
  // Build mode, preview and commit the item with this display name.
  void Choose(const std::string& slotName, const std::string& itemName, bool commit = true) {
    GoTypePartBuilder* slot = Slot(slotName);
    for (IBuildItem* item : slot->BuildItems())
      if (item->Name() == itemName) {
        ASSERT_TRUE(slot->SelectItem(item->Id()));
        if (commit) slot->CommitSelection();
        return;
      }
    FAIL() << "no item " << itemName << " in " << slotName;
  }
  // The build panel's Finish: save every slot and return to simulation.
  void Finish() {
    // Save comes first, so pending previews are dropped before the mode changes.
    Builder()->Save();
    manager->SetCurrentMode(Mode::SimulationMode);
    Step(2);
  }

  kxtest::TestWorld tw;
  Build::LevelManager* manager = nullptr;
};

// The saving component may be registered under either name. Without it the restart test is skipped
// rather than failed.
bool SavedBuildsAvailable() {
  auto& r = kx::ComponentRegistry::Global();
  return r.Has("SaveAndRestore") || r.Has("Database::SaveAndRestore");
}

}  // namespace

TEST(RifleBuild, EverySlotOffersRealAlternativesWithOneShown) {
  Shop s;
  ASSERT_NE(s.Builder(), nullptr);
  ASSERT_TRUE(s.Builder()->Initialized());
  auto slots = s.Builder()->InitialBuilders();
  EXPECT_GE(slots.size(), 4u);
  auto& resources = s.tw->System<kx::Resources>();
  int locked = 0;
  for (IPartBuild* p : slots) {
    SCOPED_TRACE(p->Name());
    // The finish swaps materials and has no objects to show or hide, so the checks below do not
    // apply to it.
    if (dynamic_cast<MaterialTypePartBuilder*>(p)) continue;  // the finish: a material slot
    auto* slot = dynamic_cast<GoTypePartBuilder*>(p);
    ASSERT_NE(slot, nullptr);
    auto items = slot->BuildItems();
    EXPECT_GE(items.size(), 2u);
    EXPECT_LE(items.size(), 4u);
    int shown = 0;
    for (IBuildItem* item : items) {
      // Active adds 0 or 1, so the sum counts the shown items of this slot.
      shown += item->Active();
      EXPECT_FALSE(item->Name().empty());
      // A search limited to position 0 is a prefix test: the result is 0 only if the id starts
      // with this text.
      EXPECT_EQ(item->Id().rfind("MagazineRiflePivot/Recoil/", 0), 0u) << item->Id();
      EXPECT_TRUE(resources.TextureExists(item->Icon())) << item->Icon();
      locked += item->GetLockDetails().preLocked;
      if (item->GetLockDetails().preLocked) {
        // A pre-locked item without the video option could not be unlocked by watching one.
        EXPECT_TRUE(item->GetLockDetails().hasVideoUnLock);
      }
    }
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(slot->Selected().has_value());
    EXPECT_FALSE(slot->SelectedItem()->Locked()) << "defaults are free";
    EXPECT_NE(s.Builder()->GetUIDetailsForPartBuilder(slot).TargetTransform(), nullptr);
  }
  // Counted over all slots, so one locked item anywhere in the gun is enough.
  EXPECT_GT(locked, 0);
  EXPECT_EQ(s.Slot("Barrel")->SelectedItem()->Id(), kBody + "Barrel/Standard");
  EXPECT_FALSE(s.Builder()->Dirty());
  // The gun holds its whole catalogue record, so the statistics reach it.
  EXPECT_EQ(s.TheGun()->GunDetails().Name(), "Magazine Rifle");
  EXPECT_EQ(s.TheGun()->GunDetails().BaseStats().size(), 6u);
  EXPECT_EQ(s.Builder()->CurrentStats().size(), 6u);
}

TEST(RifleBuild, TheMuzzleDeviceFollowsTheBarrelAndTheSuppressorSilences) {
  Shop s;
  s.manager->SetCurrentMode(Mode::BuildMode);
  ShootDetailsProvider* details = s.TheGun()->shootDetailsProvider.Get();
  // Read before the barrel changes, as the reference for how far the muzzle moves.
  const float standardX = details->MuzzleFlashPoint()->GetTransform().Position().x;
  s.Choose("Barrel", "Carbine Barrel");
  // One frame lets the muzzle device move to the end of the new barrel before it is measured.
  s.Step();
  const float carbineX = details->MuzzleFlashPoint()->GetTransform().Position().x;
  EXPECT_LT(carbineX, standardX - 0.5f) << "the flash hider moves back with the shorter barrel";
  kx::SceneObject* barrelEnd = s.TheGun()->Owner().Find("Pivot/Recoil/Body/Barrel/Carbine/Muzzle");
  // Compares the device with the muzzle marker of the chosen barrel, so it has to sit on that
  // marker and not merely somewhere further back.
  EXPECT_NEAR(s.TheGun()->Owner().Find("Pivot/Recoil/Body/MuzzleDevice")->GetTransform().Position().x,
              barrelEnd->GetTransform().Position().x, 1e-4f);
  EXPECT_FALSE(details->IsSliencer());
  // Only previewed, yet the gun already counts as silenced: behaviour follows the item shown,
  // while the statistics follow the one committed.
  s.Choose("Muzzle", "Suppressor", false);
  EXPECT_TRUE(details->IsSliencer());
}

TEST(RifleBuild, TheMagazineSlotChangesWhatFeeds) {
  Shop s;
  s.manager->SetCurrentMode(Mode::BuildMode);
  auto* holder = dynamic_cast<GunWithMagazine*>(s.TheGun())->MagazineHolder();
  EXPECT_EQ(holder->Magazine()->MaxBullets(), 30);
  s.Choose("Magazine", "20-Round Magazine");
  s.Step();
  EXPECT_EQ(holder->Magazine()->MaxBullets(), 20);
  // The swapped-in magazine arrives full, with 20 of 20 rounds.
  EXPECT_EQ(holder->Magazine()->CurrentBullets(), 20);
  // The holder must feed from the new magazine and not keep a pointer to the one it replaced.
  EXPECT_EQ(holder->BulletProvider(), holder->Magazine());
  EXPECT_NEAR(s.Stat(StatsType::MagazineSize), StatExtension::GetStatValue(StatsType::MagazineSize, 20), 0.02f);
}

TEST(RifleBuild, StatisticsFollowTheCommittedBuild) {
  Shop s;
  s.manager->SetCurrentMode(Mode::BuildMode);
  const float accuracy = s.Stat(StatsType::Accuracy);
  const float range = s.Stat(StatsType::Range);
  EXPECT_NEAR(s.Stat(StatsType::MagazineSize), StatExtension::GetStatValue(StatsType::MagazineSize, 30), 0.02f);
  // A preview leaves CurrentStats alone and shows only in StatsDifference, which compares the
  // previewed build with the committed one.
  s.Choose("Optic", "Magnified Scope", false);
  EXPECT_FLOAT_EQ(s.Stat(StatsType::Accuracy), accuracy) << "a preview is not the build";
  EXPECT_GT(StatGroup(s.Builder()->StatsDifference())[StatsType::Accuracy].value, 0.0f);
  // Drops the scope, so the comparisons below measure the barrel alone.
  s.Slot("Optic")->RevertItem();
  s.Choose("Barrel", "Carbine Barrel");
  EXPECT_LT(s.Stat(StatsType::Accuracy), accuracy);
  EXPECT_LT(s.Stat(StatsType::Range), range);
  // After the commit nothing is pending, so the difference is back to 0.
  EXPECT_FLOAT_EQ(StatGroup(s.Builder()->StatsDifference())[StatsType::Range].value, 0.0f);
}

TEST(RifleBuild, FinishRaisesOneNoticeAndNeverKeepsAPreview) {
  Shop s;
  s.manager->SetCurrentMode(Mode::BuildMode);
  int notices = 0;
  std::string stockAtNotice;
  // The event is static and outlives this test, while the listener refers to locals. That is why
  // it is removed as soon as Finish returns.
  kx::ListenerId id = StateSaveManager::StateChanged.Add([&](StateSaveManager::SceneObjects objects, StateSaveManager::Factories) {
    // Only notices without an object list are counted, and Finish must raise exactly one.
    if (!objects) ++notices;
    // Records what the stock slot shows at the moment of the notice. The previewed stock must
    // already be gone by then, or whoever saves on this notice would store it.
    stockAtNotice = s.ShownName(s.Slot("Stock"));
  });
  s.Choose("Barrel", "Carbine Barrel");
  s.Choose("Stock", "Fixed Rifle Stock", false);
  s.Finish();
  StateSaveManager::StateChanged.Remove(id);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(stockAtNotice, "Collapsible Stock");
  EXPECT_EQ(s.ShownName(s.Slot("Barrel")), "Carbine Barrel");
  EXPECT_FALSE(s.Builder()->Dirty());
}

TEST(RifleBuild, TheDumpShowsEachSlotAndTheStatistics) {
  Shop s;
  s.manager->SetCurrentMode(Mode::BuildMode);
  // Previewed only, so the dump has to tell the selected barrel from the shown one.
  s.Choose("Barrel", "Heavy Fluted Barrel", false);
  nlohmann::json dump = kx::DumpObject(s.TheGun()->Owner());
  // Finds the object below the gun and returns the state of its first component of that type, or a
  // null value if there is none.
  auto stateOf = [&](const std::string& path, const std::string& type) {
    kx::SceneObject* o = s.TheGun()->Owner().Find(path);
    nlohmann::json d = kx::DumpObject(*o);
    for (const auto& c : d["components"])
      if (c["type"] == type) return c.value("state", nlohmann::json());
    return nlohmann::json();
  };
  nlohmann::json barrel = stateOf("Pivot/Recoil/Body/Barrel", "GoTypePartBuilder");
  EXPECT_EQ(barrel["selectedItem"], kBody + "Barrel/Standard");
  EXPECT_EQ(barrel["shownItem"], kBody + "Barrel/Heavy");
  // A waiting preview does not make a slot dirty; only a commit that differs from the baseline
  // does.
  EXPECT_EQ(barrel["dirty"], false);
  EXPECT_EQ(barrel["waitingForCommit"], true);
  nlohmann::json builder;
  for (const auto& c : dump["components"])
    if (c["type"] == "GunBuilder") builder = c["state"];
  ASSERT_TRUE(builder.is_object());
  EXPECT_EQ(builder["active"], true);
  EXPECT_GT(builder["statsDifference"]["Accuracy"].get<float>(), 0.0f);
  // The rating of the 30-round magazine, listed under its display name. The barrel preview does
  // not touch it.
  EXPECT_NEAR(builder["stats"]["Feed"].get<float>(), 45.45f, 0.01f);
}

TEST(RifleBuild, TheCommittedBarrelComesBackAfterARestart) {
  if (!SavedBuildsAvailable()) GTEST_SKIP() << "needs saved builds";
  // Declared outside both shops, so the folder outlives the first one and the second can read it.
  kxtest::TempDir data;
  {
    // The inner scope destroys the first world before the second opens the same folder, as closing
    // and restarting the game would.
    Shop s(data.path);
    s.manager->SetCurrentMode(Mode::BuildMode);
    s.Choose("Barrel", "Carbine Barrel");
    s.Choose("Stock", "Fixed Rifle Stock", false);  // previewed only: never stored
    s.Finish();
    s.Step(3);
  }
  Shop s(data.path);
  ASSERT_NE(s.Builder(), nullptr);
  GoTypePartBuilder* barrel = s.Slot("Barrel");
  EXPECT_EQ(barrel->SelectedItem()->Id(), kBody + "Barrel/Carbine");
  // Checks the objects as well as the selection, since a restored index alone would not prove that
  // the right barrel is visible.
  EXPECT_TRUE(s.TheGun()->Owner().Find("Pivot/Recoil/Body/Barrel/Carbine")->ActiveSelf());
  EXPECT_FALSE(s.TheGun()->Owner().Find("Pivot/Recoil/Body/Barrel/Standard")->ActiveSelf());
  EXPECT_EQ(s.ShownName(s.Slot("Stock")), "Collapsible Stock");
  // The restored build is the new baseline, so it does not count as a change.
  EXPECT_FALSE(s.Builder()->Dirty());
}

// A player tapping at random through build mode: previews, commits, reverts, unlocks, Finish
// and Back. Whatever the order, one item per slot shows, and Finish or Back leaves a clean build.
TEST(RifleBuild, RandomBuildSessionsKeepOneItemPerSlot) {
  Shop s;
  s.manager->SetCurrentMode(Mode::BuildMode);
  std::vector<GoTypePartBuilder*> slots;
  for (IPartBuild* p : s.Builder()->PartBuilders())
    if (auto* slot = dynamic_cast<GoTypePartBuilder*>(p)) slots.push_back(slot);
  auto* holder = dynamic_cast<GunWithMagazine*>(s.TheGun())->MagazineHolder();
  // A fixed seed repeats the same taps on every run, so a reported step number can be reproduced.
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator repeat
    // quickly, so 8 of them are dropped before the remainder is taken.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto check = [&](int step) {
    for (GoTypePartBuilder* slot : slots) {
      int shown = 0;
      for (IBuildItem* item : slot->BuildItems()) shown += item->Active();
      ASSERT_EQ(shown, 1) << slot->Name() << " at step " << step;
      // One shown item is not enough; it has to be the one the slot believes is active.
      ASSERT_TRUE(slot->GetItem(slot->CurrentlyActive().value_or(-1))->Active()) << slot->Name() << " at step " << step;
    }
    ASSERT_NE(holder->Magazine(), nullptr);
  };
  for (int step = 0; step < 1500; ++step) {
    GoTypePartBuilder* slot = slots[next(static_cast<std::uint32_t>(slots.size()))];
    auto items = slot->BuildItems();
    // Slot, item and action are drawn on every step, even if the action ignores the item, so each
    // step uses three numbers.
    IBuildItem* item = items[next(static_cast<std::uint32_t>(items.size()))];
    switch (next(7)) {
      case 0:
      case 1: slot->SelectItem(item->Id()); break;
      // A commit without a preview throws, so it is tried only while one waits. A locked preview
      // must be refused.
      case 2:
        if (slot->CurrentState() == ItemablePartBuilder::State::WaitingForCommit) {
          if (slot->GetItem(*slot->CurrentlyActive())->Locked()) EXPECT_THROW(slot->CommitSelection(), std::logic_error);
          else slot->CommitSelection();
        }
        break;
      case 3: slot->RevertItem(); break;
      case 4: slot->UnlockItem(item->Id(), nullptr); break;
      case 5:
        s.Builder()->Save();
        // Finish must leave no slot waiting, whichever slots had a preview.
        for (GoTypePartBuilder* sl : slots) ASSERT_EQ(sl->CurrentState(), ItemablePartBuilder::State::None);
        ASSERT_FALSE(s.Builder()->Dirty());
        break;
      case 6:
        s.Builder()->Revert();
        // After Back the shown item is the selected one in every slot, so no preview is left over.
        for (GoTypePartBuilder* sl : slots) ASSERT_EQ(sl->Selected(), sl->CurrentlyActive());
        ASSERT_FALSE(s.Builder()->Dirty());
        break;
    }
    // Only 30 frames run in 1500 steps, so the checks must hold right after a tap, without an
    // update in between.
    if (step % 50 == 0) s.Step();
    check(step);
    // An assertion inside the lambda leaves only the lambda, so the loop has to stop the test
    // itself.
    if (HasFatalFailure()) return;
  }
}
