/*
 * Keeps a per-world registry of enabled cameras and converts points between screen, viewport and
 * world space. Cameras enter the registry on enable and leave it on disable, and the static
 * lookups search that list in enable order. Screen conversions go through viewport space, where
 * the camera's pose and projection take over. The pixel sizes come from the world's input, so the
 * conversions need a camera that belongs to a world.
 */
#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(kx::Camera);

namespace kx {

// ---- Registry ----

void CameraRegistry::Add(Camera* camera) {
  // Removing first keeps a camera from being listed twice, and moves one that is added again to
  // the end of the enable order.
  Remove(camera);
  cameras_.emplace_back(camera);
}

void CameraRegistry::Remove(Camera* camera) {
  // References that no longer resolve are swept out in the same pass.
  std::erase_if(cameras_, [&](const Ref<Camera>& r) { return !r || r.Get() == camera; });
}

std::vector<Camera*> CameraRegistry::Enabled() const {
  std::vector<Camera*> out;
  for (const auto& r : cameras_)
    if (Camera* c = r.Get(); c && c->IsActiveAndEnabled()) out.push_back(c);
  return out;
}

// ---- Lookups ----

Camera* Camera::Main(World& world) {
  std::vector<Camera*> cams = world.System<CameraRegistry>().Enabled();
  for (Camera* c : cams)
    if (c->tag == kMainTag) return c;
  return cams.empty() ? nullptr : cams.front();
}

Camera* Camera::FindByTag(World& world, const std::string& tag) {
  for (Camera* c : world.System<CameraRegistry>().Enabled())
    if (c->tag == tag) return c;
  return nullptr;
}

std::vector<Camera*> Camera::AllEnabled(World& world) {
  std::vector<Camera*> cams = world.System<CameraRegistry>().Enabled();
  // The sort must be stable, so that cameras of equal depth keep their enable order.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return cams;
}

void Camera::OnEnable() { GetWorld().System<CameraRegistry>().Add(this); }
void Camera::OnDisable() {
  // The registry may be absent here, so it is looked up with a null check.
  if (auto* s = GetWorld().FindSystem<CameraRegistry>()) s->Remove(this);
}

void Camera::Validate(ValidationReport& report) {
  // The comparisons are negated so that NaN, which fails every ordered comparison, is reported
  // too.
  if (orthographic && !(orthographicSize > 0.0f)) report.Error("Camera orthographicSize must be positive");
  if (!orthographic && !(fieldOfView > 0.0f && fieldOfView < 180.0f)) report.Error("Camera fieldOfView must be in (0, 180)");
  if (!(farClipPlane > nearClipPlane)) report.Error("Camera farClipPlane must exceed nearClipPlane");
  if (!(viewport.w > 0.0f && viewport.h > 0.0f)) report.Error("Camera viewport must have a positive size");
}

// ---- Sizes ----

float Camera::PixelWidth() const {
  return static_cast<float>(GetWorld().GetInput().ScreenWidth()) * viewport.w;
}

float Camera::PixelHeight() const {
  return static_cast<float>(GetWorld().GetInput().ScreenHeight()) * viewport.h;
}

float Camera::Aspect() const {
  float h = PixelHeight();
  return h > 0.0f ? PixelWidth() / h : 1.0f;
}

// ---- Conversions ----

Vec3 Camera::NdcToView(float nx, float ny, float d) const {
  if (orthographic) {
    return Vec3(nx * orthographicSize * Aspect(), ny * orthographicSize, d);
  }
  // At depth d the view reaches d * t above and below the axis: 60 degrees and depth 10 give about
  // 5.77 units.
  float t = std::tan(fieldOfView * 0.5f * maths::kDeg2Rad);
  return Vec3(nx * d * t * Aspect(), ny * d * t, d);
}

Vec3 Camera::ScreenToViewportPoint(const Vec3& s) const {
  const float sw = static_cast<float>(GetWorld().GetInput().ScreenWidth());
  const float sh = static_cast<float>(GetWorld().GetInput().ScreenHeight());
  const float w = PixelWidth(), h = PixelHeight();
  // With an 800 pixel wide screen and a viewport of x 0.5 and w 0.5, pixel 600 becomes (600 - 400)
  // / 400 = 0.5. An empty viewport gives 0 instead of a division by zero.
  return Vec3(w > 0.0f ? (s.x - viewport.x * sw) / w : 0.0f, h > 0.0f ? (s.y - viewport.y * sh) / h : 0.0f, s.z);
}

Vec3 Camera::ViewportToScreenPoint(const Vec3& v) const {
  const float sw = static_cast<float>(GetWorld().GetInput().ScreenWidth());
  const float sh = static_cast<float>(GetWorld().GetInput().ScreenHeight());
  return Vec3(viewport.x * sw + v.x * PixelWidth(), viewport.y * sh + v.y * PixelHeight(), v.z);
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& v) const {
  // Viewport 0..1 becomes -1..1, so 0.25 turns into -0.5. The object's scale is left out, as in
  // ViewMatrix.
  Vec3 view = NdcToView(v.x * 2.0f - 1.0f, v.y * 2.0f - 1.0f, v.z);
  const Transform& t = GetTransform();
  return t.Position() + maths::Rotate(t.Rotation(), view);
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  const Transform& t = GetTransform();
  Vec3 view = maths::Rotate(glm::inverse(t.Rotation()), world - t.Position());
  float nx, ny;
  if (orthographic) {
    nx = view.x / (orthographicSize * Aspect());
    ny = view.y / orthographicSize;
  } else {
    float tn = std::tan(fieldOfView * 0.5f * maths::kDeg2Rad);
    // A point level with the camera gets a tiny depth to avoid dividing by zero; the returned z is
    // still 0. Behind the camera d is negative, which mirrors x and y, so callers must check z
    // before using them.
    float d = view.z != 0.0f ? view.z : 1e-20f;
    nx = view.x / (d * tn * Aspect());
    ny = view.y / (d * tn);
  }
  return Vec3((nx + 1.0f) * 0.5f, (ny + 1.0f) * 0.5f, view.z);
}

// Screen pixels map to the viewport first; for the full-screen viewport the formula reduces
// to ((px / W) * 2 - 1) * size * aspect (orthographic).
Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

// ---- Matrices ----

Mat4 Camera::ViewMatrix() const {
  const Transform& t = GetTransform();
  Mat4 m = glm::translate(Mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  return glm::inverse(m);
}

Mat4 Camera::ProjectionMatrix() const {
  const float a = Aspect();
  if (orthographic) {
    const float h = orthographicSize, w = orthographicSize * a;
    return glm::orthoLH_NO(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspectiveLH_NO(fieldOfView * maths::kDeg2Rad, a, nearClipPlane, farClipPlane);
}

}  // namespace kx
