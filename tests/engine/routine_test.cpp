// Routine scheduling: synchronous first step, waits, nesting, stops and failures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/content/component_registry.h"
#include "support/test_world.h"

using kxtest::Journal;
using kxtest::TestWorld;

namespace {

// Runs routines on a live component and checks, from a journal of name@frame entries, in which
// frame and in what order each step happened. Host supplies the routines, and the fixture creates
// one Host in a new world and hands it the journal. The tests start routines, step the world and
// compare the joined text. The journal has to be assigned before a routine that notes something is
// started, because Note writes through the pointer.
class Host : public kx::Component {
  KX_COMPONENT(Host)
 public:
  Journal* journal = nullptr;
  void Note(const std::string& s) { journal->Add(s + "@" + std::to_string(GetWorld().GetTime().FrameCount())); }

  kx::Routine Frames(std::string name, int frames) {
    Note(name + ".start");
    // With 0 frames the loop never suspends, so start and end fall in the same frame; with 2, a
    // routine started at frame 0 ends at frame 2.
    for (int i = 0; i < frames; ++i) co_await kx::NextFrame{};
    Note(name + ".end");
  }
  kx::Routine Parent() {
    Note("parent.start");
    co_await Frames("ready", 0);
    Note("parent.after-ready");
    co_await Frames("child", 2);
    Note("parent.end");
  }
  kx::Routine Seconds(float s) {
    co_await kx::WaitSeconds{s};
    Note("waited");
  }
  kx::Routine RealSeconds(float s) {
    co_await kx::WaitRealSeconds{s};
    Note("real");
  }
  kx::Routine Throws() {
    Note("before");
    co_await kx::NextFrame{};
    throw std::runtime_error("broken step");
  }
  kx::Routine DestroysItself() {
    Note("step");
    // Note still reads this component after the call, so its storage has to last until the running
    // step suspends.
    GetWorld().DestroyImmediate(this);
    Note("after-destroy");
    co_await kx::NextFrame{};
    Note("never");
  }
  kx::Routine EndOfFrame() {
    co_await kx::WaitEndOfFrame{};
    Note("end-of-frame");
  }
  kx::Routine Until(bool* flag, std::string label) {
    // The awaiter is a named local, so it lives in the coroutine frame across the suspension. It
    // owns a copy of label but only points at flag, which must outlive the wait.
    auto ready = kx::WaitUntil{[flag, label] { return *flag && !label.empty(); }};
    co_await ready;
    Note(label);
  }

 protected:
  void OnLateFrame() override {
    // The pointer is null between AddComponent and the assignment in SetUp.
    if (journal) Note("late");
  }
};
KX_REGISTER_COMPONENT(Host);

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = world->CreateObject("Host")->AddComponent<Host>();
    host->journal = &journal;
  }
  // Joins the entries that do not begin with drop. Calling rfind from position 0 can match only at
  // the start, so "late" removes "late@1" but keeps an entry with that word further in.
  std::string Without(const std::string& drop) {
    std::string s;
    for (const auto& e : journal.entries)
      if (e.rfind(drop, 0) != 0) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  TestWorld world;
  Journal journal;
  Host* host = nullptr;
};

TEST_F(RoutineTest, FirstStepRunsInsideStartAndNestedCompletionCostsNoFrame) {
  host->StartRoutine(host->Parent());
  EXPECT_EQ(journal.Joined(), "parent.start@0 ready.start@0 ready.end@0 parent.after-ready@0 child.start@0");
  world.Step(0.1f, 2);
  // The child's two frames end at frame 2, and the parent resumes within that same frame.
  EXPECT_EQ(Without("late"), "parent.start@0 ready.start@0 ready.end@0 parent.after-ready@0 child.start@0 child.end@2 parent.end@2");
}

