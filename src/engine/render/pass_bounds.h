#pragma once
// Where a pass's meshes lie: their world box and the pixels it covers on screen. The
// backend places the contact shadow, the reflections' centre and the edge smoothing by it.
#include <vector>

#include "engine/core/maths.h"
#include "engine/render/render_frame.h"

namespace kx {

struct WorldBox {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  bool valid = false;

  Vec3 Center() const { return (min + max) * 0.5f; }
  float Radius() const { return glm::length(max - min) * 0.5f; }
};

// The box around every mesh of `draws`, each mesh's bounds moved by its model matrix.
WorldBox BoundsOf(const std::vector<MeshDraw>& draws);
// The same for the meshes that show in `viewport` (pixels) through `viewProj`; meshes parked
// off screen do not count.
WorldBox BoundsOf(const std::vector<MeshDraw>& draws, const Mat4& viewProj, const Vec4& viewport);

// The pixel rectangle (x, y, w, h from the bottom-left of the target) the box covers, cut to
// `viewport`; w or h is 0 when nothing shows.
Vec4 ScreenRect(const WorldBox& box, const Mat4& viewProj, const Vec4& viewport);
// The pixel rectangle one mesh covers: the corners of its own bounds projected (tighter than
// its world box for a turned part), cut to `viewport`.
Vec4 ScreenRectOf(const MeshDraw& draw, const Mat4& viewProj, const Vec4& viewport);

// Rectangles (whole pixels, x y w h) that cover each of `rects` grown by `margin`, cut to
// `bounds`: cells of `tile` pixels from the bounds' corner, joined into one rectangle per run
// of cells along a row. They do not overlap.
std::vector<Vec4> CoveringRuns(const std::vector<Vec4>& rects, const Vec4& bounds, int tile, float margin);

}  // namespace kx
