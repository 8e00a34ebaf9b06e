#include "engine/render/pass_bounds.h"

#include <algorithm>

#include "engine/render/mesh.h"

namespace kx {

namespace {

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
    if (r.z > 0.0f && r.w > 0.0f) Join(box, b);
  }
  return box;
}

Vec4 ScreenRect(const WorldBox& box, const Mat4& viewProj, const Vec4& viewport) {
  if (!box.valid) return Vec4(0.0f);
  Vec2 lo(1e30f), hi(-1e30f);
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y, (corner & 4) ? box.max.z : box.min.z);
    Vec4 c = viewProj * Vec4(p, 1.0f);
    // A corner behind a perspective camera: the box may cover anything.
    if (c.w <= 1e-6f) return viewport;
    Vec2 ndc = Vec2(c) / c.w;
    Vec2 px(viewport.x + (ndc.x * 0.5f + 0.5f) * viewport.z, viewport.y + (ndc.y * 0.5f + 0.5f) * viewport.w);
    lo = glm::min(lo, px);
    hi = glm::max(hi, px);
  }
  lo = glm::max(lo, Vec2(viewport.x, viewport.y));
  hi = glm::min(hi, Vec2(viewport.x + viewport.z, viewport.y + viewport.w));
  if (hi.x <= lo.x || hi.y <= lo.y) return Vec4(lo, 0.0f, 0.0f);
  return Vec4(lo, hi - lo);
}

}  // namespace kx
