// The camera shift of an open panel: it waits a second, comes back on closing, and a shift
// still pending when the panel closes never happens.
#include "ui/workshop/camera_expand.h"
#include "simulation_screen.h"

using simtest::SimulationScreen;

TEST(CameraExpand, ShiftsAfterASecondAndComesBackOnClosing) {
  SimulationScreen s;
  // Size and position are read before the component exists, so the later checks compare against a
  // camera it has not touched.
  float normal = s.Camera()->orthographicSize;
  kx::Vec3 home = s.Camera()->Owner().GetTransform().LocalPosition();
  auto* holder = s.tw->CreateObject("ExpandingPanel");
  auto* expand = holder->AddComponent<CameraExpand>();
  expand->xPositionValueForNewStartPos = 2.0f;
  expand->newZoomedSize = 3.5f;
  // At 1/32 s a frame, 31 frames are 0.969 s, one short of the second. The next 20 reach frame 51,
  // which leaves 19 frames for the shift to finish.
  s.Step(31);
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, normal) << "nothing before a second";
  s.Step(20);
  EXPECT_TRUE(expand->Expanded());
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, 3.5f);
  EXPECT_FLOAT_EQ(s.Camera()->Owner().GetTransform().LocalPosition().x, home.x + 2.0f);
  expand->SetEnabled(false);
  s.Step(20);
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, normal);
  EXPECT_EQ(s.Camera()->Owner().GetTransform().LocalPosition(), home);
}

TEST(CameraExpand, APendingShiftIsCancelledWhenDisabled) {
  SimulationScreen s;
  float normal = s.Camera()->orthographicSize;
  auto* expand = s.tw->CreateObject("ExpandingPanel")->AddComponent<CameraExpand>();
  expand->newZoomedSize = 3.5f;
  s.Step(16);
  // Without this check the test could pass on a shift that was never scheduled.
  ASSERT_TRUE(expand->Pending());
  expand->SetEnabled(false);
  // Disabled after 16 frames, half a second in, the shift would have been due 16 frames later; 64
  // frames run well past that point.
  s.Step(64);
  EXPECT_FALSE(expand->Pending());
  EXPECT_FALSE(expand->Expanded());
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, normal);
}
