// Meshes built from primitives: valid indices, unit normals pointing out of the shape and
// agreeing with the triangle winding, UVs in range, extents as authored.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "engine/render/mesh.h"
#include "engine/render/renderers.h"

namespace {

using kx::Mesh;
using kx::MeshShape;
using kx::Vec2;
using kx::Vec3;

MeshShape Shape(const char* primitive, Vec3 size, int axis = 1) {
  MeshShape s;
  s.primitive = primitive;
  s.size = size;
  s.axis = axis;
  return s;
}

// Checks every invariant a backend relies on; `convex` adds the outward-normal test.
void ExpectWellFormed(const Mesh& m, bool convex, const std::string& label) {
  ASSERT_GT(m.TriangleCount(), 0u) << label;
  ASSERT_EQ(m.normals.size(), m.positions.size()) << label;
  ASSERT_EQ(m.uvs.size(), m.positions.size()) << label;
  ASSERT_EQ(m.indices.size() % 3, 0u) << label;
  Vec3 centre = 0.5f * (m.boundsMin + m.boundsMax);
  int wrongWinding = 0, inward = 0;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[t + k], m.positions.size()) << label;
    const Vec3 &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]], &c = m.positions[m.indices[t + 2]];
    Vec3 face = glm::cross(b - a, c - a);
    Vec3 avg = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
    if (glm::dot(face, avg) <= 0.0f) ++wrongWinding;
    if (convex && glm::dot(face, (a + b + c) / 3.0f - centre) < -1e-6f) ++inward;
  }
  EXPECT_EQ(wrongWinding, 0) << label << ": triangles wound against their normals";
  EXPECT_EQ(inward, 0) << label << ": triangles facing into the shape";
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    EXPECT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-4f) << label;
    EXPECT_GE(m.uvs[i].x, -1e-5f) << label;
    EXPECT_LE(m.uvs[i].x, 1.0f + 1e-5f) << label;
    EXPECT_GE(m.uvs[i].y, -1e-5f) << label;
    EXPECT_LE(m.uvs[i].y, 1.0f + 1e-5f) << label;
  }
}

// The area of the front cap: triangles facing the camera (-z) on the mesh's front plane.
float FrontCapArea(const kx::Mesh& m) {
  float area = 0.0f;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    const Vec3 &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]], &c = m.positions[m.indices[t + 2]];
    if (m.normals[m.indices[t]] == Vec3(0, 0, -1) && a.z == m.boundsMin.z && b.z == a.z && c.z == a.z) area += 0.5f * glm::length(glm::cross(b - a, c - a));
  }
  return area;
}

TEST(Meshes, EveryPrimitiveIsWellFormedAndHasItsAuthoredExtent) {
  struct Case {
    const char* primitive;
    Vec3 size;
    int axis;
    Vec3 extent;  // expected bounds size
  } cases[] = {
      {"box", {2.0f, 1.0f, 0.5f}, 1, {2.0f, 1.0f, 0.5f}},
      {"rounded_box", {2.0f, 1.0f, 0.5f}, 1, {2.0f, 1.0f, 0.5f}},
      {"cylinder", {0.4f, 3.0f, 0.4f}, 1, {0.4f, 3.0f, 0.4f}},
      {"cylinder", {3.0f, 0.4f, 0.4f}, 0, {3.0f, 0.4f, 0.4f}},
      {"cylinder", {0.4f, 0.4f, 3.0f}, 2, {0.4f, 0.4f, 3.0f}},
      {"cone", {1.0f, 2.0f, 1.0f}, 1, {1.0f, 2.0f, 1.0f}},
      {"sphere", {1.0f, 1.0f, 1.0f}, 1, {1.0f, 1.0f, 1.0f}},
      {"sphere", {2.0f, 1.0f, 1.0f}, 0, {2.0f, 1.0f, 1.0f}},
      {"capsule", {0.5f, 2.0f, 0.5f}, 1, {0.5f, 2.0f, 0.5f}},
      {"capsule", {2.0f, 0.5f, 0.5f}, 0, {2.0f, 0.5f, 0.5f}},
      {"pin", {0.2f, 0.2f, 0.12f}, 2, {0.2f, 0.2f, 0.12f}},
      {"pin", {0.5f, 0.1f, 0.1f}, 0, {0.5f, 0.1f, 0.1f}},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.primitive) + " axis " + std::to_string(c.axis);
    std::string error;
    auto mesh = kx::meshes::Build(Shape(c.primitive, c.size, c.axis), &error);
    EXPECT_TRUE(error.empty()) << label << ": " << error;
    ExpectWellFormed(*mesh, true, label);
    Vec3 extent = mesh->boundsMax - mesh->boundsMin;
    // Round primitives reach their extent only at the segment vertices: within 2%.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(extent[k], c.extent[k], 0.02f * c.extent[k]) << label << " axis " << k;
  }
}

