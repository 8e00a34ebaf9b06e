// UI layout and draw-list building for a screen of 300 elements: a scrolling list of 100 rows,
// each an image with a button and a text label, under vertical layout groups. And the drawing
// of the firing workshop's UI alone, presented at 1280 x 720:
//   BM_WorkshopUiDrawn  the overlay of BM_WorkshopContinuousFireDrawn on a cleared frame; less
//                       BM_EmptyFrame, it is what the UI costs (scripts/bench-instructions
//                       BM_EmptyFrame BM_WorkshopUiDrawn)
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/time.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "support/drawn_frames.h"
#include "support/firing_workshop.h"

namespace {

// Building the world and stepping it once happen in the constructor, so work that arises only in
// the first frame falls outside the timed loops. The 300 elements are 100 rows of three: the row
// itself, its icon and its label.
struct Screen {
  Screen() {
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    world = std::make_unique<kx::World>(o);
    kx::SceneObject* canvas = world->CreateObject("Canvas");
    canvas->AddComponent<kx::ui::Canvas>();
    kx::SceneObject* view = world->CreateObject("Scroll", canvas);
    auto* viewRect = view->AddComponent<kx::ui::RectTransform>();
    viewRect->SetSizeDelta({800, 900});
    view->AddComponent<kx::ui::Image>();
    view->AddComponent<kx::ui::Mask>();
    auto* scroll = view->AddComponent<kx::ui::ScrollRect>();
    kx::SceneObject* content = world->CreateObject("Content", view);
    auto* contentRect = content->AddComponent<kx::ui::RectTransform>();
    // In x the content is stretched between its anchors, so a zero width delta means the full
    // width of the view. In y both anchors and the pivot sit at 1, so a change of height leaves
    // that edge in place and moves the opposite one.
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0.5f, 1.0f});
    contentRect->SetSizeDelta({0, 0});
    auto* group = content->AddComponent<kx::ui::VerticalLayoutGroup>();
    group->spacing = 8;
    group->childControlWidth = true;
    group->childForceExpandWidth = true;
    // The content's height follows from its rows: 100 rows of 80 with 99 gaps of 8 add up to 8792,
    // against a view height of 900, so most rows lie beyond the mask.
    content->AddComponent<kx::ui::ContentSizeFitter>()->verticalFit = kx::ui::FitMode::PreferredSize;
    scroll->content = contentRect;
    for (int i = 0; i < 100; ++i) {
      kx::SceneObject* row = world->CreateObject("Row" + std::to_string(i), content);
      // The width may stay 0 because the group controls and expands its children's widths; only
      // the height of 80 is the row's own.
      row->AddComponent<kx::ui::RectTransform>()->SetSizeDelta({0, 80});
      row->AddComponent<kx::ui::Image>()->color = kx::Color(0.3f, 0.3f, 0.4f, 1.0f);
      row->AddComponent<kx::ui::Button>();
      kx::SceneObject* icon = world->CreateObject("Icon", row);
      auto* iconRect = icon->AddComponent<kx::ui::RectTransform>();
      iconRect->SetAnchors({0, 0.5f}, {0, 0.5f});
      iconRect->SetAnchoredPosition({50, 0});
      iconRect->SetSizeDelta({64, 64});
      icon->AddComponent<kx::ui::Image>()->sprite = "icons/part";
      kx::SceneObject* label = world->CreateObject("Label", row);
      auto* labelRect = label->AddComponent<kx::ui::RectTransform>();
      labelRect->Stretch();
      // With centred pivots the label starts 100 from the row's left edge (60 from the narrowing,
      // 40 from the shift) and ends 20 before the right edge. The icon spans 18 to 82, so the two
      // do not overlap.
      labelRect->SetSizeDelta({-120, 0});
      labelRect->SetAnchoredPosition({40, 0});
      auto* text = label->AddComponent<kx::ui::Text>();
      text->SetText("Part number " + std::to_string(i) + " <color=#ffcc00>new</color>");
      text->alignment = kx::ui::TextAnchor::MiddleLeft;
    }
    world->Step(1.0f / 45.0f);
  }
  // Declared before the world, which holds a pointer to it, so that it is destroyed after the
  // world.
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
};

