// Draw order, clipping and canvas info of the draw list; UI animation on unscaled time.
#include <gtest/gtest.h>

#include "core/show_hidable.h"
#include "engine/ui/ui_animator.h"
#include "ui_fixture.h"

using namespace kx;
using namespace kx::ui;
using uitest::UiWorld;

// Each element gets its own colour, so a quad's colour identifies it in the list: white Floor, red
// Back, green Front, then yellow Inside.
TEST(UiDrawList, QuadsFollowSortOrderAndHierarchyWithClipsAndAlpha) {
  UiWorld ui(1280, 720);
  // Elements are placed in canvas units but quads are in screen pixels, so every expected
  // coordinate below is multiplied by this factor.
  const float s = ui.canvas->ScaleFactor();
  auto* back = ui.ImageAt("Back", {300, 300}, {200, 200});
  back->color = Color(1, 0, 0, 1);
  auto* front = ui.ImageAt("Front", {300, 300}, {100, 100});
  front->color = Color(0, 1, 0, 1);
  // A later sibling's child draws after the earlier sibling.
  auto* window = ui.ImageAt("Window", {900, 500}, {100, 100});
  window->color = Color(0, 0, 1, 1);
  window->Owner().AddComponent<Mask>()->showMaskGraphic = false;
  // The child's centre is 50 units in from the window's left edge at 850, so it spans 750 to 1050
  // and sticks out on both sides of the mask.
  auto* clippedChild = ui.ImageAt("Inside", {50, 50}, {300, 300}, &window->Owner());
  clippedChild->color = Color(1, 1, 0, 1);
  // The group sits on the parent, so its alpha must reach the child: 1 * 0.5 gives the 0.5
  // expected of the last quad.
  window->Owner().AddComponent<CanvasGroup>()->alpha = 0.5f;
  // A canvas with a lower sort order draws first although it comes later.
  SceneObject* under = ui.W().CreateObject("Under");
  under->AddComponent<Canvas>()->sortOrder = -5;
  auto* floor = ui.ImageAt("Floor", {100, 100}, {50, 50}, under);
  floor->color = Color(1, 1, 1, 1);
  ui.Step();
  const UiDrawList& list = ui.Ui().BuildDrawList();
  ASSERT_EQ(list.quads.size(), 4u);  // the mask graphic itself is hidden
  EXPECT_EQ(list.quads[0].color, Color(1, 1, 1, 1));
  EXPECT_EQ(list.quads[1].color, Color(1, 0, 0, 1));
  EXPECT_EQ(list.quads[2].color, Color(0, 1, 0, 1));
  const UiQuad& inside = list.quads[3];
  EXPECT_EQ(inside.color, Color(1, 1, 0, 0.5f));
  ASSERT_TRUE(inside.clipped);
  // The clip is the window's rectangle, not the child's: 900 - 100 / 2 = 850, and 100 is a size
  // rather than the far edge at 950.
  EXPECT_NEAR(inside.clip.x, 850.0f * s, 0.01f);
  EXPECT_NEAR(inside.clip.w, 100.0f * s, 0.01f);
  EXPECT_FALSE(list.quads[1].clipped);
  // Corners in screen pixels, bottom-left first; UVs with the image's top row at v = 0.
  EXPECT_NEAR(list.quads[1].pos[0].x, 200.0f * s, 0.01f);
  EXPECT_NEAR(list.quads[1].pos[0].y, 200.0f * s, 0.01f);
  EXPECT_NEAR(list.quads[1].pos[2].y, 400.0f * s, 0.01f);
  EXPECT_EQ(list.quads[1].uv[0], Vec2(0, 1));
  EXPECT_EQ(list.quads[1].uv[2], Vec2(1, 0));
  ASSERT_EQ(list.canvases.size(), 2u);
  // A quad holds an index into the canvas list, which is how its sort order is looked up here.
  EXPECT_EQ(list.canvases[static_cast<size_t>(list.quads[0].canvas)].sortOrder, -5);
  EXPECT_EQ(list.screenWidth, 1280);
}

