/*
 * Builds triangle meshes for a fixed set of named primitives. Build checks the shape's size, picks
 * a generator by name, and lets it push vertices and triangles into a Builder, whose Finish
 * computes bounds, assigns an id and hands out an immutable shared mesh. Generators do not have to
 * care about winding, since Builder turns each triangle to agree with an outward direction. Round
 * shapes are worked out with their length along y, and Canon rotates them onto the requested axis.
 * Extrusions clean their outlines first, then rely on SignedArea for direction and Triangulate for
 * the caps.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "engine/render/renderers.h"

namespace kx {

// Call it again after changing positions; the stored box does not follow them. An empty mesh gets
// a zero-sized box at the origin.
void Mesh::ComputeBounds() {
  if (positions.empty()) {
    boundsMin = boundsMax = Vec3(0.0f);
    return;
  }
  // Starts from a real vertex and not from zero, so a mesh spanning x 2 to 5 gets 2..5 and not
  // 0..5.
  boundsMin = boundsMax = positions[0];
  for (const Vec3& p : positions) {
    boundsMin = glm::min(boundsMin, p);
    boundsMax = glm::max(boundsMax, p);
  }
}

namespace meshes {
namespace {

constexpr float kPi = 3.14159265f;

// The atomic counter gives distinct ids even when meshes are built on several threads. Numbering
// starts at 1.
std::uint64_t NextMeshId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// Collects one mesh. Positions, normals and uvs grow together in Vertex, so one index addresses
// all three. Vertices must be added before the triangles that use them.
struct Builder {
  Mesh mesh;

  std::uint32_t Vertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
    mesh.positions.push_back(p);
    float len = glm::length(n);
    // Callers may pass normals of any length. One too short to normalise becomes (0, 0, -1), which
    // avoids a division by zero.
    mesh.normals.push_back(len > 1e-12f ? n / len : Vec3(0, 0, -1));
    mesh.uvs.push_back(uv);
    return static_cast<std::uint32_t>(mesh.positions.size() - 1);
  }
  // A triangle wound so that it faces `outward`.
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vec3& outward) {
    const Vec3& pa = mesh.positions[a];
    Vec3 n = glm::cross(mesh.positions[b] - pa, mesh.positions[c] - pa);
    if (glm::dot(n, n) <= 0.0f) return;  // degenerate
    // Swapping two corners reverses the cross product. For a (0,0,0), b (1,0,0), c (0,1,0) it is
    // (0,0,1); with outward (0,0,-1) the dot product is -1, so the triangle is stored as a, c, b.
    if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
  }
  // Quad a-b-c-d (in order around it), facing the average normal of its corners.
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // The plain sum is enough, because Triangle looks at the sign of the dot product and not at
    // the length. The corner normals must therefore already point out of the surface.
    Vec3 outward = mesh.normals[a] + mesh.normals[b] + mesh.normals[c] + mesh.normals[d];
    Triangle(a, b, c, outward);
    Triangle(a, c, d, outward);
  }
  // Moves the mesh out, so this is the last call on a Builder. Bounds and id are set first because
  // the result is const.
  std::shared_ptr<const Mesh> Finish() {
    mesh.ComputeBounds();
    mesh.id = NextMeshId();
    return std::make_shared<const Mesh>(std::move(mesh));
  }
};

// `half` is half the box size. The faces share no vertices: each has four of its own, 24 in total,
// which keeps the normals flat and gives each face the full UV square.
void AddBox(Builder& b, Vec3 half) {
  // Per face: normal axis, sign; the face's right and down directions for its UVs.
  struct Face {
    int axis;
    float sign;
    Vec3 right, down;
  };
  const Face faces[6] = {
      {2, -1.0f, {1, 0, 0}, {0, -1, 0}},   // front (towards the camera)
      {2, 1.0f, {-1, 0, 0}, {0, -1, 0}},   // back
      {0, 1.0f, {0, 0, 1}, {0, -1, 0}},    // right
      {0, -1.0f, {0, 0, -1}, {0, -1, 0}},  // left
      {1, 1.0f, {1, 0, 0}, {0, 0, 1}},     // top
      {1, -1.0f, {1, 0, 0}, {0, 0, -1}},   // bottom
  };
  for (const Face& f : faces) {
    Vec3 n(0.0f);
    n[f.axis] = f.sign;
    // Component-wise products pick out the face centre and its half edges. With half (1, 2, 3) the
    // front face has centre (0, 0, -3), r (1, 0, 0) and d (0, -2, 0), so i0 is the upper left
    // corner (-1, 2, -3) with UV (0, 0).
    Vec3 c = n * half;
    Vec3 r = f.right * half, d = f.down * half;
    std::uint32_t i0 = b.Vertex(c - r - d, n, {0, 0});
    std::uint32_t i1 = b.Vertex(c + r - d, n, {1, 0});
    std::uint32_t i2 = b.Vertex(c + r + d, n, {1, 1});
    std::uint32_t i3 = b.Vertex(c - r + d, n, {0, 1});
    b.Quad(i0, i1, i2, i3);
  }
}

// Coordinates along one axis of a rounded box: flat middle, then arc samples at even angles.
std::vector<float> RoundedAxis(float half, float inner, float r, int arc) {
  std::vector<float> out;
  // The tangent makes the angles even once AddRoundedBox projects the points onto the arc. With
  // arc 2 the offsets are 0.414r and r, which project to 22.5 and 45 degrees. The last one lands
  // on inner + r, the box edge, where the neighbouring face takes over. The list ascends and has 2
  // * arc + 2 entries.
  for (int k = arc; k >= 1; --k) out.push_back(-(inner + r * std::tan(0.25f * kPi * static_cast<float>(k) / static_cast<float>(arc))));
  out.push_back(-inner);
  out.push_back(inner);
  for (int k = 1; k <= arc; ++k) out.push_back(inner + r * std::tan(0.25f * kPi * static_cast<float>(k) / static_cast<float>(arc)));
  (void)half;
  return out;
}

void AddRoundedBox(Builder& b, Vec3 half, float radius, int segments) {
  // Staying below the smallest half extent keeps the inner box positive on all three axes.
  float r = std::min(radius, 0.98f * std::min({half.x, half.y, half.z}));
  // With no radius the offset from the inner box would be zero and could not be normalised, so a
  // zero or negative radius gives a plain box.
  if (r <= 1e-5f) {
    AddBox(b, half);
    return;
  }
  // Steps per rounded edge: a narrow bevel (a few pixels on screen) needs no more than two.
  constexpr float kBevelPerStep = 0.02f;
  // One step per 0.02 of radius, at least 2 and at most segments / 8, itself held to 2..6. Radius
  // 0.05 asks for 3 steps: 32 segments allow that, 16 segments cut it to 2.
  int arc = std::clamp(static_cast<int>(std::ceil(r / kBevelPerStep)), 2, std::clamp(segments / 8, 2, 6));
  Vec3 inner = half - Vec3(r);
  std::vector<float> lists[3];
  for (int a = 0; a < 3; ++a) lists[a] = RoundedAxis(half[a], inner[a], r, arc);
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      int ua = (axis + 1) % 3, va = (axis + 2) % 3;
      const auto& lu = lists[ua];
      const auto& lv = lists[va];
      // Indices are counted from here because the builder already holds the earlier faces.
      std::uint32_t base = static_cast<std::uint32_t>(b.mesh.positions.size());
      for (std::size_t j = 0; j < lv.size(); ++j) {
        for (std::size_t i = 0; i < lu.size(); ++i) {
          Vec3 p(0.0f);
          p[axis] = sign * half[axis];
          p[ua] = lu[i];
          p[va] = lv[j];
          // The nearest point of the inner box, pushed out by r, gives the rounded surface. With
          // half 1 and r 0.2, the face point (1, 1, 0) has c (0.8, 0.8, 0) and moves to about
          // (0.94, 0.94, 0). Over the flat middle, c differs from p along `axis` alone, so the
          // point stays in the face plane. d is never zero, as its `axis` part is r long.
          Vec3 c = glm::clamp(p, -inner, inner);
          Vec3 d = p - c;
          Vec3 n = glm::normalize(d);
          Vec3 pos = c + n * r;
          // Face UVs seen from outside: x right / y down where possible.
          Vec2 uv((p[ua] + half[ua]) / (2.0f * half[ua]), 1.0f - (p[va] + half[va]) / (2.0f * half[va]));
          b.Vertex(pos, n, uv);
        }
      }
      std::uint32_t w = static_cast<std::uint32_t>(lu.size());
      // Cell (i, j) starts at j * w + i, and its corners are passed in order around the cell, as
      // Quad expects.
      for (std::uint32_t j = 0; j + 1 < lv.size(); ++j)
        for (std::uint32_t i = 0; i + 1 < w; ++i)
          b.Quad(base + j * w + i, base + j * w + i + 1, base + (j + 1) * w + i + 1, base + (j + 1) * w + i);
    }
  }
}

// Maps canonical coordinates (round primitives along y) onto the requested axis with a
// cyclic permutation, which keeps the winding.
Vec3 FromCanonical(const Vec3& c, int axis) {
  switch (axis) {
    case 0: return {c.y, c.z, c.x};
    case 2: return {c.z, c.x, c.y};
    default: return c;
  }
}
// Canonical extents (x, length, z) of a size for an axis.
Vec3 CanonicalExtents(const Vec3& size, int axis) {
  // The inverse of FromCanonical. For axis 0, size (4, 1, 2) becomes (2, 4, 1), with the length in
  // the middle, and FromCanonical turns that back into (4, 1, 2).
  switch (axis) {
    case 0: return {size.z, size.x, size.y};
    case 2: return {size.y, size.z, size.x};
    default: return size;
  }
}

// Lets a generator think in canonical space while the builder stores final coordinates. Directions
// given straight to Builder::Triangle bypass it and must be mapped by hand, as the cylinder caps
// do. It holds a reference, so the Builder must outlive it.
struct Canon {
  Builder& b;
  int axis;
  std::uint32_t V(const Vec3& p, const Vec3& n, const Vec2& uv) { return b.Vertex(FromCanonical(p, axis), FromCanonical(n, axis), uv); }
};

// Cylinder or cone frustum along canonical y; `taper` is the top radius over the bottom one.
void AddCylinder(Builder& b, Vec3 ext, int axis, int seg, float taper, bool capTop, bool capBottom) {
  Canon c{b, axis};
  float rx = 0.5f * ext.x, rz = 0.5f * ext.z, hl = 0.5f * ext.y;
  float len = ext.y;
  float tx = rx * taper, tz = rz * taper;
  std::uint32_t base = static_cast<std::uint32_t>(b.mesh.positions.size());
  // The side normal is taken at mean radius, so it stays defined for a cone whose top radius is 0.
  // `len` must be above zero for the slope below, which Build ensures.
  float mx = 0.5f * (rx + tx), mz = 0.5f * (rz + tz);
  // Runs to seg inclusive: the first angle is repeated at the end so the seam has one vertex with
  // u 0 and another with u 1. The other round generators do the same.
  for (int i = 0; i <= seg; ++i) {
    float th = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(seg);
    float cs = std::cos(th), sn = std::sin(th);
    Vec3 dTheta(-mx * sn, 0.0f, mz * cs);
    Vec3 dY((tx - rx) / len * cs, 1.0f, (tz - rz) / len * sn);
    Vec3 n = glm::cross(dTheta, dY);
    // The cross product may point inwards. For radius 1, length 2, taper 0 at angle 0 it is (-0.5,
    // -0.25, 0), which flips to (0.5, 0.25, 0): outwards and slightly up, as on a cone.
    if (glm::dot(n, Vec3(cs, 0, sn)) < 0.0f) n = -n;
    if (glm::dot(n, n) < 1e-20f) n = Vec3(cs, 0, sn);
    float u = static_cast<float>(i) / static_cast<float>(seg);
    c.V({rx * cs, -hl, rz * sn}, n, {u, 1.0f});
    c.V({tx * cs, hl, tz * sn}, n, {u, 0.0f});
  }
  // Vertices alternate bottom, top, so a and a + 1 share an angle and a + 2 is the next one along.
  // At taper 0 the second triangle of each quad has no area and Triangle drops it.
  for (int i = 0; i < seg; ++i) {
    std::uint32_t a = base + 2 * i;
    b.Quad(a, a + 2, a + 3, a + 1);
  }
  // Caps get their own vertices, since their normal lies along the axis while the side's points
  // outwards. Each is a fan of seg triangles around a centre vertex.
  auto cap = [&](float y, float sx, float sz, float ny) {
    std::uint32_t centre = c.V({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    std::uint32_t first = static_cast<std::uint32_t>(b.mesh.positions.size());
    for (int i = 0; i <= seg; ++i) {
      float th = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(seg);
      float cs = std::cos(th), sn = std::sin(th);
      c.V({sx * cs, y, sz * sn}, {0, ny, 0}, {0.5f + 0.5f * cs, 0.5f - 0.5f * sn});
    }
    // Triangle compares against stored positions, which are already on the real axis, so this
    // direction has to be rotated too.
    Vec3 outward = FromCanonical({0, ny, 0}, axis);
    for (int i = 0; i < seg; ++i) b.Triangle(centre, first + i, first + i + 1, outward);
  };
  if (capBottom && rx > 0.0f && rz > 0.0f) cap(-hl, rx, rz, -1.0f);
  // A pointed end has no area to close: a cone with taper 0 has tx and tz of 0 and gets no top
  // cap.
  if (capTop && tx > 1e-6f && tz > 1e-6f) cap(hl, tx, tz, 1.0f);
}

// Rows of a surface of revolution around canonical y: (y, radius scale, normal y part).
struct Row {
  float y;
  float radial;  // multiplies rx, rz
  float ny;      // normal: (cos * radialNormal, ny, sin * radialNormal) before scaling
  // The radialNormal of the comment above, divided by rx and rz in AddRevolved.
  float nr;
};

void AddRevolved(Builder& b, const std::vector<Row>& rows, float rx, float rz, int axis, int seg) {
  Canon c{b, axis};
  std::uint32_t base = static_cast<std::uint32_t>(b.mesh.positions.size());
  // Rows must not be empty and must run from lowest to highest y, because the ends are taken as
  // the range for v.
  float yMin = rows.front().y, yMax = rows.back().y;
  for (const Row& row : rows) {
    for (int i = 0; i <= seg; ++i) {
      float th = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(seg);
      float cs = std::cos(th), sn = std::sin(th);
      Vec3 p(rx * row.radial * cs, row.y, rz * row.radial * sn);
      // Normal of an ellipsoid-like surface: divide by the radii.
      Vec3 n(row.nr * cs / std::max(rx, 1e-6f), row.ny, row.nr * sn / std::max(rz, 1e-6f));
      // v is 0 at the top row and 1 at the bottom one; the test guards against rows that all share
      // one height.
      float v = yMax > yMin ? (yMax - row.y) / (yMax - yMin) : 0.0f;
      c.V(p, n, {static_cast<float>(i) / static_cast<float>(seg), v});
    }
  }
  std::uint32_t w = static_cast<std::uint32_t>(seg + 1);
  // Joins neighbouring rows with quads, seg per band. Where a row has shrunk to a pole, one
  // triangle of the quad has no area and Triangle discards it.
  for (std::uint32_t r = 0; r + 1 < rows.size(); ++r)
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(seg); ++i)
      b.Quad(base + r * w + i, base + r * w + i + 1, base + (r + 1) * w + i + 1, base + (r + 1) * w + i);
}

void AddSphere(Builder& b, Vec3 ext, int axis, int seg) {
  float rx = 0.5f * ext.x, ry = 0.5f * ext.y, rz = 0.5f * ext.z;
  // Bands from pole to pole: half the segment count, because latitude covers half a turn, and no
  // fewer than 4.
  int rings = std::max(4, seg / 2);
  std::vector<Row> rows;
  for (int k = 0; k <= rings; ++k) {
    float phi = -0.5f * kPi + kPi * static_cast<float>(k) / static_cast<float>(rings);
    float cp = std::cos(phi), sp = std::sin(phi);
    // The float cosine at a pole is close to zero but not exactly zero. Forcing it makes the
    // pole's vertices coincide, so the collapsed triangles there are recognised and dropped.
    if (k == 0 || k == rings) cp = 0.0f;
    rows.push_back({ry * sp, cp, sp / std::max(ry, 1e-6f), cp});
  }
  AddRevolved(b, rows, rx, rz, axis, seg);
}

void AddCapsule(Builder& b, Vec3 ext, int axis, int seg) {
  float rx = 0.5f * ext.x, rz = 0.5f * ext.z;
  // Cap height is limited by the radii and by half the length. Extents (1, 3, 1) give ry 0.5 and
  // hb 1, so the wall runs from -1 to 1 and the caps reach 1.5. Extents (2, 1, 2) give ry 0.5 and
  // hb 0, a flattened shape still 1 tall.
  float ry = std::min({rx, rz, 0.5f * ext.y});
  float hb = std::max(0.0f, 0.5f * ext.y - ry);
  int rings = std::max(2, seg / 4);
  std::vector<Row> rows;
  for (int k = 0; k <= rings; ++k) {  // lower cap, pole to equator
    float phi = -0.5f * kPi + 0.5f * kPi * static_cast<float>(k) / static_cast<float>(rings);
    float cp = k == 0 ? 0.0f : std::cos(phi), sp = std::sin(phi);
    rows.push_back({-hb + ry * sp, cp, sp / std::max(ry, 1e-6f), cp});
  }
  // The equator appears in both caps, once at -hb and once at hb. AddRevolved joins these two
  // neighbouring rows, and that band is the straight wall.
  for (int k = 0; k <= rings; ++k) {  // upper cap, equator to pole
    float phi = 0.5f * kPi * static_cast<float>(k) / static_cast<float>(rings);
    float cp = k == rings ? 0.0f : std::cos(phi), sp = std::sin(phi);
    rows.push_back({hb + ry * sp, cp, sp / std::max(ry, 1e-6f), cp});
  }
  AddRevolved(b, rows, rx, rz, axis, seg);
}

std::vector<Vec2> CleanOutline(const std::vector<Vec2>& in) {
  // Removes points that would give later steps a zero-length edge, whose normal could not be
  // computed: repeats in sequence and a last point equal to the first. Non-finite points are
  // dropped too, so the result may have fewer than three points and callers check for that.
  std::vector<Vec2> out;
  for (const Vec2& p : in) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!out.empty() && glm::distance(out.back(), p) < 1e-6f) continue;
    out.push_back(p);
  }
  while (out.size() > 1 && glm::distance(out.front(), out.back()) < 1e-6f) out.pop_back();
  // Drop collinear points.
  bool changed = true;
  // Starts over after each removal, because the indices shift and the neighbours get new edges.
  // Stops at three points.
  while (changed && out.size() > 3) {
    changed = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const Vec2& a = out[(i + out.size() - 1) % out.size()];
      const Vec2& p = out[i];
      const Vec2& c = out[(i + 1) % out.size()];
      Vec2 e1 = p - a, e2 = c - p;
      float cr = e1.x * e2.y - e1.y * e2.x;
      // The tolerance scales with the edge lengths, so the outline's size does not matter. Of
      // (0,0), (1,0), (2,0) the middle point goes. The dot product test keeps a point where the
      // line doubles back on itself.
      if (std::fabs(cr) <= 1e-9f * (glm::length(e1) * glm::length(e2) + 1e-12f) && glm::dot(e1, e2) > 0.0f) {
        out.erase(out.begin() + static_cast<long>(i));
        changed = true;
        break;
      }
    }
  }
  return out;
}

// One closed loop of an extrusion: counter-clockwise for the outline, clockwise for a hole,
// so that edge normals point out of the material either way.
struct ExtrudeLoop {
  // Parallel arrays, one entry per corner. edgeN[i] belongs to the edge from corner i to i + 1,
  // and vertN[i] averages the two edges that meet at corner i.
  std::vector<Vec2> pts, inset, edgeN, vertN;
  // True where the side surface should look curved across the corner, false where it should show a
  // crease.
  std::vector<bool> smooth;
  // Length of the shortest edge, which limits how far InsetLoop moves a corner.
  float minEdge = 1e9f;
};

ExtrudeLoop MakeLoop(std::vector<Vec2> pts) {
  ExtrudeLoop l;
  const std::size_t n = pts.size();
  l.edgeN.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 e = pts[(i + 1) % n] - pts[i];
    // A quarter turn clockwise. On a counter-clockwise outline the bottom edge runs along (1, 0)
    // and gets (0, -1), pointing out. The winding must be right before this call.
    l.edgeN[i] = glm::normalize(Vec2(e.y, -e.x));
    l.minEdge = std::min(l.minEdge, glm::length(e));
  }
  l.vertN.resize(n);
  l.smooth.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2& np = l.edgeN[(i + n - 1) % n];
    const Vec2& nn = l.edgeN[i];
    Vec2 sum = np + nn;
    // Opposite edge normals cancel to nearly zero at a full reversal; the following edge's normal
    // is used there.
    l.vertN[i] = glm::dot(sum, sum) > 1e-12f ? glm::normalize(sum) : nn;
    // A square corner has dot product 0 and stays sharp; the 15 degree turns of a 24-sided outline
    // give 0.97 and are shaded smoothly.
    l.smooth[i] = glm::dot(np, nn) > 0.82f;  // under about 35 degrees
  }
  l.pts = std::move(pts);
  l.inset = l.pts;
  return l;
}

// Insets a loop for bevelled caps (mitred, limited at sharp corners); false when it folds over.
bool InsetLoop(ExtrudeLoop& l, float bevel) {
  const std::size_t n = l.pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    // m is the cosine between corner and edge normal, and bevel / m moves both edges in by the
    // bevel. A square corner has m 0.707, so a bevel of 0.1 moves it 0.141 along the diagonal. The
    // floor of 0.5 stops sharp corners from moving more than twice the bevel.
    float m = glm::dot(l.vertN[i], l.edgeN[i]);
    float d = std::min(bevel / std::max(m, 0.5f), 0.45f * std::max(l.minEdge, bevel));
    l.inset[i] = l.pts[i] - l.vertN[i] * d;
  }
  // The area changes sign or vanishes when the inset turns the loop inside out.
  return SignedArea(l.inset) * SignedArea(l.pts) > 0.0f;
}

// Strict comparisons: segments that just touch or share an end do not count as crossing. JoinHole
// depends on this, as its cut ends on corners of the loops it is tested against.
bool SegmentsCross(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
  auto side = [](const Vec2& o, const Vec2& p, const Vec2& q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
  float d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0.0f && d2 < 0.0f) || (d1 < 0.0f && d2 > 0.0f)) && ((d3 > 0.0f && d4 < 0.0f) || (d3 < 0.0f && d4 > 0.0f));
}

// Even-odd test: counts the edges crossed by a ray from p towards +x. Comparing the two y values
// this way also skips horizontal edges, so the division cannot be by zero.
bool InsidePolygon(const Vec2& p, const std::vector<Vec2>& poly) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > p.y) != (poly[j].y > p.y) && p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) in = !in;
  return in;
}

// The outline with the hole joined to it by a two-way cut from the hole's rightmost point to
// the nearest outline point it can see: one polygon to triangulate.
std::vector<Vec2> JoinHole(const std::vector<Vec2>& outer, const std::vector<Vec2>& hole) {
  std::size_t m = 0;
  for (std::size_t i = 1; i < hole.size(); ++i)
    if (hole[i].x > hole[m].x) m = i;
  std::size_t best = 0;
  float bestDist = 1e30f;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    bool blocked = false;
    // The cut must miss both loops, since an indented hole can block its own rightmost point.
    for (const auto* loop : {&outer, &hole})
      for (std::size_t k = 0; k < loop->size() && !blocked; ++k)
        blocked = SegmentsCross(hole[m], outer[i], (*loop)[k], (*loop)[(k + 1) % loop->size()]);
    float dist = glm::distance(hole[m], outer[i]);
    if (!blocked && dist < bestDist) bestDist = dist, best = i;
  }
  // The order is outline up to the cut, once around the hole and back to its starting corner, then
  // the outline from the cut onwards. Both ends of the cut appear twice, so 4 outline and 3 hole
  // points give 9.
  std::vector<Vec2> out(outer.begin(), outer.begin() + static_cast<long>(best) + 1);
  for (std::size_t k = 0; k <= hole.size(); ++k) out.push_back(hole[(m + k) % hole.size()]);
  out.insert(out.end(), outer.begin() + static_cast<long>(best), outer.end());
  return out;
}

// Extrudes along z, centred on z 0, and takes x and y straight from the outline. The checks come
// before any geometry, so a false result leaves the builder untouched.
bool AddExtrude(Builder& b, const MeshShape& shape, std::string* error) {
  std::vector<Vec2> poly = CleanOutline(shape.outline);
  if (poly.size() < 3 || std::fabs(SignedArea(poly)) < 1e-8f) {
    if (error) *error = "extrude outline needs at least three points enclosing an area";
    return false;
  }
  // MakeLoop's normals point outwards just for this direction; the hole is turned the other way
  // further down.
  if (SignedArea(poly) < 0.0f) std::reverse(poly.begin(), poly.end());
  std::vector<ExtrudeLoop> loops;
  loops.push_back(MakeLoop(poly));
  if (!shape.hole.empty()) {
    std::vector<Vec2> hole = CleanOutline(shape.hole);
    bool inside = hole.size() >= 3 && std::fabs(SignedArea(hole)) >= 1e-8f;
    for (const Vec2& p : hole) inside = inside && InsidePolygon(p, poly);
    // Corners inside are not enough: with an indented outline, a hole edge can still pass outside
    // between two inside corners.
    for (std::size_t i = 0; inside && i < hole.size(); ++i)
      for (std::size_t k = 0; k < poly.size(); ++k) inside = inside && !SegmentsCross(hole[i], hole[(i + 1) % hole.size()], poly[k], poly[(k + 1) % poly.size()]);
    if (!inside) {
      if (error) *error = "extrude hole needs at least three points inside the outline";
      return false;
    }
    if (SignedArea(hole) > 0.0f) std::reverse(hole.begin(), hole.end());
    loops.push_back(MakeLoop(hole));
  }
  // Build accepts an extrude with zero z size. The minimum gives it a thin body and keeps the
  // division for the side UVs valid.
  float depth = std::max(shape.size.z, 1e-4f);
  Vec2 lo = poly[0], hi = poly[0];
  for (const Vec2& p : poly) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  Vec2 ext = glm::max(hi - lo, Vec2(1e-6f));
  // At most 40% of the depth, so front and back bevels leave a fifth of it for the wall. Radius
  // 0.1 on a 1 by 1 outline with depth 0.1 becomes 0.04.
  float bevel = std::min({shape.radius, 0.4f * depth, 0.25f * std::min(ext.x, ext.y)});
  if (bevel < 1e-4f) bevel = 0.0f;
  if (bevel > 0.0f) {
    bool ok = true;
    // InsetLoop stands before && so that it runs for each loop, even after an earlier one has
    // failed.
    for (ExtrudeLoop& l : loops) ok = InsetLoop(l, bevel) && ok;
    // The outline shrinks while the hole widens, so the two can run into each other although each
    // is valid alone.
    if (ok && loops.size() > 1)
      for (const Vec2& p : loops[1].inset) ok = ok && InsidePolygon(p, loops[0].inset);
    if (!ok) {
      // Falls back to square edges instead of failing. The insets go back to the plain corners
      // because the caps are built from them.
      bevel = 0.0f;
      for (ExtrudeLoop& l : loops) l.inset = l.pts;
    }
  }
  auto capUv = [&](const Vec2& p, bool front) {
    // u is mirrored on the back so that an image reads the right way round when seen from behind.
    float u = (p.x - lo.x) / ext.x;
    return Vec2(front ? u : 1.0f - u, (hi.y - p.y) / ext.y);
  };
  const std::vector<Vec2> cap = loops.size() > 1 ? JoinHole(loops[0].inset, loops[1].inset) : loops[0].inset;
  // One triangulation serves both caps; Triangle reverses the winding on the side whose normal
  // disagrees.
  std::vector<std::uint32_t> tris = Triangulate(cap);
  float zf = -0.5f * depth, zb = 0.5f * depth;
  for (int side = 0; side < 2; ++side) {
    bool front = side == 0;
    float z = front ? zf : zb;
    Vec3 nrm(0, 0, front ? -1.0f : 1.0f);
    std::uint32_t base = static_cast<std::uint32_t>(b.mesh.positions.size());
    for (const Vec2& p : cap) b.Vertex({p.x, p.y, z}, nrm, capUv(p, front));
    for (std::size_t t = 0; t + 2 < tris.size(); t += 3) b.Triangle(base + tris[t], base + tris[t + 1], base + tris[t + 2], nrm);
  }
  for (const ExtrudeLoop& l : loops) {
    const std::size_t n = l.pts.size();
    // Perimeter coordinate for side UVs.
    std::vector<float> along(n + 1, 0.0f);
    // Entry n closes the loop, so the last edge ends at u 1 and does not jump back to 0.
    for (std::size_t i = 0; i < n; ++i) along[i + 1] = along[i] + glm::distance(l.pts[i], l.pts[(i + 1) % n]);
    float perimeter = std::max(along[n], 1e-6f);
    // Rings from front to back: (outline, z, normal blend towards -z/+z).
    struct Ring {
      const std::vector<Vec2>* pts;
      float z;
      float facing;  // -1 fully front, +1 fully back, 0 sideways
    };
    std::vector<Ring> rings;
    if (bevel > 0.0f) {
      // Four rings make three bands: front bevel, wall and back bevel.
      rings = {{&l.inset, zf, -0.75f}, {&l.pts, zf + bevel, -0.2f}, {&l.pts, zb - bevel, 0.2f}, {&l.inset, zb, 0.75f}};
    } else {
      rings = {{&l.pts, zf, 0.0f}, {&l.pts, zb, 0.0f}};
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
      const Ring& r0 = rings[r];
      const Ring& r1 = rings[r + 1];
      for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + 1) % n;
        // Sharp corners use the normal of the edge being drawn. Since each edge adds its own four
        // vertices, the next edge can have a different normal at the same place.
        Vec2 ni = l.smooth[i] ? l.vertN[i] : l.edgeN[i];
        Vec2 nj = l.smooth[j] ? l.vertN[j] : l.edgeN[i];
        auto normal = [](const Vec2& s, float facing) {
          // Keeps the normal at unit length: facing 0.75 leaves 0.66 for the sideways part.
          float sideways = std::sqrt(std::max(0.0f, 1.0f - facing * facing));
          return Vec3(s.x * sideways, s.y * sideways, facing);
        };
        float u0 = along[i] / perimeter, u1 = along[i + 1] / perimeter;
        float v0 = (r0.z - zf) / depth, v1 = (r1.z - zf) / depth;
        std::uint32_t a = b.Vertex({(*r0.pts)[i].x, (*r0.pts)[i].y, r0.z}, normal(ni, r0.facing), {u0, v0});
        std::uint32_t c = b.Vertex({(*r0.pts)[j].x, (*r0.pts)[j].y, r0.z}, normal(nj, r0.facing), {u1, v0});
        std::uint32_t d = b.Vertex({(*r1.pts)[j].x, (*r1.pts)[j].y, r1.z}, normal(nj, r1.facing), {u1, v1});
        std::uint32_t e = b.Vertex({(*r1.pts)[i].x, (*r1.pts)[i].y, r1.z}, normal(ni, r1.facing), {u0, v1});
        // Only decides the winding. Quad is not used because it would take the direction from the
        // corner normals, which may lean towards a neighbouring edge.
        Vec3 outward(l.edgeN[i].x, l.edgeN[i].y, 0.5f * (r0.facing + r1.facing));
        b.Triangle(a, c, d, outward);
        b.Triangle(a, d, e, outward);
      }
    }
  }
  return true;
}

// A closed solid of flat faces through rectangular rings stacked along y: ring k spans
// +-half.x by +-half.y (in x and z) at height y. UVs map the faces onto the box lo..hi.
struct LoftRing {
  float y;
  Vec2 half;
};

void AddLoft(Builder& b, const std::vector<LoftRing>& rings, Vec3 lo, Vec3 hi) {
  // The minimum avoids dividing by zero when the box is flat along an axis.
  const Vec3 span = glm::max(hi - lo, Vec3(1e-6f));
  auto uv = [&](const Vec3& p, const Vec3& n) {
    Vec3 t = (p - lo) / span;
    // Projects along the normal's largest component, so a sloping face takes its UVs from the side
    // it mostly faces. On a tie z wins over x and y, and x over y.
    Vec3 a = glm::abs(n);
    if (a.z >= a.x && a.z >= a.y) return Vec2(t.x, 1.0f - t.y);
    if (a.x >= a.y) return Vec2(t.z, 1.0f - t.y);
    return Vec2(t.x, t.z);
  };
  auto corner = [](const LoftRing& r, int k) {
    // k goes around the ring as (-,-), (-,+), (+,+), (+,-) in x and z, so k and k + 1 are
    // neighbours.
    float sx = (k == 2 || k == 3) ? 1.0f : -1.0f, sz = (k == 1 || k == 2) ? 1.0f : -1.0f;
    return Vec3(sx * r.half.x, r.y, sz * r.half.y);
  };
  auto face = [&](const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& outward) {
    Vec3 n = glm::cross(p1 - p0, p3 - p0);
    // When p0 coincides with a neighbour the first product is zero, so the normal is taken at p1.
    if (glm::dot(n, n) < 1e-20f) n = glm::cross(p2 - p1, p0 - p1);
    if (glm::dot(n, outward) < 0.0f) n = -n;
    std::uint32_t i0 = b.Vertex(p0, n, uv(p0, n)), i1 = b.Vertex(p1, n, uv(p1, n));
    std::uint32_t i2 = b.Vertex(p2, n, uv(p2, n)), i3 = b.Vertex(p3, n, uv(p3, n));
    b.Quad(i0, i1, i2, i3);
  };
  for (std::size_t r = 0; r + 1 < rings.size(); ++r)
    for (int k = 0; k < 4; ++k) {
      Vec3 a = corner(rings[r], k), c = corner(rings[r], (k + 1) % 4);
      Vec3 d = corner(rings[r + 1], (k + 1) % 4), e = corner(rings[r + 1], k);
      // Outwards means away from the y axis, so the rings must be centred on it. AddRail respects
      // this by building each tooth at x 0.
      Vec3 mid = 0.25f * (a + c + d + e);
      face(a, c, d, e, Vec3(mid.x, 0.0f, mid.z));
    }
  const LoftRing& bottom = rings.front();
  const LoftRing& top = rings.back();
  face(corner(bottom, 0), corner(bottom, 1), corner(bottom, 2), corner(bottom, 3), Vec3(0, -1, 0));
  face(corner(top, 0), corner(top, 1), corner(top, 2), corner(top, 3), Vec3(0, 1, 0));
}

// An accessory rail along x: a dovetailed base under a row of teeth with `slots` cross slots
// between them; `bevel` chamfers the teeth. Its extents are exactly `size`.
void AddRail(Builder& b, Vec3 size, int slots, float bevel) {
  const float L = size.x, H = size.y, D = size.z;
  const Vec3 lo = -0.5f * size, hi = 0.5f * size;
  // Bounded by all three dimensions, so the chamfer fits even on a very short or narrow rail.
  const float c = std::min({0.25f * H, 0.2f * D, 0.1f * L});  // dovetail chamfer
  const float floor = lo.y + 0.55f * H;                        // slot floor: the top of the base
  AddLoft(b, {{lo.y, {0.5f * L, 0.5f * D}}, {floor - c, {0.5f * L, 0.5f * D}}, {floor, {0.5f * L - c, 0.5f * D - c}}}, lo, hi);
  const int teeth = slots + 1;
  // Teeth and slots fill the length between the chamfers, with slots 1.1 teeth wide. For size
  // (9.9, 1, 2) and 4 slots, c is 0.25, the tooth is 9.4 / 9.4 = 1 and the pitch 2.1. Tooth
  // centres run from -4.2 to 4.2, so the last tooth ends at 4.7, exactly c short of the end.
  const float tooth = (L - 2.0f * c) / (static_cast<float>(teeth) + 1.1f * static_cast<float>(slots));
  const float pitch = 2.1f * tooth;  // slots a little wider than the teeth
  const float toothZ = 0.5f * D - c;
  const float sink = 0.25f * c;  // teeth start inside the base: no coplanar faces
  // With at most 30% taken from either side, the top of a tooth keeps at least 40% of its width.
  const float bev = std::min({bevel, 0.3f * tooth, 0.3f * (hi.y - floor), 0.3f * toothZ});
  for (int t = 0; t < teeth; ++t) {
    const float x = lo.x + c + 0.5f * tooth + pitch * static_cast<float>(t);
    std::vector<LoftRing> rings = {{floor - sink, {0.5f * tooth, toothZ}}};
    // Skipped when there is no bevel, as it would coincide with the top ring and make a band
    // without height.
    if (bev > 1e-6f) rings.push_back({hi.y - bev, {0.5f * tooth, toothZ}});
    rings.push_back({hi.y, {0.5f * tooth - bev, toothZ - bev}});
    const std::size_t first = b.mesh.positions.size();
    // The box is shifted the opposite way so that the UVs come out as if the tooth already stood
    // in its place. The loop below then moves just the vertices added for this tooth.
    AddLoft(b, rings, lo - Vec3(x, 0.0f, 0.0f), hi - Vec3(x, 0.0f, 0.0f));
    for (std::size_t i = first; i < b.mesh.positions.size(); ++i) b.mesh.positions[i].x += x;
  }
}

// A pin or screw head: a cylinder along canonical y with both ends chamfered by `bevel`.
// Eight or fewer sides are flat facets (six make a hex head).
void AddPin(Builder& b, Vec3 ext, int axis, int seg, float bevel) {
  Canon cn{b, axis};
  const float rx = 0.5f * ext.x, rz = 0.5f * ext.z, hl = 0.5f * ext.y, r = std::min(rx, rz);
  // Under half of the smaller radius and of the half length, so the two chamfers cannot meet.
  const float c = std::clamp(bevel, 0.0f, 0.45f * std::min(r, hl));
  const float f = 1.0f - c / r;  // radial fraction at the chamfered ends
  // Profile (radial fraction, y) from the bottom centre to the top centre.
  std::vector<Vec2> profile = {{0.0f, -hl}, {f, -hl}, {1.0f, -hl + c}, {1.0f, hl - c}, {f, hl}, {0.0f, hl}};
  // Without a chamfer the neighbouring profile points would coincide and their normal would be
  // undefined.
  if (c <= 1e-6f) profile = {{0.0f, -hl}, {1.0f, -hl}, {1.0f, hl}, {0.0f, hl}};
  const bool flat = seg <= 8;
  std::vector<float> along(profile.size(), 0.0f);
  for (std::size_t k = 1; k < profile.size(); ++k)
    along[k] = along[k - 1] + glm::length(Vec2((profile[k].x - profile[k - 1].x) * r, profile[k].y - profile[k - 1].y));
  const float length = along.back();
  auto angle = [&](int i) { return 2.0f * kPi * static_cast<float>(i) / static_cast<float>(seg); };
  auto u = [&](int i) { return static_cast<float>(i) / static_cast<float>(seg); };
  for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
    const Vec2 p0 = profile[k], p1 = profile[k + 1];
    // The profile step turned a quarter. Along the wall the radius is constant and this gives (1,
    // 0); along the bottom cap the height is constant and it gives (0, -1).
    const Vec2 n2 = glm::normalize(Vec2(p1.y - p0.y, -(p1.x - p0.x) * r));  // outward in (radius, y)
    auto normal = [&](float th) { return Vec3(n2.x * std::cos(th) * r / rx, n2.y, n2.x * std::sin(th) * r / rz); };
    auto point = [&](const Vec2& p, float th) { return Vec3(rx * p.x * std::cos(th), p.y, rz * p.x * std::sin(th)); };
    const float v0 = along[k] / length, v1 = along[k + 1] / length;
    if (flat) {
      for (int i = 0; i < seg; ++i) {
        const float t0 = angle(i), t1 = angle(i + 1);
        // One normal for all four corners, taken at the middle of the facet: the first side of a
        // hex spans 0 to 60 degrees and uses 30.
        const Vec3 n = normal(0.5f * (t0 + t1));
        std::uint32_t a = cn.V(point(p0, t0), n, {u(i), v0}), c1 = cn.V(point(p0, t1), n, {u(i + 1), v0});
        std::uint32_t d = cn.V(point(p1, t1), n, {u(i + 1), v1}), e = cn.V(point(p1, t0), n, {u(i), v1});
        b.Quad(a, c1, d, e);
      }
      continue;
    }
    // Each profile step adds its own two rings of vertices, which keeps the edges between cap,
    // chamfer and wall crisp while shading stays smooth around the pin.
    const std::uint32_t base = static_cast<std::uint32_t>(b.mesh.positions.size());
    for (int i = 0; i <= seg; ++i) {
      cn.V(point(p0, angle(i)), normal(angle(i)), {u(i), v0});
      cn.V(point(p1, angle(i)), normal(angle(i)), {u(i), v1});
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(seg); ++i) b.Quad(base + 2 * i, base + 2 * i + 2, base + 2 * i + 3, base + 2 * i + 1);
  }
}

// Expects a, b, c counter-clockwise. Points on an edge count as inside, so Triangulate does not
// clip an ear that touches another corner.
bool PointInTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
  auto cross = [](const Vec2& o, const Vec2& u, const Vec2& v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
  float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  return d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f;
}

// Six significant digits: 0.1234567 and 0.1234568 both print as 0.123457, so shapes that differ by
// less than that get the same ShapeKey.
std::string FormatFloat(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(f));
  return buf;
}

}  // namespace

bool IsPrimitive(const std::string& name) {
  // Has to match the names handled in Build.
  static const char* const kPrimitives[] = {"box", "rounded_box", "cylinder", "cone", "sphere", "capsule", "extrude", "rail", "pin"};
  for (const char* p : kPrimitives)
    if (name == p) return true;
  return false;
}

// Positive for counter-clockwise order, negative for clockwise. The triangle (0,0), (1,0), (1,1)
// gives 0.5. The last point is joined to the first, so the outline need not repeat it.
float SignedArea(const std::vector<Vec2>& polygon) {
  float a = 0.0f;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2& p = polygon[i];
    const Vec2& q = polygon[(i + 1) % polygon.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return 0.5f * a;
}

// Ear clipping: cuts off a convex corner whose triangle contains no other point, then repeats on
// what remains. Indices refer to the polygon as passed in, and the triangles come out
// counter-clockwise for either input direction. A unit square from (0,0) counter-clockwise gives
// 3,0,1 and 1,2,3.
std::vector<std::uint32_t> Triangulate(const std::vector<Vec2>& polygon) {
  std::vector<std::uint32_t> out;
  if (polygon.size() < 3) return out;
  std::vector<std::uint32_t> idx(polygon.size());
  for (std::uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
  bool ccw = SignedArea(polygon) >= 0.0f;
  if (!ccw) std::reverse(idx.begin(), idx.end());
  std::size_t guard = 0;
  // Each pass removes one point, by clipping or by the fallback below, so the loop ends; the guard
  // is an extra bound.
  while (idx.size() > 3 && guard < polygon.size() * polygon.size() + 16) {
    ++guard;
    bool clipped = false;
    for (std::size_t i = 0; i < idx.size(); ++i) {
      std::uint32_t ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i], ic = idx[(i + 1) % idx.size()];
      const Vec2 &a = polygon[ia], &bb = polygon[ib], &c = polygon[ic];
      float cr = (bb.x - a.x) * (c.y - a.y) - (bb.y - a.y) * (c.x - a.x);
      if (cr <= 0.0f) continue;  // reflex or flat
      bool inside = false;
      for (std::uint32_t k : idx) {
        if (k == ia || k == ib || k == ic) continue;
        const Vec2& p = polygon[k];
        // JoinHole lists the ends of its cut twice. Without this test the copy of a corner would
        // count as inside its own ear and block it.
        if (p == a || p == bb || p == c) continue;
        if (PointInTriangle(p, a, bb, c)) {
          inside = true;
          break;
        }
      }
      if (inside) continue;
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      // Self-touching or numerically flat outline: clip the flattest corner to make progress.
      std::size_t best = 0;
      float bestCross = -1e30f;
      for (std::size_t i = 0; i < idx.size(); ++i) {
        const Vec2 &a = polygon[idx[(i + idx.size() - 1) % idx.size()]], &bb = polygon[idx[i]], &c = polygon[idx[(i + 1) % idx.size()]];
        float cr = (bb.x - a.x) * (c.y - a.y) - (bb.y - a.y) * (c.x - a.x);
        if (cr > bestCross) {
          bestCross = cr;
          best = i;
        }
      }
      std::uint32_t ia = idx[(best + idx.size() - 1) % idx.size()], ib = idx[best], ic = idx[(best + 1) % idx.size()];
      // A flat or inward corner is removed without a triangle, since one there would have no area
      // or the wrong winding.
      if (bestCross > 0.0f) out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + static_cast<long>(best));
    }
  }
  if (idx.size() == 3) {
    const Vec2 &a = polygon[idx[0]], &bb = polygon[idx[1]], &c = polygon[idx[2]];
    if ((bb.x - a.x) * (c.y - a.y) - (bb.y - a.y) * (c.x - a.x) > 0.0f) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  }
  return out;
}

// Text that identifies a shape by its parameters. Values go in as given, before Build clamps them,
// so two different keys can still describe equal meshes.
std::string ShapeKey(const MeshShape& shape) {
  std::string key = shape.primitive;
  auto add = [&](float f) {
    key += ',';
    key += FormatFloat(f);
  };
  add(shape.size.x);
  add(shape.size.y);
  add(shape.size.z);
  add(shape.radius);
  add(static_cast<float>(shape.segments));
  add(static_cast<float>(shape.axis));
  add(shape.taper);
  // The other generators do not read the outline or the hole, so these stay out of their keys.
  if (shape.primitive == "extrude") {
    for (const Vec2& p : shape.outline) {
      add(p.x);
      add(p.y);
    }
    // Separates the two lists; otherwise moving a point from the end of the outline to the start
    // of the hole would leave the key unchanged.
    key += ";";
    for (const Vec2& p : shape.hole) {
      add(p.x);
      add(p.y);
    }
  }
  return key;
}

// Returns a mesh even on failure: a unit box stands in for a bad size, an unknown name or a
// rejected outline. Callers learn of it through `error`, which may be null and is left alone on
// success.
std::shared_ptr<const Mesh> Build(const MeshShape& shape, std::string* error) {
  Builder b;
  // Negative sizes count as positive ones here.
  Vec3 size = glm::abs(shape.size);
  bool sizeOk = std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z) && size.x > 0.0f && size.y > 0.0f &&
                (size.z > 0.0f || shape.primitive == "extrude");
  int seg = std::clamp(shape.segments, 3, 256);
  // An axis outside 0..2 falls back to y.
  int axis = shape.axis >= 0 && shape.axis <= 2 ? shape.axis : 1;
  const std::string& p = shape.primitive;
  bool ok = sizeOk;
  if (!sizeOk && error) *error = "mesh size must be positive and finite";
  if (ok) {
    if (p == "box") {
      AddBox(b, 0.5f * size);
    } else if (p == "rounded_box") {
      AddRoundedBox(b, 0.5f * size, shape.radius, seg);
    } else if (p == "cylinder") {
      AddCylinder(b, CanonicalExtents(size, axis), axis, seg, 1.0f, true, true);
    } else if (p == "cone") {
      // A taper above 1 makes the top wider than the bottom, up to four times.
      AddCylinder(b, CanonicalExtents(size, axis), axis, seg, std::clamp(shape.taper, 0.0f, 4.0f), true, true);
    } else if (p == "sphere") {
      AddSphere(b, CanonicalExtents(size, axis), axis, seg);
    } else if (p == "capsule") {
      AddCapsule(b, CanonicalExtents(size, axis), axis, seg);
    } else if (p == "extrude") {
      ok = AddExtrude(b, shape, error);
    } else if (p == "rail") {
      // Here segments means the number of slots. It is clamped separately because `seg` has a
      // minimum of 3, while a rail may have a single slot.
      AddRail(b, size, std::clamp(shape.segments, 1, kMaxRailSlots), std::max(shape.radius, 0.0f));
    } else if (p == "pin") {
      AddPin(b, CanonicalExtents(size, axis), axis, seg, std::max(shape.radius, 0.0f));
    } else {
      ok = false;
      if (error) *error = "unknown mesh primitive \"" + p + "\"";
    }
  }
  if (!ok) {
    // Starts with a fresh builder so that the box is the only geometry in the result.
    b = Builder{};
    AddBox(b, Vec3(0.5f));
  }
  return b.Finish();
}

std::shared_ptr<const Mesh> Quad() {
  // Built on the first call and shared by later ones; initialisation of a function-local static is
  // thread-safe. The quad is one unit wide, centred, faces -z and has UV (0, 0) at its upper left.
  static const std::shared_ptr<const Mesh> quad = [] {
    Builder b;
    Vec3 n(0, 0, -1);
    std::uint32_t a = b.Vertex({-0.5f, 0.5f, 0}, n, {0, 0});
    std::uint32_t c = b.Vertex({0.5f, 0.5f, 0}, n, {1, 0});
    std::uint32_t d = b.Vertex({0.5f, -0.5f, 0}, n, {1, 1});
    std::uint32_t e = b.Vertex({-0.5f, -0.5f, 0}, n, {0, 1});
    b.Quad(a, c, d, e);
    return b.Finish();
  }();
  return quad;
}

}  // namespace meshes
}  // namespace kx