// How many times the closed surfaces of `m` wind around `p` (the solid angle of every
// triangle seen from p, over 4 pi): 1 inside one outward-facing solid, 0 outside.
float Winding(const Mesh& m, const Vec3& p) {
  double sum = 0.0;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    Vec3 a = m.positions[m.indices[t]] - p, b = m.positions[m.indices[t + 1]] - p, c = m.positions[m.indices[t + 2]] - p;
    float la = glm::length(a), lb = glm::length(b), lc = glm::length(c);
    sum += 2.0 * std::atan2(glm::dot(a, glm::cross(b, c)), la * lb * lc + glm::dot(a, b) * lc + glm::dot(a, c) * lb + glm::dot(b, c) * la);
  }
  return static_cast<float>(sum / (4.0 * 3.14159265358979));
}

// Every edge is walked once each way: the surface is closed and consistently wound.
bool Closed(const Mesh& m) {
  std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
  auto key = [](const Vec3& v) { return std::array<long, 3>{std::lround(v.x * 1e5f), std::lround(v.y * 1e5f), std::lround(v.z * 1e5f)}; };
  for (std::size_t t = 0; t < m.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      auto a = key(m.positions[m.indices[t + k]]), b = key(m.positions[m.indices[t + (k + 1) % 3]]);
      ++edges[{a, b}];
      --edges[{b, a}];
    }
  for (const auto& e : edges)
    if (e.second != 0) return false;
  return true;
}

