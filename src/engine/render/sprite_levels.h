#pragma once
// Screen sprites at the detail they are drawn at. Sampling a mipmapped texture blends two
// levels per pixel (trilinear filtering), which software rasterisers pay for on every pixel of
// every button; a sprite drawn in screen pixels has one scale per quad, known on the CPU, so it
// can sample the one halving of its image that suits that scale with plain bilinear filtering.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/render/texture.h"

namespace kx {

// The image halved `level` times, averaging blocks of 2 x 2 texels (as mipmaps are made).
Image HalvedImage(const Image& image, int level);

class SpriteLevels {
 public:
  // What to sample for `texture` drawn at `texelsPerPixel` (texels of the full image per
  // screen pixel): the texture itself when it is not mipmapped, else the level of detail
  // nearest that scale without mipmaps of its own. Stays valid while this cache lives.
  const Texture& At(const Texture& texture, float texelsPerPixel);
  // The halving At picks (-1: the texture itself is sampled), and that halving.
  static int LevelFor(const Texture& texture, float texelsPerPixel);
  const Texture& Level(const Texture& texture, int level);

 private:
  struct Entry {
    std::uint64_t version = 0;
    std::vector<std::unique_ptr<Texture>> levels;  // made on first use
  };
  std::map<std::uint64_t, Entry> entries_;  // by texture id
};

}  // namespace kx
