// The workshop camera and the banner: the camera is sized for the gun's view plus its banner
// extra while a banner shows, the rig stands at `_yPos`, and the zoom keeps its view and comes
// back to the size for the current banner. Two screen shapes, as a player's phone or tablet.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/ads_manager.h"
#include "app/game_manager.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "ui/workshop/banner_inset.h"
#include "gun/gun.h"
#include "ui/workshop/camera_positioner_banner.h"
#include "ui/workshop/camera_zoom.h"

namespace {

struct BannerWorkshop {
  BannerWorkshop(int w, int h, bool bannerAtStart) {
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    o.screenWidth = w;
    o.screenHeight = h;
    world = std::make_unique<kx::World>(o);
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    world->LoadScene("Build");
    if (bannerAtStart) Banner(true);
    for (int i = 0; i < 30; ++i) Step();
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1.0f / 32.0f);
      world->Step(1.0f / 32.0f);
    }
  }
  void Banner(bool shown) {
    ASSERT_NE(AdsManager::Instance(), nullptr);
    AdsManager::Instance()->SetBannerShowing(shown);
    Step();
  }
  float Size() { return kx::Camera::Main(*world)->orthographicSize; }
  float RigY() { return world->FindObjectOfType<CameraPositionerBanner>()->Owner().GetTransform().LocalPosition().y; }
  CameraZoom* Zoom() { return world->FindObjectOfType<CameraZoom>(true); }
  // Screen rectangle (lowest y, highest y) of a UI element.
  static std::pair<float, float> Span(kx::Component* c) {
    kx::Vec2 corners[4];
    c->Owner().GetComponent<kx::ui::RectTransform>()->GetWorldCorners(corners);
    return {corners[0].y, corners[2].y};
  }
  // No top control under the banner strip, and the strip is where it is drawn.
  void ExpectTopControlsClearOfTheBanner() {
    kx::SceneObject* ui = world->FindObject("WorkshopUI");
    ASSERT_NE(ui, nullptr);
    kx::SceneObject* banner = ui->Find("Banner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->ActiveInHierarchy());
    float bannerBottom = Span(banner->GetComponent<kx::ui::RectTransform>()).first;
    int checked = 0;
    for (auto* inset : world->FindObjectsOfType<BannerInset>()) {
      if (!inset->Owner().ActiveInHierarchy()) continue;
      ++checked;
      EXPECT_LE(Span(inset).second, bannerBottom + 0.5f) << inset->Owner().Name();
    }
    EXPECT_GE(checked, 3) << "back, zoom and settings";
  }
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
};

// (H / W) * ((F + B) * 2 * 1920 / 1080) * k, worked out for the rifle (F 5, B 1).
struct Screen {
  int w, h;
  float plain, withBanner;
} const kScreens[] = {
    {1920, 1080, 5.0f, 6.0f},   // aspect 1.78: k 0.5
    {2048, 1536, 6.0f, 7.2f},   // aspect 1.33: k 0.45
};

}  // namespace

TEST(CameraBanner, SizeAndRigFollowTheBannerAtEachScreen) {
  for (const Screen& sc : kScreens) {
    SCOPED_TRACE(std::to_string(sc.w) + "x" + std::to_string(sc.h));
    BannerWorkshop s(sc.w, sc.h, false);
    ASSERT_TRUE(Build::LevelManager::Instance()->Initialized());
    float yPos = s.world->FindObjectOfType<CameraPositionerBanner>()->_yPos;
    ASSERT_GT(yPos, 0.0f) << "the rig lifts the gun clear of the top banner";
    EXPECT_NEAR(s.Size(), sc.plain, 1e-4f);
    EXPECT_FLOAT_EQ(s.RigY(), 0.0f);
    s.Banner(true);
    EXPECT_NEAR(s.Size(), sc.withBanner, 1e-4f);
    EXPECT_FLOAT_EQ(s.RigY(), yPos);
    s.ExpectTopControlsClearOfTheBanner();
    s.Banner(false);
    EXPECT_NEAR(s.Size(), sc.plain, 1e-4f);
    EXPECT_FLOAT_EQ(s.RigY(), 0.0f);

    BannerWorkshop started(sc.w, sc.h, true);
    EXPECT_NEAR(started.Size(), sc.withBanner, 1e-4f) << "a banner already showing at start-up";
    EXPECT_FLOAT_EQ(started.RigY(), yPos);
  }
}

TEST(CameraBanner, ZoomKeepsItsViewAndReturnsToTheSizeForTheCurrentBanner) {
  const Screen& sc = kScreens[0];
  BannerWorkshop s(sc.w, sc.h, false);
  CameraZoom* zoom = s.Zoom();
  ASSERT_NE(zoom, nullptr);
  zoom->OnClickZoom();
  s.Step(1);  // part way
  ASSERT_TRUE(zoom->Moving());
  s.Banner(true);  // arrives mid zoom-in
  s.Step(20);
  EXPECT_TRUE(zoom->IsZoomed());
  EXPECT_NEAR(s.Size(), sc.withBanner - zoom->zoomValue, 1e-4f);
  s.Banner(false);  // goes while zoomed
  EXPECT_NEAR(s.Size(), sc.plain - zoom->zoomValue, 1e-4f);
  s.Step(10);
  zoom->OnClickZoom();
  s.Step(20);
  EXPECT_FALSE(zoom->IsZoomed());
  EXPECT_NEAR(s.Size(), sc.plain, 1e-4f);
}
