// Catalogue guns in the workshop drawn by OpenGL, at rest and right after their first shots:
// the world (gun, flash, smoke, spent cases) in a handful of draw calls. With
// KALVEX_RENDER_OUT set, the firing frames are also saved at 1920 x 1080 and 1280 x 800.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/render/renderer.h"
#include "gun/gun_auto_simulator.h"
#include "gun/trigger.h"
#include "gun/workshop_fixture.h"
#include "render_support.h"
#include "storage/game_settings.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/gl/gl_backend.h"
#endif

namespace {

#ifdef KALVEX_HAS_WINDOW

struct UnlimitedAmmo {
  UnlimitedAmmo() { GameSettings::SetUnlimitedAmmo(true); }
  ~UnlimitedAmmo() { GameSettings::SetUnlimitedAmmo(false); }
};

void SaveFiringIfAsked(guntest::Workshop& w, const std::string& name) {
  const char* dir = std::getenv("KALVEX_RENDER_OUT");
  if (!dir) return;
  for (auto [width, height] : {std::pair{1920, 1080}, std::pair{1280, 800}}) {
    auto off = kx::platform::OffscreenRenderer::Create(*w.tw, width, height);
    kx::Image image;
    if (off && off->Render(image)) image.WritePng(std::string(dir) + "/" + name + "_" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  }
}

class GunDrawCalls : public testing::TestWithParam<const char*> {};

TEST_P(GunDrawCalls, AtMostFifteenAtRestAndWhileFiring) {
  KX_REQUIRE_DISPLAY();
  UnlimitedAmmo ammo;
  guntest::Workshop w(GetParam());
  ASSERT_TRUE(w.manager && w.manager->Gun());
  ::Gun* gun = w.manager->Gun();
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w.tw, 1280, 720, &error);
  ASSERT_TRUE(off) << error;
  auto sceneDrawCalls = [&] { return static_cast<kx::gl::GlRenderBackend&>(w.tw->System<kx::Renderer>().Backend()).LastSceneDrawCalls(); };
  kx::Image image;
  ASSERT_TRUE(off->Render(image));
  EXPECT_LE(sceneDrawCalls(), 15) << "at rest";

  int fired = 0;
  gun->Fired.Add([&fired] { ++fired; });
  auto* sim = gun->Owner().GetComponent<GunAutoSimulator>();
  ASSERT_NE(sim, nullptr);
  if (SafetySwitch* s = gun->SafetySwitch()) {
    bool automatic = s->_switchType != SafetySwitch::SwitchType::Single;
    s->SetCurrentSafetyMode(automatic ? SafetySwitch::SafetyMode::Continues : SafetySwitch::SafetyMode::Single);
  }
  // Load as the on-screen buttons would: a revolver opens, fills and closes its cylinder.
  auto settle = [&] { w.StepUntil([&] { return !sim->Busy() && !gun->IsInTransition(); }); };
  settle();
  for (int action = 0; action < 4 && !sim->CanFire(); ++action) {
    if (sim->CanReload() && !sim->CanLoad()) sim->Reload();
    else sim->Load();
    settle();
  }
  ASSERT_TRUE(sim->CanFire());
  sim->TriggerStart();
  ASSERT_TRUE(w.StepUntil([&] { return fired > 0; }, 120)) << "the gun did not fire";
  // The shot's flash, its smoke and (for automatics) the next shots' cases in flight.
  int most = 0;
  for (int frame = 0; frame < 8; ++frame) {
    ASSERT_TRUE(off->Render(image));
    most = std::max(most, sceneDrawCalls());
    if (frame == 1) {
      off.reset();
      SaveFiringIfAsked(w, std::string("firing_") + GetParam());
      off = kx::platform::OffscreenRenderer::Create(*w.tw, 1280, 720, &error);
      ASSERT_TRUE(off) << error;
    }
    w.Step();
  }
  EXPECT_LE(most, 15) << "while firing";
  if (std::getenv("KALVEX_RENDER_OUT")) {
    off.reset();
    w.Step(24);  // automatics into their burst, smoke drifting
    SaveFiringIfAsked(w, std::string("burst_") + GetParam());
  }
  sim->TriggerEnd();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, GunDrawCalls, testing::Values("MagazineRifle", "PumpShotgun", "BeltFedMG", "Revolver"));

#endif

}  // namespace
