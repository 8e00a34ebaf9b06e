#pragma once
// Groups a pass's opaque mesh draws into as few draw calls as their surfaces allow. Draws
// with equal surfaces and the same winding share a batch; each keeps its own transform and
// base colour, so parts that move (bolt, trigger, magazine, recoil) and per-part colour
// edits stay in the batch. A mesh drawn many times (spent cases) becomes an instanced batch;
// the other meshes of a surface, a few copies of one (a gun's pins) among them, are drawn
// merged.
#include <cstddef>
#include <vector>

#include "engine/render/render_frame.h"
#include "engine/render/surface.h"

namespace kx {

// Parts per batch: each part's affine transform (three rows) and colour are four uniform
// vectors of the vertex shader, which may have no more than 256 (OpenGL ES 3.0, WebGL 2)
// with the view-projection among them.
constexpr std::size_t kMaxBatchParts = 60;
// Copies of one mesh that make an instanced batch of their own.
constexpr std::size_t kMinInstancedCopies = 4;

struct DrawBatch {
  Surface surface;
  bool mirrored = false;                  // the parts' transforms turn the winding around
  const Mesh* instancedMesh = nullptr;    // set: this one mesh, once per part
  std::vector<std::size_t> draws;         // indices into the draw list, at most kMaxBatchParts
  float viewDepth = 0.0f;                 // of the nearest part
};

// Batches of `draws`, nearest first. Draws without a mesh, material or triangles are left out.
std::vector<DrawBatch> BatchOpaqueDraws(const std::vector<MeshDraw>& draws);

}  // namespace kx
