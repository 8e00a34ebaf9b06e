// Layout of anchors, pivots, groups and fitters at two screen sizes; text measurement.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/text/font.h"
#include "engine/text/text_layout.h"
#include "engine/ui/layout.h"
#include "ui_fixture.h"

using namespace kx;
using namespace kx::ui;
using uitest::UiWorld;

namespace {

// Compares laid-out rectangles with positions worked out by hand. Expected values are built in
// canvas units, with y growing upwards from the bottom-left, and are multiplied by the canvas
// scale to give the pixels that world corners are measured in; tests at the default size leave the
// factor out because it is 1 there. Layout settings are written straight to component fields,
// followed by MarkDirty and then a read. The text tests call the measuring, wrapping and
// tag-parsing functions directly, and one follows a Text element through to its quads.
float ExpectedScale(float w, float h) {
  // Averaging the logarithms gives the geometric mean of the two ratios. 1280x720 has 2/3 on both
  // axes, so the scale is 2/3; 2400x1080 has 1.25 and 1, so it is about 1.118.
  float logW = std::log2(w / 1920.0f), logH = std::log2(h / 1080.0f);
  return std::exp2(logW + (logH - logW) * 0.5f);
}

// Corner 0 is the bottom-left and corner 2 the top-right; these two fix the whole rectangle as
// long as it is not rotated.
void ExpectCorners(RectTransform* rt, Vec2 bl, Vec2 tr, float tol = 0.01f) {
  Vec2 c[4];
  rt->GetWorldCorners(c);
  EXPECT_NEAR(c[0].x, bl.x, tol);
  EXPECT_NEAR(c[0].y, bl.y, tol);
  EXPECT_NEAR(c[2].x, tr.x, tol);
  EXPECT_NEAR(c[2].y, tr.y, tol);
}

}  // namespace

class ScreenSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ScreenSizes, AnchorsAndPivotsScaleFromTheReference) {
  auto [w, h] = GetParam();
  UiWorld ui(w, h);
  const float s = ExpectedScale(static_cast<float>(w), static_cast<float>(h));
  EXPECT_NEAR(ui.canvas->ScaleFactor(), s, 1e-5f);
  auto* root = ui.canvasObject->GetComponent<RectTransform>();
  // The root measures the screen in canvas units: at 1280x720 it is 1920 by 1080, and times 2/3
  // that is the screen again.
  EXPECT_NEAR(root->Size().x * s, static_cast<float>(w), 0.01f);
  EXPECT_NEAR(root->Size().y * s, static_cast<float>(h), 0.01f);
  const Vec2 canvas = root->Size();
  EXPECT_EQ(ui.Element("Probe")->RootCanvasRect().Size(), canvas);

  // Top-right corner, pivot at its own top-right, 20 units in.
  auto* corner = ui.Element("Corner", nullptr, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
  // The far corner lies margin plus size away from the canvas corner: 20 + 200 = 220 across and 20
  // + 100 = 120 down.
  ExpectCorners(corner, (canvas - Vec2(220, 120)) * s, (canvas - Vec2(20, 20)) * s);
  // Stretched with a margin of 50 left/right, 25 top/bottom.
  auto* stretched = ui.Element("Stretched", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -50});
  // With split anchors the size is added to the anchored span: a width of 1920 - 100 = 1820,
  // centred, leaves 50 on either side.
  ExpectCorners(stretched, Vec2(50, 25) * s, (canvas - Vec2(50, 25)) * s);
  // Child of the corner, centred in it: half its size, pivot at the centre.
  auto* child = ui.Element("Child", &corner->Owner(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 0}, {100, 50});
  // Margin plus half the size: 20 + 100 = 120 across and 20 + 50 = 70 down.
  Vec2 cornerCentre = canvas - Vec2(120, 70);
  ExpectCorners(child, (cornerCentre + Vec2(10 - 50, -25)) * s, (cornerCentre + Vec2(10 + 50, 25)) * s);
  // A world position is a pixel position, and the transform follows.
  EXPECT_NEAR(child->WorldPosition().x, (cornerCentre.x + 10) * s, 0.01f);
  // WorldPosition was already right without a frame; the object's transform is compared after one.
  ui.Step();
  EXPECT_NEAR(child->Owner().GetTransform().Position().x, (cornerCentre.x + 10) * s, 0.05f);
  EXPECT_NEAR(child->Owner().GetTransform().Position().y, cornerCentre.y * s, 0.05f);
}

