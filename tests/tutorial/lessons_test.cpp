// The lessons after a failed shot: each reason shows its lesson once, the hand on the part to
// move; followed, the lesson records itself and the same failure shows nothing again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gun/models/assault_rifle/ak47.h"
#include "tutorial_fixture.h"

using tutorialtest::FirstVisit;
using Safety = SafetySwitch::SafetyMode;
using Sim = Build::GunSimulatorTutorialController;

namespace {

// Makes shots fail and follows the lesson that comes up until it is recorded. The parameterised
// test brings the gun into a failing state, pulls the trigger through PullAndRelease, waits for
// the hand in the dumped state and lets the scripted player act on it. The order tests raise
// ShootAttemptFailed themselves with two reasons at once and tell the lessons apart by the hand's
// caption. The workshops start with FirstVisitOnly, so no first-time tutorial is running when the
// failure arrives.
kx::Vec2 PullAndRelease(FirstVisit& v) { return v.Drag(v.GetTrigger()->_handle.Get(), {-0.2f, 0.0f}, 2, true); }

struct LessonCase {
  const char* name;
  std::function<void(FirstVisit&)> fail;  // gets the gun into the state and pulls the trigger
  std::vector<ShootFailReason> reasons;
  const char* caption;
  bool tap;
  // Asks the controller's static completion flags, so it needs no fixture.
  std::function<bool()> recorded;
};

void PrintTo(const LessonCase& c, std::ostream* os) { *os << c.name; }

class Lessons : public ::testing::TestWithParam<LessonCase> {};

TEST_P(Lessons, AFailedShotShowsItsLessonOnce) {
  const LessonCase& c = GetParam();
  FirstVisit v(guntest::Seen::FirstVisitOnly);
  v.Step(4);
  ASSERT_FALSE(v.Showing()) << "the first-time tutorial was seen";
  std::vector<std::vector<ShootFailReason>> failures;
  // Subscribed before the case runs, or its failure would be missed; the reasons are copied
  // because they arrive by reference.
  v.Gun()->ShootAttemptFailed.Add([&](Gun*, const std::vector<ShootFailReason>& r) { failures.push_back(r); });
  c.fail(v);
  ASSERT_FALSE(failures.empty());
  // Compares the last failure, so a case may raise others on its way to the wanted state. The list
  // must match exactly: an extra reason fails too.
  EXPECT_EQ(failures.back(), c.reasons);
  // The default of false covers a dump that has no "showing" entry yet.
  ASSERT_TRUE(v.StepUntil([&] { return v.State()["hand"].value("showing", false); }, 200)) << v.State().dump();
  ASSERT_TRUE(v.Showing());
  tutorialtest::Json hand = v.State()["hand"];
  EXPECT_EQ(hand["caption"], c.caption);
  EXPECT_EQ(hand["isTap"].get<bool>(), c.tap);
  EXPECT_GT(v.State()["simulator"]["disabledParts"].get<int>(), 0) << "every other part is held still";
  // A second failure while it shows queues nothing.
  v.Gun()->ShootAttemptFailed.Raise(v.Gun(), c.reasons);
  EXPECT_EQ(v.Manager()->QueuedSequences(), 0u);

  ASSERT_TRUE(v.PlayAlong(60.0f)) << v.State().dump();
  EXPECT_TRUE(c.recorded());
  v.Step(8);
  v.ExpectNothingLeftLocked();
  // Raised by hand because the gun is no longer in the failing state once the lesson has been
  // followed.
  v.Gun()->ShootAttemptFailed.Raise(v.Gun(), c.reasons);
  v.Step();
  EXPECT_FALSE(v.Showing()) << "shown once only";
}

INSTANTIATE_TEST_SUITE_P(
    EveryReason, Lessons,
    ::testing::Values(
        LessonCase{"NotLoaded",
                   [](FirstVisit& v) {
                     // Off safe first, otherwise the pull would report the safety as well and the
                     // list would not be NotLoaded alone.
                     v.SetSafety(Safety::Single);
                     PullAndRelease(v);
                   },
                   {ShootFailReason::NotLoaded}, "Drag the charging handle back", false, [] { return Sim::HasLoadTutorialComplete(); }},
        LessonCase{"LockSafetySwitch",
                   [](FirstVisit& v) {
                     // Chambers a round and leaves the selector as it started, so the safety is
                     // the one reason left.
                     v.Rack();
                     PullAndRelease(v);
                   },
                   {ShootFailReason::LockSafetySwitch}, "Tap the selector", true, [] { return Sim::HasSafetySwitchTutorialComplete(); }},
        LessonCase{"NoBullet",
                   [](FirstVisit& v) {
                     v.Rack();
                     v.SetSafety(Safety::Continues);
                     // The last argument is false here, so the trigger stays held and the gun
                     // keeps firing; the finger's position is kept for the release below.
                     kx::Vec2 at = v.Drag(v.GetTrigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
                     // Both must be empty: with a round still in the bolt, the next pull would
                     // fire instead of failing.
                     v.StepUntil([&] { return v.Mag()->CurrentBullets() == 0 && !v.Bolt()->Loaded(); }, 800);
                     v.Step(30);
                     v.Release(at);
                     v.SettleGun();
                     PullAndRelease(v);
                   },
                   {ShootFailReason::NoBullet}, "Drag the magazine out", false, [] { return Sim::HasReloadTutorialComplete(); }}),
    [](const ::testing::TestParamInfo<LessonCase>& info) { return std::string(info.param.name); });

// Two reasons at once: the load lesson, then the safety lesson 0.2 s later; both recorded.
TEST(LessonOrder, LoadThenSafetyForABoltTheSafetyDoesNotHold) {
  FirstVisit v(guntest::Seen::FirstVisitOnly);
  v.Step(4);
  // The expected order depends on this: a safety that held the bolt would put its lesson first.
  ASSERT_FALSE(Build::GunSimulatorTutorialController().SafetyLimitsBolt());
  v.Gun()->ShootAttemptFailed.Raise(v.Gun(), {ShootFailReason::NotLoaded, ShootFailReason::LockSafetySwitch});
  v.Step();
  EXPECT_EQ(v.State()["hand"]["caption"], "Drag the charging handle back");
  std::vector<std::string> captions;
  for (int i = 0; i < 2000 && v.Showing(); ++i) {
    std::string caption = v.State()["hand"].value("caption", std::string());
    // A caption is noted when the hand is up and it differs from the last one noted, so many
    // passes over one lesson give one entry, while a lesson that came back later would add a third
    // and fail the comparison.
    if (v.State()["hand"].value("showing", false) && (captions.empty() || captions.back() != caption)) captions.push_back(caption);
    v.Step(4);
    v.FollowHand();
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Drag the charging handle back", "Tap the selector"}));
  EXPECT_TRUE(Sim::HasLoadTutorialComplete());
  EXPECT_TRUE(Sim::HasSafetySwitchTutorialComplete());
}

// The assault rifle's lever holds its bolt short while the selector is on safe: the safety
// lesson comes first, else the load lesson could never be done.
TEST(LessonOrder, SafetyFirstWhenTheSafetyHoldsTheBolt) {
  FirstVisit v(guntest::Seen::FirstVisitOnly, "AssaultRifle");
  v.Step(4);
  // These two checks pin down the situation: this kind of carrier, with the selector on safe.
  // Without them the order seen below would prove nothing.
  ASSERT_NE(dynamic_cast<Ak47BoltCarrier*>(v.Carrier()), nullptr);
  ASSERT_EQ(v.Selector()->CurrentSafetyMode(), Safety::Lock);
  // The reasons are in the same order as in the test above, so the reversed lessons come from the
  // gun and not from the list.
  v.Gun()->ShootAttemptFailed.Raise(v.Gun(), {ShootFailReason::NotLoaded, ShootFailReason::LockSafetySwitch});
  v.Step();
  EXPECT_EQ(v.State()["hand"]["caption"], "Tap the selector");
  ASSERT_TRUE(v.PlayAlong(60.0f)) << v.State().dump();
  EXPECT_TRUE(Sim::HasSafetySwitchTutorialComplete());
  EXPECT_TRUE(Sim::HasLoadTutorialComplete()) << "the bolt could be drawn once the safety was off";
  EXPECT_TRUE(v.Carrier()->LockedBullet);
}

}  // namespace
