// The workshop drawn by OpenGL: the rifle fills the region its parts project to, stands out
// from the background, shows the muzzle flash at the muzzle right after a shot; and a rack
// and a shot driven by window mouse events through the real window loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "gun/workshop_fixture.h"
#include "render_support.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/glfw_window.h"
#include "platform/gl/gl_backend.h"
#endif

namespace {

#ifdef KALVEX_HAS_WINDOW

using guntest::Workshop;
using kx::Color;
using kx::Vec2;
using kx::Vec3;

constexpr int kW = 1280, kH = 720;

void SaveIfAsked(const kx::Image& img, const std::string& name) {
  if (const char* dir = std::getenv("KALVEX_RENDER_OUT")) img.WritePng(std::string(dir) + "/" + name + ".png");
}

// Image rows run top-down; screen pixels bottom-up.
Vec2 ImagePoint(Vec2 screen) { return {screen.x, static_cast<float>(kH) - screen.y}; }

// Screen rectangle (image coordinates) covered by every visible mesh under `root`.
kxtest::PixelBox ProjectedBox(Workshop& w, kx::SceneObject& root) {
  kxtest::PixelBox box;
  for (kx::MeshRenderer* r : root.GetComponentsInChildren<kx::MeshRenderer>()) {
    const kx::Mesh& m = r->GetMesh();
    kx::Mat4 model = r->GetTransform().LocalToWorld();
    for (int c = 0; c < 8; ++c) {
      Vec3 local((c & 1) ? m.boundsMax.x : m.boundsMin.x, (c & 2) ? m.boundsMax.y : m.boundsMin.y, (c & 4) ? m.boundsMax.z : m.boundsMin.z);
      Vec2 p = ImagePoint(w.Screen(Vec3(model * kx::Vec4(local, 1.0f))));
      box.x0 = std::min(box.x0, static_cast<int>(p.x));
      box.y0 = std::min(box.y0, static_cast<int>(p.y));
      box.x1 = std::max(box.x1, static_cast<int>(p.x));
      box.y1 = std::max(box.y1, static_cast<int>(p.y));
      ++box.count;
    }
  }
  return box;
}

float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

TEST(WorkshopWindow, RifleFillsItsRegionAndFlashesAtTheMuzzle) {
  KX_REQUIRE_DISPLAY();
  Workshop w;
  ASSERT_NE(w.Gun(), nullptr);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w.tw, kW, kH, &error);
  ASSERT_TRUE(off) << error;
  kx::SceneObject& gunObject = w.Gun()->Owner();
  // The region of the rifle itself: its shadow on the backdrop is measured elsewhere.
  auto& backend = static_cast<kx::gl::GlRenderBackend&>(w.tw->System<kx::Renderer>().Backend());
  backend.contactShadow = false;

  kx::Image withGun, background;
  ASSERT_TRUE(off->Render(withGun));
  gunObject.SetActive(false);
  ASSERT_TRUE(off->Render(background));
  gunObject.SetActive(true);
  SaveIfAsked(withGun, "workshop");

  // The drawn rifle covers where its parts project, and nothing far outside.
  kxtest::PixelBox expected = ProjectedBox(w, gunObject);
  kxtest::PixelBox drawn = kxtest::DifferentPixels(withGun, background, 0.06f);
  ASSERT_FALSE(drawn.Empty());
  EXPECT_NEAR(drawn.x0, expected.x0, 12);
  EXPECT_NEAR(drawn.x1, expected.x1, 12);
  EXPECT_NEAR(drawn.y0, expected.y0, 12);
  EXPECT_NEAR(drawn.y1, expected.y1, 12);
  // A rifle in side view: much wider than tall, over a good part of the screen width.
  EXPECT_GT(drawn.x1 - drawn.x0, kW / 3);
  EXPECT_GT(static_cast<float>(drawn.x1 - drawn.x0), 2.0f * static_cast<float>(drawn.y1 - drawn.y0));
  // Solid, not a wire frame: the receiver's middle differs clearly from the background.
  Vec2 receiver = ImagePoint(w.Screen(gunObject.Find("Pivot/Recoil/Body/Receiver")->GetTransform().Position()));
  Color onGun = kxtest::MeanColor(withGun, static_cast<int>(receiver.x) - 8, static_cast<int>(receiver.y) - 8, static_cast<int>(receiver.x) + 8,
                                  static_cast<int>(receiver.y) + 8);
  Color behind = kxtest::MeanColor(background, static_cast<int>(receiver.x) - 8, static_cast<int>(receiver.y) - 8, static_cast<int>(receiver.x) + 8,
                                   static_cast<int>(receiver.y) + 8);
  EXPECT_GT(kxtest::ColorDistance(onGun, behind), 0.15f);

