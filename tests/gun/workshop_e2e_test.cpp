#include <gtest/gtest.h>

#include "workshop_fixture.h"

using guntest::Workshop;

TEST(WorkshopE2E, LoadsTheRifleReadyForTouch) {
  Workshop w;
  ASSERT_NE(w.manager, nullptr);
  ASSERT_TRUE(w.manager->Initialized());
  ASSERT_NE(w.Gun(), nullptr);
  EXPECT_EQ(w.Gun()->Owner().Name(), "Gun_MagazineRifle");
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_TRUE(w.Gun()->Interaction());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
  EXPECT_FALSE(w.Bolt()->Loaded());
}
