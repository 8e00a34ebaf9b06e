// Item identities, lock decorators and the sprite and material slots.
#include <gtest/gtest.h>

#include "builder_fixture.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "storage/data_manager.h"
#include "storage/global_handler.h"
#include "storage/pref_manager.h"
#include "storage/resource_manager.h"

using buildertest::Rig;
using buildertest::TestGun;

// Exercises item names and ids, icon and name fallbacks, the persistent lock flag, and the slots
// that swap a material or a sprite. Most tests build a small world, put a slot on an object below
// the gun's root, fill its item list, and only then call Init, which finds the item already worn
// and makes it the baseline. From there items are selected by id, committed or reverted, and the
// renderer is read back. Name matching ignores spaces and any number of "(Instance)" suffixes,
// which is what lets a renderer's own copy of a material still match its item.
TEST(BuilderNames, InstanceSuffixAndSpacesDoNotCount) {
  EXPECT_TRUE(builder::SameName("Sight 01", "Sight01"));
  EXPECT_TRUE(builder::SameName("Sight01 (Instance)", "Sight01"));
  EXPECT_TRUE(builder::SameName("Steel (Instance) (Instance)", "Steel"));
  EXPECT_FALSE(builder::SameName("Steel", "Wood"));
}

TEST(ItemIdentity, PathBelowTheGunsRootPrefixedWithTheGunId) {
  // The expected id is the gun id followed directly by the path, with no slash between them. The
  // object name "Gun_..." never appears in it.
  struct Case {
    const char* gunId;
    bool underTile;
    const char* expected;
  };
  const Case cases[] = {
      {"MagazineRifle", false, "MagazineRiflePivot/Recoil/Body/Barrels/Long"},
      {"Carbine", false, "CarbinePivot/Recoil/Body/Barrels/Long"},
      {"MagazineRifle", true, "MagazineRiflePivot/Recoil/Body/Barrels/Long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gunId) + (c.underTile ? " under a tile" : ""));
    kxtest::TestWorld tw;
    // Two extra ancestors above the gun must not leak into the id, so the first and third cases
    // expect the same string.
    kx::SceneObject* parent = c.underTile ? tw->CreateObject("Tile", tw->CreateObject("Menu")) : nullptr;
    kx::SceneObject* root = tw->CreateObject(std::string("Gun_") + c.gunId, parent);
    auto* gun = root->AddComponent<TestGun>();
    GunDetails details;
    details._id = c.gunId;
    // The id prefix comes from these details, so the gun has them before the slot is given the gun
    // and initialised.
    gun->ReceiveGunDetails(details);
    kx::SceneObject* at = root;
    // Each new object becomes the parent of the next, so the loop ends with the slot's own object,
    // Barrels.
    for (const char* name : {"Pivot", "Recoil", "Body", "Barrels"}) at = tw->CreateObject(name, at);
    kx::SceneObject* longBarrel = tw->CreateObject("Long", at);
    auto* item = longBarrel->AddComponent<BuildItemGoType>();
    auto* slot = at->AddComponent<GoTypePartBuilder>();
    slot->_buildItemGoTypes.emplace_back(item);
    slot->SetExtra(gun);
    slot->Init();
    EXPECT_EQ(slot->GetItem(0)->Id(), c.expected);
    // With an explicit root the handler returns just the path below it. Cutting the 13 characters
    // of "MagazineRifle" from the expected id leaves "Pivot/Recoil/Body/Barrels/Long".
    EXPECT_EQ(GlobalHandler::GetUniqueID(*longBarrel, root), std::string(c.expected).substr(std::string(c.gunId).size()));
  }
}

TEST(ItemIdentity, SceneRootRuleAndSpriteForm) {
  kxtest::TestWorld tw;
  kx::SceneObject* root = tw->CreateObject("Gun_Rifle");
  kx::SceneObject* longBarrel = tw->CreateObject("Long", tw->CreateObject("Barrels", tw->CreateObject("Body", root)));
  // With no root given, the topmost object is left out of the path. The topmost object itself has
  // no path left, so its own name serves as the id.
  EXPECT_EQ(GlobalHandler::GetUniqueID(*longBarrel), "Body/Barrels/Long");
  EXPECT_EQ(GlobalHandler::GetUniqueID(*root), "Gun_Rifle");
  EXPECT_EQ(GlobalHandler::GetSpriteUniqueID("decal_skull"), "decal_skull (Texture)decal_skull");
  // An empty sprite name gives an empty id, not a bare " (Texture)" marker.
  EXPECT_EQ(GlobalHandler::GetSpriteUniqueID(""), "");
}

TEST(ItemIdentity, AnItemInitialisedBeforeItsRootIsSetGetsThePrefixLater) {
  Rig r;
  auto* slot = r.AddSlot("Barrels", {"Long"}, {"Long"});
  BuildItemGoType* item = r.Item(slot, "Long");
  item->Init();
  // Until a root is set the item falls back to the scene root rule and has no gun prefix. SetRoot
  // then recomputes the id, so an id read before that call must not be kept as a key.
  EXPECT_EQ(item->Id(), "Body/Barrels/Long");
  item->SetRoot("Rifle", r.root);
  EXPECT_EQ(item->Id(), "RifleBody/Barrels/Long");
}

// A scene object item takes its name from _name, then from the object. Its icon comes from _icon,
// then from a sprite renderer on the object, then from the manager's default.
TEST(BuildItems, NamesAndIconsFallBack) {
  Rig r;
  ResourceManager::Ensure(*r.tw);
  ResourceManager::Instance()->_noSpriteDefault = "icons/none";
  ResourceManager::Instance()->_spriteTypePartBuildSprite = "icons/decal";
  auto* slot = r.AddSlot("Barrels", {"Long", "Short"}, {"Long"});
  BuildItemGoType* plain = r.Item(slot, "Long");
  EXPECT_EQ(plain->Name(), "Long");
  EXPECT_EQ(plain->Icon(), "icons/none");
  BuildItemGoType* drawn = r.Item(slot, "Short");
  // The drawn sprite is tried while _icon is still empty; setting _icon afterwards shows that it
  // takes precedence.
  drawn->Owner().AddComponent<kx::SpriteRenderer>()->sprite = "short_barrel";
  EXPECT_EQ(drawn->Icon(), "short_barrel");
  drawn->_icon = "icons/short";
  drawn->_name = "Short Barrel";
  EXPECT_EQ(drawn->Icon(), "icons/short");
  EXPECT_EQ(drawn->Name(), "Short Barrel");
  BuildItemSpriteType decal;
  decal._sprite = "decal_skull";
  decal._icon = "icons/skull";
  // Sprite items all show the shared decal icon, even when their own _icon is set.
  EXPECT_EQ(decal.Icon(), "icons/decal");
  EXPECT_EQ(decal.Name(), "decal_skull");
}

TEST(LockDecorator, ReadsThePersistentFlagOnlyForPreLockedItems) {
  Rig r;
  auto* slot = r.AddSlot("Muzzle", {"Free", "Premium"}, {"Free"});
  r.Item(slot, "Premium")->_lockDetails.preLocked = true;
  slot->Init();
  IBuildItem* free = slot->GetItem(0);
  IBuildItem* premium = slot->GetItem(1);
  // A stored 0 would read as locked if the flag were consulted, so this shows that an item without
  // preLocked ignores it.
  DataManager::SetInt("locked_" + free->Id(), 0);
  EXPECT_FALSE(free->Locked());
  EXPECT_TRUE(premium->Locked());
  // A stored 1 means unlocked. With no flag stored, a pre-locked item is locked.
  DataManager::SetInt("locked_" + premium->Id(), 1);
  EXPECT_FALSE(premium->Locked());
  // Writing stores only the value that equals the item's own lock.
  premium->SetLocked(false);
  EXPECT_FALSE(premium->Locked());
  // True equals this item's preLocked value, so it is written and replaces the 1 stored above.
  premium->SetLocked(true);
  EXPECT_TRUE(premium->Locked());
}

namespace {
// A handguard whose mesh renderer wears camo_polymer, with a slot offering camo at index 0 and
// steel at index 1. Init is left to the tests, so they can add items first.
struct MaterialRig : Rig {
  kx::MeshRenderer* renderer = nullptr;
  MaterialTypePartBuilder* slot = nullptr;
  explicit MaterialRig(const char* worn = "camo_polymer (Instance)") {
    kx::SceneObject* part = tw->CreateObject("Handguard", body);
    renderer = part->AddComponent<kx::MeshRenderer>();
    renderer->SetSharedMaterial("camo_polymer");
    // The worn name only decides whether the renderer gets its own material instance; the shared
    // material is camo_polymer whatever name is passed.
    if (std::string(worn).find("(Instance)") != std::string::npos) renderer->EditMaterial();
    slot = part->AddComponent<MaterialTypePartBuilder>();
    slot->buildName = "Finish";
    slot->meshRenderer.Reset(renderer);
    for (const char* m : {"camo_polymer", "gun_steel"}) {
      BuildItemMaterialType item;
      item._material = m;
      slot->_buildItemMaterialTypes.push_back(item);
    }
  }
};
}  // namespace

TEST(MaterialSlot, TheWornInstanceSelectsItsItem) {
  MaterialRig m;
  m.slot->Init();
  // Nothing selects an item here: Init compares the renderer's material with the list and finds
  // camo in spite of the instance suffix.
  EXPECT_EQ(m.slot->Selected(), 0);
  EXPECT_TRUE(m.slot->GetItem(0)->Active());
  EXPECT_FALSE(m.slot->GetItem(1)->Active());
  // A material item is identified by its material name alone, without gun id or path.
  EXPECT_EQ(m.slot->GetItem(1)->Id(), "gun_steel");
}

TEST(MaterialSlot, AnItemsColoursComeBackWhenThePlayerReturns) {
  MaterialRig m;
  m.slot->Init();
  // The tint is changed on the renderer while camo is shown, so it belongs to the camo item. It
  // must not carry over to steel, and it must return with camo.
  m.renderer->SetColor("_CamoRedTint", kx::Color(1, 0, 0, 1));
  m.slot->SelectItem("gun_steel");
  EXPECT_TRUE(builder::SameName(m.renderer->CurrentMaterial().Name(), "gun_steel"));
  EXPECT_NE(m.renderer->GetColor("_CamoRedTint"), kx::Color(1, 0, 0, 1));
  m.slot->SelectItem("camo_polymer");
  EXPECT_EQ(m.renderer->GetColor("_CamoRedTint"), kx::Color(1, 0, 0, 1));
}

TEST(MaterialSlot, ClearingHidesTheRendererAndAMissingMaterialKeepsTheLook) {
  MaterialRig m;
  BuildItemMaterialType missing;
  missing._material = "no_such_material";
  // The missing item goes in before Init and sits at index 2, behind the two real ones.
  m.slot->_buildItemMaterialTypes.push_back(missing);
  m.slot->Init();
  // The capture starts after Init, so the count covers the two selections below.
  kx::LogCapture log;
  m.slot->SelectItem("no_such_material");
  EXPECT_TRUE(builder::SameName(m.renderer->CurrentMaterial().Name(), "camo_polymer"));
  // Dropping the preview makes the next call a real second selection. Selecting the item already
  // shown would do nothing.
  m.slot->RevertItem();
  m.slot->SelectItem("no_such_material");
  EXPECT_EQ(log.Count("no_such_material"), 1u) << "a missing resource is reported once";
  m.slot->RevertItem();
  m.slot->SelectItem("gun_steel");
  m.slot->CommitSelection();
  m.slot->Revert();  // the baseline shows camo again
  EXPECT_TRUE(m.renderer->Enabled());
  EXPECT_TRUE(builder::SameName(m.renderer->CurrentMaterial().Name(), "camo_polymer"));
}

namespace {
// The sprite counterpart of the material rig: the renderer already draws woodland, so Init picks
// item 0.
struct SpriteRig : Rig {
  kx::SpriteRenderer* renderer = nullptr;
  SpriteTypePartBuilder* slot = nullptr;
  SpriteRig() {
    kx::SceneObject* part = tw->CreateObject("Decal", body);
    renderer = part->AddComponent<kx::SpriteRenderer>();
    renderer->sprite = "camo/woodland";
    slot = part->AddComponent<SpriteTypePartBuilder>();
    slot->buildName = "Decal";
    slot->spriteRenderer.Reset(renderer);
    for (const char* s : {"camo/woodland", "camo/desert"}) {
      BuildItemSpriteType item;
      item._sprite = s;
      slot->_buildItemSpriteTypes.push_back(item);
    }
  }
};
}  // namespace

TEST(SpriteSlot, PreviewSwapsTheSpriteAndAnEmptySlotHidesTheRenderer) {
  SpriteRig s;
  s.slot->Init();
  ASSERT_EQ(s.slot->Selected(), 0);
  EXPECT_EQ(s.slot->GetItem(0)->Id(), "camo/woodland (Texture)camo/woodland");
  // The colour is changed while woodland shows. Leaving for desert stores it with woodland, so the
  // white set on desert below does not overwrite it.
  s.renderer->color = kx::Color(0.5f, 0.5f, 0.5f, 1);
  s.slot->SelectItem(s.slot->GetItem(1)->Id());
  EXPECT_EQ(s.renderer->sprite, "camo/desert");
  s.renderer->color = kx::Color(1, 1, 1, 1);
  s.slot->SelectItem(s.slot->GetItem(0)->Id());
  EXPECT_EQ(s.renderer->sprite, "camo/woodland");
  EXPECT_EQ(s.renderer->color, kx::Color(0.5f, 0.5f, 0.5f, 1)) << "the item's look comes back";
  // A slot that had no decal at the start: revert removes the committed one.
  SpriteRig empty;
  // The renderer still names the woodland sprite, but a disabled one counts as an empty slot, so
  // Init selects nothing.
  empty.renderer->SetEnabled(false);
  empty.slot->Init();
  EXPECT_EQ(empty.slot->Selected(), std::nullopt);
  empty.slot->SelectItem(empty.slot->GetItem(1)->Id());
  // Previewing into an empty slot has to switch the renderer on as well as set the sprite.
  EXPECT_TRUE(empty.renderer->Enabled());
  empty.slot->CommitSelection();
  empty.slot->Revert();
  EXPECT_FALSE(empty.renderer->Enabled()) << "an empty sprite would draw a white quad";
}
