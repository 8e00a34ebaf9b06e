// Motions, waits and sequences of the frame-routine helpers, in single precision.
#include <gtest/gtest.h>

#include <cmath>

#include "core/frame_routine.h"
#include "engine/scene/world.h"
#include "support/test_world.h"

using kxtest::TestWorld;

namespace {

// The callbacks handed to the helpers write into values and done, so a test observes a motion
// through these two members. Neither resets itself: a test that starts a second motion must clear
// them, because a done left true makes RunUntilDone return without stepping.
class FrameRoutineTest : public ::testing::Test {
 protected:
  // Steps until the completion ran or the frame limit is reached.
  void RunUntilDone(int limit = 50) {
    // done is tested before the step, so a motion that finishes inside its starting call costs no
    // frame. The limit turns a routine that never completes into a failed expectation instead of a
    // hang; 50 steps of 0.1 s cover 5 s.
    for (int i = 0; i < limit && !done; ++i) world.Step(dt);
  }
  FrameRoutine::FloatCallback Record() {
    return [this](float v) { values.push_back(v); };
  }
  FrameRoutine::Action Done() {
    return [this] { done = true; };
  }
  TestWorld world;
  const float dt = 0.1f;
  std::vector<float> values;
  bool done = false;
};

// The value motion's own law, for expectations.
std::vector<float> ExpectedMotion(float start, float end, float speed, float dt) {
  // The motion is repeated step by step in float, so that rounding builds up as it does in the
  // helper and the results can be compared exactly. speed and dt must be positive, otherwise the
  // loop never arrives.
  std::vector<float> out;
  float c = start;
  for (;;) {
    float step = speed * dt;
    // A remainder no larger than one step snaps to the end, which prevents overshoot. From 0 to 1
    // with steps of 0.2 this gives about 0.2, 0.4, 0.6, 0.8 and then exactly 1.
    c = std::fabs(end - c) <= step ? end : c + (end - c >= 0.0f ? 1.0f : -1.0f) * step;
    // Which side counts as arrived depends on the direction. Equal ends would yield one value
    // here, while MoveTowards delivers none for them, so this function does not describe that
    // case.
    bool arrived = start < end ? c >= end : c <= end;
    out.push_back(arrived ? end : c);
    if (arrived) return out;
  }
}

TEST_F(FrameRoutineTest, ValueMotionsEndExactlyOnTheEnd) {
  struct Case {
    float start, end, speed;
    size_t calls;
  };
  // Both cases cover the same distance with the same step, yet counting down takes a sixth call,
  // because rounding leaves a tiny rest after the fifth. That case must stay last: the checks
  // after the loop read the values it left behind.
  for (Case c : {Case{0, 1, 2, 5}, Case{1, 0, 2, 6}}) {
    values.clear();
    done = false;
    world.Step(dt);  // the frame's delta is what the first step uses
    auto* helper = FrameRoutine::Create(*world);
    helper->MoveTowards(c.start, c.end, Record(), Done(), c.speed);
    ASSERT_EQ(values.size(), 1u) << "the first value arrives inside the starting call";
    RunUntilDone();
    ASSERT_TRUE(done);
    EXPECT_EQ(values, ExpectedMotion(c.start, c.end, c.speed, dt));
    EXPECT_EQ(values.size(), c.calls);
    EXPECT_EQ(values.back(), c.end);
  }
  // Counting down in single precision passes through 2.98e-08 before exactly 0.
  EXPECT_GT(values[4], 0.0f);
  EXPECT_LT(values[4], 1e-7f);
}

TEST_F(FrameRoutineTest, EqualEndsOnlyCompleteAndTheHelperIsGoneAtOnce) {
  world.Step(dt);
  auto* helper = FrameRoutine::Create(*world);
  // The reference reads empty once the helper is destroyed, which the raw pointer could not show.
  kx::Ref<FrameRoutine> ref(helper);
  helper->MoveTowards(5.0f, 5.0f, Record(), Done(), 1.0f);
  EXPECT_TRUE(done);
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(ref);
  EXPECT_EQ(world->FindObject("FrameRoutine"), nullptr);
}

TEST_F(FrameRoutineTest, AngleMotionTakesTheShortWayWithoutWrapping) {
  struct Case {
    float start, end, speed;
    std::vector<float> expected;
  };
  // Values run on past 360 or below 0, and the last call carries the end as it was given. At 100
  // degrees per second a step is 10: 350 goes to 360 and 370, then 10 is delivered. At 150 the
  // step is 15, so 365 is followed directly by 10.
  for (const Case& c : {Case{350, 10, 100, {360, 370, 10}}, Case{350, 10, 150, {365, 10}}, Case{10, 350, 100, {0, -10, 350}}}) {
    values.clear();
    done = false;
    world.Step(dt);
    FrameRoutine::Create(*world)->MoveTowardsAngle(c.start, c.end, Record(), Done(), c.speed);
    RunUntilDone();
    EXPECT_TRUE(done);
    EXPECT_EQ(values, c.expected) << c.start << " -> " << c.end << " at " << c.speed;
  }
}

TEST_F(FrameRoutineTest, EaseOutEndsAtOneOnlyWithATargetAboveOne) {
  world.Step(dt);
  FrameRoutine::Create(*world)->LerpNormalized(Record(), Done(), 3.0f, 0.0f, 1.1f);
  RunUntilDone();
  std::vector<float> expected;
  float c = 0.0f;
  float t = 3.0f * dt;
  while (true) {
    // Each step covers 30 percent of the distance left to 1.1: 0.33, 0.561 and so on up to about
    // 0.971 in the sixth step. The seventh would give about 1.009, which is past 1 and is replaced
    // by exactly 1.
    c = c + (1.1f - c) * t;
    if (c >= 1.0f) break;
    expected.push_back(c);
  }
  expected.push_back(1.0f);
  EXPECT_TRUE(done);
  EXPECT_EQ(values, expected);
  EXPECT_EQ(values.size(), 7u);

  values.clear();
  done = false;
  FrameRoutine::Create(*world)->LerpNormalized(Record(), Done(), 3.0f, 0.0f, 1.0f);
  // With a target of 1 the gap shrinks to 70 percent per step but does not close; after 40 frames
  // it is still a few ten-millionths.
  RunUntilDone(40);
  EXPECT_FALSE(done) << "a target of 1 never reaches 1";
}

TEST_F(FrameRoutineTest, VectorAndRotationMotionsCarryTheExactEnd) {
  world.Step(dt);
  std::vector<kx::Vec3> points;
  kx::Vec3 start(1.1f, 0, 0), end(3.3f, 0, 0);
  FrameRoutine::Create(*world)->MoveTowards(start, end, [&](kx::Vec3 p) { points.push_back(p); }, Done(), 5.0f);
  RunUntilDone();
  ASSERT_TRUE(done);
  EXPECT_EQ(points.back(), end);
  EXPECT_EQ(points.size(), 5u);  // 2.2 units at 5 per second in steps of 0.1 s

  done = false;
  std::vector<kx::Quat> turns;
  kx::Quat from = kx::maths::Euler(0, 0, 10), to = kx::maths::Euler(0, 0, 80);
  FrameRoutine::Create(*world)->MoveTowards(from, to, [&](kx::Quat q) { turns.push_back(q); }, Done(), 4.0f);
  RunUntilDone();
  ASSERT_TRUE(done);
  EXPECT_EQ(turns.back(), to);

  // Coincident points finish in the first step, even while time is frozen.
  done = false;
  points.clear();
  // The scale has to be set before the step, so that the frame's delta is zero when the motion
  // starts and arrival cannot come from distance covered. Unlike the float motion with equal ends,
  // this one delivers the end once.
  world->GetTime().SetTimeScale(0.0f);
  world.Step(dt);
  FrameRoutine::Create(*world)->MoveTowards(end, end, [&](kx::Vec3 p) { points.push_back(p); }, Done(), 5.0f);
  EXPECT_TRUE(done);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], end);
}

