// Opaque draws grouped into batches: equal surfaces share a draw call whatever each part's
// transform and colour; anything the shader reads per surface (heat, camouflage, winding)
// splits them; repeated meshes are instanced; nearest first.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <vector>

#include "engine/render/draw_batches.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"

namespace {

using kx::BatchOpaqueDraws;
using kx::Material;
using kx::MeshDraw;

std::shared_ptr<const kx::Mesh> Box(float size) {
  kx::MeshShape s;
  s.size = kx::Vec3(size);
  return kx::meshes::Build(s);
}

MeshDraw Draw(const kx::Mesh& mesh, const Material& material, float depth, kx::Mat4 model = kx::Mat4(1.0f)) {
  MeshDraw d;
  d.mesh = &mesh;
  d.material = &material;
  d.model = model;
  d.viewDepth = depth;
  return d;
}

TEST(DrawBatches, EqualSurfacesShareABatchAndWhatTheShaderReadsSplitsThem) {
  auto a = Box(1.0f), b = Box(2.0f), c = Box(3.0f);
  Material steel("steel");
  steel.SetFloat("_Metallic", 0.9f);
  Material steelCopy = steel;  // a renderer's own instance, still equal
  steelCopy.SetColor("_Color", kx::Color(1, 0, 0, 1));  // per-part colour travels with the part
  Material hot = steel;
  hot.SetFloat("_HeatPower", 0.5f);
  Material camo = steel;
  auto pattern = std::make_shared<kx::Texture>("p", kx::Image());
  camo.SetTexture("_CamoPatternMap", pattern);
  Material camoRetinted = camo;
  camoRetinted.SetColor("_CamoRedTint", kx::Color(0.9f, 0.1f, 0.1f, 1));
  const kx::Mat4 mirrored = glm::scale(kx::Mat4(1.0f), kx::Vec3(-1, 1, 1));

  std::vector<MeshDraw> draws = {Draw(*a, steel, 5), Draw(*b, steelCopy, 4, glm::translate(kx::Mat4(1.0f), kx::Vec3(3, 0, 0))),
                                 Draw(*c, hot, 3), Draw(*a, camo, 6), Draw(*b, camoRetinted, 7), Draw(*c, steel, 2, mirrored)};
  auto batches = BatchOpaqueDraws(draws);
  // steel+steelCopy | hot | camo | camoRetinted | mirrored steel
  ASSERT_EQ(batches.size(), 5u);
  std::vector<std::vector<std::size_t>> parts;
  for (const auto& batch : batches) parts.push_back(batch.draws);
  EXPECT_EQ(parts[0], (std::vector<std::size_t>{5}));  // nearest first
  EXPECT_TRUE(batches[0].mirrored);
  EXPECT_EQ(parts[1], (std::vector<std::size_t>{2}));
  EXPECT_EQ(batches[1].surface.heat, 0.5f);
  EXPECT_EQ(parts[2], (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(batches[2].instancedMesh, nullptr);
  EXPECT_EQ(parts[3], (std::vector<std::size_t>{3}));
  EXPECT_EQ(parts[4], (std::vector<std::size_t>{4}));
  EXPECT_NE(batches[3].surface, batches[4].surface);
}

TEST(DrawBatches, RepeatedMeshesAreInstancedInBatchesOfBoundedSize) {
  auto caseMesh = Box(0.1f), receiver = Box(1.0f);
  Material brass("brass");
  std::vector<MeshDraw> draws;
  const std::size_t cases = kx::kMaxBatchParts + 5;
  for (std::size_t i = 0; i < cases; ++i)
    draws.push_back(Draw(*caseMesh, brass, static_cast<float>(i), glm::translate(kx::Mat4(1.0f), kx::Vec3(static_cast<float>(i), 0, 0))));
  draws.push_back(Draw(*receiver, brass, 100.0f));
  MeshDraw empty;  // no mesh: left out
  draws.push_back(empty);
  auto batches = BatchOpaqueDraws(draws);
  ASSERT_EQ(batches.size(), 3u);
  std::size_t instanced = 0;
  for (const auto& b : batches) {
    EXPECT_LE(b.draws.size(), kx::kMaxBatchParts);
    if (b.instancedMesh == caseMesh.get()) instanced += b.draws.size();
  }
  EXPECT_EQ(instanced, cases);
  EXPECT_EQ(batches.back().draws, (std::vector<std::size_t>{cases}));  // the receiver, farthest
  EXPECT_EQ(batches.back().instancedMesh, nullptr);

  // A few copies of one mesh (a gun's pins) cost no draw call of their own.
  auto pin = Box(0.02f);
  std::vector<MeshDraw> gun = {Draw(*receiver, brass, 5.0f)};
  for (std::size_t i = 0; i + 1 < kx::kMinInstancedCopies; ++i)
    gun.push_back(Draw(*pin, brass, 4.0f, glm::translate(kx::Mat4(1.0f), kx::Vec3(0.1f * static_cast<float>(i), 0, 0))));
  auto merged = BatchOpaqueDraws(gun);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].draws.size(), gun.size());
  EXPECT_EQ(merged[0].instancedMesh, nullptr);
}

}  // namespace
