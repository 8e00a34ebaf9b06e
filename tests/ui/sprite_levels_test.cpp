// UI sprites sample the halving of their image that suits their drawn size, with plain
// bilinear filtering: the picture stays that of trilinear filtering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/render/renderer.h"
#include "engine/render/sprite_levels.h"
#include "engine/render/texture.h"
#include "ui_fixture.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/glfw_window.h"
#endif

using namespace kx;

namespace {

Image Filled(int w, int h, std::uint8_t base) {
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, base);
  return img;
}

}  // namespace

TEST(SpriteLevels, HalvingAveragesBlocksAndKeepsOddEdges) {
  Image img = Filled(3, 2, 0);
  // Column 0..1 of both rows: alpha 0, 100, 200, 255 -> 139; column 2 stays alone.
  const std::uint8_t alphas[6] = {0, 100, 40, 200, 255, 40};
  for (int i = 0; i < 6; ++i) img.rgba[static_cast<std::size_t>(i) * 4 + 3] = alphas[i];
  Image half = HalvedImage(img, 1);
  ASSERT_EQ(half.width, 1);
  ASSERT_EQ(half.height, 1);
  EXPECT_EQ(half.rgba[3], 139);
  EXPECT_EQ(HalvedImage(Filled(128, 64, 7), 3).width, 16);
  EXPECT_EQ(HalvedImage(Filled(128, 64, 7), 3).height, 8);
  Image tiny = HalvedImage(Filled(4, 4, 9), 10);  // stops at one texel
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.rgba[0], 9);
}

TEST(SpriteLevels, PicksTheNearestLevelAndFollowsNewPixels) {
  SpriteLevels levels;
  Texture sprite("ui/test", Filled(128, 128, 255));
  struct Case {
    float texelsPerPixel;
    int width;
  } cases[] = {{0.4f, 128}, {1.0f, 128}, {1.4f, 128}, {1.5f, 64}, {2.0f, 64}, {2.8f, 64}, {2.9f, 32}, {5.0f, 32}, {1e6f, 1}};
  for (const Case& c : cases) {
    const Texture& t = levels.At(sprite, c.texelsPerPixel);
    EXPECT_EQ(t.Width(), c.width) << c.texelsPerPixel;
    EXPECT_FALSE(t.mipmaps);
    EXPECT_TRUE(t.filterLinear);
  }
  // Not mipmapped, or drawn at no size: the texture itself.
  Texture plain("fx/test", Filled(64, 64, 255));
  plain.mipmaps = false;
  EXPECT_EQ(&levels.At(plain, 3.0f), &plain);
  EXPECT_EQ(&levels.At(sprite, 0.0f), &sprite);

  // New pixels reach the same level texture, as a new version.
  const Texture& half = levels.At(sprite, 2.0f);
  std::uint64_t version = half.Version();
  sprite.SetPixels(Filled(128, 128, 10));
  const Texture& again = levels.At(sprite, 2.0f);
  EXPECT_EQ(&again, &half);
  EXPECT_GT(again.Version(), version);
  EXPECT_EQ(again.Pixels().rgba[0], 10);
}

#ifdef KALVEX_HAS_WINDOW

TEST(SpriteLevels, ButtonsLookAsWithTrilinearFilteringAtEverySize) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  if (!platform::DisplayAvailable(&why)) GTEST_SKIP() << "window test skipped: " << why;
  constexpr int kW = 960, kH = 320;
  uitest::UiWorld ui(kW, kH);
  ui.canvas->referenceResolution = {static_cast<float>(kW), static_cast<float>(kH)};  // canvas units are pixels
  // Round buttons with their ring and icon from far below to above the sprites' 128 texels.
  const float sizes[] = {24.0f, 31.0f, 42.0f, 57.0f, 73.0f, 100.0f, 167.0f, 230.0f};
  float x = 20.0f;
  for (float s : sizes) {
    kx::Vec2 c(x + s * 0.5f, kH * 0.5f);
    auto* round = ui.ImageAt("Round", c, {s, s});
    round->sprite = "ui/round";
    round->color = Color(0.12f, 0.13f, 0.16f, 0.9f);
    auto* ring = ui.ImageAt("Ring", c, {s, s});
    ring->sprite = "ui/round_ring";
    ring->color = Color(1.0f, 1.0f, 1.0f, 0.3f);
    ui.ImageAt("Icon", c, {s * 0.45f, s * 0.45f})->sprite = "ui/settings";
    x += s + 8.0f;
  }
  ui.Step();
  std::string error;
  auto off = platform::OffscreenRenderer::Create(ui.W(), kW, kH, &error, 0);
  ASSERT_TRUE(off) << error;
  Renderer& renderer = ui.W().System<Renderer>();
  Image trilinear, levels;
  renderer.uiSpriteLevels = false;
  ASSERT_TRUE(off->Render(trilinear));
  renderer.uiSpriteLevels = true;
  ASSERT_TRUE(off->Render(levels));
  if (const char* dir = std::getenv("KALVEX_RENDER_OUT")) {
    trilinear.WritePng(std::string(dir) + "/sprites_trilinear.png");
    levels.WritePng(std::string(dir) + "/sprites_levels.png");
  }
  // Only the edges' soft pixels move a little (sharper where trilinear filtering blurs two levels).
  double sum = 0.0;
  int worst = 0, changed = 0;
  for (std::size_t i = 0; i < levels.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    int d = std::abs(static_cast<int>(levels.rgba[i]) - static_cast<int>(trilinear.rgba[i]));
    sum += d;
    worst = std::max(worst, d);
    changed += d > 8;
  }
  // (A level finer or coarser than the nearest one moves twice as much or more.)
  EXPECT_LT(sum / static_cast<double>(kW * kH * 3), 0.2);
  EXPECT_LT(worst, 60);
  EXPECT_LT(changed, 7000);

  // Every sprite of the frame is sampled without mipmaps.
  RenderFrame frame = renderer.BuildFrame(kW, kH);
  int sprites = 0;
  for (const QuadBatch& q : frame.overlay)
    if (q.texture) {
      ++sprites;
      EXPECT_FALSE(q.texture->mipmaps) << q.texture->Name();
    }
  EXPECT_GT(sprites, 0);
}

#endif
