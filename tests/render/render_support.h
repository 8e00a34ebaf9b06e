#pragma once
// Helpers for the render tests: a display check that skips with the reason, scene building
// in code, and image measurements.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/camera/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/scene/world.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/glfw_window.h"
#endif

namespace kxtest {

// Skips the calling test when no window can be opened, saying why.
#ifdef KALVEX_HAS_WINDOW
#define KX_REQUIRE_DISPLAY()                                                        \
  do {                                                                              \
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);                                        \
    std::string why_;                                                               \
    if (!kx::platform::DisplayAvailable(&why_)) GTEST_SKIP() << "window test skipped: " << why_; \
  } while (0)
#else
#define KX_REQUIRE_DISPLAY() GTEST_SKIP() << "window test skipped: this build has no window support"
#endif

inline kx::Camera* AddCamera(kx::World& world, float size = 3.0f, kx::Color clear = kx::Color(0.1f, 0.12f, 0.15f, 1.0f)) {
  kx::SceneObject* o = world.CreateObject("Main Camera");
  o->GetTransform().SetPosition(kx::Vec3(0.0f, 0.0f, -10.0f));
  auto* cam = o->AddComponent<kx::Camera>();
  cam->orthographicSize = size;
  cam->clearColor = clear;
  cam->tag = kx::Camera::kMainTag;
  return cam;
}

inline kx::MeshRenderer* AddMesh(kx::World& world, const std::string& name, const std::string& primitive, kx::Vec3 size, kx::Vec3 position,
                                 kx::Color color = kx::Color(1.0f), const std::string& material = "default") {
  kx::SceneObject* o = world.CreateObject(name);
  o->GetTransform().SetPosition(position);
  auto* r = o->AddComponent<kx::MeshRenderer>();
  r->shape.primitive = primitive;
  r->shape.size = size;
  r->color = color;
  r->material = material;
  return r;
}

// Mean colour of a rectangle of an image (x, y from the top-left, inclusive-exclusive).
inline kx::Color MeanColor(const kx::Image& img, int x0, int y0, int x1, int y1) {
  kx::Color sum(0.0f);
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
      sum += img.Pixel(x, y);
      ++n;
    }
  return n ? sum / static_cast<float>(n) : sum;
}

inline float ColorDistance(const kx::Color& a, const kx::Color& b) {
  kx::Vec3 d(a.r - b.r, a.g - b.g, a.b - b.b);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Bounding box of the pixels that differ from `background` by more than `tolerance`.
struct PixelBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
  bool Empty() const { return count == 0; }
};
inline PixelBox DifferentPixels(const kx::Image& img, const kx::Image& background, float tolerance = 0.08f) {
  PixelBox box;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (ColorDistance(img.Pixel(x, y), background.Pixel(x, y)) > tolerance) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
        ++box.count;
      }
  return box;
}

}  // namespace kxtest
