// A player tapping at random through the explorer: tiles, swatches, patterns, tiling, Apply,
// Revert, Back, hide and show again, switching builders. Whatever the order, at most one tile
// is open, Back always empties the stack, and a hide leaves the material at the applied look.
#include <gtest/gtest.h>

#include <cstdint>

#include "materials/explorer_fixture.h"

using painttest::Explorer;

namespace {

// A snapshot of what the builder has selected, confirmed or not. The defaulted comparison is
// exact, floats included.
struct Look {
  std::vector<int> colours;
  int pattern;
  float tiling;
  bool operator==(const Look&) const = default;
};

Look LookOf(MaterialBuilder* b) {
  Look l{{}, b->textureBuild()->Selected(), b->textureBuild()->TexScale()};
  for (IColorBuild* c : b->ColorBuilds()) l.colours.push_back(c->selected());
  return l;
}

}  // namespace

TEST(ExplorerSoak, RandomSessionsKeepOneTileOpenAndAHideRestoresTheAppliedLook) {
  Explorer e;
  // The seed is fixed, so the same session runs every time and the traced step number is enough to
  // find a failure again.
  std::uint32_t seed = 20261225u;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped. n must not be zero.
    return (seed >> 8) % n;
  };
  e.panel->ShowFor(e.builder, false);
  Look applied = LookOf(e.builder);
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    const bool shown = e.panel->GetMaterialBuilder() != nullptr;
    switch (next(10)) {
      case 0:
        // next(4) counts on a shown builder having four tiles.
        if (shown && !e.panel->Tiles().empty()) static_cast<MaterialExplorer::ColorPatternUI*>(e.panel->Tiles()[next(4)])->OnClickButton();
        break;
      case 1:
        if (shown && e.panel->Selected())
          if (auto* swatches = e.OpenSwatches(); swatches && !swatches->Tiles().empty())
            swatches->Tiles()[next(static_cast<std::uint32_t>(swatches->Tiles().size()))]->Click();
        break;
      case 2:
        if (shown) next(2) ? e.panel->NextPattern() : e.panel->PreviousPattern();
        break;
      case 3:
        // Tilings run from 0.25 to 3 in quarters, which floats hold exactly, so looks can be
        // compared with ==.
        if (shown) e.panel->OnTilingChanged(0.25f + 0.25f * static_cast<float>(next(12)));
        break;
      case 4:
        if (shown) {
          e.panel->Save();
          // Save refuses a locked pattern and stays dirty, so the expected look moves on only when
          // the save went through.
          if (!e.panel->Dirty()) applied = LookOf(e.builder);
        }
        break;
      case 5:
        if (shown) e.panel->Revert();
        break;
      case 6:
        e.bottom.Back();
        break;
      case 7:
        if (shown) {
          e.panel->Hide(false);
          EXPECT_TRUE(LookOf(e.builder) == applied) << "a hide keeps only what was applied";
        } else {
          e.panel->ShowFor(e.builder, false);
          applied = LookOf(e.builder);
        }
        break;
      case 8:
        // Leaves some swatch panels stuck in mid-animation, so that later taps, hides and Backs
        // land there too.
        for (auto* a : e.swatchAnims) a->finished = next(2) == 0;
        break;
      default:
        e.Step(1 + static_cast<int>(next(3)));
        break;
    }
    int open = 0;
    for (MaterialExplorer::IRadioTile* t : e.panel->Tiles()) open += t->selected();
    ASSERT_LE(open, 1);
    EXPECT_EQ(open == 1, e.panel->Selected().has_value());
  }
  // Lets every pending animation end before the stack is drained.
  for (auto* a : e.swatchAnims) a->finished = true;
  e.Step(3);
  // The bound makes a command that keeps pushing new ones fail the test instead of hanging it.
  int backs = 0;
  while (e.bottom.Back()) ASSERT_LT(++backs, 1000);
  EXPECT_FALSE(e.panel->Selected().has_value());
  EXPECT_TRUE(e.bottom.partListShown);
  if (e.panel->Showing()) e.panel->Hide(false);
  EXPECT_TRUE(LookOf(e.builder) == applied);
}
