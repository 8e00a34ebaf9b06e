/*
 * Turns mesh bounds into world boxes and pixel rectangles by sending the eight corners of a box
 * through a matrix and keeping the extremes. World boxes come from MeshBox and are united by Join;
 * pixel rectangles come from ProjectedRect. The BoundsOf overload with a viewport uses both,
 * leaving out a mesh whose rectangle is empty. CoveringRuns stands apart: it marks rectangles on a
 * grid of tiles and reads the marks back as row strips. No state is kept between calls.
 */
#include "engine/render/pass_bounds.h"

#include <algorithm>
#include <cmath>

#include "engine/render/mesh.h"

namespace kx {

namespace {

// Takes all eight corners because under a rotation any of them can become an extreme. A draw
// without a mesh or vertices gives an invalid box, which Join skips.
WorldBox MeshBox(const MeshDraw& d) {
  WorldBox box;
  if (!d.mesh || d.mesh->positions.empty()) return box;
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 local((corner & 1) ? d.mesh->boundsMax.x : d.mesh->boundsMin.x, (corner & 2) ? d.mesh->boundsMax.y : d.mesh->boundsMin.y,
               (corner & 4) ? d.mesh->boundsMax.z : d.mesh->boundsMin.z);
    Vec3 p = Vec3(d.model * Vec4(local, 1.0f));
    if (!box.valid) {
      box.min = box.max = p;
      box.valid = true;
    } else {
      box.min = glm::min(box.min, p);
      box.max = glm::max(box.max, p);
    }
  }
  return box;
}

// An invalid box adds nothing. Its min and max are still zero, so mixing them in would stretch the
// union to the world origin.
void Join(WorldBox& into, const WorldBox& b) {
  if (!b.valid) return;
  if (!into.valid) {
    into = b;
    return;
  }
  into.min = glm::min(into.min, b.min);
  into.max = glm::max(into.max, b.max);
}

}  // namespace

WorldBox BoundsOf(const std::vector<MeshDraw>& draws) {
  WorldBox box;
  for (const MeshDraw& d : draws) Join(box, MeshBox(d));
  return box;
}

WorldBox BoundsOf(const std::vector<MeshDraw>& draws, const Mat4& viewProj, const Vec4& viewport) {
  WorldBox box;
  for (const MeshDraw& d : draws) {
    WorldBox b = MeshBox(d);
    Vec4 r = ScreenRect(b, viewProj, viewport);
    // The whole world box is joined, including any part outside the viewport. A mesh with a corner
    // behind a perspective camera counts too, since its rectangle is then the full viewport.
    if (r.z > 0.0f && r.w > 0.0f) Join(box, b);
  }
  return box;
}

namespace {

// The pixels the box from `min` to `max` covers through `toClip`.
Vec4 ProjectedRect(const Vec3& min, const Vec3& max, const Mat4& toClip, const Vec4& viewport) {
  // Starts inside out, so the first projected corner replaces both ends.
  Vec2 lo(1e30f), hi(-1e30f);
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
    Vec4 c = toClip * Vec4(p, 1.0f);
    // A corner behind a perspective camera: the box may cover anything.
    if (c.w <= 1e-6f) return viewport;
    Vec2 ndc = Vec2(c) / c.w;
    // Maps -1..1 onto the viewport: with x = 100 and width 800, an ndc.x of 0.5 lands on 100 +
    // 0.75 * 800 = 700.
    Vec2 px(viewport.x + (ndc.x * 0.5f + 0.5f) * viewport.z, viewport.y + (ndc.y * 0.5f + 0.5f) * viewport.w);
    lo = glm::min(lo, px);
    hi = glm::max(hi, px);
  }
  lo = glm::max(lo, Vec2(viewport.x, viewport.y));
  hi = glm::min(hi, Vec2(viewport.x + viewport.z, viewport.y + viewport.w));
  // A box wholly outside the viewport ends with hi at or below lo after the cut; it becomes a zero
  // size, never a negative one.
  if (hi.x <= lo.x || hi.y <= lo.y) return Vec4(lo, 0.0f, 0.0f);
  return Vec4(lo, hi - lo);
}

}  // namespace

Vec4 ScreenRect(const WorldBox& box, const Mat4& viewProj, const Vec4& viewport) {
  if (!box.valid) return Vec4(0.0f);
  return ProjectedRect(box.min, box.max, viewProj, viewport);
}

Vec4 ScreenRectOf(const MeshDraw& draw, const Mat4& viewProj, const Vec4& viewport) {
  if (!draw.mesh || draw.mesh->positions.empty()) return Vec4(0.0f);
  // The model matrix goes into the projection, so the mesh's own corners are projected without an
  // axis-aligned world box in between.
  return ProjectedRect(draw.mesh->boundsMin, draw.mesh->boundsMax, viewProj * draw.model, viewport);
}

std::vector<Vec4> CoveringRuns(const std::vector<Vec4>& rects, const Vec4& bounds, int tile, float margin) {
  std::vector<Vec4> runs;
  const int x0 = static_cast<int>(std::floor(bounds.x)), y0 = static_cast<int>(std::floor(bounds.y));
  const int x1 = static_cast<int>(std::ceil(bounds.x + bounds.z)), y1 = static_cast<int>(std::ceil(bounds.y + bounds.w));
  if (tile <= 0 || x1 <= x0 || y1 <= y0) return runs;
  // Rounds up: 100 pixels in tiles of 32 give (100 + 31) / 32 = 4 columns, the last one 4 pixels
  // wide.
  const int columns = (x1 - x0 + tile - 1) / tile, rows = (y1 - y0 + tile - 1) / tile;
  std::vector<char> covered(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  for (const Vec4& r : rects) {
    if (r.z <= 0.0f || r.w <= 0.0f) continue;
    const float fx0 = std::max(r.x - margin, static_cast<float>(x0)), fy0 = std::max(r.y - margin, static_cast<float>(y0));
    const float fx1 = std::min(r.x + r.z + margin, static_cast<float>(x1)), fy1 = std::min(r.y + r.w + margin, static_cast<float>(y1));
    if (fx1 <= fx0 || fy1 <= fy0) continue;
    // The right edge is exclusive, hence the - 1: with x0 = 0 and tiles of 32, an fx1 of 64 ends
    // in column 1, not 2. The cut to the bounds above keeps these indices inside the grid.
    const int c0 = (static_cast<int>(std::floor(fx0)) - x0) / tile, c1 = (static_cast<int>(std::ceil(fx1)) - 1 - x0) / tile;
    const int r0 = (static_cast<int>(std::floor(fy0)) - y0) / tile, r1 = (static_cast<int>(std::ceil(fy1)) - 1 - y0) / tile;
    for (int row = r0; row <= r1; ++row)
      for (int c = c0; c <= c1; ++c) covered[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)] = 1;
  }
  for (int row = 0; row < rows; ++row) {
    const int ry0 = y0 + row * tile, ry1 = std::min(y1, ry0 + tile);
    for (int c = 0; c < columns;) {
      if (!covered[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)]) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < columns && covered[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)]) ++c;
      // The last tile may reach past the bounds, so the run is cut at x1.
      const int rx0 = x0 + start * tile, rx1 = std::min(x1, x0 + c * tile);
      runs.emplace_back(static_cast<float>(rx0), static_cast<float>(ry0), static_cast<float>(rx1 - rx0), static_cast<float>(ry1 - ry0));
    }
  }
  return runs;
}

}  // namespace kx
