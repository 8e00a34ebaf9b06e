#pragma once
// CPU glyph atlas: an 8-bit alpha bitmap holding rasterised glyphs, and their UV rects.
// The renderer uploads `alpha` as a one-channel texture whenever `version` changes.
//
// Bitmap layout: row-major, `width` bytes per row, row 0 is the TOP row of the image.
// UV (0,0) is the top-left corner of row 0; UV (1,1) is the bottom-right corner of the last
// row. Upload the rows in order with v = row / height (no flip) and sample as is.
#include <cstdint>
#include <vector>

#include "engine/core/maths.h"

namespace kx::text {

struct GlyphAtlas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;  // width * height coverage values, 0 = empty, 255 = full
  // Bumped whenever pixels change (glyphs added, atlas grown or cleared).
  std::uint64_t version = 0;

  std::uint8_t At(int x, int y) const { return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Where one rasterised glyph sits in the atlas, in UVs (see the layout above).
struct AtlasRect {
  Vec2 uvMin{0.0f};  // top-left corner
  Vec2 uvMax{0.0f};  // bottom-right corner
  int x = 0, y = 0, w = 0, h = 0;  // pixels
};

}  // namespace kx::text
