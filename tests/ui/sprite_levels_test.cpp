// UI sprites sample the halving of their image that suits their drawn size, with plain
// bilinear filtering, and sprites stacked on one rectangle are baked into one: the picture
// stays that of trilinear filtering and of blending the layers in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/renderer.h"
#include "engine/render/sprite_levels.h"
#include "engine/render/sprite_stacks.h"
#include "engine/render/texture.h"
#include "gun/workshop_fixture.h"
#include "ui_fixture.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/glfw_window.h"
#include "platform/gl/gl_backend.h"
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

TEST(SpriteStacks, CompositeBlendsLikeTheLayersInTurn) {
  // Over a background, the composite blended once gives what blending each layer gives.
  Image disc = Filled(1, 1, 255), ring = Filled(1, 1, 255);
  disc.rgba[3] = 200;
  ring.rgba[3] = 90;
  const Color discColor(0.1f, 0.2f, 0.3f, 0.8f), ringColor(1.0f, 0.9f, 0.5f, 0.4f), background(0.5f, 0.4f, 0.3f, 1.0f);
  Image baked = CompositeLayers({&disc, &ring}, {discColor, ringColor});
  auto over = [](Color dst, Color src, float a) { return Color(src.r * a + dst.r * (1 - a), src.g * a + dst.g * (1 - a), src.b * a + dst.b * (1 - a), 1); };
  Color inTurn = over(over(background, discColor, 200.0f / 255.0f * 0.8f), ringColor, 90.0f / 255.0f * 0.4f);
  Color once = over(background, baked.Pixel(0, 0), baked.Pixel(0, 0).a);
  EXPECT_NEAR(once.r, inTurn.r, 2.0f / 255.0f);
  EXPECT_NEAR(once.g, inTurn.g, 2.0f / 255.0f);
  EXPECT_NEAR(once.b, inTurn.b, 2.0f / 255.0f);
  Image clear = Filled(1, 1, 0);
  EXPECT_EQ(CompositeLayers({&clear, &clear}, {discColor, ringColor}).rgba[3], 0);
}

TEST(SpriteStacks, BakeOnceColoursHoldStillAndReuseTheirTextures) {
  SpriteLevels levels;
  SpriteStacks stacks;
  Texture disc("ui/disc", Filled(64, 64, 255)), ring("ui/ring", Filled(64, 64, 128));
  std::vector<SpriteLayer> button = {{&disc, Color(0.2f, 0.2f, 0.2f, 1.0f)}, {&ring, Color(1.0f, 1.0f, 1.0f, 0.3f)}};
  // First seen: drawn as layers; the frame after, baked, and the same texture while it holds.
  EXPECT_EQ(stacks.Baked(button, 0, levels), nullptr);
  stacks.NextFrame();
  const Texture* baked = stacks.Baked(button, 0, levels);
  ASSERT_NE(baked, nullptr);
  EXPECT_EQ(baked->Width(), 64);
  stacks.NextFrame();
  EXPECT_EQ(stacks.Baked(button, 0, levels), baked);
  // Another colour is a new stack; the old one, unused for a frame, lends it its texture.
  button[1].color.a = 0.5f;
  EXPECT_EQ(stacks.Baked(button, 0, levels), nullptr);
  stacks.NextFrame();
  stacks.NextFrame();
  EXPECT_EQ(stacks.Baked(button, 0, levels), nullptr) << "not seen in the last frame";
  stacks.NextFrame();
  EXPECT_EQ(stacks.Baked(button, 0, levels), baked);
  EXPECT_EQ(stacks.TextureCount(), 1u);
  // Layers of different sizes are not baked.
  Texture big("ui/big", Filled(128, 128, 255));
  std::vector<SpriteLayer> mixed = {{&disc, Color(1.0f)}, {&big, Color(1.0f)}};
  stacks.Baked(mixed, 0, levels);
  stacks.NextFrame();
  EXPECT_EQ(stacks.Baked(mixed, 0, levels), nullptr);
}

#ifdef KALVEX_HAS_WINDOW

namespace {

// Round buttons with their ring and icon, from far below to above the sprites' 128 texels.
struct Buttons {
  static constexpr int kW = 960, kH = 320;
  Buttons() : ui(kW, kH) {
    ui.canvas->referenceResolution = {static_cast<float>(kW), static_cast<float>(kH)};  // canvas units are pixels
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
  }
  uitest::UiWorld ui;
};

// An off-screen target for the test buttons; null (with the reason) without a display.
std::unique_ptr<platform::OffscreenRenderer> ButtonsTarget(Buttons& b, std::string& why) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (!platform::DisplayAvailable(&why)) return nullptr;
  return platform::OffscreenRenderer::Create(b.ui.W(), Buttons::kW, Buttons::kH, &why, 0);
}

void Save(const Image& img, const std::string& name) {
  if (const char* dir = std::getenv("KALVEX_RENDER_OUT")) img.WritePng(std::string(dir) + "/" + name + ".png");
}

struct Difference {
  double mean = 0.0;  // per channel, 0..255
  int worst = 0;
  int changed = 0;  // channels off by more than 8
};

Difference Compare(const Image& a, const Image& b) {
  Difference d;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    int v = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
    sum += v;
    d.worst = std::max(d.worst, v);
    d.changed += v > 8;
  }
  d.mean = sum / static_cast<double>(a.width * a.height * 3);
  return d;
}

}  // namespace