TEST(UiDrawList, WorldSpaceCanvasGivesCanvasUnitsAndTakesNoHits) {
  UiWorld ui;
  SceneObject* board = ui.W().CreateObject("Board");
  auto* canvas = board->AddComponent<Canvas>();
  canvas->renderMode = RenderMode::WorldSpace;
  board->GetComponent<RectTransform>()->SetSizeDelta({4, 2});
  board->GetTransform().SetPosition(Vec3(1, 2, 3));
  // Anchors from 0 to 1 with no extra size stretch the tile over the whole 4 x 2 board.
  auto* tile = ui.Element("Tile", board, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  tile->Owner().AddComponent<Image>();
  // The Hud image covers the tested point but takes no raycasts, so a hit there could only come
  // from the board.
  ui.ImageAt("Hud", {960, 540}, {10, 10})->raycastTarget = false;
  ui.Step();
  const UiDrawList& list = ui.Ui().DrawList();
  const UiQuad* quad = nullptr;
  for (const auto& q : list.quads)
    if (list.canvases[static_cast<size_t>(q.canvas)].worldSpace) quad = &q;
  ASSERT_NE(quad, nullptr);
  // Corners are relative to the board's centre: half of 4 is 2 and half of 2 is 1. The board's
  // position is not in them but in the translation column of canvasToWorld.
  EXPECT_FLOAT_EQ(quad->pos[0].x, -2.0f);
  EXPECT_FLOAT_EQ(quad->pos[2].y, 1.0f);
  EXPECT_FLOAT_EQ(list.canvases[static_cast<size_t>(quad->canvas)].canvasToWorld[3].z, 3.0f);
  EXPECT_FALSE(ui.W().GetInput().IsPointerOverUi({960, 540}));
}

TEST(UiAnimation, UnscaledAnimatorsAndTweensRunWhileTheGameIsPaused) {
  UiWorld ui;
  auto* panel = ui.Element("Panel");
  auto* group = panel->Owner().AddComponent<CanvasGroup>();
  auto* animator = panel->Owner().AddComponent<UiAnimator>();
  animator->AddShowHideStates(0.2f);
  auto* scaledObject = ui.Element("Scaled");
  auto* scaledGroup = scaledObject->Owner().AddComponent<CanvasGroup>();
  auto* scaled = scaledObject->Owner().AddComponent<UiAnimator>();
  scaled->AddShowHideStates(0.2f);
  // This animator is the control: with the time scale at 0 it must stay on its first key.
  scaled->unscaledTime = false;
  // Starts at a value outside the 0 to 1 progress range, so the final check can't pass unless the
  // tween ran.
  float tweened = -1.0f;
  bool done = false;
  ui.Ui().Tween(&panel->Owner(), 0.3f, true, [&](float t) { tweened = t; }, [&] { done = true; });
  ui.W().GetTime().SetTimeScale(0.0f);
  animator->Play("Show");
  scaled->Play("Show");
  EXPECT_FLOAT_EQ(group->alpha, 0.0f);  // the first key applies at once
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);
  ui.Step(5);
  EXPECT_GT(group->alpha, 0.0f);
  EXPECT_FLOAT_EQ(scaledGroup->alpha, 0.0f);
  // Fifteen frames in all outlast both the 0.2 s state and the 0.3 s tween.
  ui.Step(10);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
  EXPECT_GT(animator->NormalizedTime(), 1.0f);  // keeps growing past the end
  EXPECT_EQ(animator->CurrentStateName(), "Show");
  EXPECT_FLOAT_EQ(tweened, 1.0f);
  EXPECT_TRUE(done);
  // Playing the current state again continues it.
  float before = animator->NormalizedTime();
  // A restart would put the normalized time back to 0, as after the first Play.
  animator->Play("Show");
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), before);

  // A shared panel on an unscaled animator shows and hides during the pause.
  SceneObject* popUp = ui.W().CreateObject("PopUp", ui.canvasObject);
  popUp->AddComponent<RectTransform>();
  popUp->AddComponent<CanvasGroup>();
  auto* a = popUp->AddComponent<UiAnimator>();
  a->AddShowHideStates(0.2f);
  auto* panelComponent = popUp->AddComponent<ShowHidable>();
  panelComponent->anim = a;
  // Show has to work from an inactive object, and the time scale is still 0 from above.
  popUp->SetActive(false);
  int shown = 0;
  panelComponent->Show(true, [&] { ++shown; });
  ui.Step(15);
  // An exact count catches a callback that is lost as well as one that repeats.
  EXPECT_EQ(shown, 1);
}
