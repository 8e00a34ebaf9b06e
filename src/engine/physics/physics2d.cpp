/*
 * Answers point and ray queries against 2D colliders and steps the 2D bodies. Colliders register
 * with Physics2D when enabled and leave when disabled; each query walks that list, skips the
 * unusable ones and asks the rest through their virtual shape tests. Shapes are computed from the
 * object's transform at the time of the query, so no cached outline can go stale. Where several
 * colliders qualify, smaller world z wins and then the later registration; rays put distance
 * before both. FixedStep moves the bodies and then clears dead references.
 */
#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::BoxCollider2D);
KX_REGISTER_COMPONENT(kx::CircleCollider2D);
KX_REGISTER_COMPONENT(kx::PolygonCollider2D);

namespace kx {

// ---- Collider2D ----

void Collider2D::OnEnable() { GetWorld().System<Physics2D>().Add(this); }
void Collider2D::OnDisable() {
  if (auto* s = GetWorld().FindSystem<Physics2D>()) s->Remove(this);
}

float Collider2D::WorldZ() const { return GetTransform().Position().z; }

void Collider2D::WorldAffine(float linear[4], Vec2& translation) const {
  const Mat4 m = GetTransform().LocalToWorld();
  // Column-major: m[col][row].
  linear[0] = m[0][0];
  // Stored row by row: entries 0 and 1 give world x, 2 and 3 give world y. Local z is left out, as
  // shapes lie in the object's x-y plane.
  linear[1] = m[1][0];
  linear[2] = m[0][1];
  linear[3] = m[1][1];
  translation = Vec2(m[3][0], m[3][1]);
}

Vec2 Collider2D::LocalToWorld2D(const Vec2& local) const {
  float l[4];
  Vec2 t;
  WorldAffine(l, t);
  // The offset is added before the matrix, so it turns and scales with the object: at scale 2 and
  // position (5, 0), an offset of (1, 0) puts the local origin at (7, 0).
  const Vec2 p = local + offset;
  return Vec2(l[0] * p.x + l[1] * p.y + t.x, l[2] * p.x + l[3] * p.y + t.y);
}

// ---- Polygon shapes ----

std::vector<Vec2> PolygonShapeCollider2D::WorldPoints() const {
  float l[4];
  Vec2 t;
  // The same mapping as LocalToWorld2D, but the matrix is fetched once for the whole outline.
  WorldAffine(l, t);
  std::vector<Vec2> out;
  for (const Vec2& local : LocalPoints()) {
    const Vec2 p = local + offset;
    out.emplace_back(l[0] * p.x + l[1] * p.y + t.x, l[2] * p.x + l[3] * p.y + t.y);
  }
  return out;
}

namespace {

// Even-odd rule, with points on an edge counted as inside.
bool PointInPolygon(const std::vector<Vec2>& poly, const Vec2& p) {
  const std::size_t n = poly.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2& a = poly[i];
    const Vec2& b = poly[j];
    // On the edge a-b? An edge of zero length (a repeated point) holds only that point.
    const Vec2 ab = b - a, ap = p - a;
    const float cross = ab.x * ap.y - ab.y * ap.x;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    if (len2 > 0.0f) {
      // The cross product is the edge length times the point's distance from the edge's line, so
      // this accepts points within 1e-6 world units whatever the length.
      if (std::fabs(cross) <= 1e-6f * std::sqrt(len2)) {
        const float dot = ab.x * ap.x + ab.y * ap.y;
        // Keeps the match between the two ends; beyond them the point is merely in line with the
        // edge.
        if (dot >= 0.0f && dot <= len2) return true;
      }
    } else if (ap.x == 0.0f && ap.y == 0.0f) {
      return true;
    }
    // One end strictly above and the other not: a corner shared by two edges is not counted twice,
    // and a level edge never gets here, so the division below is not by zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const float x = (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x;
      // Counts crossings to the right of the point. For the square (0,0) to (2,2) and the point
      // (1,1), only the edge at x = 2 counts, so the point is inside.
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

// Ray against segment a-b: distance along the unit direction, or false.
bool RaySegment(const Vec2& o, const Vec2& d, const Vec2& a, const Vec2& b, float& t) {
  const Vec2 e = b - a;
  const float denom = d.x * e.y - d.y * e.x;
  // The ray is parallel to the segment. In a closed outline, a ray running along an edge is still
  // caught by the edges that join it at its ends.
  if (denom == 0.0f) return false;
  const Vec2 ao = a - o;
  // Solves o + s*d = a + u*e with cross products. From (0,0) along (1,0) against (3,-1)-(3,1),
  // denom is 2, s is 3 and u is 0.5. The value s is a distance only because d has unit length.
  const float s = (ao.x * e.y - ao.y * e.x) / denom;  // along the ray
  const float u = (ao.x * d.y - ao.y * d.x) / denom;  // along the segment
  if (s < 0.0f || u < 0.0f || u > 1.0f) return false;
  t = s;
  return true;
}

}  // namespace

bool PolygonShapeCollider2D::OverlapPoint(const Vec2& world) const { return PointInPolygon(WorldPoints(), world); }

bool PolygonShapeCollider2D::IntersectRay(const Vec2& origin, const Vec2& direction, float maxDistance, float& distance) const {
  const std::vector<Vec2> poly = WorldPoints();
  if (poly.size() < 3) return false;
  // Without this, a ray starting inside would report the edge where it leaves.
  if (PointInPolygon(poly, origin)) {
    distance = 0.0f;
    return true;
  }
  bool hit = false;
  // Starting from the limit makes it inclusive and discards farther hits; on a miss `distance` is
  // left untouched.
  float best = maxDistance;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    float t;
    if (RaySegment(origin, direction, poly[j], poly[i], t) && t <= best) {
      best = t;
      hit = true;
    }
  }
  if (hit) distance = best;
  return hit;
}

void PolygonShapeCollider2D::WorldBounds(Vec2& min, Vec2& max) const {
  const std::vector<Vec2> poly = WorldPoints();
  if (poly.empty()) {
    // With no corners the bounds shrink to one point, the object's position with the offset
    // applied.
    min = max = LocalToWorld2D(Vec2(0.0f));
    return;
  }
  min = max = poly.front();
  for (const Vec2& p : poly) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
}

std::vector<Vec2> BoxCollider2D::LocalPoints() const {
  // The corners go round the box in order, as the edge loops join each point to the one before it.
  const Vec2 h = size * 0.5f;
  return {Vec2(-h.x, -h.y), Vec2(h.x, -h.y), Vec2(h.x, h.y), Vec2(-h.x, h.y)};
}

// Maps the point back into the box's local frame: one matrix, no outline.
bool BoxCollider2D::OverlapPoint(const Vec2& world) const {
  float l[4];
  Vec2 t;
  WorldAffine(l, t);
  const float det = l[0] * l[3] - l[1] * l[2];
  // A zero scale, or a box turned edge-on to the plane, has no inverse; it contains no point.
  if (det == 0.0f) return false;
  const Vec2 d = world - t;
  // Undoes LocalToWorld2D in reverse order, offset last. At scale 2, position (5, 0) and offset
  // (1, 0), the point (7, 0) gives 2 * 2 / 4 - 1 = 0, the centre.
  const float lx = (l[3] * d.x - l[1] * d.y) / det - offset.x;
  const float ly = (-l[2] * d.x + l[0] * d.y) / det - offset.y;
  // A hair of slack so points on an edge count as inside despite rounding.
  const float hx = size.x * 0.5f * (1.0f + 1e-6f), hy = size.y * 0.5f * (1.0f + 1e-6f);
  return std::fabs(lx) <= hx && std::fabs(ly) <= hy;
}

void BoxCollider2D::Validate(ValidationReport& report) {
  if (!(size.x > 0.0f && size.y > 0.0f)) report.Error("BoxCollider2D size must be positive");
}

std::vector<Vec2> PolygonCollider2D::LocalPoints() const { return points; }

void PolygonCollider2D::Validate(ValidationReport& report) {
  if (points.size() < 3) report.Error("PolygonCollider2D needs at least 3 points");
}

// ---- Circle ----

Vec2 CircleCollider2D::WorldCenter() const { return LocalToWorld2D(Vec2(0.0f)); }

float CircleCollider2D::WorldRadius() const {
  const Vec3 s = GetTransform().LossyScale();
  // An unevenly scaled circle stays a circle: radius 0.5 at scale (2, -3) becomes 1.5. The
  // absolute values keep a mirrored object's radius from turning negative.
  return radius * std::max(std::fabs(s.x), std::fabs(s.y));
}

bool CircleCollider2D::OverlapPoint(const Vec2& world) const {
  const Vec2 d = world - WorldCenter();
  const float r = WorldRadius();
  return d.x * d.x + d.y * d.y <= r * r;
}

bool CircleCollider2D::IntersectRay(const Vec2& origin, const Vec2& direction, float maxDistance, float& distance) const {
  const Vec2 c = WorldCenter();
  const float r = WorldRadius();
  const Vec2 oc = origin - c;
  const float cc = oc.x * oc.x + oc.y * oc.y - r * r;
  // The origin is inside or on the circle, so the entry is at distance 0.
  if (cc <= 0.0f) {
    distance = 0.0f;
    return true;
  }
  const float b = oc.x * direction.x + oc.y * direction.y;
  const float disc = b * b - cc;
  // With the origin outside, a positive b means the centre lies behind the ray; a negative disc
  // means the ray's line misses the circle.
  if (b > 0.0f || disc < 0.0f) return false;
  // The smaller root is the entry point. From (0,0) along (1,0) to a circle of radius 1 at (5,0):
  // cc is 24, b is -5, disc is 1 and t is 4.
  const float t = -b - std::sqrt(disc);
  if (t > maxDistance) return false;
  distance = t;
  return true;
}

void CircleCollider2D::WorldBounds(Vec2& min, Vec2& max) const {
  const Vec2 c = WorldCenter();
  const float r = WorldRadius();
  min = c - Vec2(r);
  max = c + Vec2(r);
}

void CircleCollider2D::Validate(ValidationReport& report) {
  if (!(radius > 0.0f)) report.Error("CircleCollider2D radius must be positive");
}

// ---- Physics2D ----

void Physics2D::Add(Collider2D* collider) {
  Remove(collider);
  // Numbered once: a collider that is disabled and enabled again keeps its place in ties.
  if (collider->serial_ == 0) collider->serial_ = nextSerial_++;
  colliders_.emplace_back(collider);
}

void Physics2D::Remove(Collider2D* collider) {
  std::erase_if(colliders_, [&](const Ref<Collider2D>& r) { return !r || r.Get() == collider; });
}

void Physics2D::Add(Rigidbody2D* body) {
  Remove(body);
  bodies_.emplace_back(body);
}

void Physics2D::Remove(Rigidbody2D* body) {
  std::erase_if(bodies_, [&](const Ref<Rigidbody2D>& r) { return !r || r.Get() == body; });
}

std::size_t Physics2D::ColliderCount() const {
  // References that have died can remain in the list until the next removal or step, so only live
  // ones are counted.
  return std::count_if(colliders_.begin(), colliders_.end(), [](const Ref<Collider2D>& r) { return bool(r); });
}

bool Physics2D::Usable(const Collider2D* c, bool includeTriggers) const {
  // An object marked for destruction drops out of queries at once, before it is actually gone.
  return c && c->IsActiveAndEnabled() && !c->IsMarkedForDestroy() && (includeTriggers || !c->isTrigger);
}

namespace {
// Nearer the camera (smaller z) first, then the later registration.
bool Before(const Collider2D* a, const Collider2D* b) {
  const float za = a->WorldZ(), zb = b->WorldZ();
  if (za != zb) return za < zb;
  return a->Serial() > b->Serial();
}
}  // namespace

std::vector<Collider2D*> Physics2D::OverlapPointAll(const Vec2& world, bool includeTriggers) const {
  return OverlapPointAll(world, LayerMask{}, includeTriggers);
}

Collider2D* Physics2D::OverlapPoint(const Vec2& world, LayerMask mask, bool includeTriggers) const {
  auto all = OverlapPointAll(world, mask, includeTriggers);
  return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(const Vec2& world, LayerMask mask, bool includeTriggers) const {
  std::vector<Collider2D*> out;
  for (const auto& r : colliders_) {
    Collider2D* c = r.Get();
    // The shape test comes last because it is the costly one.
    if (Usable(c, includeTriggers) && mask.Contains(c->Owner().Layer()) && c->OverlapPoint(world)) out.push_back(c);
  }
  std::sort(out.begin(), out.end(), Before);
  return out;
}

Collider2D* Physics2D::OverlapPoint(const Vec2& world, bool includeTriggers) const {
  Collider2D* best = nullptr;
  for (const auto& r : colliders_) {
    Collider2D* c = r.Get();
    if (!Usable(c, includeTriggers) || !c->OverlapPoint(world)) continue;
    // Keeps the best in one pass, with no list to build or sort; the order is the same as in
    // OverlapPointAll.
    if (!best || Before(c, best)) best = c;
  }
  return best;
}

SceneObject* Physics2D::ObjectAtPoint(const Vec2& world) const {
  Collider2D* c = OverlapPoint(world);
  return c ? &c->Owner() : nullptr;
}

RaycastHit2D Physics2D::Raycast(const Vec2& origin, const Vec2& direction, float maxDistance, bool includeTriggers) const {
  RaycastHit2D hit;
  const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // A direction without length gives a hit with no collider. Otherwise it is scaled to unit
  // length, so `maxDistance` and the result are in world units however long the given vector was.
  if (!(len > 0.0f)) return hit;
  const Vec2 d = direction / len;
  for (const auto& r : colliders_) {
    Collider2D* c = r.Get();
    if (!Usable(c, includeTriggers)) continue;
    float t;
    if (!c->IntersectRay(origin, d, maxDistance, t)) continue;
    // Equal distances are common when the ray starts inside several shapes, all of them at 0; the
    // drawing order then decides, not the list order.
    if (!hit.collider || t < hit.distance || (t == hit.distance && Before(c, hit.collider))) {
      hit.collider = c;
      hit.distance = t;
    }
  }
  if (hit.collider) hit.point = origin + d * hit.distance;
  return hit;
}

void Physics2D::FixedStep(float dt) {
  // Snapshot: a body's step may not add or remove others, but stay safe if it does.
  std::vector<Ref<Rigidbody2D>> bodies = bodies_;
  // Each reference is resolved at its turn, so a body destroyed by an earlier step is skipped.
  for (const auto& r : bodies)
    if (Rigidbody2D* b = r.Get(); b && b->IsActiveAndEnabled() && !b->IsMarkedForDestroy()) b->Step(dt, gravity);
  std::erase_if(bodies_, [](const Ref<Rigidbody2D>& r) { return !r; });
  std::erase_if(colliders_, [](const Ref<Collider2D>& r) { return !r; });
}

}  // namespace kx
