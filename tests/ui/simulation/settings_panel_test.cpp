// The settings panel opened from the gear and edited by touches: the preference keys change
// and take effect.
#include "core/build_level_manager.h"
#include "engine/core/time.h"
#include "engine/prefs/preference_store.h"
#include "simulation_screen.h"
#include "storage/game_settings.h"

using simtest::SimulationScreen;

namespace {

// A simulation screen with the settings panel already opened by a click on the gear. It counts
// speed events from before that click, so an event raised merely by filling in the controls would
// show up.
struct OpenSettings : SimulationScreen {
  OpenSettings() {
    speedEvents = GameSettings::SimulationSpeedChanged.Add([this](float v) {
      ++speedChanges;
      lastSpeed = v;
    });
    Click(Panel()->_menuBtn.Get());
    Step(10);
  }
  // The event outlives each test and its handler captures this object, so a handler left behind
  // would write into a destroyed fixture.
  ~OpenSettings() { GameSettings::SimulationSpeedChanged.Remove(speedEvents); }
  kx::ListenerId speedEvents = 0;
  int speedChanges = 0;
  // Starts at a value that none of the tests expects, so an event that never came cannot pass for
  // a real speed.
  float lastSpeed = -1.0f;
};

}  // namespace

TEST(SettingsPanel, OpensFromTheGearWithTheDefaultsAndRaisesNoHandler) {
  OpenSettings s;
  ASSERT_TRUE(s.Settings()->Showing());
  nlohmann::json state = SimulationScreen::StateOf(s.Settings());
  EXPECT_EQ(state["speed"], 1.0f);
  EXPECT_TRUE(state["vibration"]);
  EXPECT_TRUE(state["shake"]);
  EXPECT_TRUE(state["smoke"]);
  EXPECT_FALSE(state["unlimitedAmmo"]);
  EXPECT_EQ(s.speedChanges, 0) << "loading the controls writes nothing back";
  // The defaults shown come from reading only: opening the panel must not store them as if the
  // player had chosen them.
  EXPECT_FALSE(s.tw->Prefs().HasKey(GameSettings::kUnlimitedAmmoKey));
  EXPECT_FALSE(s.tw->Prefs().HasKey(GameSettings::kEnableSmokeKey));
}

TEST(SettingsPanel, EachSwitchWritesItsKey) {
  OpenSettings s;
  struct Case {
    kx::ui::Toggle* toggle;
    const char* key;
    // The stored value after one tap. Vibration, shake and smoke start on and go to 0; unlimited
    // ammo starts off and goes to 1.
    int after;
  } cases[] = {
      {s.Settings()->_vibrationToggle.Get(), GameSettings::kEnableVibrationKey, 0},
      {s.Settings()->_shakeToggle.Get(), GameSettings::kEnableShakeFireKey, 0},
      {s.Settings()->_smokeToggle.Get(), GameSettings::kEnableSmokeKey, 0},
      {s.Settings()->_unlimitedAmmoToggle.Get(), GameSettings::kUnlimitedAmmoKey, 1},
  };
  for (const auto& c : cases) {
    s.Click(c.toggle);
    // The fallback of -1 matches neither stored value, so a key that was never written fails for
    // either kind of switch.
    EXPECT_EQ(s.tw->Prefs().GetInt(c.key, -1), c.after) << c.key;
  }
  // Closed and opened again: the controls show what was stored.
  s.Click(s.Settings()->_closeButton.Get());
  s.Step(10);
  ASSERT_FALSE(s.Settings()->Showing());
  s.Click(s.Panel()->_menuBtn.Get());
  s.Step(10);
  // The same toggle pointers are read after closing and reopening, so the panel must be hidden and
  // shown again, not rebuilt.
  for (const auto& c : cases) EXPECT_EQ(c.toggle->IsOn(), c.after == 1) << c.key;
}

TEST(SettingsPanel, SpeedSliderSetsTheSimulationSpeedOfTheHeldTrigger) {
  OpenSettings s;
  s.ClickAt(s.Settings()->_simulationSpeedSlider.Get(), 0.5f);
  EXPECT_NEAR(GameSettings::NormalizedSimulationSpeed(), 0.5f, 0.05f);
  // A whole click, press and release together, must raise exactly one event.
  EXPECT_EQ(s.speedChanges, 1);
  EXPECT_NEAR(s.lastSpeed, 0.5f, 0.05f);
  s.Click(s.Settings()->_closeButton.Get());
  s.Step(10);
  // Loaded and on automatic, the held trigger runs the gun at the chosen speed.
  s.Click(s.Panel()->loadBtn.Get());
  ASSERT_TRUE(s.Settle());
  s.Click(s.Panel()->fireModeSwitchBtn.Get());
  // Settle does not wait for the selector's turn, so the frames are stepped by hand before the
  // trigger is pulled.
  s.Step(12);
  s.Press(s.Panel()->fireBtn.Get());
  s.Step(3);
  // Read while the button is held. The expected scale is computed from the stored speed, so the
  // slack allowed for the touch on the slider does not matter here.
  EXPECT_NEAR(s.tw->GetTime().TimeScale(), GameSettings::SimulationSpeedFor(GameSettings::NormalizedSimulationSpeed()), 1e-5f);
  s.Lift(s.Panel()->fireBtn.Get());
  ASSERT_TRUE(s.Settle());
}

TEST(SettingsPanel, UnlimitedAmmoKeepsTheMagazineFull) {
  OpenSettings s;
  s.Click(s.Settings()->_unlimitedAmmoToggle.Get());
  s.Click(s.Settings()->_closeButton.Get());
  s.Step(10);
  s.Click(s.Panel()->loadBtn.Get());
  ASSERT_TRUE(s.Settle());
  s.Click(s.Panel()->fireModeSwitchBtn.Get());
  s.Step(12);
  s.Press(s.Panel()->fireBtn.Get());
  s.Step(20);
  s.Lift(s.Panel()->fireBtn.Get());
  ASSERT_TRUE(s.Settle());
  // Loading normally moves one round into the chamber and leaves 29, before any shot is fired. A
  // full 30 after 20 frames of automatic fire means that neither the loading nor the shots cost a
  // round.
  EXPECT_EQ(s.GunState()["roundsInMagazine"], 30);
}

TEST(SettingsPanel, BackKeyClosesThePanelBeforeTheWorkshop) {
  OpenSettings s;
  // One press must be used up by the settings panel; if it also reached the workshop, the
  // simulation panel would not still be showing below.
  s.tw->GetInput().PressKey(kx::Key::Escape);
  s.Step();
  s.tw->GetInput().ReleaseKey(kx::Key::Escape);
  s.Step(10);
  EXPECT_FALSE(s.Settings()->Showing());
  EXPECT_TRUE(s.Panel()->Showing());
  // A second press while it hides again is harmless.
  s.Settings()->Close();
  s.Settings()->Close();
  s.Step(10);
  EXPECT_FALSE(s.Settings()->Showing());
}