TEST(SpriteLevels, ButtonsLookAsWithTrilinearFilteringAtEverySize) {
  Buttons b;
  std::string why;
  auto off = ButtonsTarget(b, why);
  if (!off && !platform::DisplayAvailable()) GTEST_SKIP() << "window test skipped: " << why;
  ASSERT_TRUE(off) << why;
  Renderer& renderer = b.ui.W().System<Renderer>();
  renderer.uiSpriteStacks = false;
  Image trilinear, levels;
  renderer.uiSpriteLevels = false;
  ASSERT_TRUE(off->Render(trilinear));
  renderer.uiSpriteLevels = true;
  ASSERT_TRUE(off->Render(levels));
  Save(trilinear, "sprites_trilinear");
  Save(levels, "sprites_levels");
  // Only the edges' soft pixels move a little (sharper where trilinear filtering blurs two
  // levels); a level finer or coarser than the nearest one moves twice as much or more.
  Difference d = Compare(levels, trilinear);
  EXPECT_LT(d.mean, 0.2);
  EXPECT_LT(d.worst, 60);
  EXPECT_LT(d.changed, 7000);

  // Every sprite of the frame is sampled without mipmaps.
  RenderFrame frame = renderer.BuildFrame(Buttons::kW, Buttons::kH);
  int sprites = 0;
  for (const QuadBatch& q : frame.overlay)
    if (q.texture) {
      ++sprites;
      EXPECT_FALSE(q.texture->mipmaps) << q.texture->Name();
    }
  EXPECT_GT(sprites, 0);
}

TEST(SpriteStacks, BakedButtonsLookAsTheirLayersWithFewerDraws) {
  Buttons b;
  std::string why;
  auto off = ButtonsTarget(b, why);
  if (!off && !platform::DisplayAvailable()) GTEST_SKIP() << "window test skipped: " << why;
  ASSERT_TRUE(off) << why;
  Renderer& renderer = b.ui.W().System<Renderer>();
  auto& backend = static_cast<gl::GlRenderBackend&>(renderer.Backend());
  renderer.uiSpriteAtlas = false;  // draw calls then count the sprites' textures
  renderer.uiSpriteStacks = false;
  Image layers, baked;
  ASSERT_TRUE(off->Render(layers));
  const int layerDraws = backend.LastOverlayDrawCalls();
  renderer.uiSpriteStacks = true;
  ASSERT_TRUE(off->Render(baked));  // first seen: still layers
  EXPECT_EQ(Compare(baked, layers).worst, 0);
  ASSERT_TRUE(off->Render(baked));
  Save(layers, "stacks_layers");
  Save(baked, "stacks_baked");
  EXPECT_LT(backend.LastOverlayDrawCalls(), layerDraws);
  Difference d = Compare(baked, layers);
  EXPECT_LE(d.worst, 8);  // filtering the composite, not each layer, at the edges
  EXPECT_LT(d.mean, 0.1);

  const int bakedDraws = backend.LastOverlayDrawCalls();

  // A fading button draws its layers while its colours move, and bakes again once they rest.
  auto* round = b.ui.W().FindObject("Canvas")->Find("Round")->GetComponent<ui::Image>();
  for (int i = 0; i < 3; ++i) {
    round->color.a = 0.8f - 0.1f * static_cast<float>(i);
    b.ui.Step();
    ASSERT_TRUE(off->Render(baked));
    EXPECT_EQ(backend.LastOverlayDrawCalls(), bakedDraws + 1);
  }
  ASSERT_TRUE(off->Render(baked));
  EXPECT_EQ(backend.LastOverlayDrawCalls(), bakedDraws);
}

TEST(SpriteStacks, TheWorkshopLooksTheSameWithItsButtonsBaked) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  if (!platform::DisplayAvailable(&why)) GTEST_SKIP() << "window test skipped: " << why;
  guntest::Workshop w;
  ASSERT_TRUE(w.manager && w.manager->Initialized());
  w.Step(30);
  std::string error;
  auto off = platform::OffscreenRenderer::Create(*w.tw, 1280, 800, &error, 0);
  ASSERT_TRUE(off) << error;
  Renderer& renderer = w.tw->System<Renderer>();
  auto& backend = static_cast<gl::GlRenderBackend&>(renderer.Backend());
  renderer.uiSpriteAtlas = false;
  renderer.uiSpriteStacks = false;
  Image layers, baked;
  ASSERT_TRUE(off->Render(layers));
  const int layerDraws = backend.LastOverlayDrawCalls();
  renderer.uiSpriteStacks = true;
  ASSERT_TRUE(off->Render(baked));
  ASSERT_TRUE(off->Render(baked));
  Save(layers, "workshop_layers");
  Save(baked, "workshop_baked");
  EXPECT_LT(backend.LastOverlayDrawCalls(), layerDraws);
  Difference d = Compare(baked, layers);
  EXPECT_LE(d.worst, 8);
  EXPECT_LT(d.mean, 0.05);

  // In one atlas, the buttons and their labels take a few draw calls for the same picture.
  renderer.uiSpriteAtlas = true;
  Image atlas;
  ASSERT_TRUE(off->Render(atlas));
  ASSERT_TRUE(off->Render(atlas));
  Save(atlas, "workshop_atlas");
  EXPECT_LE(backend.LastOverlayDrawCalls(), 4);
  Difference a = Compare(atlas, baked);
  EXPECT_LE(a.worst, 2);
  EXPECT_LT(a.mean, 0.01);
}

#endif
