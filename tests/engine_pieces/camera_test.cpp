// Camera lookups and conversions between screen, viewport and world.
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "support/test_world.h"

using kx::Camera;
using kx::Vec3;
using kxtest::TestWorld;

namespace {

// Checks which camera a world lookup returns and how points convert between screen, viewport,
// world and clip space. The conversion tests set a screen size on the world's input, since pixel
// size and aspect follow from it, then place a camera and compare results with the written-out
// formula or with a round trip. In screen and viewport points z is the distance along the camera's
// view axis, not the world's z.
Camera* MakeCamera(kx::World& w, const std::string& name, const std::string& tag, Vec3 pos) {
  kx::SceneObject* o = w.CreateObject(name);
  o->GetTransform().SetPosition(pos);
  auto* c = o->AddComponent<Camera>();
  c->tag = tag;
  return c;
}

TEST(Camera, MainPrefersTaggedEnabledCameraThenFirstEnabled) {
  TestWorld w;
  EXPECT_EQ(Camera::Main(*w), nullptr);
  Camera* other = MakeCamera(*w, "Other", "MaterialCamera", Vec3(0));
  EXPECT_EQ(Camera::Main(*w), other);  // no main tag: the first enabled
  Camera* main = MakeCamera(*w, "Main", "MainCamera", Vec3(0));
  EXPECT_EQ(Camera::Main(*w), main);
  EXPECT_EQ(Camera::FindByTag(*w, "MaterialCamera"), other);
  // The tag gives priority only while the camera is enabled and its object active; otherwise Main
  // falls back to the next usable camera.
  main->SetEnabled(false);
  EXPECT_EQ(Camera::Main(*w), other);
  main->SetEnabled(true);
  main->Owner().SetActive(false);
  EXPECT_EQ(Camera::Main(*w), other);
  // The main camera's object is still inactive, so removing the other one leaves no candidate. The
  // tag lookup must forget the destroyed camera at once, without a step in between.
  w->DestroyImmediate(&other->Owner());
  EXPECT_EQ(Camera::Main(*w), nullptr);
  EXPECT_EQ(Camera::FindByTag(*w, "MaterialCamera"), nullptr);
}

struct ScreenCase {
  int width, height;
  float size;
};

TEST(Camera, OrthographicConversionsFollowTheScreenFormulaAndRoundTrip) {
  for (ScreenCase sc : {ScreenCase{1920, 1080, 5.0f}, ScreenCase{1280, 768, 3.5f}, ScreenCase{2340, 1080, 4.9230771f}}) {
    SCOPED_TRACE(std::to_string(sc.width) + "x" + std::to_string(sc.height));
    TestWorld w;
    w->GetInput().SetScreenSize(sc.width, sc.height);
    Camera* cam = MakeCamera(*w, "Main", "MainCamera", Vec3(1.5f, -2.0f, -20.0f));
    cam->orthographicSize = sc.size;
    const float W = static_cast<float>(sc.width), H = static_cast<float>(sc.height);
    EXPECT_EQ(cam->PixelWidth(), W);
    EXPECT_EQ(cam->PixelHeight(), H);
    EXPECT_EQ(cam->Aspect(), W / H);

    for (Vec3 px : {Vec3(0, 0, 20), Vec3(W, H, 20), Vec3(W * 0.5f, H * 0.5f, 20), Vec3(123.0f, 456.0f, 7.0f)}) {
      const Vec3 world = cam->ScreenToWorldPoint(px);
      // Pixels are mapped to the range -1 to 1, then scaled by orthographicSize, which is half the
      // view's height; x is also scaled by the aspect. At 1920x1080 with size 5, the right edge is
      // 1.5 + 5 * 1.7778, about 10.39.
      const float ex = 1.5f + ((px.x / W) * 2.0f - 1.0f) * sc.size * (W / H);
      const float ey = -2.0f + ((px.y / H) * 2.0f - 1.0f) * sc.size;
      // Exact equality depends on the conversion using the same order of operations as the lines
      // above. The way back is compared with a tolerance, since it adds rounding of its own.
      EXPECT_EQ(world.x, ex);
      EXPECT_EQ(world.y, ey);
      EXPECT_EQ(world.z, -20.0f + px.z);
      const Vec3 back = cam->WorldToScreenPoint(world);
      EXPECT_NEAR(back.x, px.x, 1e-2f);
      EXPECT_NEAR(back.y, px.y, 1e-2f);
      EXPECT_NEAR(back.z, px.z, 1e-4f);
    }
    // The camera's own position sits at the screen centre, bottom-left is (0, 0).
    const Vec3 centre = cam->WorldToScreenPoint(Vec3(1.5f, -2.0f, 0.0f));
    EXPECT_NEAR(centre.x, W * 0.5f, 1e-3f);
    EXPECT_NEAR(centre.y, H * 0.5f, 1e-3f);
    // This is the view's bottom-left corner, half a width and half a height from the camera. Its
    // depth is 0 - (-20) = 20.
    const Vec3 corner = cam->WorldToViewportPoint(Vec3(1.5f - sc.size * (W / H), -2.0f - sc.size, 0.0f));
    EXPECT_NEAR(corner.x, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-5f);
    EXPECT_NEAR(corner.z, 20.0f, 1e-5f);
  }
}

TEST(Camera, PerspectiveAndViewportRectRoundTrip) {
  TestWorld w;
  w->GetInput().SetScreenSize(1600, 900);
  Camera* cam = MakeCamera(*w, "Main", "MainCamera", Vec3(0, 1, -10));
  cam->orthographic = false;
  cam->fieldOfView = 60.0f;
  cam->GetTransform().SetEulerAngles(Vec3(10.0f, 20.0f, 0.0f));
  // The rectangle is a fraction of the screen: it starts at 0.25 * 1600 = 400 pixels and is 800
  // wide, so the aspect is 800 / 900 rather than that of the whole screen.
  cam->viewport = {0.25f, 0.0f, 0.5f, 1.0f};
  EXPECT_EQ(cam->PixelWidth(), 800.0f);
  EXPECT_EQ(cam->Aspect(), 800.0f / 900.0f);
  for (Vec3 world : {Vec3(0, 0, 0), Vec3(2, -1, 5), Vec3(-3, 2, 20)}) {
    const Vec3 s = cam->WorldToScreenPoint(world);
    // A pixel alone names only a ray in perspective; the depth kept in s.z picks the point on it.
    const Vec3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
  }
  // The viewport's centre is the screen point (400 + 400, 450) on the view axis.
  const Vec3 onAxis = cam->GetTransform().Position() + cam->GetTransform().Forward() * 5.0f;
  const Vec3 s = cam->WorldToScreenPoint(onAxis);
  EXPECT_NEAR(s.x, 800.0f, 1e-2f);
  EXPECT_NEAR(s.y, 450.0f, 1e-2f);
  EXPECT_NEAR(s.z, 5.0f, 1e-4f);
}

TEST(Camera, MatricesMapViewBoundsToClipSpace) {
  TestWorld w;
  w->GetInput().SetScreenSize(1920, 1080);
  Camera* cam = MakeCamera(*w, "Main", "MainCamera", Vec3(2, 3, -20));
  cam->orthographicSize = 5.0f;
  cam->nearClipPlane = 0.5f;
  cam->farClipPlane = 100.0f;
  const kx::Mat4 vp = cam->ViewProjectionMatrix();
  const float a = cam->Aspect();
  // An orthographic projection leaves w at 1, so the results can be compared without dividing by
  // it.
  auto clip = [&](Vec3 p) { return vp * kx::Vec4(p, 1.0f); };
  // The near plane lies at -20 + 0.5 = -19.5 and maps to z = -1; the far plane, at -20 + 100 = 80,
  // maps to 1. In x and y the bounds are the camera position plus or minus the half extents, 5 * a
  // and 5.
  kx::Vec4 topRightNear = clip(Vec3(2 + 5 * a, 3 + 5, -19.5f));
  EXPECT_NEAR(topRightNear.x, 1.0f, 1e-5f);
  EXPECT_NEAR(topRightNear.y, 1.0f, 1e-5f);
  EXPECT_NEAR(topRightNear.z, -1.0f, 1e-5f);
  kx::Vec4 bottomLeftFar = clip(Vec3(2 - 5 * a, 3 - 5, 80.0f));
  EXPECT_NEAR(bottomLeftFar.x, -1.0f, 1e-5f);
  EXPECT_NEAR(bottomLeftFar.y, -1.0f, 1e-5f);
  EXPECT_NEAR(bottomLeftFar.z, 1.0f, 1e-4f);
}

}  // namespace
