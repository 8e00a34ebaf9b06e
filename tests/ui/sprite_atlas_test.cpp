// UI sprites share one atlas texture, and UI quads join earlier batches of their texture only
// past batches they do not overlap: fewer draw calls, the same picture.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/renderer.h"
#include "engine/render/sprite_atlas.h"
#include "engine/render/texture.h"
#include "ui_fixture.h"

using namespace kx;

namespace {

Texture Sprite(const std::string& name, int w, int h, std::uint8_t value) {
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, value);
  Texture t(name, std::move(img));
  t.mipmaps = false;
  return t;
}

std::uint8_t AtlasAlpha(const SpriteAtlas& atlas, int x, int y) {
  return atlas.Atlas().Pixels().rgba[(static_cast<std::size_t>(y) * SpriteAtlas::kSize + static_cast<std::size_t>(x)) * 4 + 3];
}

}  // namespace

TEST(SpriteAtlas, PacksSpritesWithTheirEdgesRepeatedAndFollowsNewPixels) {
  SpriteAtlas atlas;
  Texture a = Sprite("a", 16, 8, 200), b = Sprite("b", 32, 32, 90);
  Vec2 scaleA, offsetA, scaleB, offsetB;
  ASSERT_TRUE(atlas.Place(a, scaleA, offsetA));
  ASSERT_TRUE(atlas.Place(b, scaleB, offsetB));
  atlas.Finish();
  EXPECT_FLOAT_EQ(scaleA.x * SpriteAtlas::kSize, 16.0f);
  EXPECT_FLOAT_EQ(scaleA.y * SpriteAtlas::kSize, 8.0f);
  const int ax = static_cast<int>(std::lround(offsetA.x * SpriteAtlas::kSize)), ay = static_cast<int>(std::lround(offsetA.y * SpriteAtlas::kSize));
  const int bx = static_cast<int>(std::lround(offsetB.x * SpriteAtlas::kSize));
  EXPECT_EQ(AtlasAlpha(atlas, ax, ay), 200);
  EXPECT_EQ(AtlasAlpha(atlas, ax - SpriteAtlas::kPad, ay - SpriteAtlas::kPad), 200);  // the rim repeated
  EXPECT_EQ(AtlasAlpha(atlas, ax + 15 + SpriteAtlas::kPad, ay + 7 + SpriteAtlas::kPad), 200);
  EXPECT_GE(bx - SpriteAtlas::kPad, ax + 16 + SpriteAtlas::kPad) << "no overlap with the first sprite's rim";

  // New pixels are copied in place and the atlas uploads again.
  std::uint64_t version = atlas.Atlas().Version();
  Vec2 scale, offset;
  a.SetPixels(Sprite("a", 16, 8, 30).Pixels());
  ASSERT_TRUE(atlas.Place(a, scale, offset));
  EXPECT_EQ(offset, offsetA);
  atlas.Finish();
  EXPECT_GT(atlas.Atlas().Version(), version);
  EXPECT_EQ(AtlasAlpha(atlas, ax, ay), 30);

  // Mipmapped or large sprites keep their own texture.
  Texture mipmapped = Sprite("m", 8, 8, 1);
  mipmapped.mipmaps = true;
  EXPECT_FALSE(atlas.Place(mipmapped, scale, offset));
  Texture large = Sprite("l", SpriteAtlas::kMaxSprite + 1, 4, 1);
  EXPECT_FALSE(atlas.Place(large, scale, offset));
}

TEST(SpriteAtlas, AFullAtlasIsPackedAgainNextFrame) {
  SpriteAtlas atlas;
  std::vector<Texture> sprites;
  for (int i = 0; i < 40; ++i) sprites.push_back(Sprite("s" + std::to_string(i), 250, 250, 9));
  Vec2 scale, offset;
  int placed = 0;
  for (const Texture& s : sprites) placed += atlas.Place(s, scale, offset);
  EXPECT_EQ(placed, 16);  // four shelves of four
  EXPECT_FALSE(atlas.Place(sprites[30], scale, offset));
  EXPECT_TRUE(atlas.Place(sprites[3], scale, offset)) << "already placed this frame";
  // While every packed sprite is still drawn, the others keep their own textures.
  atlas.NextFrame();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(atlas.Place(sprites[static_cast<std::size_t>(i)], scale, offset));
  EXPECT_FALSE(atlas.Place(sprites[30], scale, offset));
  // Once some are no longer drawn, the atlas is packed again with what is.
  atlas.NextFrame();
  atlas.NextFrame();
  EXPECT_TRUE(atlas.Place(sprites[30], scale, offset));
  EXPECT_EQ(offset, Vec2(static_cast<float>(SpriteAtlas::kPad) / SpriteAtlas::kSize));
}

TEST(SpriteAtlas, QuadsJoinEarlierBatchesOnlyPastWhatTheyDoNotOverlap) {
  auto batches = [](bool overlapping) {
    uitest::UiWorld ui(1280, 720);
    ui.canvas->referenceResolution = {1280, 720};
    // A label, a sprite, then a second label: on the sprite, or beside it.
    auto* first = ui.Element("First", nullptr, {0, 0}, {0, 0}, {0.5f, 0.5f}, {200, 200}, {200, 60});
    first->Owner().AddComponent<ui::Text>()->SetText("ONE");
    ui.ImageAt("Plate", {600, 200}, {200, 200})->sprite = "ui/round";
    auto* second = ui.Element("Second", nullptr, {0, 0}, {0, 0}, {0.5f, 0.5f}, {overlapping ? 600.0f : 1000.0f, 200}, {200, 60});
    second->Owner().AddComponent<ui::Text>()->SetText("TWO");
    ui.Step();
    RenderFrame frame = ui.W().System<Renderer>().BuildFrame(1280, 720);
    std::vector<std::string> kinds;
    for (const QuadBatch& q : frame.overlay) kinds.push_back(q.atlas ? "text" : q.texture ? q.texture->Name() : "plain");
    return kinds;
  };
  EXPECT_EQ(batches(true), (std::vector<std::string>{"text", "ui/atlas", "text"}));
  EXPECT_EQ(batches(false), (std::vector<std::string>{"text", "ui/atlas"}));
}
