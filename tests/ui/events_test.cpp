// Hit testing, clicks, pointer-over-UI, scroll flicks and the back key.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/layout.h"
#include "engine/core/log.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/snap_scroll_list.h"
#include "ui_fixture.h"

using namespace kx;
using namespace kx::ui;
using uitest::UiWorld;

TEST(UiHitTest, TopmostRaycastTargetWinsAndFlagsLetHitsThrough) {
  UiWorld ui;
  auto* below = ui.ImageAt("Below", {500, 500}, {200, 200});
  auto* above = ui.ImageAt("Above", {550, 500}, {200, 200});
  EXPECT_EQ(ui.Ui().Raycast({550, 500}).graphic, above);  // later sibling is drawn on top
  EXPECT_EQ(ui.Ui().Raycast({420, 500}).graphic, below);
  above->raycastTarget = false;
  EXPECT_EQ(ui.Ui().Raycast({550, 500}).graphic, below);
  above->raycastTarget = true;
  // A canvas group that does not block raycasts lets hits through its whole subtree.
  auto* group = above->Owner().AddComponent<CanvasGroup>();
  group->blocksRaycasts = false;
  ui.Ui().MarkDirty();
  EXPECT_EQ(ui.Ui().Raycast({550, 500}).graphic, below);
  group->blocksRaycasts = true;
  ui.Ui().MarkDirty();

  // A canvas sorted higher covers one that comes later in the hierarchy.
  SceneObject* overlay = ui.W().CreateObject("Overlay");
  auto* top = overlay->AddComponent<Canvas>();
  top->sortOrder = 10;
  ui.canvas->sortOrder = 20;
  auto* cover = ui.ImageAt("Cover", {500, 500}, {100, 100}, overlay);
  EXPECT_EQ(ui.Ui().Raycast({500, 500}).graphic, above);
  ui.canvas->sortOrder = 0;
  ui.Ui().MarkDirty();
  EXPECT_EQ(ui.Ui().Raycast({500, 500}).graphic, cover);
  EXPECT_EQ(ui.Ui().RaycastAll({500, 500}).size(), 3u);

  // A mask clips hits of its children to its rectangle.
  auto* window = ui.ImageAt("Window", {1500, 500}, {100, 100});
  window->Owner().AddComponent<Mask>();
  auto* inner = ui.ImageAt("Inner", {100, 50}, {300, 100}, &window->Owner());
  ui.Ui().MarkDirty();
  EXPECT_EQ(ui.Ui().Raycast({1500, 500}).graphic, inner);
  EXPECT_EQ(ui.Ui().Raycast({1600, 500}).graphic, nullptr);  // inner reaches here but is clipped
}

TEST(UiHitTest, PointerOverUiFollowsRaycastTargets) {
  UiWorld ui;
  ui.ButtonAt("Button", {300, 300});
  auto* decoration = ui.ImageAt("Hand", {800, 300}, {100, 100});
  decoration->raycastTarget = false;
  ui.Step();
  Input& input = ui.W().GetInput();
  EXPECT_TRUE(input.IsPointerOverUi({300, 300}));
  EXPECT_FALSE(input.IsPointerOverUi({1200, 700}));
  EXPECT_FALSE(input.IsPointerOverUi({800, 300}));
  // Hidden with its object: no longer over UI.
  ui.W().FindObject("Button")->SetActive(false);
  EXPECT_FALSE(input.IsPointerOverUi({300, 300}));
}

TEST(UiButtons, ClickNeedsPressAndReleaseOverTheSameButton) {
  UiWorld ui;
  Button* a = ui.ButtonAt("A", {300, 300});
  Button* b = ui.ButtonAt("B", {700, 300});
  int clicksA = 0, clicksB = 0, downsA = 0;
  a->onClick.Add([&] { ++clicksA; });
  b->onClick.Add([&] { ++clicksB; });
  a->onPointerDown.Add([&] { ++downsA; });
  Input& input = ui.W().GetInput();

  ui.Tap({300, 300});
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(downsA, 1);

  // Pressed on A, released on B: nobody clicks.
  input.PressFinger(0, {300, 300});
  ui.Step();
  EXPECT_TRUE(a->IsPressed());
  input.MoveFinger(0, {700, 300});
  ui.Step();
  input.ReleaseFinger(0, {700, 300});
  ui.Step();
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);
  EXPECT_FALSE(a->IsPressed());

  // Pressed on empty screen, released on B: no click.
  input.PressFinger(0, {1500, 900});
  ui.Step();
  input.ReleaseFinger(0, {700, 300});
  ui.Step();
  EXPECT_EQ(clicksB, 0);

  // Not interactable, or under a non-interactable group: no click.
  a->interactable = false;
  ui.Tap({300, 300});
  EXPECT_EQ(clicksA, 1);
  a->interactable = true;
  a->Owner().AddComponent<CanvasGroup>()->interactable = false;
  ui.Tap({300, 300});
  EXPECT_EQ(clicksA, 1);

  // Listeners removed all: a click calls nothing.
  b->onClick.RemoveAll();
  ui.Tap({700, 300});
  EXPECT_EQ(clicksB, 0);
  EXPECT_EQ(Button::ActiveButtons(ui.W()).size(), 2u);
  b->SetEnabled(false);
  EXPECT_EQ(Button::ActiveButtons(ui.W()).size(), 1u);
}