// The reference size itself, a smaller screen of the same shape, and a wider one whose two ratios
// differ, so that the averaging of the scale matters.
INSTANTIATE_TEST_SUITE_P(Ui, ScreenSizes, ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1280, 720), std::make_pair(2400, 1080)));

TEST(UiLayout, HorizontalGroupPlacesChildrenWithPaddingSpacingAndAlignment) {
  UiWorld ui(1280, 720);
  const float s = ui.canvas->ScaleFactor();
  auto* row = ui.Element("Row", nullptr, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {600, 200});
  auto* group = row->Owner().AddComponent<HorizontalLayoutGroup>();
  // The order is left, right, top, bottom, so the row has 5 on the left and 7 on top.
  group->padding = {5, 0, 7, 0};
  group->spacing = 10.0f;
  group->childAlignment = TextAnchor::MiddleLeft;
  RectTransform* items[3];
  for (int i = 0; i < 3; ++i) items[i] = ui.Element("Item" + std::to_string(i), &row->Owner(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
  // Ignored by the group: stays where it was put.
  auto* free = ui.Element("Free", &row->Owner(), {0, 0}, {0, 0}, {0, 0}, {300, 0}, {20, 20});
  free->Owner().AddComponent<LayoutElement>()->ignoreLayout = true;
  ui.Ui().MarkDirty();

  const float top = 1080.0f;  // the row hangs from the canvas top
  for (int i = 0; i < 3; ++i) {
    // One step is a width of 100 plus the spacing of 10, which puts the left edges at 5, 115 and
    // 225.
    float left = 5.0f + 110.0f * static_cast<float>(i);
    // Middle alignment in the 193 units below the top padding.
    float y0 = top - 7.0f - (193.0f - 50.0f) * 0.5f - 50.0f;
    // In units y0 is 1080 - 7 - 71.5 - 50 = 951.5, so each item spans 951.5 to 1001.5 before
    // scaling.
    ExpectCorners(items[i], Vec2(left, y0) * s, Vec2(left + 100.0f, y0 + 50.0f) * s, 0.02f);
  }
  // Anchored to the row's bottom-left corner, which is 200 below the canvas top.
  ExpectCorners(free, Vec2(300, top - 200) * s, Vec2(320, top - 180) * s, 0.02f);
}

TEST(UiLayout, VerticalGroupControlsHeightsAndFitterSizesContent) {
  UiWorld ui;
  // The height of 10 is only a start; the fitter replaces it with the height of the content.
  auto* list = ui.Element("List", nullptr, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {300, 10});
  auto* group = list->Owner().AddComponent<VerticalLayoutGroup>();
  group->padding = {0, 0, 10, 10};
  group->spacing = 4.0f;
  group->childControlHeight = true;
  group->childControlWidth = true;
  // The rows ask for a preferred height only, so their width of 300 comes from being expanded to
  // the list.
  group->childForceExpandWidth = true;
  auto* fitter = list->Owner().AddComponent<ContentSizeFitter>();
  fitter->verticalFit = FitMode::PreferredSize;
  const float heights[3] = {40, 60, 80};
  RectTransform* items[3];
  for (int i = 0; i < 3; ++i) {
    items[i] = ui.Element("Row" + std::to_string(i), &list->Owner());
    items[i]->Owner().AddComponent<LayoutElement>()->preferredHeight = heights[i];
  }
  ui.Ui().MarkDirty();
  // No frame is stepped: the size has to be up to date when it is read after MarkDirty. The sum is
  // 208.
  EXPECT_FLOAT_EQ(list->Size().y, 10 + 40 + 4 + 60 + 4 + 80 + 10);
  EXPECT_FLOAT_EQ(items[1]->Size().x, 300.0f);
  EXPECT_FLOAT_EQ(items[1]->Size().y, 60.0f);
  ExpectCorners(items[2], Vec2(0, 1080 - 10 - 40 - 4 - 60 - 4 - 80), Vec2(300, 1080 - 10 - 40 - 4 - 60 - 4));
  // Deactivating a row closes the gap.
  items[0]->Owner().SetActive(false);
  // There is no MarkDirty here, so switching a row off has to reach the layout by itself. The
  // row's 40 and one spacing of 4 go, leaving 164.
  EXPECT_FLOAT_EQ(list->Size().y, 10 + 60 + 4 + 80 + 10);
}

TEST(UiLayout, GridFillsRowsFromTheTopLeft) {
  UiWorld ui;
  auto* grid = ui.Element("Grid", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 400});
  auto* g = grid->Owner().AddComponent<GridLayoutGroup>();
  g->cellSize = {50, 40};
  g->spacing = {5, 6};
  g->constraint = GridConstraint::FixedColumnCount;
  // With two columns, index 3 falls in column 3 % 2 = 1 and row 3 / 2 = 1. The grid's top is at
  // 100 + 400 = 500, so that cell starts 55 to the right and 46 down.
  g->constraintCount = 2;
  RectTransform* cells[4];
  for (int i = 0; i < 4; ++i) cells[i] = ui.Element("Cell" + std::to_string(i), &grid->Owner());
  ui.Ui().MarkDirty();
  // Cell 3: column 1, row 1.
  ExpectCorners(cells[3], Vec2(100 + 55, 500 - 46 - 40), Vec2(100 + 55 + 50, 500 - 46));
  EXPECT_FLOAT_EQ(g->Preferred(*grid, 1, 400), 40 * 2 + 6);
}

TEST(UiLayout, GridCellsOfNoWidthShareOneRow) {
  UiWorld ui;
  auto* grid = ui.Element("Grid", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 400});
  auto* g = grid->Owner().AddComponent<GridLayoutGroup>();
  // Cell width plus spacing is 0, so the number of columns that fit in 400 cannot be found by
  // dividing. All three cells are expected at x 100 in the first row.
  g->cellSize = {0, 40};
  g->spacing = {0, 6};
  RectTransform* cells[3];
  for (int i = 0; i < 3; ++i) cells[i] = ui.Element("Cell" + std::to_string(i), &grid->Owner());
  ui.Ui().MarkDirty();
  ExpectCorners(cells[2], Vec2(100, 500 - 40), Vec2(100, 500));
  EXPECT_FLOAT_EQ(g->Preferred(*grid, 1, 400), 40);
}

