// Collider buttons: only a tap that starts and ends on the collider, in front of every other
// collider, not over the user interface and while interactable, clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/random.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/scene_object.h"
#include "ui/workshop/collider_button.h"
#include "ui_fixture.h"

namespace {

struct ButtonWorld : uitest::UiWorld {
  ButtonWorld() {
    auto* cam = world->CreateObject("Camera");
    cam->GetTransform().SetLocalPosition(kx::Vec3(0, 0, -10));
    auto* camera = cam->AddComponent<kx::Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5.0f;  // 108 pixels a unit at 1920 x 1080
    camera->tag = "MainCamera";
    button = Box("Button", {0, 0, 0})->AddComponent<ColliderButton>();
    button->onClick.Add([this] { ++clicks; });
    Box("InFront", {1.0f, 0, -1});  // covers the button's right half
    ImageAt("Panel", {960 - 54 + 10, 540 + 40}, {20, 20});  // over the button's upper left
    Step();
  }
  kx::SceneObject* Box(const std::string& name, kx::Vec3 at) {
    auto* o = world->CreateObject(name);
    o->GetTransform().SetLocalPosition(at);
    o->AddComponent<kx::BoxCollider2D>()->size = {(name == "InFront" ? 2.0f : 1.0f), 1.0f};
    return o;
  }
  // Screen pixels of a world point on the plane z = 0.
  static kx::Vec2 Px(float x, float y) { return {960 + 108 * x, 540 + 108 * y}; }
  ColliderButton* button = nullptr;
  int clicks = 0;
};

}  // namespace

TEST(ColliderButton, ClicksOnlyForATapOnIt) {
  struct Case {
    const char* what;
    std::vector<kx::Vec2> path;  // down, moves..., up
    bool intractable;
    int clicks;
  } cases[] = {
      {"tap", {ButtonWorld::Px(-0.2f, -0.2f), ButtonWorld::Px(-0.2f, -0.2f)}, true, 1},
      {"jitter under the threshold", {ButtonWorld::Px(-0.2f, -0.2f), ButtonWorld::Px(-0.2f, -0.16f), ButtonWorld::Px(-0.2f, -0.2f)}, true, 1},
      {"swipe that comes back", {ButtonWorld::Px(-0.2f, -0.2f), ButtonWorld::Px(-0.2f, 2.0f), ButtonWorld::Px(-0.2f, -0.2f)}, true, 0},
      {"released off it", {ButtonWorld::Px(-0.2f, -0.2f), ButtonWorld::Px(-0.2f, -3.0f)}, true, 0},
      {"pressed off it", {ButtonWorld::Px(-0.2f, 3.0f), ButtonWorld::Px(-0.2f, -0.2f)}, true, 0},
      {"behind a nearer collider", {ButtonWorld::Px(0.3f, 0.0f), ButtonWorld::Px(0.3f, 0.0f)}, true, 0},
      {"under a panel", {{960 - 54 + 10, 540 + 40}, {960 - 54 + 10, 540 + 40}}, true, 0},
      {"not interactable", {ButtonWorld::Px(-0.2f, -0.2f), ButtonWorld::Px(-0.2f, -0.2f)}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ButtonWorld w;
    w.button->Intractable = c.intractable;
    auto& input = w.W().GetInput();
    input.PressFinger(0, c.path.front());
    w.Step();
    for (std::size_t i = 1; i + 1 < c.path.size(); ++i) {
      input.MoveFinger(0, c.path[i]);
      w.Step();
    }
    input.ReleaseFinger(0, c.path.back());
    w.Step(2);
    EXPECT_EQ(w.clicks, c.clicks);
    EXPECT_FALSE(w.button->Pressed());
  }
}

TEST(ColliderButton, TurnedOffMidPressOrDisabledDoesNotClick) {
  ButtonWorld w;
  auto& input = w.W().GetInput();
  kx::Vec2 at = ButtonWorld::Px(-0.2f, -0.2f);
  input.PressFinger(0, at);
  w.Step();
  EXPECT_TRUE(w.button->Pressed());
  w.button->Intractable = false;
  input.ReleaseFinger(0, at);
  w.Step();
  EXPECT_EQ(w.clicks, 0);

  w.button->Intractable = true;
  input.PressFinger(0, at);
  w.Step();
  w.button->SetEnabled(false);
  w.button->SetEnabled(true);
  input.ReleaseFinger(0, at);
  w.Step();
  EXPECT_EQ(w.clicks, 0) << "a press cut by disabling is forgotten";

  input.PressFinger(0, at);
  w.Step();
  input.ReleaseFinger(0, at);
  w.Step();
  EXPECT_EQ(w.clicks, 1);
}

// A hostile storm of fingers: several at once, swipes, cancels, presses on the panel and the
// nearer collider, the button switched off and on. A click only ever comes from the first
// finger lifting on the button after going down on it, never while switched off.
TEST(ColliderButton, StormOfFingersOnlyClicksForRealTaps) {
  ButtonWorld w;
  auto& input = w.W().GetInput();
  kx::Random random(5);
  const kx::Vec2 spots[] = {ButtonWorld::Px(-0.2f, -0.2f), ButtonWorld::Px(0.3f, 0.0f), {916, 580}, ButtonWorld::Px(-0.2f, 3.0f)};
  std::vector<bool> down(3, false);
  int clicksSeen = 0, wrongClicks = 0;
  w.button->onClick.Add([&] {
    ++clicksSeen;
    const kx::Input& in = w.W().GetInput();
    bool firstLiftsOnIt = in.TouchCount() > 0 && in.GetTouch(0).phase == kx::TouchPhase::Ended && w.button->HitAt(in.GetTouch(0).position);
    if (!w.button->Intractable || !firstLiftsOnIt) ++wrongClicks;
  });
  for (int frame = 0; frame < 3000; ++frame) {
    int finger = random.Range(0, 3);
    kx::Vec2 at = spots[random.Range(0, 4)] + kx::Vec2(random.Range(-4.0f, 4.0f), random.Range(-4.0f, 4.0f));
    int what = random.Range(0, 10);
    if (!down[finger] && what < 4) {
      input.PressFinger(finger, at);
      down[finger] = true;
    } else if (down[finger] && what < 7) {
      input.ReleaseFinger(finger, at);
      down[finger] = false;
    } else if (down[finger] && what == 7) {
      input.MoveFinger(finger, at);
    } else if (down[finger] && what == 8) {
      input.CancelFinger(finger);
      down[finger] = false;
    } else if (what == 9 && random.Range(0, 20) == 0) {
      w.button->Intractable = !w.button->Intractable;
    }
    w.Step();
  }
  EXPECT_EQ(wrongClicks, 0);
  EXPECT_GT(clicksSeen, 0) << "some taps did land";
  EXPECT_EQ(clicksSeen, w.clicks);
  for (int f = 0; f < 3; ++f)
    if (down[f]) input.ReleaseFinger(f, {5, 5});
  w.Step(2);
  EXPECT_FALSE(w.button->Pressed());
}