void BM_UiLayout300(benchmark::State& state) {
  Screen s;
  auto& ui = s.world->System<kx::ui::UiSystem>();
  for (auto _ : state) {
    // Without this mark only the first iteration could count on having layout work to do.
    ui.MarkDirty();
    ui.LayoutNow();
  }
}
BENCHMARK(BM_UiLayout300)->Unit(benchmark::kMicrosecond);

void BM_UiDrawList300(benchmark::State& state) {
  Screen s;
  auto& ui = s.world->System<kx::ui::UiSystem>();
  for (auto _ : state) {
    // Nothing is marked dirty here, so the loop measures list building over a layout that already
    // exists.
    const auto& list = ui.BuildDrawList();
    benchmark::DoNotOptimize(list.quads.data());
  }
  state.counters["quads"] = static_cast<double>(ui.DrawList().quads.size());
}
BENCHMARK(BM_UiDrawList300)->Unit(benchmark::kMicrosecond);

void BM_UiFrame300(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.world->Step(1.0f / 45.0f);
}
BENCHMARK(BM_UiFrame300)->Unit(benchmark::kMicrosecond);

void BM_WorkshopUiDrawn(benchmark::State& state) {
#ifdef KALVEX_HAS_WINDOW
  if (!kxbench::NeedDisplay(state)) return;
  kxbench::FiringWorkshop w(kxbench::kDrawnWidth, kxbench::kDrawnHeight);
  std::string error;
  auto off = kxbench::TargetLikeTheWindow(*w.world, error);
  if (!w.gun || !off) {
    state.SkipWithError(w.gun ? ("no off-screen target: " + error).c_str() : "the workshop has no gun");
    return;
  }
  kx::Renderer& renderer = w.world->System<kx::Renderer>();
  kx::Image image;
  auto draw = [&] {
    // The scene passes are built and then dropped, so BuildFrame's whole cost stays in the
    // measured time while their drawing does not. Reading the pixels back makes the draw finish
    // before the lambda returns.
    kx::RenderFrame frame = renderer.BuildFrame(kxbench::kDrawnWidth, kxbench::kDrawnHeight);
    frame.passes.clear();
    renderer.Backend().Draw(frame);
    return renderer.Backend().ReadPixels(image);
  };
  draw();
  kxbench::CollectDrawingUnderCallgrind([&] { w.Step(); }, [&] { draw(); });
  for (auto _ : state) {
    // The workshop moves on between draws, but its simulation is kept out of the measured time.
    state.PauseTiming();
    w.Step();
    state.ResumeTiming();
    if (!draw()) {
      state.SkipWithError("the frame could not be read back");
      return;
    }
    benchmark::DoNotOptimize(image.rgba.data());
  }
  const kx::ui::UiDrawList& list = w.world->System<kx::ui::UiSystem>().DrawList();
  double covered = 0.0;
  for (const kx::ui::UiQuad& q : list.quads) {
    // Half the cross product of the diagonals is the quad's area, also when it is rotated. For a
    // 10 by 20 quad the diagonals are (10, 20) and (-10, 20), which gives 400 / 2 = 200.
    // Overlapping quads are each counted in full, so the sum can exceed the screen.
    kx::Vec2 a = q.pos[2] - q.pos[0], b = q.pos[3] - q.pos[1];
    covered += 0.5 * std::fabs(static_cast<double>(a.x * b.y - a.y * b.x));
  }
  state.counters["draw_calls"] = kxbench::GlBackend(*w.world).LastOverlayDrawCalls();
  state.counters["quads"] = static_cast<double>(list.quads.size());
  state.counters["covered_pixels"] = covered;
#else
  state.SkipWithError("this build has no window support");
#endif
}
// Wall-clock time is used because waiting for the graphics card may take no processor time.
BENCHMARK(BM_WorkshopUiDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
