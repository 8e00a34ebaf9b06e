// Statistic bars: clamping, the signed difference text and its colour, pooled tiles.
#include <gtest/gtest.h>

#include "engine/content/content_store.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "ui/ui_fixture.h"
#include "ui/workshop/slider_with_difference.h"
#include "ui/workshop/stats_panel.h"

using Progress = SliderWithDifference::Progress;

// Clamped limits the value to 0..maximum first, then limits the change so that value plus change
// stays in the same range. With a maximum of 100, {80, 30} keeps only 20 of its increase, and {10,
// -25} can lose only the 10 that are there.
TEST(StatsPanel, BarsAreClampedAndLabelled) {
  struct Case {
    Progress in;
    Progress drawn;
    const char* label;
  };
  // The label rounds while the stored difference keeps its fraction. Halves go to the even
  // neighbour, so 2.5 gives "+2" and 3.5 gives "+4"; -0.4 rounds to zero and must lose its minus
  // sign.
  const Case cases[] = {
      {{80, 30}, {80, 20}, "+20"},
      {{10, -25}, {10, -10}, "-10"},
      {{120, -30}, {100, -30}, "-30"},  // the value is clamped first, then the change
      {{-5, 10}, {0, 10}, "+10"},
      {{50, 2.5f}, {50, 2.5f}, "+2"},
      {{50, 3.5f}, {50, 3.5f}, "+4"},
      {{50, -0.4f}, {50, -0.4f}, "0"},
  };
  for (const Case& c : cases) {
    Progress p = SliderWithDifference::Clamped(c.in, 100.0f);
    EXPECT_EQ(p, c.drawn) << c.in.value << " " << c.in.difference;
    EXPECT_EQ(SliderWithDifference::DifferenceText(p.difference), c.label);
  }
}

TEST(StatsPanel, DecreaseEndsAtTheValueBarAndANewMaximumIsStoredFirst) {
  uitest::UiWorld ui;
  // The track is 400 wide, so with a maximum of 100 each unit of progress covers 4 pixels in the
  // widths below.
  kx::SceneObject* track = &ui.Element("Track", nullptr, {0, 0}, {0, 0}, {0, 0.5f}, {100, 100}, {400, 20})->Owner();
  auto* bar = track->AddComponent<SliderWithDifference>();
  auto image = [&](const char* name) {
    auto* rt = ui.Element(name, track);
    return rt->Owner().AddComponent<kx::ui::Image>();
  };
  bar->_mainValImg = image("Value");
  bar->_differenceValImg = image("Difference");
  bar->_backgroundTransform = track->GetComponent<kx::ui::RectTransform>();
  bar->SetMaxValue(100.0f);
  bar->SetCurrentProgress({10, -25});
  ui.Step();
  auto width = [](kx::ui::Image* i) { return i->Owner().GetComponent<kx::ui::RectTransform>()->Size().x; };
  auto x = [](kx::ui::Image* i) { return i->Owner().GetComponent<kx::ui::RectTransform>()->AnchoredPosition().x; };
  // {10, -25} is drawn as {10, -10}: both bars are 10 * 4 = 40 wide. The decrease bar ends where
  // the value bar ends, so it starts at 40 - 40 = 0.
  EXPECT_FLOAT_EQ(width(bar->_mainValImg.Get()), 40.0f);
  EXPECT_FLOAT_EQ(width(bar->_differenceValImg.Get()), 40.0f);
  EXPECT_FLOAT_EQ(x(bar->_differenceValImg.Get()), 0.0f);
  EXPECT_EQ(bar->_differenceValImg->color, bar->_decrementColor);
  // A larger maximum re-draws the stored progress against it.
  bar->SetCurrentProgress({80, 30});
  EXPECT_EQ(bar->CurrentProgress(), (Progress{80, 20}));
  // The progress stored is the one clamped against the old maximum, {80, 20} and not {80, 30}.
  // Against 200 the value bar becomes 80 / 200 * 400 = 160 wide.
  bar->SetMaxValue(200.0f);
  ui.Step();
  EXPECT_FLOAT_EQ(width(bar->_mainValImg.Get()), 160.0f);
  bar->SetMaxValue(0.0f);  // refused
  EXPECT_FLOAT_EQ(bar->MaxValue(), 200.0f);
}

TEST(StatsPanel, TilesArePooled) {
  uitest::UiWorld ui;
  auto* content = ui.Element("Stats");
  auto* panel = content->Owner().AddComponent<StatsPanel>();
  panel->_contentPanel = content;
  // Stat i has type i and value 10 * i, so a tile's name shows which entry of the list filled it.
  auto stats = [](int n) {
    std::vector<StatsAndDifference> v;
    for (int i = 0; i < n; ++i) v.push_back({Stat{static_cast<StatsType>(i), 10.0f * static_cast<float>(i)}, 0.0f});
    return v;
  };
  panel->SetCurrentStats(stats(4));
  std::vector<StatTileUI*> first;
  // Keeps the tile pointers from the first fill, so that the shrink below can tell which tiles
  // left.
  for (auto& t : panel->TilesInUse()) first.push_back(t.Get());
  panel->SetCurrentStats(stats(6));
  EXPECT_EQ(panel->TilesInUse().size(), 6u);
  EXPECT_EQ(content->Owner().Children().size(), 6u) << "four reused, two created";
  panel->SetCurrentStats(stats(4));
  EXPECT_EQ(panel->TilesInUse().size(), 4u);
  EXPECT_EQ(panel->PooledCount(), 2u);
  EXPECT_FALSE(first[0]->Owner().ActiveSelf()) << "the first tiles of the list go to the pool";
  // Whichever tile now sits at index 2 must show the third stat, so tiles that stay in use have to
  // be filled again after the front ones leave.
  EXPECT_EQ(panel->TilesInUse()[2]->_nameTxt->GetText(), "Feed");
  // No stats at all sends the four tiles in use to join the two already pooled; none is destroyed.
  panel->SetCurrentStats(std::nullopt);
  EXPECT_EQ(panel->PooledCount(), 6u);
}