TEST(Meshes, RailsAreClosedFaceOutAndShowTheirSlots) {
  const Vec3 size(2.5f, 0.12f, 0.3f);
  for (int slots : {1, 6, 12}) {
    SCOPED_TRACE(slots);
    MeshShape s = Shape("rail", size);
    s.segments = slots;
    s.radius = 0.01f;
    std::string error;
    auto m = kx::meshes::Build(s, &error);
    EXPECT_TRUE(error.empty()) << error;
    ExpectWellFormed(*m, false, "rail");
    EXPECT_TRUE(Closed(*m));
    EXPECT_LT(m->VertexCount(), 600u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(m->boundsMin[k], -0.5f * size[k], 1e-5f);
      EXPECT_NEAR(m->boundsMax[k], 0.5f * size[k], 1e-5f);
    }
    // Each face has one more solid just behind it than just in front: normals point out,
    // also where a tooth stands in the base.
    int wrong = 0;
    for (std::size_t t = 0; t < m->indices.size(); t += 3) {
      const Vec3 &a = m->positions[m->indices[t]], &b = m->positions[m->indices[t + 1]], &c = m->positions[m->indices[t + 2]];
      Vec3 n = glm::normalize(glm::cross(b - a, c - a)), centre = (a + b + c) / 3.0f;
      if (std::lround(Winding(*m, centre - 1e-4f * n)) != std::lround(Winding(*m, centre + 1e-4f * n)) + 1) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // Along the top the teeth and slots alternate: one tooth more than there are slots. The
    // slot floor below is solid.
    int teeth = 0;
    bool inside = false;
    for (int i = 0; i <= 1000; ++i) {
      float x = -0.5f * size.x + size.x * static_cast<float>(i) / 1000.0f;
      bool now = Winding(*m, Vec3(x, 0.5f * size.y - 0.005f, 0.0f)) > 0.5f;
      if (now && !inside) ++teeth;
      inside = now;
    }
    EXPECT_EQ(teeth, slots + 1);
    EXPECT_GT(Winding(*m, Vec3(0.0f, -0.04f, 0.145f)), 0.5f) << "the foot spans the depth";
    EXPECT_LT(Winding(*m, Vec3(0.0f, 0.055f, 0.145f)), 0.5f) << "the teeth are narrower than the foot";
  }
}

TEST(Meshes, AnExtrusionWithAHoleIsOpenThroughItAndClosedAroundIt) {
  // A receiver side with an ejection port: 3 x 1 with a 1 x 0.4 opening.
  for (float bevel : {0.0f, 0.05f}) {
    SCOPED_TRACE(bevel);
    MeshShape s = Shape("extrude", {1, 1, 0.4f});
    s.outline = {{-1.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 0.5f}, {-1.5f, 0.5f}};
    s.hole = {{0.0f, -0.1f}, {0.0f, 0.3f}, {1.0f, 0.3f}, {1.0f, -0.1f}};  // either winding
    s.radius = bevel;
    std::string error;
    auto m = kx::meshes::Build(s, &error);
    EXPECT_TRUE(error.empty()) << error;
    ExpectWellFormed(*m, false, "holed extrude");
    EXPECT_TRUE(Closed(*m));
    int wrong = 0;
    for (std::size_t t = 0; t < m->indices.size(); t += 3) {
      const Vec3 &a = m->positions[m->indices[t]], &b = m->positions[m->indices[t + 1]], &c = m->positions[m->indices[t + 2]];
      Vec3 n = glm::normalize(glm::cross(b - a, c - a)), centre = (a + b + c) / 3.0f;
      if (std::lround(Winding(*m, centre - 1e-4f * n)) != std::lround(Winding(*m, centre + 1e-4f * n)) + 1) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "faces point out of the material, also into the opening";
    EXPECT_LT(Winding(*m, Vec3(0.5f, 0.1f, 0.0f)), 0.5f) << "the opening goes through";
    EXPECT_GT(Winding(*m, Vec3(-0.5f, 0.1f, 0.0f)), 0.5f);
    EXPECT_GT(Winding(*m, Vec3(0.5f, 0.4f, 0.0f)), 0.5f) << "material above the opening";
    EXPECT_NEAR(m->boundsMax.x - m->boundsMin.x, 3.0f, 1e-5f);
    const float capArea = FrontCapArea(*m);
    if (bevel == 0.0f) {
      EXPECT_NEAR(capArea, 3.0f - 0.4f, 1e-4f);
    }
  }
}

TEST(Meshes, PinsOfFewSidesHaveFlatFacets) {
  MeshShape hex = Shape("pin", {0.2f, 0.2f, 0.08f}, 2);
  hex.segments = 6;
  hex.radius = 0.02f;
  auto m = kx::meshes::Build(hex);
  EXPECT_TRUE(Closed(*m));
  std::set<std::array<long, 3>> sideNormals;
  for (const Vec3& n : m->normals)
    if (std::fabs(n.z) < 1e-4f) sideNormals.insert({std::lround(n.x * 1e3f), std::lround(n.y * 1e3f), 0});
  EXPECT_EQ(sideNormals.size(), 6u);
  // The chamfer takes the corner off the head facing the camera.
  EXPECT_LT(Winding(*m, Vec3(0.0f, 0.095f, -0.038f)), 0.5f);
  EXPECT_GT(Winding(*m, Vec3(0.0f, 0.07f, -0.038f)), 0.5f);
}

TEST(Meshes, BoxCountsAndFaceUvs) {
  auto box = kx::meshes::Build(Shape("box", {1, 1, 1}));
  EXPECT_EQ(box->VertexCount(), 24u);  // four per face, so faces keep flat normals
  EXPECT_EQ(box->TriangleCount(), 12u);
  // The face towards the camera (normal -z) shows the texture upright: v = 0 at the top.
  for (std::size_t i = 0; i < box->positions.size(); ++i) {
    if (box->normals[i] != Vec3(0, 0, -1)) continue;
    EXPECT_FLOAT_EQ(box->uvs[i].x, box->positions[i].x + 0.5f);
    EXPECT_FLOAT_EQ(box->uvs[i].y, 0.5f - box->positions[i].y);
  }
  auto cyl = kx::meshes::Build(Shape("cylinder", {1, 1, 1}));
  MeshShape more = Shape("cylinder", {1, 1, 1});
  more.segments = 48;
  EXPECT_GT(kx::meshes::Build(more)->TriangleCount(), cyl->TriangleCount()) << "segments add detail";
}

TEST(Meshes, RoundedBoxNormalsTurnAroundTheEdges) {
  MeshShape s = Shape("rounded_box", {2, 1, 1});
  s.radius = 0.2f;
  auto m = kx::meshes::Build(s);
  // Some vertices sit on the rounded edges, with normals between two faces.
  int diagonal = 0;
  for (const Vec3& n : m->normals)
    if (std::fabs(n.x) > 0.3f && std::fabs(n.y) > 0.3f) ++diagonal;
  EXPECT_GT(diagonal, 8);
  // Every vertex lies on the surface: no farther from the inner box than the radius.
  Vec3 inner = Vec3(1.0f, 0.5f, 0.5f) - Vec3(0.2f);
  for (const Vec3& p : m->positions) EXPECT_LE(glm::length(p - glm::clamp(p, -inner, inner)), 0.2f + 1e-5f);
}

TEST(Meshes, ConcaveExtrusionTriangulatesToItsArea) {
  // An L-shaped stock outline, given clockwise to check that the order does not matter.
  std::vector<Vec2> outline = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {3, 1}, {3, 0}};
  EXPECT_LT(kx::meshes::SignedArea(outline), 0.0f);
  auto tris = kx::meshes::Triangulate(outline);
  ASSERT_EQ(tris.size(), 3u * (outline.size() - 2));
  float area = 0.0f;
  for (std::size_t t = 0; t < tris.size(); t += 3) {
    const Vec2 &a = outline[tris[t]], &b = outline[tris[t + 1]], &c = outline[tris[t + 2]];
    float cr = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(cr, 0.0f) << "counter-clockwise triangles";
    area += 0.5f * cr;
  }
  EXPECT_FLOAT_EQ(area, 4.0f);

  for (float bevel : {0.0f, 0.1f}) {
    MeshShape s = Shape("extrude", {1, 1, 0.5f});
    s.outline = outline;
    s.radius = bevel;
    std::string error;
    auto m = kx::meshes::Build(s, &error);
    EXPECT_TRUE(error.empty()) << error;
    ExpectWellFormed(*m, false, "extrude bevel " + std::to_string(bevel));
    EXPECT_NEAR(m->boundsMax.z - m->boundsMin.z, 0.5f, 1e-5f);
    EXPECT_NEAR(m->boundsMax.x - m->boundsMin.x, 3.0f, 1e-5f);
    // The front cap faces the camera (-z) and covers the outline's area.
    const float capArea = FrontCapArea(*m);
    if (bevel == 0.0f) EXPECT_NEAR(capArea, 4.0f, 1e-4f);
    else EXPECT_LT(capArea, 4.0f) << "a bevelled cap is inset";
  }
}

TEST(Meshes, BadShapesFallBackToAUnitBoxWithAReason) {
  struct Case {
    MeshShape shape;
    const char* reason;
  };
  MeshShape unknown = Shape("torus", {1, 1, 1});
  MeshShape flat = Shape("box", {1, 0, 1});
  MeshShape nan = Shape("sphere", {std::nanf(""), 1, 1});
  MeshShape line = Shape("extrude", {1, 1, 1});
  line.outline = {{0, 0}, {1, 1}, {2, 2}};
  MeshShape few = Shape("extrude", {1, 1, 1});
  few.outline = {{0, 0}, {1, 0}};
  MeshShape holeOut = Shape("extrude", {1, 1, 1});
  holeOut.outline = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  holeOut.hole = {{1.5f, 0.2f}, {2.5f, 0.2f}, {2.5f, 0.8f}, {1.5f, 0.8f}};  // crosses the outline
  for (const MeshShape& s : {unknown, flat, nan, line, few, holeOut}) {
    std::string error;
    auto m = kx::meshes::Build(s, &error);
    EXPECT_FALSE(error.empty()) << s.primitive;
    EXPECT_EQ(m->TriangleCount(), 12u) << s.primitive;
    EXPECT_FLOAT_EQ(m->boundsMax.x - m->boundsMin.x, 1.0f);
  }
}

TEST(Meshes, ShapeKeysMatchExactlyWhenTheMeshWouldMatch) {
  MeshShape a = Shape("cone", {1, 2, 1});
  MeshShape b = a;
  EXPECT_EQ(kx::meshes::ShapeKey(a), kx::meshes::ShapeKey(b));
  b.taper = 0.5f;
  EXPECT_NE(kx::meshes::ShapeKey(a), kx::meshes::ShapeKey(b));
  b = a;
  b.outline = {{0, 0}};  // outlines only matter for extrusions
  EXPECT_EQ(kx::meshes::ShapeKey(a), kx::meshes::ShapeKey(b));
  MeshShape e1 = Shape("extrude", {1, 1, 1}), e2 = e1;
  e1.outline = {{0, 0}, {1, 0}, {0, 1}};
  e2.outline = {{0, 0}, {1, 0}, {0, 2}};
  EXPECT_NE(kx::meshes::ShapeKey(e1), kx::meshes::ShapeKey(e2));
  EXPECT_NE(kx::meshes::Build(a)->id, kx::meshes::Build(a)->id) << "every build is a new mesh";
}

}  // namespace
