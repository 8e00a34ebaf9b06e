// Followers: world offsets, the target's screen point on the canvas, and clamping to the
// canvas edges.
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "support/test_world.h"
#include "ui/workshop/auto_camera_sizer.h"
#include "ui/workshop/follower.h"

namespace {

// A minimal scene: an orthographic camera ten units in front of the origin, a target left at the
// origin and a root canvas. One frame runs before the test body, so followers are added to a scene
// that has already been stepped.
struct FollowWorld {
  FollowWorld() {
    auto* cam = tw->CreateObject("Camera");
    cam->GetTransform().SetLocalPosition(kx::Vec3(0, 0, -10));
    camera = cam->AddComponent<kx::Camera>();
    camera->orthographic = true;
    camera->tag = "MainCamera";
    target = tw->CreateObject("Target");
    auto* canvasObject = tw->CreateObject("Canvas");
    auto* canvas = canvasObject->AddComponent<kx::ui::Canvas>();
    // 1920 x 1080 pixels at 1.2 pixels per unit: a 1600 x 900 canvas.
    canvas->scaleMode = kx::ui::ScaleMode::ConstantPixelSize;
    canvas->constantScaleFactor = 1.2f;
    canvasObject->AddComponent<kx::ui::RectTransform>();
    canvasRoot = canvasObject;
    tw.Step(1.0f / 32.0f);
  }
  // Constructed before the constructor's body runs, which builds the scene in it. The raw pointers
  // below refer to objects of this world and must not be used after it is gone.
  kxtest::TestWorld tw;
  kx::Camera* camera = nullptr;
  kx::SceneObject* target = nullptr;
  kx::SceneObject* canvasRoot = nullptr;
};

}  // namespace

TEST(Followers, DirectAddsTheOffsetToTheTarget) {
  FollowWorld w;
  w.target->GetTransform().SetPosition(kx::Vec3(1, 2, 3));
  auto* o = w.tw->CreateObject("Follower");
  auto* f = o->AddComponent<CustomFollower>();
  f->_target.Reset(w.target);
  f->_offset = kx::Vec3(0, 1, 0);
  // The follower moves during the frame: (1, 2, 3) plus the offset (0, 1, 0) gives (1, 3, 3).
  w.tw.Step(1.0f / 32.0f);
  EXPECT_EQ(o->GetTransform().Position(), kx::Vec3(1, 3, 3));
  auto* plain = w.tw->CreateObject("Plain")->AddComponent<Follower>();
  plain->_offset = kx::Vec3(0, 1, 0);
  // No frame runs between this call and the check, so the call itself has to place the object. The
  // offset is set first because the position is worked out here.
  plain->SetTargetTransform(w.target);
  EXPECT_EQ(plain->Owner().GetTransform().Position(), kx::Vec3(1, 3, 3));
}

TEST(Followers, UIFollowerPutsTheTargetsScreenPointOnTheCanvas) {
  FollowWorld w;
  auto* element = w.tw->CreateObject("Marker", w.canvasRoot);
  element->AddComponent<kx::ui::RectTransform>();
  auto* f = element->AddComponent<UIFollower>();
  f->TargetPoint.Reset(w.target);  // at the screen's centre
  w.tw.Step(1.0f / 32.0f);
  kx::Vec2 p = f->RectTransform()->AnchoredPosition();
  // The target projects to pixel (960, 540) of 1920 x 1080; divided by 1.2 pixels per unit that is
  // (800, 450). The zero anchor checked below is what makes these distances from the canvas corner
  // rather than from its centre.
  EXPECT_NEAR(p.x, 800.0f, 1e-3f);
  EXPECT_NEAR(p.y, 450.0f, 1e-3f);
  EXPECT_EQ(f->RectTransform()->AnchorMin(), kx::Vec2(0.0f));
  // No screen: the element keeps its place rather than taking NaN.
  w.tw->GetInput().SetScreenSize(0, 0);
  // Follow is called directly, so its result can be read: false means that nothing was placed. The
  // position is then compared exactly with the one from the last good frame.
  EXPECT_FALSE(f->Follow());
  EXPECT_EQ(f->RectTransform()->AnchoredPosition(), p);
}

TEST(Followers, WorldToCanvasSticksToTheEdgeAndNeedsARectangleRoot) {
  FollowWorld w;
  auto* element = w.tw->CreateObject("Marker", w.canvasRoot);
  element->AddComponent<kx::ui::RectTransform>();
  auto* f = element->AddComponent<CustomFollower>();
  f->_type = CustomFollower::Type::WorldToCanvas;
  f->_target.Reset(w.target);
  // Far to the left of what the camera sees, so the unclamped point would lie way outside the
  // canvas.
  w.target->GetTransform().SetPosition(kx::Vec3(-1000, 0, 0));
  w.tw.Step(1.0f / 32.0f);
  kx::Vec2 corners[4];
  w.canvasRoot->GetComponent<kx::ui::RectTransform>()->GetWorldCorners(corners);
  // Corner 0 lies on the left edge, so its x is where the clamped element must stop. Both sides
  // are world positions, not anchored ones.
  EXPECT_FLOAT_EQ(element->GetTransform().Position().x, corners[0].x);

  // Not under a rectangle: said once, then the follower stops.
  auto* loose = w.tw->CreateObject("Loose")->AddComponent<CustomFollower>();
  loose->_type = CustomFollower::Type::WorldToCanvas;
  loose->_target.Reset(w.target);
  kx::LogCapture capture;
  // Three frames, so that a count of one proves the message is not repeated each frame. The
  // capture has to exist before the first of them, or the only message would be missed.
  w.tw.Step(1.0f / 32.0f, 3);
  EXPECT_FALSE(loose->Enabled());
  EXPECT_EQ(capture.Count("WorldToCanvas needs a rectangle"), 1);
}

TEST(AutoCameraSizer, FitsTheHeightOrTheWidth) {
  // The orthographic size is half the visible height: 10 / 2 = 5 when fitting the height. Fitting
  // a width of 10 gives 10 x 1080 / 1920 / 2 = 2.8125, and a zero width falls back to the height's
  // result.
  EXPECT_FLOAT_EQ(AutoCameraSizer::SizeFor(10.0f, AutoCameraSizer::Mode::VerticalFit, 1920, 1080), 5.0f);
  EXPECT_FLOAT_EQ(AutoCameraSizer::SizeFor(10.0f, AutoCameraSizer::Mode::HorizontalFit, 1920, 1080), 2.8125f);
  EXPECT_FLOAT_EQ(AutoCameraSizer::SizeFor(10.0f, AutoCameraSizer::Mode::HorizontalFit, 0, 1080), 5.0f) << "no NaN on a zero screen";
  FollowWorld w;
  auto dormant = w.tw->NewDormant("Sized");
  dormant->AddComponent<kx::Camera>();
  auto* sizer = dormant->AddComponent<AutoCameraSizer>();
  // The mode is set on the dormant template, so the copy made by Instantiate already has it when
  // it sizes its camera. No frame is stepped: the size must be right as soon as Instantiate
  // returns.
  sizer->_mode = AutoCameraSizer::Mode::HorizontalFit;
  kx::SceneObject* made = w.tw->Instantiate(*dormant);
  EXPECT_FLOAT_EQ(made->GetComponent<kx::Camera>()->orthographicSize, 2.8125f);
  EXPECT_TRUE(made->GetComponent<AutoCameraSizer>()->Initialized());
}