TEST(UiButtons, AFailingListenerIsLoggedAndTheFrameGoesOn) {
  UiWorld ui;
  Button* a = ui.ButtonAt("A", {300, 300});
  int after = 0;
  a->onClick.Add([] { throw std::runtime_error("boom"); });
  ui.Step();
  LogCapture log;
  ui.Tap({300, 300});
  EXPECT_TRUE(log.Contains("boom"));
  a->onClick.RemoveAll();
  a->onClick.Add([&] { ++after; });
  ui.Tap({300, 300});
  EXPECT_EQ(after, 1);
}

namespace {

struct ScrollScene {
  explicit ScrollScene(UiWorld& ui) {
    // A 400 x 400 viewport at the screen centre; content 400 x 2000 hanging from its top.
    view = ui.Element("Scroll", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    view->Owner().AddComponent<Image>();
    view->Owner().AddComponent<Mask>();
    scroll = view->Owner().AddComponent<ScrollRect>();
    content = ui.Element("Content", &view->Owner(), {0, 1}, {1, 1}, {0.5f, 1.0f}, {0, 0}, {0, 2000});
    scroll->content = content;
    scroll->horizontal = false;
    button = ui.ButtonAt("Item", {200, -100}, {300, 80}, &content->Owner());
    button->Owner().GetComponent<RectTransform>()->SetAnchors({0, 1}, {0, 1});
  }
  RectTransform* view;
  RectTransform* content;
  ScrollRect* scroll;
  Button* button;
};

// Drags finger 0 from `from` by `delta` in `steps` frames, then lifts it.
void Flick(UiWorld& ui, Vec2 from, Vec2 delta, int steps) {
  Input& input = ui.W().GetInput();
  input.PressFinger(0, from);
  ui.Step();
  for (int i = 1; i <= steps; ++i) {
    input.MoveFinger(0, from + delta * (static_cast<float>(i) / static_cast<float>(steps)));
    ui.Step();
  }
  input.ReleaseFinger(0, from + delta);
  ui.Step();
}

}  // namespace

TEST(UiScroll, FlickDeceleratesAndStopsWithinBounds) {
  UiWorld ui;
  ScrollScene s(ui);
  int clicks = 0;
  s.button->onClick.Add([&] { ++clicks; });
  ui.Step();
  // Starts on the item: the scroll view takes the drag and the item does not click.
  Flick(ui, {960, 540 + 100}, {0, 240}, 4);
  EXPECT_EQ(clicks, 0);
  float speed = s.scroll->Velocity().y;
  ASSERT_GT(speed, 100.0f);
  float last = s.content->AnchoredPosition().y;
  EXPECT_GT(last, 200.0f);
  int frames = 0;
  while (s.scroll->Velocity() != Vec2(0.0f) && frames < 2000) {
    ui.Step();
    float v = s.scroll->Velocity().y;
    EXPECT_LE(std::fabs(v), std::fabs(speed) + 1e-3f);
    EXPECT_GE(s.content->AnchoredPosition().y, last - 1e-3f);  // keeps going the same way
    speed = v;
    last = s.content->AnchoredPosition().y;
    ++frames;
  }
  EXPECT_LT(frames, 2000);
  EXPECT_GE(last, 0.0f);
  EXPECT_LE(last, 1600.0f + 0.01f);
  float n = s.scroll->VerticalNormalizedPosition();
  EXPECT_GE(n, 0.0f);
  EXPECT_LE(n, 1.0f);
}

TEST(UiScroll, ElasticPullPastTheEndSpringsBackAndClampedStops) {
  for (MovementType type : {MovementType::Elastic, MovementType::Clamped}) {
    UiWorld ui;
    ScrollScene s(ui);
    s.scroll->movementType = type;
    ui.Step();
    // Pull down past the top: the content would go below its start.
    Flick(ui, {960, 540}, {0, -300}, 3);
    if (type == MovementType::Clamped) EXPECT_NEAR(s.content->AnchoredPosition().y, 0.0f, 0.01f);
    else EXPECT_LT(s.content->AnchoredPosition().y, -1.0f);
    ui.Step(120);
    EXPECT_NEAR(s.content->AnchoredPosition().y, 0.0f, 0.01f);
    EXPECT_EQ(s.scroll->Velocity(), Vec2(0.0f));
  }
}

TEST(UiScroll, FrozenDragAndNormalisedPosition) {
  UiWorld ui;
  ScrollScene s(ui);
  ui.Step();
  s.scroll->SetDragFrozen(true);
  Flick(ui, {960, 540}, {0, 200}, 4);
  EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 0.0f);
  s.scroll->SetDragFrozen(false);
  // Vertical normalised position: 1 at the top, 0 at the bottom.
  EXPECT_NEAR(s.scroll->VerticalNormalizedPosition(), 1.0f, 1e-4f);
  s.scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(s.content->AnchoredPosition().y, 1600.0f, 0.01f);
  s.scroll->SetVerticalNormalizedPosition(0.25f);
  EXPECT_NEAR(s.content->AnchoredPosition().y, 1200.0f, 0.01f);
}

