// The game binary's screenshot command: scripted frames of the workshop, then a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gun/workshop_fixture.h"
#include "support/seen_tutorials.h"
#include "render_support.h"

namespace {

#ifdef KALVEX_HAS_WINDOW

constexpr int kW = 640, kH = 360;

int RunGame(const std::string& args) {
  std::string command = std::string("LIBGL_ALWAYS_SOFTWARE=1 \"") + KALVEX_BINARY + "\" " + args + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST(ScreenshotCommand, WritesTheWorkshopAfterAnInputScript) {
  KX_REQUIRE_DISPLAY();
  kxtest::TempDir dir;
  kxtest::MarkTutorialsSeen(dir.File("data"));
  // Where the charging handle is on a 640 x 360 screen: the fixture's 1920 x 1080 pixels / 3.
  kx::Vec2 handle, back;
  {
    guntest::Workshop w;
    ASSERT_NE(w.Gun(), nullptr);
    handle = w.ScreenOf(w.Bolt()->handle.Get()) / 3.0f;
    back = handle + w.PixelsOf({-1.0f, 0.0f}) / 3.0f;
  }
  std::ostringstream script;
  script << R"([{"frame": 20, "type": "down", "finger": 0, "x": )" << handle.x << R"(, "y": )" << handle.y << "}";
  for (int i = 1; i <= 4; ++i) {
    kx::Vec2 p = handle + (back - handle) * (static_cast<float>(i) / 4.0f);
    script << R"(, {"frame": )" << 20 + i << R"(, "type": "move", "finger": 0, "x": )" << p.x << R"(, "y": )" << p.y << "}";
  }
  script << "]";
  dir.Write("rack.json", script.str());

  std::string common = "--scene Build --frames 30 --screen 640x360 --data-dir \"" + dir.File("data") + "\" --mute";
  ASSERT_EQ(RunGame(common + " --screenshot \"" + dir.File("still.png") + "\""), 0);
  ASSERT_EQ(RunGame(common + " --input \"" + dir.File("rack.json") + "\" --screenshot \"" + dir.File("racked.png") + "\""), 0);
  std::string error;
  kx::Image still = kx::Image::Read(dir.File("still.png"), &error);
  kx::Image racked = kx::Image::Read(dir.File("racked.png"), &error);
  ASSERT_EQ(still.width, kW) << error;
  ASSERT_EQ(still.height, kH);
  ASSERT_EQ(racked.width, kW);
  // Not a blank picture: the rifle's dark parts against a lighter backdrop.
  float darkest = 10.0f, lightest = -10.0f;
  for (int x = 0; x < kW; x += 4) {
    kx::Color c = still.Pixel(x, kH / 2);
    darkest = std::min(darkest, c.r + c.g + c.b);
    lightest = std::max(lightest, c.r + c.g + c.b);
  }
  EXPECT_GT(lightest - darkest, 0.6f);
  // The held-back handle changed the picture where it was and where it went, not elsewhere.
  kxtest::PixelBox changed = kxtest::DifferentPixels(racked, still, 0.1f);
  ASSERT_FALSE(changed.Empty());
  EXPECT_LE(changed.x0, static_cast<int>(back.x) + 4);
  EXPECT_GE(changed.x1, static_cast<int>(handle.x) - 4);
  // A failure to write is reported by the exit code.
  EXPECT_NE(RunGame(common + " --screenshot \"" + dir.File("still.png") + "/inside-a-file.png\""), 0);
}

#else

TEST(ScreenshotCommand, WritesTheWorkshopAfterAnInputScript) { KX_REQUIRE_DISPLAY(); }

#endif

}  // namespace
