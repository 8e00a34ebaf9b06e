// The material builder: nearest colours, per-gun locks, choices and events, patterns outside
// the list, tiling as a change, and starting choices read from the material on screen.
#include <gtest/gtest.h>

#include <clocale>
#include <nlohmann/json.hpp>

#include "materials/paint_fixture.h"
#include "storage/global_handler.h"
#include "storage/data_manager.h"

using painttest::Paint;
using painttest::TextureOf;

namespace {

// With no id given, Id() spells one from the colour channels, as the locale test shows.
ColorItem Swatch(kx::Color c, std::string id = "") {
  ColorItem item;
  item._id = std::move(id);
  item._color = c;
  return item;
}

}  // namespace

// At 0.5 both swatches are equally far, and the earlier index wins. At 0.6 white is 0.4 away per
// channel and black 0.6, so index 1 is chosen.
TEST(MaterialBuilder, NearestColourPicksTheFirstClosest) {
  struct Case {
    kx::Color material;
    int expected;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f, 1}, 0},  // halfway: the earlier one
      {{0.6f, 0.6f, 0.6f, 1}, 1},
      {{0.1f, 0.0f, 0.2f, 0}, 0},
      {{1.0f, 1.0f, 1.0f, 0}, 1},  // alpha is ignored
  };
  for (const Case& c : cases) {
    Paint p;
    // Set before the ColorBuild exists, because the constructor reads the material to find its
    // starting choice.
    p.renderer->SetColor("_CamoBlackTint", c.material);
    GunDetails gun;
    gun._id = "ar1";
    MaterialBuilder::ColorBuild build(*p.builder, "_CamoBlackTint", {Swatch({0, 0, 0, 1}), Swatch({1, 1, 1, 1})}, &gun);
    EXPECT_EQ(build.selected(), c.expected);
    // The nearest swatch is also the confirmed one, so merely opening a builder does not count as
    // a change.
    EXPECT_EQ(build.confirmed(), c.expected);
  }
}

// Ids are part of the storage keys, so a decimal comma in them would lose a player's unlocks when
// the language changes.
TEST(MaterialBuilder, ColourIdsReadTheSameUnderEveryLocale) {
  const ColorItem item = Swatch({1.0f, 0.5f, 0.25f, 1});
  for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    // If a locale is not installed, setlocale returns null and leaves the current one in place, so
    // that round repeats the previous locale.
    std::setlocale(LC_ALL, locale);
    EXPECT_EQ(item.Id(), "R:1G:0.5B:0.25") << locale;
  }
  // The locale belongs to the whole process and must be put back for the tests that follow.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Swatch({1, 0, 0, 1}, "olive").Id(), "olive");
}

TEST(MaterialBuilder, ColoursAndPatternsAreLockedPerGun) {
  Paint ar1("ar1");
  // The builder's own builds pair the palette with its gun.
  IColorItem* first = ar1.Colour(0)->colors().at(0);
  EXPECT_TRUE(first->Locked());
  first->SetLocked(false);
  // The key joins the gun's id and the item's id, and a stored 1 means unlocked.
  EXPECT_EQ(DataManager::GetInt("locked_ar1C" + first->Id()), 1);
  EXPECT_FALSE(first->Locked());

  GunDetails sn1;
  sn1._id = "sn1";
  // The same item id paired with another gun makes another key, so the unlock above does not carry
  // over.
  ColorItem same = Swatch({0, 0, 0, 1}, first->Id());
  EXPECT_TRUE(ColorItemDecorator(&same, &sn1).Locked());

  // The first pattern is free: unlocked on every gun and no key is written.
  ITextureItem* free = ar1.Pattern()->Textures().at(0);
  EXPECT_FALSE(free->Locked());
  EXPECT_FALSE(DataManager::HasKey("locked_ar1C" + free->Id()));
  EXPECT_FALSE(DataManager::HasKey("locked_sn1C" + free->Id()));
  ITextureItem* locked = ar1.Pattern()->Textures().at(2);
  EXPECT_TRUE(locked->Locked());
}

