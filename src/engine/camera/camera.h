#pragma once
// Cameras: projection, the screen/viewport/world conversions and the lookups by tag.
//
// Conventions:
// - A camera looks along its local +z; its local x is screen right and local y is screen up.
// - Screen points are in float pixels of the whole screen: origin at the bottom-left corner,
//   x to the right, y up. z of a screen or viewport point is the depth in world units along
//   the camera's forward axis, measured from the camera.
// - Viewport points are 0..1 across the camera's own viewport rectangle.
#include <string>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;

// Normalised rectangle of the screen a camera draws into.
struct ViewportRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 1.0f;
  float h = 1.0f;

  void VisitFields(FieldVisitor& v) {
    v("x", x);
    v("y", y);
    v("w", w);
    v("h", h);
  }
};

class Camera : public Component {
  KX_COMPONENT(Camera)

 public:
  bool orthographic = true;
  float orthographicSize = 5.0f;  // half the view height in world units
  float fieldOfView = 60.0f;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color clearColor{0.19f, 0.3f, 0.47f, 1.0f};
  float depth = 0.0f;  // draw order: lower first
  ViewportRect viewport;
  std::string tag;  // "MainCamera", "MaterialCamera", ...

  static constexpr const char* kMainTag = "MainCamera";

  // The enabled camera tagged "MainCamera" (first enabled), else the first enabled camera.
  static Camera* Main(World& world);
  static Camera* FindByTag(World& world, const std::string& tag);
  // Enabled cameras in drawing order (depth, then enable order).
  static std::vector<Camera*> AllEnabled(World& world);

  // Viewport size in pixels.
  float PixelWidth() const;
  float PixelHeight() const;
  // Pixel width / height.
  float Aspect() const;

  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  Vec3 ViewportToWorldPoint(const Vec3& viewportPoint) const;
  Vec3 ScreenToViewportPoint(const Vec3& screen) const;
  Vec3 ViewportToScreenPoint(const Vec3& viewportPoint) const;

  // For the renderer. View space is the camera's local frame (x right, y up, z forward,
  // scale ignored); the projection maps it to OpenGL clip space (depth -1 at the near
  // plane, +1 at the far plane).
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix() const;
  Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

  void VisitFields(FieldVisitor& v) override {
    v("orthographic", orthographic);
    v("orthographicSize", orthographicSize);
    v("fieldOfView", fieldOfView);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("clearColor", clearColor);
    v("depth", depth);
    v("viewport", viewport);
    v("tag", tag);
  }
  void Validate(ValidationReport& report) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  // View-space point at normalised device x, y (-1..1) and depth.
  Vec3 NdcToView(float nx, float ny, float depth) const;
};

// Registry of enabled cameras, in enable order.
class CameraRegistry : public WorldSystem {
 public:
  explicit CameraRegistry(World&) {}
  void Add(Camera* camera);
  void Remove(Camera* camera);
  std::vector<Camera*> Enabled() const;

 private:
  std::vector<Ref<Camera>> cameras_;
};

}  // namespace kx