TEST(UiBackKey, OnePressGoesToOneOwnerByPriority) {
  UiWorld ui;
  SceneObject* a = ui.W().CreateObject("Panel");
  SceneObject* b = ui.W().CreateObject("PopUp");
  auto* ownerA = a->AddComponent<Image>();
  auto* ownerB = b->AddComponent<Image>();
  int panel = 0, popUp = 0;
  bool popUpOpen = true;
  ui.Ui().AddBackHandler(ownerA, back_priority::kPanel, [&] {
    ++panel;
    return true;
  });
  ui.Ui().AddBackHandler(ownerB, back_priority::kPopUp, [&] {
    if (!popUpOpen) return false;
    ++popUp;
    popUpOpen = false;
    return true;
  });
  ui.Back();
  EXPECT_EQ(popUp, 1);
  EXPECT_EQ(panel, 0);
  ui.Back();
  EXPECT_EQ(popUp, 1);
  EXPECT_EQ(panel, 1);
  // Held keys do not repeat; an inactive owner is skipped.
  ui.W().GetInput().PressKey(Key::Escape);
  ui.Step(3);
  ui.W().GetInput().ReleaseKey(Key::Escape);
  ui.Step();
  EXPECT_EQ(panel, 2);
  a->SetActive(false);
  ui.Back();
  EXPECT_EQ(panel, 2);
}

TEST(UiScroll, SnapListSettlesOnTheNearestPanelAndReportsIt) {
  UiWorld ui;
  // A 400-wide viewport at the screen centre; five 400-wide panels side by side.
  auto* view = ui.Element("Snap", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
  view->Owner().AddComponent<Image>();
  auto* scroll = view->Owner().AddComponent<ScrollRect>();
  scroll->vertical = false;
  auto* content = ui.Element("Content", &view->Owner(), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
  auto* group = content->Owner().AddComponent<HorizontalLayoutGroup>();
  group->childControlHeight = true;
  group->childForceExpandHeight = true;
  content->Owner().AddComponent<ContentSizeFitter>()->horizontalFit = FitMode::PreferredSize;
  scroll->content = content;
  auto* snap = view->Owner().AddComponent<SnapScrollList>();
  for (int i = 0; i < 5; ++i) {
    SceneObject* panel = ui.W().CreateObject("Panel" + std::to_string(i));
    panel->AddComponent<RectTransform>()->SetSizeDelta({400, 300});
    panel->AddComponent<Image>();
    snap->AddPanel(panel);
  }
  std::vector<int> reported;
  snap->onPanelChanged.Add([&](int i) { reported.push_back(i); });
  ui.Step();
  EXPECT_EQ(snap->PanelCount(), 5);
  EXPECT_EQ(snap->CenteredPanel(), 0);
  // A slow drag of 1.3 panels to the left, released: settles on panel 1, centred.
  Flick(ui, {960, 540}, {-520, 0}, 100);
  ui.Step(120);
  EXPECT_EQ(snap->CenteredPanel(), 1);
  EXPECT_NEAR(content->AnchoredPosition().x, -400.0f, 0.01f);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 1);
  // A quick flick of the same length coasts on before it snaps.
  Flick(ui, {960, 540}, {-520, 0}, 10);
  ui.Step(120);
  EXPECT_GE(snap->CenteredPanel(), 3);
  EXPECT_NEAR(content->AnchoredPosition().x, -400.0f * static_cast<float>(snap->CenteredPanel()), 0.01f);
  snap->GoToPanel(3, false);
  EXPECT_NEAR(content->AnchoredPosition().x, -1200.0f, 0.01f);
  snap->GoToPanel(4);
  ui.Step(120);
  EXPECT_NEAR(content->AnchoredPosition().x, -1600.0f, 0.01f);
  EXPECT_EQ(reported.back(), 4);
}

TEST(UiHitTest, DestroyedElementsAreNeverHitAfterTheFrame) {
  UiWorld ui;
  auto* image = ui.ImageAt("Gone", {300, 300}, {100, 100});
  ui.Step();
  ASSERT_TRUE(ui.W().GetInput().IsPointerOverUi({300, 300}));
  ui.W().Destroy(&image->Owner());
  ui.Step();  // destroyed and freed at the end of this frame
  EXPECT_FALSE(ui.W().GetInput().IsPointerOverUi({300, 300}));
  ui.ImageAt("Other", {300, 300}, {100, 100});
  EXPECT_TRUE(ui.W().GetInput().IsPointerOverUi({300, 300}));
}
