// Preferences on disk, touch phases and the exact maths helpers.
#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/maths.h"
#include "engine/input/input.h"
#include "engine/prefs/preference_store.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

TEST(PreferenceStoreTest, ValuesSurviveAReopenAndTypesDoNotMix) {
  TempDir dir;
  {
    // This store is gone before the second one opens, so the values checked below come from the
    // file and not from memory.
    kx::PreferenceStore prefs(dir.File("prefs.json"));
    prefs.SetInt("count", 3);
    prefs.SetFloat("speed", 0.3f);
    prefs.SetString("name", "Gun_0");
    ASSERT_TRUE(prefs.Save());
  }
  kx::PreferenceStore prefs(dir.File("prefs.json"));
  EXPECT_EQ(prefs.GetInt("count"), 3);
  // 0.3 has no exact binary form, so this holds only if enough digits are written to get the same
  // float back.
  EXPECT_EQ(prefs.GetFloat("speed"), 0.3f) << "floats round-trip exactly";
  EXPECT_EQ(prefs.GetString("name"), "Gun_0");
  EXPECT_EQ(prefs.GetFloat("count", -1.0f), -1.0f) << "a key of another type gives the default";
  EXPECT_EQ(prefs.GetInt("absent", 7), 7);
  prefs.DeleteKey("count");
  EXPECT_FALSE(prefs.HasKey("count"));
  EXPECT_FALSE(kx::files::Exists(dir.File("prefs.json.tmp")));
}

// The text breaks off in the middle of a value. The store starts empty instead of failing, and the
// unreadable original stays available under a numbered name.
TEST(PreferenceStoreTest, DamagedFileIsKeptAsideAndDefaultsApply) {
  TempDir dir;
  dir.Write("prefs.json", "{\"values\": {\"a\": ");
  kx::LogCapture log;
  kx::PreferenceStore prefs(dir.File("prefs.json"));
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_TRUE(log.Contains("is damaged; kept aside"));
  EXPECT_TRUE(kx::files::Exists(dir.File("prefs.json.damaged-1")));
}

// Setting a value touches only memory, and the end of the Step writes the file without a call to
// Save. The default of 1 in the last check tells a stored 0 from a missing key.
TEST(PreferenceStoreTest, WorldWritesChangesAtTheEndOfTheFrame) {
  TempDir dir;
  {
    TestWorld world(dir.path);
    world->Prefs().SetInt("EnableVibration", 0);
    EXPECT_FALSE(kx::files::Exists(dir.File("prefs.json")));
    world.Step();
    EXPECT_TRUE(kx::files::Exists(dir.File("prefs.json")));
  }
  TestWorld again(dir.path);
  EXPECT_EQ(again->Prefs().GetInt("EnableVibration", 1), 0);
}

// Finger events take effect at the next BeginFrame, so the test alternates between the two. A
// lifted finger is still reported for one frame as Ended before it leaves the touch list.
TEST(InputTest, TouchPhasesAndDeltasFollowTheFinger) {
  kx::Input input;
  input.PressFinger(0, {10, 10});
  input.BeginFrame(0.1f);
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, kx::TouchPhase::Began);
  input.MoveFinger(0, {15, 12});
  input.BeginFrame(0.1f);
  EXPECT_EQ(input.GetTouch(0).phase, kx::TouchPhase::Moved);
  // The move from (10, 10) to (15, 12) since the last frame.
  EXPECT_EQ(input.GetTouch(0).deltaPosition, kx::Vec2(5, 2));
  input.BeginFrame(0.1f);
  EXPECT_EQ(input.GetTouch(0).phase, kx::TouchPhase::Stationary);
  input.ReleaseFinger(0, {15, 12});
  input.BeginFrame(0.1f);
  EXPECT_EQ(input.GetTouch(0).phase, kx::TouchPhase::Ended);
  input.BeginFrame(0.1f);
  EXPECT_EQ(input.TouchCount(), 0);

  // Down and up within one frame: began now, ended next frame.
  input.PressFinger(1, {1, 1});
  // Ended is put off by a frame, so a quick tap still shows both its phases to code that looks
  // once a frame.
  input.ReleaseFinger(1, {1, 1});
  input.BeginFrame(0.1f);
  EXPECT_EQ(input.GetTouch(0).phase, kx::TouchPhase::Began);
  input.BeginFrame(0.1f);
  EXPECT_EQ(input.GetTouch(0).phase, kx::TouchPhase::Ended);

  input.PressKey(kx::Key::Back);
  input.BeginFrame(0.1f);
  EXPECT_TRUE(input.BackPressed());
  input.BeginFrame(0.1f);
  EXPECT_FALSE(input.BackPressed()) << "a key-down edge lasts one frame";
}

// Sign counts zero as positive. DeltaAngle takes the shorter way with its sign: 10 - 350 = -340
// becomes 20. Repeat wraps a negative value upwards: -30 + 360 = 330.
TEST(MathsTest, HelpersKeepTheirEdgeRules) {
  EXPECT_EQ(kx::maths::Sign(0.0f), 1.0f);
  EXPECT_EQ(kx::maths::Sign(-0.5f), -1.0f);
  EXPECT_EQ(kx::maths::DeltaAngle(350.0f, 10.0f), 20.0f);
  EXPECT_EQ(kx::maths::DeltaAngle(10.0f, 350.0f), -20.0f);
  EXPECT_EQ(kx::maths::Repeat(-30.0f, 360.0f), 330.0f);
  EXPECT_EQ(kx::maths::Angle(kx::Vec3(0.0f), kx::Vec3(1, 0, 0)), 0.0f) << "a zero vector has no angle";
  // The cosine of half the angle, 0.025 degrees, is about 0.9999999. That lies above 0.999999, so
  // the rotations count as equal and the angle is exactly 0.
  EXPECT_EQ(kx::maths::Angle(kx::maths::Identity(), kx::maths::AngleAxis(0.05f, {0, 0, 1})), 0.0f) << "0.999999 rule";
  kx::Quat q = kx::maths::Euler(0, 0, 30);
  EXPECT_NEAR(kx::maths::EulerAngles(q).z, 30.0f, 1e-4f);
  // The short way round, even when the target's sign is flipped.
  kx::Quat a = kx::maths::Euler(0, 0, 10), b = -kx::maths::Euler(0, 0, 30);
  // A quaternion and its negative are the same rotation, so halfway between 10 and 30 degrees must
  // be 20 with either sign.
  EXPECT_NEAR(kx::maths::EulerAngles(kx::maths::Nlerp(a, b, 0.5f)).z, 20.0f, 1e-3f);
}

}  // namespace
