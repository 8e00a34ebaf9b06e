// One frame of the main menu with every catalogue gun previewed in its list: the game logic,
// the snap list and the preview placement, headless (no drawing). The list is dragged back and
// forth so the previews move and rescale every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/time.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "menu/gun_selection_panel.h"
#include "menu/gun_selection_ui_manager.h"

namespace {

void BM_MainMenuFrame(benchmark::State& state) {
  kx::ManualClock clock;
  kx::WorldOptions o;
  o.clock = &clock;
  o.contentDir = KALVEX_CONTENT_DIR;
  o.screenWidth = 1920;
  o.screenHeight = 1080;
  kx::World world(o);
  world.LoadScene("MainMenu");
  const float dt = 1.0f / 45.0f;
  auto step = [&] {
    clock.Advance(dt);
    world.Step(dt);
  };
  for (int i = 0; i < 300; ++i) {
    step();
    auto* m = GunSelection::UIManager::Instance();
    if (m && m->SelectionPanel() && m->SelectionPanel()->Initialized()) break;
  }
  kx::Vec2 centre(960.0f, 620.0f);
  int frame = 0;
  for (auto _ : state) {
    // A finger sweeping 300 px left and right over 40 frames.
    int phase = frame % 40;
    if (phase == 0) world.GetInput().PressFinger(0, centre);
    else if (phase < 39) world.GetInput().MoveFinger(0, centre + kx::Vec2(phase < 20 ? -15.0f * phase : -15.0f * (39 - phase), 0.0f));
    else world.GetInput().ReleaseFinger(0, centre);
    step();
    ++frame;
  }
  auto* m = GunSelection::UIManager::Instance();
  state.counters["guns"] = m && m->SelectionPanel() ? static_cast<double>(m->SelectionPanel()->Tiles().size()) : 0.0;
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