TEST(MaterialBuilder, ChoosingAColourWritesTheMaterialAndRaisesOnlyOnChange) {
  Paint p;
  IColorBuild* build = p.Colour(0);
  std::vector<int> events;
  build->OnSelectionChanged().Add([&](int i) { events.push_back(i); });
  const int current = build->selected();
  // The material is changed behind the build's back. Choosing the current index again must still
  // write the colour, yet raise no event because the choice is the same.
  p.renderer->SetColor(build->propertyName(), kx::Color(0.77f));
  build->SetSelected(current);
  EXPECT_EQ(p.renderer->GetColor(build->propertyName()), build->colors()[current]->color());
  EXPECT_TRUE(events.empty());
  // Two steps on, wrapped round; this differs from the current index as long as the palette has
  // more than two colours.
  const int other = (current + 2) % static_cast<int>(build->colors().size());
  build->SetSelected(other);
  EXPECT_EQ(events, std::vector<int>{other});
  EXPECT_EQ(p.renderer->GetColor(build->propertyName()), build->colors()[other]->color());
  build->SetSelected(99);  // refused
  EXPECT_EQ(build->selected(), other);
}

TEST(MaterialBuilder, APatternOutsideTheListIsMinusOneAndRevertPutsItBack) {
  // The second argument leaves Init to the test, so that the renderer can wear an unlisted texture
  // before the builder reads it.
  Paint p("ar1", false);
  p.renderer->SetTexture("_CamoPatternMap", "grain/polymer");
  p.builder->Init();
  ITextureBuild* pattern = p.Pattern();
  EXPECT_EQ(pattern->Selected(), -1);
  p.builder->Refresh();
  EXPECT_EQ(pattern->Selected(), -1);
  // With -1 both selected and confirmed there is no list entry to write, so the material must keep
  // the texture it has.
  p.builder->Revert();  // nothing to revert
  EXPECT_EQ(TextureOf(p.renderer), "grain/polymer");
  pattern->SetSelected(2);
  EXPECT_EQ(TextureOf(p.renderer), pattern->Textures()[2]->Texture());
  EXPECT_TRUE(p.builder->Dirty());
  // The original texture must have been remembered by name, since index -1 cannot lead back to it.
  p.builder->Revert();
  EXPECT_EQ(pattern->Selected(), -1);
  EXPECT_EQ(TextureOf(p.renderer), "grain/polymer");
  // Applying a selection of -1 must likewise leave the remembered texture alone and not index the
  // list.
  p.builder->ApplySelection();
  EXPECT_EQ(TextureOf(p.renderer), "grain/polymer");
  pattern->SetSelected(8);  // beyond the list: refused
  pattern->SetSelected(-2);
  EXPECT_EQ(pattern->Selected(), -1);
}

// The tiling has its own confirmed value beside the pattern's. It starts at the authored 0.5 and
// is moved to 1.5 by Save, and that is where the second Revert goes from 3.
TEST(MaterialBuilder, TilingIsAChangeSavedAndReverted) {
  Paint p;
  ITextureBuild* pattern = p.Pattern();
  EXPECT_FLOAT_EQ(pattern->TexScale(), 0.5f);  // the material's authored tiling
  EXPECT_FALSE(p.builder->Dirty());
  pattern->SetTexScale(2.0f);
  // One scale fills both x and y; z and w stay zero.
  EXPECT_EQ(p.renderer->GetVector("_PatternTiling"), kx::Vec4(2, 2, 0, 0));
  EXPECT_TRUE(p.builder->Dirty());
  p.builder->Revert();
  EXPECT_FALSE(p.builder->Dirty());
  EXPECT_EQ(p.renderer->GetVector("_PatternTiling"), kx::Vec4(0.5f, 0.5f, 0, 0));
  pattern->SetTexScale(1.5f);
  p.builder->Save();
  EXPECT_FALSE(p.builder->Dirty());
  pattern->SetTexScale(3.0f);
  p.builder->Revert();
  EXPECT_FLOAT_EQ(pattern->TexScale(), 1.5f);
}

