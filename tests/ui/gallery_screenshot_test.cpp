// The gallery drawn off-screen through the renderer: widgets sit where the layout put them and
// the text is real glyphs, not boxes. Skipped without a display (run under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "ui_fixture.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/glfw_window.h"
#endif

using namespace kx;
using namespace kx::ui;

#ifdef KALVEX_HAS_WINDOW

namespace {

constexpr int kW = 1280, kH = 720;

struct Shot {
  Shot() {
    WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    o.screenWidth = kW;
    o.screenHeight = kH;
    world = std::make_unique<World>(o);
    world->LoadScene("Gallery");
    Step(3);
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(uitest::kFrame);
      world->Step(uitest::kFrame);
    }
  }
  kx::ui::Rect RectOf(const std::string& root, const std::string& path) { return world->FindObject(root)->Find(path)->GetComponent<RectTransform>()->WorldRect(); }
  ManualClock clock;
  std::unique_ptr<World> world;
};

// Mean colour of a screen rectangle (bottom-left origin) in an image whose row 0 is the top.
Color Mean(const kx::Image& img, const Rect& r) {
  Color sum(0.0f);
  int n = 0;
  for (int y = static_cast<int>(r.y) + 2; y < static_cast<int>(r.y + r.height) - 2; ++y)
    for (int x = static_cast<int>(r.x) + 2; x < static_cast<int>(r.x + r.width) - 2; ++x) {
      sum += img.Pixel(x, img.height - 1 - y);
      ++n;
    }
  return n ? sum / static_cast<float>(n) : sum;
}

// Bright pixels and bright/dark changes along the rows of a rectangle.
void Ink(const kx::Image& img, const Rect& r, int& bright, int& changes, int& total) {
  bright = changes = total = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
    bool last = false;
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
      Color c = img.Pixel(x, img.height - 1 - y);
      bool on = (c.r + c.g + c.b) / 3.0f > 0.6f;
      bright += on;
      changes += on != last;
      last = on;
      ++total;
    }
  }
}

void Save(const kx::Image& img, const std::string& name) {
  if (const char* dir = std::getenv("KALVEX_RENDER_OUT")) img.WritePng(std::string(dir) + "/" + name + ".png");
}

}  // namespace

TEST(UiGalleryScreenshot, WidgetsAndLegibleTextWhereTheLayoutPutThem) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  if (!platform::DisplayAvailable(&why)) GTEST_SKIP() << "window test skipped: " << why;
  Shot shot;
  std::string error;
  auto off = platform::OffscreenRenderer::Create(*shot.world, kW, kH, &error, 0);
  ASSERT_TRUE(off) << error;
  kx::Image img;
  ASSERT_TRUE(off->Render(img));
  Save(img, "gallery");
  ASSERT_EQ(img.width, kW);

  // The button's blue, the grid's first cell red, the slider fill orange: each where laid out.
  Color button = Mean(img, shot.RectOf("Gallery", "Widgets/Button"));
  EXPECT_GT(button.b, 0.6f);
  EXPECT_LT(button.r, 0.45f);
  Rect cell = shot.RectOf("Gallery", "Grid/Cell1");
  Color red = Mean(img, Rect{cell.x, cell.y + cell.height * 0.75f, cell.width * 0.3f, cell.height * 0.2f});
  EXPECT_GT(red.r, 0.75f);
  EXPECT_LT(red.g, 0.45f);
  Color background = Mean(img, Rect{2, 2, 20, 20});
  EXPECT_LT(background.r + background.g + background.b, 0.6f);

  // Title text: glyph strokes give many short runs of ink, a box font would give few.
  text::Font& font = shot.world->System<UiSystem>().GetFont();
  ASSERT_FALSE(font.IsBoxFont());
  Rect title = shot.RectOf("Gallery", "Title");
  int bright = 0, changes = 0, total = 0;
  Ink(img, title, bright, changes, total);
  EXPECT_GT(bright, total / 50);
  EXPECT_LT(bright, total / 3);
  EXPECT_GT(changes, 600);

  // The confirmation pop-up over it.
  Rect confirm = shot.RectOf("Gallery", "Widgets/PopUps/Confirm");
  shot.world->GetInput().PressFinger(0, confirm.Center());
  shot.Step(1);
  shot.world->GetInput().ReleaseFinger(0, confirm.Center());
  shot.Step(30);
  ASSERT_TRUE(off->Render(img));
  Save(img, "gallery_confirmation");
  Color window = Mean(img, Rect{600, 330, 80, 40});
  EXPECT_GT(window.r + window.g + window.b, 2.4f);  // the light pop-up window at the centre
  Color dimmed = Mean(img, shot.RectOf("Gallery", "Widgets/Button"));
  EXPECT_LT(dimmed.b, button.b * 0.6f);
}

#else
TEST(UiGalleryScreenshot, WidgetsAndLegibleTextWhereTheLayoutPutThem) { GTEST_SKIP() << "this build has no window support"; }
#endif
