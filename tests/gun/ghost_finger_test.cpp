// A double tap faster than a frame on a part of the rifle: each press ends, the part comes to
// rest and the workshop can change mode.
#include <gtest/gtest.h>

#include "workshop_fixture.h"

using guntest::Workshop;

TEST(GhostFinger, DoubleTapWithinAFrameLeavesNoPartInTransition) {
  for (bool lastUpNextFrame : {false, true}) {
    SCOPED_TRACE(lastUpNextFrame ? "last release next frame" : "all in one frame");
    Workshop w;
    kx::SceneObject* handle = w.Bolt()->handle.Get();
    kx::Vec2 at = w.ScreenOf(handle);
    auto& input = w.tw->GetInput();
    input.PressFinger(0, at);
    input.ReleaseFinger(0, at);
    input.PressFinger(0, at);
    if (lastUpNextFrame) w.Step();
    input.ReleaseFinger(0, at);
    w.Step(6);
    EXPECT_EQ(input.TouchCount(), 0) << "no touch outlives its finger";
    ASSERT_TRUE(w.SettleGun());
    EXPECT_FALSE(w.Bolt()->IsInInteraction());
    w.manager->SetCurrentMode(Mode::BuildMode);
    EXPECT_EQ(w.manager->CurrentMode(), Mode::BuildMode);
  }
}