TEST(MaterialBuilder, SaveAndRevertFollowTheConfirmedChoices) {
  Paint p;
  IColorBuild* colour = p.Colour(1);
  const int start = colour->selected();
  const int other = (start + 1) % static_cast<int>(colour->colors().size());
  colour->SetSelected(other);
  p.Pattern()->SetSelected(1);
  int saved = 0;
  // OnSaved belongs to the concrete class, hence the cast. The handler counts a call only if the
  // new choice is already readable at that moment, so 1 means raised once and with the right
  // colour.
  static_cast<MaterialBuilder::ColorBuild*>(colour)->OnSaved.Add([&](const IColorBuild& b) { saved += b.selected() == other; });
  p.builder->Save();
  EXPECT_EQ(saved, 1);
  // Both choices are moved away from what was saved, so Revert has to restore the colour and the
  // pattern together, in the material as well as in the indices.
  colour->SetSelected(start);
  p.Pattern()->SetSelected(0);
  p.builder->Revert();
  EXPECT_EQ(colour->selected(), other);
  EXPECT_EQ(p.renderer->GetColor(colour->propertyName()), colour->colors()[other]->color());
  EXPECT_EQ(TextureOf(p.renderer), p.Pattern()->Textures()[1]->Texture());
}

TEST(MaterialBuilder, StartsFromTheMaterialOnScreenAndNeverPaintsAnotherItem) {
  // A restored look: the renderer already wears colours and a pattern the template lacks.
  Paint p("ar1", false);
  const auto& defaults = ResourceManager::DefaultColorPropertyGroup();
  ASSERT_FALSE(defaults.empty());
  // The last colour of the palette, so its index is size - 1. As the first closest colour wins,
  // this needs no earlier duplicate of it.
  const kx::Color chosen = defaults[0].__colors.back()._color;
  p.renderer->SetColor(defaults[0]._propertyName, chosen);
  p.renderer->SetTexture("_CamoPatternMap", "camo/tiger");
  p.renderer->SetVector("_PatternTiling", kx::Vec4(1.25f, 1.25f, 0, 0));
  p.builder->Init();
  EXPECT_EQ(p.Colour(0)->selected(), static_cast<int>(defaults[0].__colors.size()) - 1);
  EXPECT_EQ(p.Pattern()->Textures()[p.Pattern()->Selected()]->Texture(), "camo/tiger");
  EXPECT_FLOAT_EQ(p.Pattern()->TexScale(), 1.25f);
  // Refresh reads the material again; with nothing changed since Init it must find the same
  // choices and stay clean.
  p.builder->Refresh();
  EXPECT_FALSE(p.builder->Dirty());

  // The slot shows another item: the builder's choices no longer touch that material.
  p.renderer->SetSharedMaterial("polymer");
  const kx::Color before = p.renderer->GetColor(defaults[0]._propertyName);
  // The selection may change, but the write has to be held back: the material on the renderer is
  // no longer the one this slot was given.
  p.Colour(0)->SetSelected(0);
  p.Pattern()->SetTexScale(3.0f);
  EXPECT_EQ(p.renderer->GetColor(defaults[0]._propertyName), before);
  EXPECT_NE(p.renderer->GetVector("_PatternTiling").x, 3.0f);
}

// Locks and keys are per gun, so with none Init creates no builds. The calls at the end check that
// each copes with a null texture build and an empty colour list.
TEST(MaterialBuilder, WithoutAGunTheBuilderStaysEmpty) {
  Paint p("ar1", false);
  p.builder->SetExtra(nullptr);
  p.builder->Init();
  EXPECT_TRUE(p.builder->ColorBuilds().empty());
  EXPECT_EQ(p.builder->textureBuild(), nullptr);
  EXPECT_FALSE(p.builder->Dirty());
  p.builder->Save();
  p.builder->Revert();
  p.builder->Refresh();
}

// Both the pattern and the tiling are changed without saving, so the dump must show the current
// choices, not the confirmed ones, and report dirty.
TEST(MaterialBuilder, DumpShowsChoicesTilingAndDirty) {
  Paint p;
  p.Pattern()->SetSelected(1);
  p.Pattern()->SetTexScale(2.0f);
  nlohmann::json state;
  p.builder->DumpState(state);
  EXPECT_EQ(state["pattern"]["selected"], 1);
  EXPECT_EQ(state["pattern"]["id"], p.Pattern()->Textures()[1]->Id());
  EXPECT_EQ(state["tiling"], 2.0f);
  EXPECT_EQ(state["dirty"], true);
  EXPECT_EQ(state["colors"].size(), p.builder->ColorBuilds().size());
}
