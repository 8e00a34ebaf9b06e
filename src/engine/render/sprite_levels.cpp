/*
 * Makes reduced copies of textures by averaging and picks which one a sprite samples. At asks
 * LevelFor for a level, then Level finds or builds that copy in a cache keyed by texture id. When
 * the source's version has changed, Level refills the copies it already holds before handing one
 * out.
 */
#include "engine/render/sprite_levels.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kx {

Image HalvedImage(const Image& image, int level) {
  Image out = image;
  for (int l = 0; l < level && (out.width > 1 || out.height > 1); ++l) {
    Image half;
    half.width = std::max(1, out.width / 2);
    half.height = std::max(1, out.height / 2);
    half.rgba.resize(static_cast<std::size_t>(half.width) * static_cast<std::size_t>(half.height) * 4);
    // The clamp matters once one side is down to 1 texel: a 4 x 1 image reads row 0 again as row
    // 1. On an odd side the last column or row is not read, so width 5 becomes 2.
    auto at = [&out](int x, int y, int c) {
      x = std::min(x, out.width - 1);
      y = std::min(y, out.height - 1);
      return static_cast<int>(out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)) * 4 +
                                       static_cast<std::size_t>(c)]);
    };
    for (int y = 0; y < half.height; ++y)
      for (int x = 0; x < half.width; ++x)
        for (int c = 0; c < 4; ++c) {
          // Adding 2 before dividing rounds instead of truncating: 0, 0, 0 and 255 average to 64.
          int sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c);
          half.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(half.width) + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)] =
              static_cast<std::uint8_t>((sum + 2) / 4);
        }
    out = std::move(half);
  }
  return out;
}

int SpriteLevels::LevelFor(const Texture& texture, float texelsPerPixel) {
  // Testing for "not greater than zero" refuses NaN along with zero and negative scales.
  if (!texture.mipmaps || !texture.filterLinear || texture.Pixels().Empty() || !(texelsPerPixel > 0.0f)) return -1;
  // The level GL would pick with the nearest mipmap (half a level either way).
  const int deepest = static_cast<int>(std::floor(std::log2(static_cast<float>(std::max(texture.Width(), texture.Height())))));
  // At 3 texels per pixel log2 is 1.58, and adding 0.5 floors to level 2. A magnified sprite at
  // 0.5 gives -1, clamped to level 0.
  return std::clamp(static_cast<int>(std::floor(std::log2(texelsPerPixel) + 0.5f)), 0, deepest);
}

const Texture& SpriteLevels::At(const Texture& texture, float texelsPerPixel) {
  const int level = LevelFor(texture, texelsPerPixel);
  return level < 0 ? texture : Level(texture, level);
}

const Texture& SpriteLevels::Level(const Texture& texture, int level) {
  if (level < 0) return texture;
  Entry& e = entries_[texture.Id()];
  if (e.version != texture.Version()) {
    // The same textures again with new pixels, so a backend refills its copies.
    for (std::size_t l = 0; l < e.levels.size(); ++l)
      if (e.levels[l]) e.levels[l]->SetPixels(HalvedImage(texture.Pixels(), static_cast<int>(l)));
    e.version = texture.Version();
  }
  // Levels passed over stay null until asked for. Growing the vector moves only the pointers, so
  // textures returned earlier keep their addresses.
  if (e.levels.size() <= static_cast<std::size_t>(level)) e.levels.resize(static_cast<std::size_t>(level) + 1);
  auto& slot = e.levels[static_cast<std::size_t>(level)];
  if (!slot) {
    slot = std::make_unique<Texture>(texture.Name() + "@" + std::to_string(level), HalvedImage(texture.Pixels(), level));
    slot->filterLinear = true;
    slot->mipmaps = false;
    slot->repeat = texture.repeat;
  }
  return *slot;
}

}  // namespace kx