TEST_F(FrameRoutineTest, StopRoutineManuallySuppressesFurtherCallsAndTheCompletion) {
  world.Step(dt);
  kx::SceneObject* part = world->CreateObject("Part");
  auto* helper = FrameRoutine::Create(*world, part, true);
  helper->MoveTowards(0.0f, 1.0f, Record(), Done(), 1.0f);
  world.Step(dt, 2);
  // Three values have arrived by now, one from the starting call and two from the steps. The
  // motion would need ten, so it is stopped well before its end.
  size_t before = values.size();
  kx::Ref<FrameRoutine> ref(helper);
  helper->StopRoutineManually();
  EXPECT_FALSE(ref) << "removed at once";
  EXPECT_TRUE(kx::Alive(part)) << "only the component goes when it sits on the caller's object";
  world.Step(dt, 5);
  EXPECT_EQ(values.size(), before);
  EXPECT_FALSE(done);
}

TEST_F(FrameRoutineTest, ReusableHelperStaysAndACompletionChainDiesWithAnAutoDestructingOne) {
  world.Step(dt);
  auto* keep = FrameRoutine::Create(*world, nullptr, false);
  keep->Delay(0.1f, Done());
  RunUntilDone();
  EXPECT_TRUE(done);
  EXPECT_TRUE(kx::Alive(keep));

  auto* once = FrameRoutine::Create(*world);
  bool chained = false;
  // The inner delay is started on a helper that removes itself after the outer completion, and it
  // goes with it. Four steps would have been enough for both delays of 0.1 s.
  once->Delay(0.1f, [&] { once->Delay(0.1f, [&] { chained = true; }); });
  world.Step(dt, 4);
  EXPECT_FALSE(chained);
}