TEST_F(RoutineTest, ScaledWaitSumsTheFollowingFramesAndFreezesAtTimeScaleZero) {
  host->StartRoutine(host->Seconds(0.3f));
  world.Step(0.1f, 2);
  world->GetTime().SetTimeScale(0.0f);
  // Two frames gave 0.2 of the 0.3 seconds and these four add nothing; frame 7 supplies the rest.
  world.Step(0.1f, 4);
  EXPECT_EQ(Without("late"), "");
  world->GetTime().SetTimeScale(1.0f);
  world.Step(0.1f);
  EXPECT_EQ(Without("late"), "waited@7");
}

TEST_F(RoutineTest, RealWaitIgnoresTheTimeScale) {
  world->GetTime().SetTimeScale(0.0f);
  host->StartRoutine(host->RealSeconds(0.2f));
  world.Step(0.1f, 2);
  EXPECT_EQ(Without("late"), "real@2");
}

TEST_F(RoutineTest, ResumesAfterEveryFrameStepsAndEndOfFrameAfterLateSteps) {
  host->StartRoutine(host->Frames("r", 1));
  host->StartRoutine(host->EndOfFrame());
  world.Step();
  EXPECT_EQ(journal.Joined(), "r.start@0 r.end@1 late@1 end-of-frame@1");
}

TEST_F(RoutineTest, ConditionIsTestedFromTheNextFrame) {
  bool flag = true;
  // The label is long enough to need heap storage, so a bad copy or move of the captured string
  // would show in the journal.
  host->StartRoutine(host->Until(&flag, "until, with a label longer than any small-string buffer"));
  EXPECT_EQ(journal.Joined(), "");
  world.Step();
  EXPECT_EQ(Without("late"), "until, with a label longer than any small-string buffer@1");
}

TEST_F(RoutineTest, ExceptionStopsOnlyThatRoutine) {
  kx::LogCapture log;
  host->StartRoutine(host->Throws());
  auto other = host->StartRoutine(host->Frames("other", 3));
  // The throw comes when its routine resumes on frame 1; the other one finishes on frame 3, before
  // the fourth step.
  world.Step(0.1f, 4);
  EXPECT_TRUE(log.Contains("Routine of Host.Host stopped: broken step"));
  EXPECT_EQ(Without("late"), "before@0 other.start@0 other.end@3");
  EXPECT_FALSE(other.IsRunning());
}

TEST_F(RoutineTest, StopsOnDeactivationButNotOnDisable) {
  auto a = host->StartRoutine(host->Frames("a", 5));
  host->SetEnabled(false);
  world.Step();
  EXPECT_TRUE(a.IsRunning());
  host->SetEnabled(true);
  host->Owner().SetActive(false);
  EXPECT_FALSE(a.IsRunning());
  host->Owner().SetActive(true);
  // Six more frames would be enough for the remaining waits, so a missing "a.end" proves that
  // reactivation does not revive the routine.
  world.Step(0.1f, 6);
  EXPECT_EQ(Without("late"), "a.start@0");
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
  kx::LogCapture log;
  host->Owner().SetActive(false);
  // Calling Frames only creates the routine. Its body first runs inside StartRoutine, so a refused
  // start leaves no "x.start".
  auto r = host->StartRoutine(host->Frames("x", 1));
  EXPECT_FALSE(r.IsRunning());
  EXPECT_TRUE(log.Contains("Routine not started"));
  EXPECT_EQ(journal.Joined(), "");
}

TEST_F(RoutineTest, ImmediateSelfDestructionInsideAStepIsSilentFromThenOn) {
  kx::Ref<Host> ref(host);
  auto r = host->StartRoutine(host->DestroysItself());
  EXPECT_FALSE(ref);
  EXPECT_FALSE(r.IsRunning());
  EXPECT_EQ(world->FindObject("Host")->GetComponent<Host>(), nullptr);
  world.Step(0.1f, 2);
  EXPECT_EQ(journal.Joined(), "step@0 after-destroy@0");
}

TEST_F(RoutineTest, StopOneRoutineLeavesTheOthers) {
  auto a = host->StartRoutine(host->Frames("a", 2));
  host->StartRoutine(host->Frames("b", 2));
  host->StopRoutine(a);
  world.Step(0.1f, 2);
  EXPECT_EQ(Without("late"), "a.start@0 b.start@0 b.end@2");
}

}  // namespace
