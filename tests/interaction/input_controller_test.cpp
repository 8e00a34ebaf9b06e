// The touch controller: drag, zoom and UI blocking from real input, the collider rule, shakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/input_controller.h"
#include "interaction_fixture.h"

using itest::Stage;

namespace {

// Feeds finger and acceleration input to a touch controller and keeps what it raises. A test
// changes the Input, then Step runs a frame in which the controller reads it and raises its
// events; the handlers write their order to log and their values to drags, ends and zooms. A zoom
// value goes to zooms only, so Log shows just where a zoom starts and ends. The handlers capture
// this, so the object must not be copied.
struct Recorded : Stage {
  Recorded() {
    box = Touchable("Box", {0, 0, 0});
    controller = tw->CreateObject("Input")->AddComponent<InputController>();
    controller->DragStart.Add([this](kx::SceneObject* o) { log.push_back("start:" + (o ? o->Name() : std::string("none"))); });
    controller->Drag.Add([this](kx::Vec2 d) { drags.push_back(d); log.push_back("drag"); });
    controller->DragEnd.Add([this](kx::Vec2 v) { ends.push_back(v); log.push_back("end"); });
    controller->ZoomStart.Add([this] { log.push_back("zoomstart"); });
    controller->ZoomEnd.Add([this] { log.push_back("zoomend"); });
    controller->Zoom.Add([this](float r) { zooms.push_back(r); });
    Step(0.02f);
  }
  kx::Input& In() { return tw->GetInput(); }
  std::string Log() const {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  kx::SceneObject* box = nullptr;
  InputController* controller = nullptr;
  std::vector<std::string> log;
  std::vector<kx::Vec2> drags, ends;
  std::vector<float> zooms;
};

bool AlwaysOverUi(const void*, kx::Vec2) { return true; }
// The limit is x = 400, so a press on the box at x = 960 is clear of it and a move to x = 100 is
// over it.
bool OverUiLeftHalf(const void*, kx::Vec2 p) { return p.x < 400.0f; }

}  // namespace

TEST(InputController, OneFingerDragsTheObjectUnderIt) {
  Recorded r;
  kx::Vec2 at = r.Screen({0, 0, 0});
  r.In().PressFinger(0, at);
  r.Step(0.02f);
  EXPECT_EQ(r.Log(), "start:Box") << "no drag in the landing frame";
  r.In().MoveFinger(0, at + kx::Vec2(3, 4));
  r.Step(0.02f);
  ASSERT_EQ(r.drags.size(), 1u);
  EXPECT_EQ(r.drags[0], kx::Vec2(3, 4));
  const kx::Touch& t = r.In().GetTouch(0);
  EXPECT_EQ(r.controller->DraggingVelocity(), t.deltaPosition / t.deltaTime);
  r.Step(0.02f);  // stationary
  EXPECT_EQ(r.controller->DraggingVelocity(), kx::Vec2(0.0f));
  r.In().ReleaseFinger(0, at + kx::Vec2(9, 9));
  r.Step(0.02f);
  EXPECT_EQ(r.Log(), "start:Box drag end") << "the release frame's own movement is not reported";
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_EQ(r.ends[0], kx::Vec2(0.0f));
  EXPECT_EQ(r.controller->CurrentState(), InputController::State::None);
}

// Front stands at z = -1, nearer the camera than the box, so it takes the touch until its collider
// is switched off. The point (4, 3) lies outside both unit colliders, and a drag still starts
// there, with a null object.
TEST(InputController, EmptySpaceAndDisabledCollidersFallThrough) {
  Recorded r;
  kx::SceneObject* front = r.Touchable("Front", {0, 0, -1});
  r.In().PressFinger(0, r.Screen({0, 0, 0}));
  r.Step(0.02f);
  r.In().ReleaseFinger(0, r.Screen({0, 0, 0}));
  r.Step(0.02f);
  front->GetComponent<kx::BoxCollider2D>()->SetEnabled(false);
  r.In().PressFinger(0, r.Screen({0, 0, 0}));
  r.Step(0.02f);
  r.In().ReleaseFinger(0, r.Screen({0, 0, 0}));
  r.Step(0.02f);
  r.In().PressFinger(0, r.Screen({4, 3, 0}));
  r.Step(0.02f);
  EXPECT_EQ(r.Log(), "start:Front end start:Box end start:none");
}

TEST(InputController, ZoomRatesAndTransitions) {
  Recorded r;
  kx::Vec2 c = r.Screen({3, 3, 0});
  r.In().PressFinger(0, c);
  r.Step(0.02f);
  r.In().PressFinger(1, c + kx::Vec2(100, 0));
  r.Step(0.02f);
  EXPECT_EQ(r.Log(), "start:none end zoomstart") << "a drag turning into a zoom ends first";
  r.In().MoveFinger(1, c + kx::Vec2(150, 0));
  r.Step(0.02f);
  ASSERT_EQ(r.zooms.size(), 1u);
  // The rate is the change in finger distance over the distance before: (150 - 100) / 100 = 0.5.
  EXPECT_FLOAT_EQ(r.zooms[0], 0.5f);
  r.In().PressFinger(2, c + kx::Vec2(0, 50));
  r.Step(0.02f);
  EXPECT_EQ(r.zooms.size(), 1u) << "three fingers change nothing";
  r.In().ReleaseFinger(2, c + kx::Vec2(0, 50));
  r.In().ReleaseFinger(1, c + kx::Vec2(150, 0));
  r.Step(0.02f);
  r.Step(0.02f);
  EXPECT_EQ(r.controller->CurrentState(), InputController::State::Zoom) << "one finger left keeps the zoom";
  r.In().ReleaseFinger(0, c);
  r.Step(0.02f, 2);  // the frame reporting the lift, then the first without touches
  EXPECT_EQ(r.Log(), "start:none end zoomstart zoomend");
}

// The distance before the move is 0, so a plain (10 - 0) / 0 would be infinite. The controller has
// to guard the division and still report the zoom.
TEST(InputController, TwoFingersOnOnePixelGiveAFiniteZoom) {
  Recorded r;
  kx::Vec2 c = r.Screen({3, 3, 0});
  r.In().PressFinger(0, c);
  r.In().PressFinger(1, c);
  r.Step(0.02f);
  r.In().MoveFinger(1, c + kx::Vec2(10, 0));
  r.Step(0.02f);
  ASSERT_EQ(r.zooms.size(), 1u);
  EXPECT_TRUE(std::isfinite(r.zooms[0]));
}

TEST(InputController, UserInterfaceBlocksTouches) {
  Recorded r;
  r.In().SetPointerOverUiQuery(&AlwaysOverUi, nullptr);
  kx::Vec2 at = r.Screen({0, 0, 0});
  r.In().PressFinger(0, at);
  r.Step(0.02f);
  // The user interface is gone while the finger is still down, so the result of the landing frame
  // has to hold for the whole touch.
  r.In().SetPointerOverUiQuery(nullptr, nullptr);
  r.In().MoveFinger(0, at + kx::Vec2(5, 0));
  r.Step(0.02f);
  EXPECT_EQ(r.Log(), "") << "a finger that landed on a button never starts a drag";
  r.In().ReleaseFinger(0, at);
  r.Step(0.02f);
  // A drag that moves onto the user interface ends in that frame.
  r.In().SetPointerOverUiQuery(&OverUiLeftHalf, nullptr);
  r.In().PressFinger(0, at);
  r.Step(0.02f);
  r.In().MoveFinger(0, {100.0f, at.y});
  r.Step(0.02f);
  EXPECT_EQ(r.Log(), "start:Box end");
}

// The filter starts at the acceleration present when the component is created and then moves
// towards the current one; a shake counts while the two are far enough apart. With 1.3 held
// constant the gap shrinks, so frames one to four report a shake and five and six do not.
TEST(InputController, ShakeFollowsTheLowPassFilter) {
  Recorded r;
  r.In().SetAcceleration({0, 0, 0});
  // A controller made while at rest: its filter starts from (0, 0, 0).
  InputController* c = r.tw->CreateObject("Input2")->AddComponent<InputController>();
  ASSERT_EQ(c->LowPassValue(), kx::Vec3(0.0f));
  int shakes = 0;
  std::vector<int> frames;
  auto id = InputController::ShakeDetected.Add([&] { ++shakes; });
  r.In().SetAcceleration({1.3f, 0, 0});
  r.controller->SetEnabled(false);  // only the new controller counts
  for (int frame = 1; frame <= 6; ++frame) {
    int before = shakes;
    r.Step(0.02f);
    if (shakes > before) frames.push_back(frame);
  }
  // The event is static and outlives the test, while the handler refers to local variables, so it
  // has to be removed here.
  InputController::ShakeDetected.Remove(id);
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4}));
}
