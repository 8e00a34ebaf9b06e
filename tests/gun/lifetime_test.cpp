// Parts and the workshop controller outliving, or being outlived by, what they point at.
#include <gtest/gtest.h>

#include "storage/game_settings.h"
#include "workshop_fixture.h"

using guntest::Workshop;

TEST(TriggerLifetime, LeavingTheWorkshopWithTheTriggerHeldRestoresTheTimeScale) {
  Workshop w;
  GameSettings::SetNormalizedSimulationSpeed(0.5f);
  w.tw->GetTime().SetTimeScale(1.0f);
  Trigger* t = w.GetTrigger();
  w.Drag(t->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  ASSERT_TRUE(t->IsInInteraction());
  ASSERT_FLOAT_EQ(w.tw->GetTime().TimeScale(), 0.65f);
  w.tw->LoadScene("Sandbox");
  w.Step();
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f) << "the next scene runs at normal speed";
}