  // Chamber a round, take the selector off safe and fire one shot.
  w.Rack();
  w.SetSafety(SafetySwitch::SafetyMode::Single);
  int fired = 0;
  w.Gun()->Fired.Add([&fired] { ++fired; });
  kx::Image before, after;
  ASSERT_TRUE(off->Render(before));
  Vec2 at = w.ScreenOf(w.GetTrigger()->_handle.Get());
  w.tw->GetInput().PressFinger(0, at);
  for (int i = 0; i < 6 && fired == 0; ++i) {
    at += w.PixelsOf({-0.1f, 0.0f});
    w.tw->GetInput().MoveFinger(0, at);
    w.Step();
  }
  ASSERT_EQ(fired, 1);
  ASSERT_TRUE(off->Render(after));
  SaveIfAsked(after, "workshop_shot");
  // The rifle, its flash and smoke in a handful of draw calls: parts are batched by surface.
  // The workshop's UI is drawn on the overlay and counted apart.
  EXPECT_LE(backend.LastSceneDrawCalls(), 15);
  EXPECT_GT(backend.LastOverlayDrawCalls(), 0);
  // Where the muzzle is drawn now: the flash rides it as the rifle recoils.
  Vec3 muzzleWorld = w.Gun()->shootDetailsProvider->MuzzleFlashPoint()->GetTransform().Position();
  Vec2 muzzle = ImagePoint(w.Screen(muzzleWorld));
  auto around = [&](const kx::Image& img, Vec2 c, int r) {
    return Luma(kxtest::MeanColor(img, static_cast<int>(c.x) - r, static_cast<int>(c.y) - r, static_cast<int>(c.x) + r, static_cast<int>(c.y) + r));
  };
  // Bright just past the muzzle, and nowhere near the stock.
  Vec2 ahead = muzzle + Vec2(w.PixelsOf({0.3f, 0.0f}).x, 0.0f);
  EXPECT_GT(around(after, ahead, 10) - around(before, ahead, 10), 0.2f) << "no muzzle flash at the muzzle";
  Vec2 stock = ImagePoint(w.Screen(gunObject.Find("Pivot/Recoil/Body/Stock")->GetTransform().Position()));
  EXPECT_LT(around(after, stock, 10) - around(before, stock, 10), 0.05f);
  // The flash is warm: red over blue.
  Color flash = kxtest::MeanColor(after, static_cast<int>(ahead.x) - 6, static_cast<int>(ahead.y) - 6, static_cast<int>(ahead.x) + 6, static_cast<int>(ahead.y) + 6);
  EXPECT_GT(flash.r, flash.b);
  w.Release(at);
}

// Frame-by-frame mouse script for the window loop.
struct MouseScript {
  std::vector<std::function<bool(kx::platform::GlfwWindow&)>> steps;  // true when done
  std::size_t current = 0;
  int wait = 0;
  void Run(kx::platform::GlfwWindow& window) {
    if (wait > 0) {
      --wait;
      return;
    }
    if (current < steps.size() && steps[current](window)) ++current;
  }
  bool Done() const { return current >= steps.size(); }
};

// Window coordinates (top-left origin) of a screen pixel of the framebuffer.
Vec2 WindowPoint(kx::platform::GlfwWindow& window, Vec2 screen) {
  float sx = static_cast<float>(window.WindowWidth()) / static_cast<float>(window.FramebufferWidth());
  float sy = static_cast<float>(window.WindowHeight()) / static_cast<float>(window.FramebufferHeight());
  return {screen.x * sx, (static_cast<float>(window.FramebufferHeight()) - screen.y) * sy};
}