TEST(UiText, FontMeasuresAndWrapsAndParsesColourTags) {
  UiWorld ui;
  text::Font& font = ui.Ui().GetFont();
  // The numbers below need a real font, so the test stops here if only box metrics are available.
  ASSERT_FALSE(font.IsBoxFont()) << "DejaVu Sans should be installed";
  text::TextStyle style;
  style.size = 40.0f;
  Vec2 one = text::MeasureText(font, "Hello", style);
  Vec2 two = text::MeasureText(font, "Hello Hello", style);
  EXPECT_GT(one.x, 60.0f);
  // More than double, because the space between the words has a width too.
  EXPECT_GT(two.x, one.x * 2.0f);
  // Wrapped in a box a little wider than one word: two lines.
  auto layout = text::LayoutText(font, "Hello Hello", style, Vec2(one.x + 5.0f, 500.0f));
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_FLOAT_EQ(layout.lines[1].baseline - layout.lines[0].baseline, font.LineHeight(40.0f));
  // Centred: equal room either side.
  style.hAlign = text::HAlign::Center;
  layout = text::LayoutText(font, "Hi", style, Vec2(400.0f, 100.0f));
  EXPECT_NEAR(layout.glyphs[0].pen.x, (400.0f - layout.lines[0].width) * 0.5f, 0.01f);

  auto runs = text::ParseRichText("a <color=#008000ff>green</color> <b>bold</b> <i>", Color(1.0f), false, true);
  // The runs are "a ", "green", the single space, "bold" and " <i>"; text between two tags is a
  // run of its own.
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].text, U"green");
  EXPECT_NEAR(runs[1].color.g, 128.0f / 255.0f, 1e-6f);
  EXPECT_TRUE(runs[3].bold);
  EXPECT_EQ(runs[4].text, U" <i>");  // unknown tags stay as written
  EXPECT_EQ(text::StripRichText("x <color=red>y</color>"), "x y");

  // Rasterised glyphs land in the atlas with coverage.
  const text::RasterGlyph g = font.Glyph(U'A', 32);
  ASSERT_FALSE(g.empty);
  int covered = 0;
  // The glyph's rectangle is its place in the shared atlas, so its origin is added to each pixel.
  // Only pixels above 128 are counted.
  for (int y = 0; y < g.rect.h; ++y)
    for (int x = 0; x < g.rect.w; ++x) covered += font.Atlas().At(g.rect.x + x, g.rect.y + y) > 128;
  EXPECT_GT(covered, 20);
}

TEST(UiText, MissingFontFallsBackToBoxMetrics) {
  LogCapture log;
  auto font = text::Font::Load("/nonexistent/font.ttf");
  EXPECT_TRUE(font->IsBoxFont());
  EXPECT_TRUE(log.Contains("could not be read"));
  text::TextStyle style;
  style.size = 10.0f;
  // Box metrics give each character 0.6 of the font size, so four characters at size 10 are 24
  // wide.
  EXPECT_FLOAT_EQ(text::MeasureText(*font, "abcd", style).x, 4 * (0.6f * 10.0f));
}

