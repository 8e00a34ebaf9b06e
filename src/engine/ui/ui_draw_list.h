#pragma once
// What the UI toolkit asks the renderer to draw each frame, after the 3D scene.
//
// Coordinates: screen pixels with the origin at the BOTTOM-LEFT corner of the window, x to
// the right, y UP (the same convention as touch positions and RectTransform world corners of
// screen-space canvases). A renderer can draw them with an orthographic projection
// (0..screenWidth, 0..screenHeight) and clip with a scissor rectangle, which uses the same
// origin in GL.
//
// Quads are in draw order: canvases by sort order (then by the order in which they were
// found in the hierarchy), and within a canvas depth first in hierarchy order (parents
// under their children, earlier siblings under later ones). Draw them in list order, the first
// one at the bottom, with alpha blending (non-premultiplied: src * a + dst * (1 - a)).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/maths.h"

namespace kx::text {
struct GlyphAtlas;
}

namespace kx::ui {

enum class QuadTexture : std::uint8_t {
  None = 0,       // plain colour
  Named = 1,      // the texture named by `texture` (a sprite/texture resource name)
  FontAtlas = 2,  // the draw list's glyph atlas; its alpha channel multiplies `color`
};

struct UiRectI {
  // A clip rectangle in screen pixels (bottom-left origin); empty when w or h <= 0.
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

struct UiQuad {
  // Corners in screen pixels, in this order: bottom-left, top-left, top-right, bottom-right
  // (of the element before any rotation).
  Vec2 pos[4];
  // Texture coordinates at the same corners; (0,0) is the TOP-left of the texture image
  // (row 0 of the bitmap), as in GlyphAtlas.
  Vec2 uv[4];
  Color color{1.0f};  // straight (non-premultiplied) RGBA, 0..1
  QuadTexture textureKind = QuadTexture::None;
  std::string texture;  // for QuadTexture::Named
  bool clipped = false;  // when true, draw only inside `clip`
  UiRectI clip;
  int canvas = 0;  // index into UiDrawList::canvases
};

struct UiCanvasInfo {
  int sortOrder = 0;
  // World-space canvases give their quads in canvas units; place them with `canvasToWorld`
  // (x right, y up, z towards the viewer) and draw them with the 3D camera. Screen-space
  // canvases give pixels as above and ignore the matrix.
  bool worldSpace = false;
  Mat4 canvasToWorld{1.0f};
  float scaleFactor = 1.0f;  // pixels per reference unit
};

struct UiDrawList {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<UiCanvasInfo> canvases;
  std::vector<UiQuad> quads;
  // The glyph atlas that FontAtlas quads sample (may be null when no text is drawn).
  const text::GlyphAtlas* atlas = nullptr;

  void Clear() {
    canvases.clear();
    quads.clear();
  }
};

}  // namespace kx::ui
