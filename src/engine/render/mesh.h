#pragma once
// Triangle meshes made in code from the primitives of MeshShape, with normals and UVs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"

namespace kx {

struct MeshShape;

struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;   // unit length, one per position
  std::vector<Vec2> uvs;       // one per position
  std::vector<std::uint32_t> indices;  // triangles, counter-clockwise seen from outside
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};
  std::uint64_t id = 0;  // unique per built mesh; backends key their buffers on it

  std::size_t VertexCount() const { return positions.size(); }
  std::size_t TriangleCount() const { return indices.size() / 3; }
  void ComputeBounds();
};

namespace meshes {

// The most cross slots a rail is built with.
constexpr int kMaxRailSlots = 32;

// Whether Build knows the primitive.
bool IsPrimitive(const std::string& name);

// Builds the mesh of a shape. Unknown primitives and degenerate input give a unit box (the
// reason goes to `error` when given).
std::shared_ptr<const Mesh> Build(const MeshShape& shape, std::string* error = nullptr);

// A key that is equal for shapes that build the same mesh.
std::string ShapeKey(const MeshShape& shape);

// Triangulates a simple polygon (counter-clockwise or clockwise) by ear clipping; indices
// into `polygon`, counter-clockwise. Empty when fewer than three usable points.
std::vector<std::uint32_t> Triangulate(const std::vector<Vec2>& polygon);

// Signed area, positive for counter-clockwise.
float SignedArea(const std::vector<Vec2>& polygon);

// A camera-facing unit quad in x-y (z = 0), centred, UV (0,0) at the top-left.
std::shared_ptr<const Mesh> Quad();

}  // namespace meshes
}  // namespace kx
