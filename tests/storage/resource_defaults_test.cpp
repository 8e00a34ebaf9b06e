// The resource holder's authored defaults (palettes, patterns, part button) and the per-gun
// colour and pattern wrappers that hand on what they wrap.
#include <gtest/gtest.h>

#include "engine/render/resources.h"
#include "engine/scene/world.h"
#include "storage/global_handler.h"
#include "storage/resource_manager.h"
#include "support/test_world.h"

using kxtest::TestWorld;

namespace {

// Checks the defaults a ResourceManager offers when it is made in code, and the per-gun wrappers
// around colours and patterns. Both tests build a TestWorld and call ResourceManager::Ensure
// first, because the defaults are then read through static calls that take no world. One test
// walks the default groups, swatches, patterns and button; the other wraps local items for a gun
// and compares the result with what went in.
TEST(ResourceDefaults, AManagerMadeInCodeHasTheAuthoredPalettesPatternsAndButton) {
  TestWorld w;
  ResourceManager::Ensure(*w);
  auto groups = ResourceManager::DefaultColorPropertyGroup();
  ASSERT_EQ(groups.size(), 4u);
  const char* tints[] = {"_CamoBlackTint", "_CamoRedTint", "_CamoGreenTint", "_CamoBlueTint"};
  // Names are compared by position, so reordering the groups fails here as surely as renaming one;
  // the size assertion above keeps tints[i] in range.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i]._propertyName, tints[i]);
    EXPECT_GE(groups[i].colors().size(), 4u);
  }
  std::vector<IColorItem*> swatches = ResourceManager::DefaultColorSwatches();
  ASSERT_GE(swatches.size(), 4u);
  EXPECT_FALSE(swatches.front()->Locked()) << "the first colours are free";

  const PropertyAndTextureGroup& patterns = ResourceManager::DefaultPropertyAndTextureGroupScriptable();
  EXPECT_EQ(patterns._propertyName, "_CamoPatternMap");
  ASSERT_GE(patterns.__textures.size(), 2u);
  EXPECT_FALSE(patterns.__textures.front().Locked());
  for (const TextureItem& t : patterns.__textures) {
    // Existence is asked for directly because GetTexture substitutes white for a missing name and
    // so would not reveal one.
    EXPECT_TRUE(w->System<kx::Resources>().TextureExists(t.Texture())) << t.Texture();
    EXPECT_EQ(t.Id(), t.Texture()) << "an item without an id is known by its texture";
  }

  kx::SceneObject* button = ResourceManager::DefaultPartBuildButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Name(), "BuildPartButton");
}

TEST(ResourceDefaults, ColourIdsAreInvariantAndWrappersPassTheirColourAndTextureThrough) {
  TestWorld w;
  ResourceManager::Ensure(*w);
  ColorItem colour;
  colour._color = kx::Color(1.0f, 0.5f, 0.25f, 1.0f);
  // Whole channels lose their decimals (1.0 becomes "1"), fractions keep a point, and alpha is
  // left out.
  EXPECT_EQ(colour.Id(), "R:1G:0.5B:0.25");
  TextureItem pattern;
  pattern._texture = "camo/tiger";
  GunDetails gun;
  gun._id = "G";
  auto colours = GetColorItemWithProgressForGun({&colour}, &gun);
  auto textures = GetTextureItemWithProgressForGun({&pattern}, &gun);
  ASSERT_EQ(colours.size(), 1u);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(colours[0].color(), colour._color);
  EXPECT_EQ(textures[0].Texture(), "camo/tiger");
  EXPECT_TRUE(colours[0].Locked()) << "still the per-gun lock";
}

}  // namespace
