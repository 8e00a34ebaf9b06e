// The build panel with a part list open, laid out at phone and tablet shapes: every label's
// box lies on the screen and no two tappable elements overlap.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_manager.h"
#include "engine/camera/camera.h"
#include "core/build_level_manager.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "ui/workshop/build_panel_script.h"
#include "ui/workshop/ui_manager.h"
#include "builder/gun_builder.h"
#include "gun/gun.h"

namespace {

// The Build scene at a chosen screen size, already run for 30 frames of 1/32 s, a little under one
// second, when the constructor returns.
struct SizedWorkshop {
  SizedWorkshop(int w, int h) {
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    o.screenWidth = w;
    o.screenHeight = h;
    world = std::make_unique<kx::World>(o);
    // Set before the scene loads, so the choice of gun is in place during loading. It is shared
    // state that outlives this struct.
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    world->LoadScene("Build");
    for (int i = 0; i < 30; ++i) Step();
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1.0f / 32.0f);
      world->Step(1.0f / 32.0f);
    }
  }
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
};

// The comparisons are strict, so rectangles that only share an edge do not overlap: x 0 with width
// 100 against x 100 gives 100 < 100, which is false.
bool Overlap(const kx::ui::Rect& a, const kx::ui::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

TEST(WorkshopLayout, LabelsOnScreenAndNoOverlappingButtons) {
  const std::pair<int, int> sizes[] = {{1920, 1080}, {2340, 1080}, {2048, 1536}, {1280, 800}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // Each size gets a fresh world, so the build mode and open list left by one size do not carry
    // into the next.
    SizedWorkshop s(w, h);
    // The sizes are copied as w = w because structured bindings cannot be captured by plain name
    // before C++20.
    auto check = [&s, w = w, h = h](const char* stage) {
      SCOPED_TRACE(stage);
      for (auto* t : s.world->FindObjectsOfType<kx::ui::Text>()) {
        if (t->GetText().empty() || !t->Owner().ActiveInHierarchy()) continue;
        kx::ui::Rect r = t->Owner().GetComponent<kx::ui::RectTransform>()->WorldRect();
        // Half a pixel of slack absorbs rounding: on a 1280 wide screen a right edge at 1280.4
        // passes and one at 1280.6 fails.
        EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= w + 0.5f && r.y + r.height <= h + 0.5f)
            << t->Owner().Path() << " \"" << t->GetText() << "\" at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
      }
      std::vector<kx::ui::Button*> buttons = kx::ui::Button::ActiveButtons(*s.world);
      // Starting j after i compares each pair once and never a button with itself; three buttons
      // give 0-1, 0-2 and 1-2.
      for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j) {
          kx::ui::Rect a = buttons[i]->Owner().GetComponent<kx::ui::RectTransform>()->WorldRect();
          kx::ui::Rect b = buttons[j]->Owner().GetComponent<kx::ui::RectTransform>()->WorldRect();
          EXPECT_FALSE(Overlap(a, b)) << buttons[i]->Owner().Path() << " overlaps " << buttons[j]->Owner().Path();
        }
    };
    auto* lm = Build::LevelManager::Instance();
    // A failed ASSERT here leaves the whole test, skipping the remaining sizes, whereas the
    // EXPECTs in check go on and report every bad label or pair.
    ASSERT_TRUE(lm && lm->Initialized());
    // The simulation panel's actions and mode buttons.
    ASSERT_EQ(lm->CurrentMode(), Mode::SimulationMode);
    check("simulation");
    lm->SetCurrentMode(Mode::BuildMode);
    // The simulation panel's hide animation plays before the build panel shows.
    s.Step(12);
    BuildPanelScript* panel = Build::UIManager::Instance()->GetBuildPanelScript();
    ASSERT_TRUE(panel->Showing());
    // The slot buttons over the gun, then a list open.
    check("build");
    // Opens the list by calling the panel directly instead of tapping a slot; front() needs at
    // least one initial builder.
    panel->OnRequestToPartBuild(lm->Gun()->Builder()->InitialBuilders().front());
    s.Step(20);
    ASSERT_NE(panel->CurrentlyActiveScrollPanel(), nullptr);
    check("build with a list");
  }
}
