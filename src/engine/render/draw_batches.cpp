/*
 * Sorts a list of mesh draws into batches that can each be drawn with one surface and one winding.
 * BatchOpaqueDraws first groups the draws by those two, then splits each group by mesh into
 * instanced and merged lists, and AddChunked cuts the lists to the batch limit. Batches refer to
 * draws by index, so they are meaningful only beside the list they were made from.
 */
#include "engine/render/draw_batches.h"

#include <algorithm>

#include "engine/render/mesh.h"

namespace kx {
namespace {

struct Group {
  Surface surface;
  bool mirrored = false;
  std::vector<std::size_t> draws;
};

void AddChunked(std::vector<DrawBatch>& out, const Group& g, const Mesh* instanced, const std::vector<std::size_t>& draws,
                const std::vector<MeshDraw>& all) {
  // 130 draws become batches of 60, 60 and 10.
  for (std::size_t start = 0; start < draws.size(); start += kMaxBatchParts) {
    DrawBatch b;
    b.surface = g.surface;
    b.mirrored = g.mirrored;
    b.instancedMesh = instanced;
    std::size_t end = std::min(draws.size(), start + kMaxBatchParts);
    b.draws.assign(draws.begin() + static_cast<std::ptrdiff_t>(start), draws.begin() + static_cast<std::ptrdiff_t>(end));
    b.viewDepth = all[b.draws.front()].viewDepth;
    for (std::size_t i : b.draws) b.viewDepth = std::min(b.viewDepth, all[i].viewDepth);
    out.push_back(std::move(b));
  }
}

}  // namespace

std::vector<DrawBatch> BatchOpaqueDraws(const std::vector<MeshDraw>& draws) {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const MeshDraw& d = draws[i];
    if (!d.mesh || !d.material || d.mesh->indices.empty()) continue;
    Surface s = Surface::From(*d.material);
    // A negative determinant means the transform flips the winding: a scale of (-1, 1, 1) gives
    // -1, while flipping two axes gives 1 and is not mirrored.
    bool mirrored = glm::determinant(glm::mat3(d.model)) < 0.0f;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.mirrored == mirrored && g.surface == s; });
    if (it == groups.end()) {
      groups.push_back({s, mirrored, {}});
      // The push may move the vector's storage, so the iterator is taken afresh.
      it = groups.end() - 1;
    }
    it->draws.push_back(i);
  }

  std::vector<DrawBatch> out;
  for (const Group& g : groups) {
    // Meshes in the order they first appear, with their draws.
    std::vector<std::pair<const Mesh*, std::vector<std::size_t>>> byMesh;
    for (std::size_t i : g.draws) {
      auto it = std::find_if(byMesh.begin(), byMesh.end(), [&](const auto& e) { return e.first == draws[i].mesh; });
      if (it == byMesh.end()) byMesh.push_back({draws[i].mesh, {i}});
      else it->second.push_back(i);
    }
    std::vector<std::size_t> merged;
    for (const auto& [mesh, list] : byMesh) {
      // Five copies of a mesh get a batch of their own; three join the group's merged list.
      if (list.size() >= kMinInstancedCopies) AddChunked(out, g, mesh, list, draws);
      else merged.insert(merged.end(), list.begin(), list.end());
    }
    if (!merged.empty()) AddChunked(out, g, nullptr, merged, draws);
  }
  // Batches at equal depth keep the order they were made in. Draws inside a batch are not sorted
  // by depth.
  std::stable_sort(out.begin(), out.end(), [](const DrawBatch& a, const DrawBatch& b) { return a.viewDepth < b.viewDepth; });
  return out;
}

}  // namespace kx