TEST_F(FrameRoutineTest, SequencesWaitAfterEveryRoutineIncludingTheLast) {
  world.Step(dt);
  kx::SceneObject* host = world->CreateObject("Host");
  auto* helper = FrameRoutine::Create(*world, host, false);
  std::vector<std::string> log;
  // s is captured by value because the argument is gone when the callback runs; the log and the
  // world are captured by reference. The frame number is read when the callback runs, not when it
  // is made.
  auto stamp = [&](const std::string& s) {
    return [&, s] { log.push_back(s + "@" + std::to_string(world->GetTime().FrameCount())); };
  };
  std::vector<kx::Routine> list;
  list.push_back(FrameRoutine::DelayEnumerator(0.2f, stamp("r1")));
  list.push_back(FrameRoutine::DelayEnumerator(0.1f, stamp("r2")));
  helper->StartRoutine(FrameRoutine::MergeSequence(std::move(list), stamp("done"), 0.5f));
  world.Step(dt, 20);
  // r1 after 2 frames, 5 frames of pause, r2 after 1 more, 5 more frames, then done.
  EXPECT_EQ(log, (std::vector<std::string>{"r1@3", "r2@9", "done@14"}));

  log.clear();
  // An empty sequence has no routine to pause after, so it completes inside StartRoutine. The
  // frame is still 21, from the first step and the 20 after it.
  helper->StartRoutine(FrameRoutine::MergeSequence({}, stamp("empty"), 0.5f));
  EXPECT_EQ(log, (std::vector<std::string>{"empty@21"}));
}

TEST_F(FrameRoutineTest, EveryFrameCallsTestTheEndFirst) {
  world.Step(dt);
  int frames = 0;
  // The condition is asked before the frame function, so the function runs at 0, 1 and 2 and the
  // routine ends once the count is 3.
  FrameRoutine::Create(*world)->CallRoutineForEveryFrame([&] { return frames == 3; }, [&] { ++frames; }, Done());
  RunUntilDone();
  EXPECT_EQ(frames, 3);
  done = false;
  int never = 0;
  FrameRoutine::Create(*world)->CallRoutineForEveryFrame([] { return true; }, [&] { ++never; }, Done());
  EXPECT_TRUE(done);
  EXPECT_EQ(never, 0);
}

TEST_F(FrameRoutineTest, MissingFunctionsAreLoggedErrors) {
  kx::LogCapture log;
  world.Step(dt);
  FrameRoutine::Create(*world)->CallRoutineForEveryFrame(nullptr, nullptr, Done());
  FrameRoutine::Create(*world)->WaitUntil(nullptr, Done());
  EXPECT_TRUE(log.Contains("CallRoutineForEveryFrame needs a terminate function"));
  EXPECT_TRUE(log.Contains("WaitUntil needs a condition"));
  // The extra frames give a completion that was merely postponed the chance to show up.
  world.Step(dt, 2);
  EXPECT_FALSE(done);
}

TEST_F(FrameRoutineTest, LateCallCallsBackThenLeavesAtTheEndOfTheFrame) {
  world.Step(dt);
  auto* late = LateCall::Create(*world);
  kx::Ref<LateCall> ref(late);
  // The condition already holds, so the completion runs inside Call, but the helper lives on until
  // the next step has ended.
  late->Call([] { return true; }, Done());
  EXPECT_TRUE(done);
  EXPECT_TRUE(ref);
  world.Step(dt);
  EXPECT_FALSE(ref);

  auto* idle = LateCall::Create(*world);
  kx::Ref<LateCall> idleRef(idle);
  idle->Call(nullptr, Done());
  world.Step(dt, 2);
  EXPECT_TRUE(idleRef) << "a missing condition ends silently and the helper stays";
}

}  // namespace