TEST(UiText, TextElementEmitsGlyphQuadsInsideItsRect) {
  UiWorld ui;
  auto* rt = ui.Element("Label", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 80});
  auto* label = rt->Owner().AddComponent<Text>();
  label->SetText("Ok <color=#ff0000>Go</color>");
  ui.Step();
  const UiDrawList& list = ui.Ui().DrawList();
  int glyphs = 0;
  for (const auto& q : list.quads) {
    if (q.textureKind != QuadTexture::FontAtlas) continue;
    ++glyphs;
    EXPECT_GE(q.pos[0].x, 100.0f);
    EXPECT_LE(q.pos[2].y, 180.5f);
  }
  // The space makes no quad and the tags are not drawn, which leaves O, k, G and o.
  EXPECT_EQ(glyphs, 4);
  EXPECT_EQ(list.quads.back().color, Color(1, 0, 0, 1));
  EXPECT_GT(label->PreferredSize(0, 0), 40.0f);
}

TEST(UiLayout, TransformWritesAreTakenOverByTheLayout) {
  UiWorld ui(1280, 720);
  const float s = ui.canvas->ScaleFactor();
  auto* parent = ui.Element("Parent", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {600, 400});
  auto* hand = ui.Element("Hand", &parent->Owner(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 50});
  ui.Step();
  // A world (pixel) position written to the transform moves the element there.
  hand->Owner().GetTransform().SetPosition(Vec3(500, 300, 0));
  ui.Step();
  EXPECT_NEAR(hand->WorldPosition().x, 500.0f, 0.01f);
  EXPECT_NEAR(hand->WorldPosition().y, 300.0f, 0.01f);
  // 500 pixels at scale 2/3 are 750 units. The anchor is the parent's centre at 100 + 300 = 400,
  // which leaves 350.
  EXPECT_NEAR(hand->AnchoredPosition().x, 500.0f / s - 400.0f, 0.01f);
  // Scale and z rotation written to the transform become the element's.
  hand->Owner().GetTransform().SetLocalScale(Vec3(2, 2, 1));
  hand->Owner().GetTransform().SetLocalEulerAngles(Vec3(0, 0, 20));
  ui.Step();
  EXPECT_FLOAT_EQ(hand->Scale().x, 2.0f);
  EXPECT_NEAR(hand->Rotation(), 20.0f, 1e-3f);
  Vec2 c[4];
  hand->GetWorldCorners(c);
  // The bottom edge keeps its length under rotation, so only the scale counts: 50 * 2 = 100 units.
  EXPECT_NEAR(glm::length(c[3] - c[0]), 100.0f * s, 0.01f);
  // The same through the RectTransform.
  hand->SetWorldPosition(Vec2(200, 150));
  // Readable at once through the RectTransform; the transform is checked after the next frame.
  EXPECT_NEAR(hand->WorldPosition().x, 200.0f, 0.01f);
  EXPECT_NEAR(hand->WorldPosition().y, 150.0f, 0.01f);
  ui.Step();
  EXPECT_NEAR(hand->Owner().GetTransform().Position().x, 200.0f, 0.01f);
}

TEST(UiText, LongWordsBreakInsideAndLinesStayInTheBox) {
  UiWorld ui;
  text::Font& font = ui.Ui().GetFont();
  text::TextStyle style;
  style.size = 30.0f;
  const float width = 120.0f;
  auto layout = text::LayoutText(font, "Supercalifragilistic and more words here\nnext", style, Vec2(width, 400.0f));
  ASSERT_GE(layout.lines.size(), 4u);
  // The first word is wider than the box, so it has to be split between letters for this to hold.
  for (const auto& line : layout.lines) EXPECT_LE(line.width, width + 0.01f);
  // The explicit newline starts the last line with "next".
  const auto& last = layout.lines.back();
  EXPECT_EQ(layout.glyphs[static_cast<size_t>(last.first)].codepoint, U'n');
  EXPECT_EQ(last.count, 4);
  // Without wrapping it stays on two lines.
  style.wrap = false;
  // A newline still breaks the text when wrapping is off, and the box width no longer matters.
  EXPECT_EQ(text::LayoutText(font, "Supercalifragilistic and more words here\nnext", style, Vec2(width, 400.0f)).lines.size(), 2u);
}