TEST(WorkshopWindow, RackAndFireWithWindowMouseEvents) {
  KX_REQUIRE_DISPLAY();
  Workshop w;
  ASSERT_NE(w.Gun(), nullptr);
  int fired = 0;
  w.Gun()->Fired.Add([&fired] { ++fired; });
  using Button = kx::platform::DesktopInput::Button;

  MouseScript script;
  Vec2 cursor;
  int moves = 0;
  auto press = [&](std::function<kx::SceneObject*()> target) {
    return [&, target](kx::platform::GlfwWindow& win) {
      cursor = WindowPoint(win, w.ScreenOf(target()));
      win.SimulateCursor(cursor.x, cursor.y);
      win.SimulateMouseButton(Button::Left, true);
      moves = 0;
      return true;
    };
  };
  auto drag = [&](Vec2 worldDelta, int count) {
    return [&, worldDelta, count](kx::platform::GlfwWindow& win) {
      Vec2 px = w.PixelsOf(worldDelta) / static_cast<float>(count);
      cursor += Vec2(px.x, -px.y);  // window y runs down
      win.SimulateCursor(cursor.x, cursor.y);
      return ++moves >= count;
    };
  };
  auto release = [&](kx::platform::GlfwWindow& win) {
    win.SimulateMouseButton(Button::Left, false);
    return true;
  };
  auto waitFrames = [&](int n) {
    return [&, n](kx::platform::GlfwWindow&) {
      script.wait = n;
      return true;
    };
  };
  auto settle = [&](kx::platform::GlfwWindow&) { return !w.Gun()->IsInTransition(); };
  // Clicks the selector until it reads single fire (each click moves it one position).
  bool buttonDown = false;
  auto selectSingle = [&](kx::platform::GlfwWindow& win) {
    if (buttonDown) {
      win.SimulateMouseButton(Button::Left, false);
      buttonDown = false;
      script.wait = 12;
      return false;
    }
    if (w.Selector()->CurrentSafetyMode() == SafetySwitch::SafetyMode::Single) return true;
    cursor = WindowPoint(win, w.ScreenOf(w.Selector()->_touchableGO.Get()));
    win.SimulateCursor(cursor.x, cursor.y);
    win.SimulateMouseButton(Button::Left, true);
    buttonDown = true;
    return false;
  };
  // Rack: grab the charging handle, pull it back 1.2 units, let go.
  script.steps = {press([&] { return w.Bolt()->handle.Get(); }), drag({-1.2f, 0.0f}, 4), release, settle,
                  selectSingle,
                  // Pull the trigger and hold it for a while, then let go.
                  press([&] { return w.GetTrigger()->_handle.Get(); }), drag({-0.2f, 0.0f}, 2), waitFrames(3), release, settle};

  kx::platform::WindowOptions options;
  options.width = kW;
  options.height = kH;
  options.visible = false;
  options.mute = true;
  options.fixedDelta = guntest::kDt;
  options.maxFrames = 600;
  bool loaded = false, fedOnRack = false;
  options.onFrame = [&](kx::platform::GlfwWindow& win, int frame) {
    if (script.current == 3 && !fedOnRack) fedOnRack = w.Bolt()->GetCurrentBullet() != nullptr;
    if (script.current == 4 && !loaded) loaded = w.Bolt()->Loaded();
    if (frame == 0) {
      EXPECT_EQ(win.FramebufferWidth(), w.tw->GetInput().ScreenWidth()) << "the screen follows the framebuffer";
    }
    script.Run(win);
    if (script.Done()) win.RequestClose();
  };
  ASSERT_EQ(kx::platform::RunWindowed(*w.tw, options), 0);
  EXPECT_TRUE(script.Done()) << "stopped at step " << script.current;
  EXPECT_TRUE(fedOnRack) << "the rack fed a round";
  EXPECT_TRUE(loaded) << "the round was chambered when the handle ran home";
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 28) << "one round chambered by the rack, one fed by the shot's cycle";
  EXPECT_TRUE(w.Bolt()->Loaded());
  EXPECT_EQ(w.tw->System<kx::Renderer>().Backend().Name(), std::string("null")) << "the GL backend goes with the window";
  EXPECT_GT(w.tw->System<kx::Renderer>().FramesDrawn(), 20);
}

#else

TEST(WorkshopWindow, RifleFillsItsRegionAndFlashesAtTheMuzzle) { KX_REQUIRE_DISPLAY(); }
TEST(WorkshopWindow, RackAndFireWithWindowMouseEvents) { KX_REQUIRE_DISPLAY(); }

#endif

}  // namespace
