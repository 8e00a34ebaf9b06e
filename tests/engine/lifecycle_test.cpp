// Lifecycle steps, their order and destruction semantics.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <stdexcept>

#include "engine/content/component_registry.h"
#include "support/test_world.h"

using kxtest::Journal;
using kxtest::TestWorld;

namespace {

// Probes reach the running test's journal through this pointer. The fixture sets it in SetUp and
// clears it in TearDown, and since the fixture's world is destroyed after TearDown, steps that run
// during that teardown find null and log nothing.
Journal* g_journal = nullptr;

// Records each of its steps as "tag.step" in the shared journal and lets a test inject an action
// or an exception at a chosen step. The expected strings in the tests are the joined journal, so
// they check both which steps ran and in what order.
class Probe : public kx::Component {
  KX_COMPONENT(Probe)
 public:
  std::string tag = "p";
  // Thrown after Log has returned, so "frame" is already in the journal and a pending action has
  // already run.
  bool throwInFrame = false;
  std::string throwAt;                  // a step that throws after logging
  std::function<void()> once;           // run by the next step named in onceAt, then cleared
  std::string onceAt = "frame";
  // Fixed steps stay out of the journal unless a test asks for them. While this is false
  // OnFixedStep does not reach Log at all, so onceAt or throwAt set to "fixed" has no effect.
  bool logFixed = false;
  void VisitFields(kx::FieldVisitor& v) override { v("tag", tag); }

 protected:
  // The order matters: the entry is written first, so a step that fails still shows, and whatever
  // the action triggers is logged after the step that ran it.
  void Log(const std::string& step) {
    if (g_journal) g_journal->Add(tag + "." + step);
    // The action is moved out before it is called, so a step it sets off in turn on this probe
    // finds once empty and cannot run it again. An action that throws is spent too, and the
    // throwAt check below is then not reached.
    if (once && step == onceAt) std::exchange(once, nullptr)();
    if (step == throwAt) throw std::runtime_error("boom");
  }
  void OnCreate() override { Log("create"); }
  void OnEnable() override { Log("enable"); }
  void OnDisable() override { Log("disable"); }
  void OnFirstFrame() override { Log("first"); }
  void OnFrame() override {
    Log("frame");
    if (throwInFrame) throw std::runtime_error("boom");
  }
  void OnLateFrame() override { Log("late"); }
  void OnFixedStep() override {
    if (logFixed) Log("fixed");
  }
  void OnDestroy() override { Log("destroy"); }
};
KX_REGISTER_COMPONENT(Probe);

// Asks for a scene load from inside the every-frame pass, the moment when tearing the old scene
// down at once would pull objects from under the running pass.
class SceneSwitcher : public kx::Component {
  KX_COMPONENT(SceneSwitcher)
 public:
  void OnFrame() override { GetWorld().LoadScene("Two"); }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_journal = &journal; }
  void TearDown() override { g_journal = nullptr; }
  // On an active object, create and enable run inside AddComponent and show up as "p.create
  // p.enable". On an inactive one they wait for activation, by which time the tag is set, so they
  // show the given tag.
  Probe* AddProbe(kx::SceneObject* o, const std::string& tag) {
    // The tag is known only after creation, so creation steps log under the default tag.
    auto* p = o->AddComponent<Probe>();
    p->tag = tag;
    return p;
  }
  // Declared before the world, so it is destroyed after it and outlives the probes.
  Journal journal;
  TestWorld world;
};

// Create and enable are in the journal before any Step. The first Step adds the one-time
// first-frame step ahead of the every-frame step, and the second Step shows that it does not come
// back.
TEST_F(LifecycleTest, CreationRunsInsideAddAndFirstFrameBeforeEveryFrame) {
  kx::SceneObject* o = world->CreateObject("A");
  AddProbe(o, "a");
  EXPECT_EQ(journal.Joined(), "p.create p.enable");
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "a.first a.frame a.late");
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "a.frame a.late");
}

// A child below an inactive parent counts as inactive itself, so adding the probe logs nothing and
// a Step does not change that. Activating the parent runs create and enable inside the SetActive
// call.
TEST_F(LifecycleTest, InactiveObjectCreatesAtFirstActivation) {
  kx::SceneObject* parent = world->CreateObject("Parent");
  parent->SetActive(false);
  kx::SceneObject* child = world->CreateObject("Child", parent);
  AddProbe(child, "c");
  EXPECT_TRUE(journal.entries.empty());
  world.Step();
  EXPECT_TRUE(journal.entries.empty());
  parent->SetActive(true);
  EXPECT_EQ(journal.Joined(), "c.create c.enable");
  journal.Clear();
  // Deactivation only disables. The probe is neither destroyed nor given a first-frame step, as no
  // Step ran while it was active.
  parent->SetActive(false);
  EXPECT_EQ(journal.Joined(), "c.disable");
}

// The probe was created and enabled on adding, and the Clear drops those entries together with the
// disable. While disabled it gets no first-frame step either, and enabling it again logs enable
// without a second create.
TEST_F(LifecycleTest, DisabledComponentIsCreatedButNotEnabledNorStepped) {
  kx::SceneObject* o = world->CreateObject("A");
  auto* p = AddProbe(o, "a");
  p->SetEnabled(false);
  journal.Clear();
  world.Step();
  EXPECT_TRUE(journal.entries.empty());
  p->SetEnabled(true);
  EXPECT_EQ(journal.Joined(), "a.enable");
}

TEST_F(LifecycleTest, DeferredDestructionSkipsFramesButRunsDisableAndDestroy) {
  kx::SceneObject* o = world->CreateObject("A");
  auto* p = AddProbe(o, "a");
  // A Ref turns false once its target is gone, so it can still be asked after the Step, when the
  // raw pointers o and p must no longer be used.
  kx::Ref<Probe> ref(p);
  kx::Ref<kx::SceneObject> objectRef(o);
  world->Destroy(o);
  EXPECT_TRUE(ref);  // still there until the end of the frame
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "a.disable a.destroy");  // no first-frame or every-frame step
  EXPECT_FALSE(ref);
  EXPECT_FALSE(objectRef);
  EXPECT_EQ(world->FindObject("A"), nullptr);
}

// Two steps of 0.1 use up 0.2 of the 0.3 seconds. The five steps at scale 0 add nothing, though on
// unscaled time they would bring the total to 0.7 and destroy the object. One more step at scale 1
// reaches 0.3.
TEST_F(LifecycleTest, DelayedDestructionCountsScaledTime) {
  kx::SceneObject* o = world->CreateObject("Bullet");
  kx::Ref<kx::SceneObject> ref(o);
  world->Destroy(o, 0.3f);
  world.Step(0.1f, 2);
  EXPECT_TRUE(ref);
  world->GetTime().SetTimeScale(0.0f);
  world.Step(0.1f, 5);
  EXPECT_TRUE(ref) << "a frozen time scale holds the delay";
  world->GetTime().SetTimeScale(1.0f);
  world.Step(0.1f);
  EXPECT_FALSE(ref);
}

// Disable runs through the whole subtree before the first destroy, so in OnDestroy a component
// finds the others below the same root already disabled. The last Step shows that the two probes,
// which never started, leave no first-frame step pending.
TEST_F(LifecycleTest, ImmediateDestructionOfAParentTearsDownChildren) {
  kx::SceneObject* a = world->CreateObject("A");
  kx::SceneObject* b = world->CreateObject("B", a);
  AddProbe(a, "a");
  AddProbe(b, "b");
  journal.Clear();
  world->DestroyImmediate(a);
  EXPECT_EQ(journal.Joined(), "a.disable b.disable a.destroy b.destroy");
  EXPECT_TRUE(world->Roots().empty());
  journal.Clear();
  world.Step();
  EXPECT_TRUE(journal.entries.empty());
}

// The exception costs only the step that threw: b still gets its frame step, and a itself still
// gets its late step in the same frame. Each pass finishes for both probes before the next one
// begins.
TEST_F(LifecycleTest, ExceptionInEveryFrameStepIsLoggedAndFrameGoesOn) {
  kx::LogCapture log;
  auto* a = AddProbe(world->CreateObject("A"), "a");
  AddProbe(world->CreateObject("B"), "b");
  a->throwInFrame = true;
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "a.first b.first a.frame b.frame a.late b.late");
  EXPECT_TRUE(log.Contains("OnFrame of Probe on 'A' failed: boom"));
}

// The order is that of the components, not of their objects. Object Second is older than Third,
// but its probe was added last, so it steps last: 1, 3, 2.
TEST_F(LifecycleTest, EveryFrameOrderFollowsCreation) {
  AddProbe(world->CreateObject("First"), "1");
  kx::SceneObject* second = world->CreateObject("Second");
  AddProbe(world->CreateObject("Third"), "3");
  AddProbe(second, "2");
  world.Step();
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "1.frame 3.frame 2.frame 1.late 3.late 2.late");
}

TEST_F(LifecycleTest, SceneLoadedComesAfterCreationAndBeforeFirstFrame) {
  world->RegisterScene("One", [](kx::World& w, kx::Scene&) { w.CreateObject("InOne")->AddComponent<Probe>(); });
  world->RegisterScene("Two", [](kx::World& w, kx::Scene&) { w.CreateObject("InTwo")->AddComponent<Probe>(); });
  // Writes to the same journal as the probes, so the place of the event among their steps can be
  // checked. The mode is logged as a number, and a LoadScene call without a mode gives 0.
  world->SceneLoaded.Add([&](kx::Scene* s, kx::LoadSceneMode mode) {
    journal.Add("loaded:" + s->Name() + ":" + std::to_string(static_cast<int>(mode)));
  });
  kx::SceneObject* keeper = world->CreateObject("Keeper");
  // Marked before the first load, so the object outlives both loads and can carry the switcher
  // into the second.
  keeper->MarkPersistent();
  // Outside a Step the load is carried out within the call: the scene's probe is created and
  // enabled and the event raised before LoadScene returns.
  world->LoadScene("One");
  EXPECT_EQ(journal.Joined(), "p.create p.enable loaded:One:0");
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "p.first p.frame p.late");

  // A load asked for inside a frame happens at its end; the old scene goes, the persistent root stays.
  journal.Clear();
  world->SceneLoaded.Add([&](kx::Scene*, kx::LoadSceneMode) {});
  keeper->AddComponent<SceneSwitcher>();
  world.Step();
  // The old probe still finishes its frame and late steps. Only then is it disabled and destroyed,
  // the new scene's probe created and the event raised. The new probe has no first-frame step yet,
  // as that belongs to the next frame.
  EXPECT_EQ(journal.Joined(), "p.frame p.late p.disable p.destroy p.create p.enable loaded:Two:0");
  EXPECT_EQ(world->FindObject("InOne"), nullptr);
  EXPECT_NE(world->FindObject("InTwo"), nullptr);
  EXPECT_NE(world->FindObject("Keeper"), nullptr);
  EXPECT_EQ(world->ActiveScene()->Name(), "Two");
}

// With activation held, progress stops at 0.9 however many frames pass, and the scene's build
// function does not run, so "Arrived" is missing. Once released, a single Step builds the scene
// and completes the operation.
TEST_F(LifecycleTest, AsyncLoadHoldsActivationAtNinetyPercent) {
  world->RegisterScene("Next", [](kx::World& w, kx::Scene&) { w.CreateObject("Arrived"); });
  auto op = world->LoadSceneAsync("Next");
  // Cleared before the first Step, so no frame can activate the scene before the hold is in place.
  op->allowSceneActivation = false;
  world.Step(0.1f, 5);
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(world->FindObject("Arrived"), nullptr);
  op->allowSceneActivation = true;
  world.Step();
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(op->progress, 1.0f);
  EXPECT_NE(world->FindObject("Arrived"), nullptr);
}

// A failed lookup must not cost the player the current scene: the object made before the call is
// still found after it.
TEST_F(LifecycleTest, UnknownSceneIsLoggedNotLoaded) {
  kx::LogCapture log;
  world->CreateObject("Stays");
  world->LoadScene("Nowhere");
  EXPECT_TRUE(log.Contains("Scene 'Nowhere' is not in the build"));
  EXPECT_NE(world->FindObject("Stays"), nullptr);
}

// ---- Changes made while a pass runs ----

// Three started probes a, b, c in creation order; b's next every-frame step runs the action.
struct PassChange {
  // Used as the test's name suffix, so it must be unique in the suite and made of letters, digits
  // and underscores.
  const char* name;
  // May be null. Whatever it logs is cleared before the frame under test.
  std::function<void(kx::World&, Probe* a, Probe* b, Probe* c)> prepare;  // after the first frame
  std::function<void(kx::World&, Probe* a, Probe* b, Probe* c)> action;
  const char* frame;      // the frame the action runs in
  // The frame after, which shows whether the change lasts and where each probe stands in the
  // order.
  const char* nextFrame;
};

class PassChangeTest : public LifecycleTest, public ::testing::WithParamInterface<PassChange> {};

// The first Step gets the first-frame steps out of the way. The action then runs while b is being
// stepped, when a has had its turn in the pass and c has not. A change to c therefore counts in
// the same pass, while a change to a shows from the late pass on.
TEST_P(PassChangeTest, FollowsCreationOrderAndWhatTheFlagsSayWhenReached) {
  const PassChange& change = GetParam();
  Probe* a = AddProbe(world->CreateObject("A"), "a");
  Probe* b = AddProbe(world->CreateObject("B"), "b");
  Probe* c = AddProbe(world->CreateObject("C"), "c");
  world.Step();
  if (change.prepare) change.prepare(*world, a, b, c);
  // Captures the locals by reference, which is sound because the action runs in the Step below. It
  // fires on "frame", the default of onceAt.
  b->once = [&] { change.action(*world, a, b, c); };
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), change.frame);
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), change.nextFrame);
}

// A frame with all three probes enabled. As the next-frame value it shows that a probe switched
// off and on has kept its place.
const char* const kSteady = "a.frame b.frame c.frame a.late b.late c.late";

// In DisableEarlier, a has already logged its frame step, so only its late step is lost. In
// EnableEarlier, the pass has gone by a, so it gets a late step but no frame step until the next
// frame. A component that has not started is stricter: created or enabled in the every-frame pass,
// it gets neither frame nor late step until its first-frame step in the next frame.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, PassChangeTest,
    ::testing::Values(
        PassChange{"DisableLater", nullptr, [](kx::World&, Probe*, Probe*, Probe* c) { c->SetEnabled(false); },
                   "a.frame b.frame c.disable a.late b.late", "a.frame b.frame a.late b.late"},
        PassChange{"DisableEarlier", nullptr, [](kx::World&, Probe* a, Probe*, Probe*) { a->SetEnabled(false); },
                   "a.frame b.frame a.disable c.frame b.late c.late", "b.frame c.frame b.late c.late"},
        PassChange{"DisableAndEnableItself", nullptr,
                   [](kx::World&, Probe*, Probe* b, Probe*) {
                     // Both calls log at once, inside b's own frame step. Being enabled again by
                     // the time the late pass comes, b loses nothing and is not stepped twice.
                     b->SetEnabled(false);
                     b->SetEnabled(true);
                   },
                   "a.frame b.frame b.disable b.enable c.frame a.late b.late c.late", kSteady},
        PassChange{"EnableLater", [](kx::World&, Probe*, Probe*, Probe* c) { c->SetEnabled(false); },
                   [](kx::World&, Probe*, Probe*, Probe* c) { c->SetEnabled(true); },
                   "a.frame b.frame c.enable c.frame a.late b.late c.late", kSteady},
        PassChange{"EnableEarlier", [](kx::World&, Probe* a, Probe*, Probe*) { a->SetEnabled(false); },
                   [](kx::World&, Probe* a, Probe*, Probe*) { a->SetEnabled(true); },
                   "b.frame a.enable c.frame a.late b.late c.late", kSteady},
        PassChange{"ActivateLaterObject", [](kx::World&, Probe*, Probe*, Probe* c) { c->Owner().SetActive(false); },
                   [](kx::World&, Probe*, Probe*, Probe* c) { c->Owner().SetActive(true); },
                   "a.frame b.frame c.enable c.frame a.late b.late c.late", kSteady},
        PassChange{"DestroyLaterNow", nullptr, [](kx::World& w, Probe*, Probe*, Probe* c) { w.DestroyImmediate(c); },
                   "a.frame b.frame c.disable c.destroy a.late b.late", "a.frame b.frame a.late b.late"},
        PassChange{"DestroyLaterAtEndOfFrame", nullptr,
                   [](kx::World& w, Probe*, Probe*, Probe* c) { w.Destroy(&c->Owner()); },
                   "a.frame b.frame a.late b.late c.disable c.destroy", "a.frame b.frame a.late b.late"},
        PassChange{"DestroyItselfNow", nullptr, [](kx::World& w, Probe*, Probe* b, Probe*) { w.DestroyImmediate(b); },
                   "a.frame b.frame b.disable b.destroy c.frame a.late c.late", "a.frame c.frame a.late c.late"},
        PassChange{"AddAComponent", nullptr,
                   [](kx::World&, Probe*, Probe* b, Probe*) { b->Owner().AddComponent<Probe>()->tag = "d"; },
                   "a.frame b.frame p.create p.enable c.frame a.late b.late c.late",
                   "d.first a.frame b.frame c.frame d.frame a.late b.late c.late d.late"},
        PassChange{"EnableANeverStartedComponent",
                   [](kx::World& w, Probe*, Probe*, Probe*) {
                     auto* d = w.CreateObject("D")->AddComponent<Probe>();
                     d->tag = "d";
                     // Disabled before any Step has reached it, so its first-frame step is still
                     // owed when the action enables it.
                     d->SetEnabled(false);
                   },
                   [](kx::World& w, Probe*, Probe*, Probe*) { w.FindObject("D")->GetComponent<Probe>()->SetEnabled(true); },
                   "a.frame b.frame d.enable c.frame a.late b.late c.late",
                   "d.first a.frame b.frame c.frame d.frame a.late b.late c.late d.late"},
        PassChange{"ThrowAfterDisablingLater",
                   nullptr,
                   [](kx::World&, Probe*, Probe*, Probe* c) {
                     c->SetEnabled(false);
                     // The change made before the throw stays in force: c remains disabled, and b,
                     // which threw, still gets its late step.
                     throw std::runtime_error("late boom");
                   },
                   "a.frame b.frame c.disable a.late b.late", "a.frame b.frame a.late b.late"}),
    [](const ::testing::TestParamInfo<PassChange>& info) { return std::string(info.param.name); });

// The first-frame pass treats an existing probe and a new one differently. Probe l was created
// before the pass, so once enabled it is reached and starts at once. Probe n is created during the
// pass and waits, with no frame or late step until n.first in the next frame.
TEST_F(LifecycleTest, ComponentsAddedOrEnabledDuringFirstFrameStepsStartByTheSameRules) {
  Probe* a = AddProbe(world->CreateObject("A"), "a");
  Probe* late = AddProbe(world->CreateObject("Late"), "l");
  late->SetEnabled(false);
  // Set before the Step, or the action would wait for the default "frame" and run one pass too
  // late.
  a->onceAt = "first";
  a->once = [&] {
    late->SetEnabled(true);  // later in creation order: starts in this pass
    a->Owner().AddComponent<Probe>()->tag = "n";  // created during the pass: starts next frame
  };
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "a.first l.enable p.create p.enable l.first a.frame l.frame a.late l.late");
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "n.first a.frame l.frame n.frame a.late l.late n.late");

  // A component made during a fixed step starts in the same frame.
  a->logFixed = true;
  // Needs logFixed as well, since OnFixedStep otherwise skips Log and the action would not run.
  a->onceAt = "fixed";
  a->once = [&] { a->Owner().AddComponent<Probe>()->tag = "f"; };
  journal.Clear();
  // Gives one fixed step, which comes ahead of the first-frame pass. Probe f therefore exists when
  // that pass begins and gets all its steps in this frame.
  world.Step(0.02f);
  EXPECT_EQ(journal.Joined(), "a.fixed p.create p.enable f.first a.frame l.frame n.frame f.frame a.late l.late n.late f.late");
}

// One misses two frames through its own flag and Two misses one through its object, and they
// return in reverse order. A world that put returning components at the end would give 3, 2, 1
// instead of 1, 2, 3.
TEST_F(LifecycleTest, ReEnabledComponentsKeepTheirCreationPlace) {
  Probe* one = AddProbe(world->CreateObject("One"), "1");
  Probe* two = AddProbe(world->CreateObject("Two"), "2");
  AddProbe(world->CreateObject("Three"), "3");
  world.Step();
  one->SetEnabled(false);
  two->Owner().SetActive(false);
  world.Step();
  two->Owner().SetActive(true);
  world.Step();
  one->SetEnabled(true);
  journal.Clear();
  world.Step();
  EXPECT_EQ(journal.Joined(), "1.frame 2.frame 3.frame 1.late 2.late 3.late");
}

// The step is the name passed to Log, and it also names the test.
struct ThrowingStep {
  const char* step;
  const char* message;
};

class ThrowingStepTest : public LifecycleTest, public ::testing::WithParamInterface<ThrowingStep> {};

// The same journal is expected for all four steps, because Log writes the entry before it throws.
// A first-frame step that throws still counts as done: a gets its frame step in the same frame,
// and a.first is not repeated in the second.
TEST_P(ThrowingStepTest, IsLoggedAndThePassGoesOnWithTheNextComponent) {
  kx::LogCapture log;
  Probe* a = AddProbe(world->CreateObject("A"), "a");
  Probe* b = AddProbe(world->CreateObject("B"), "b");
  a->throwAt = GetParam().step;
  // Both are needed: without it on a the "fixed" case would never throw, and b.fixed shows that
  // the fixed pass goes on. Fixed steps appear only in the second frame, once the probes have
  // started.
  a->logFixed = b->logFixed = true;
  journal.Clear();
  world.Step(0.02f, 2);
  EXPECT_EQ(journal.Joined(), "a.first b.first a.frame b.frame a.late b.late a.fixed b.fixed a.frame b.frame a.late b.late");
  EXPECT_TRUE(log.Contains(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, ThrowingStepTest,
                         ::testing::Values(ThrowingStep{"first", "OnFirstFrame of Probe on 'A' failed: boom"},
                                           ThrowingStep{"frame", "OnFrame of Probe on 'A' failed: boom"},
                                           ThrowingStep{"late", "OnLateFrame of Probe on 'A' failed: boom"},
                                           ThrowingStep{"fixed", "OnFixedStep of Probe on 'A' failed: boom"}),
                         [](const ::testing::TestParamInfo<ThrowingStep>& info) { return std::string(info.param.step); });

// Counts its steps; the late step then runs the empty default, as an override must not.
class StepCounter : public kx::Component {
  KX_COMPONENT(StepCounter)
 public:
  int frames = 0;
  int lateFrames = 0;
  int fixedSteps = 0;

 protected:
  void OnFrame() override { ++frames; }
  void OnLateFrame() override {
    ++lateFrames;
    // Reaching the empty base version is what tells the world that this component has no late
    // step, so it is dropped from that pass. The count above is taken first and stays at 1.
    Component::OnLateFrame();
  }
  void OnFixedStep() override { ++fixedSteps; }
};

// Three steps, one while disabled and two more give 3 + 0 + 2 = 5 frames. The fixed steps are 2 +
// 0 + 2 = 4, as the first frame has none.
TEST_F(LifecycleTest, AnEmptyDefaultStepLeavesItsPassForGoodAndOverridesRunEveryFrame) {
  auto* counter = world->CreateObject("Counter")->AddComponent<StepCounter>();
  world.Step(0.02f, 3);
  counter->SetEnabled(false);
  world.Step(0.02f);
  counter->SetEnabled(true);
  // Switches the object off and on as well as the component, so that neither way back returns it
  // to the late pass.
  counter->Owner().SetActive(false);
  counter->Owner().SetActive(true);
  world.Step(0.02f, 2);
  EXPECT_EQ(counter->frames, 5);
  EXPECT_EQ(counter->fixedSteps, 4);  // none in the first frame, before the first-frame step
  EXPECT_EQ(counter->lateFrames, 1);
}

TEST(TransformTest, ReparentingKeepsOrDropsTheWorldPose) {
  TestWorld world;
  kx::SceneObject* parent = world->CreateObject("Parent");
  parent->GetTransform().SetLocalPosition({10, 0, 0});
  parent->GetTransform().SetLocalScale({2, 2, 2});
  // A quarter turn about z, so the parent's x axis points along the world's y axis.
  parent->GetTransform().SetLocalRotation(kx::maths::Euler(0, 0, 90));
  kx::SceneObject* child = world->CreateObject("Child");
  child->GetTransform().SetLocalPosition({1, 0, 0});
  // With true the world position stays at (1, 0, 0), although the parent is moved, scaled and
  // turned.
  child->SetParent(parent, true);
  kx::Vec3 p = child->GetTransform().Position();
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  kx::SceneObject* other = world->CreateObject("Other");
  other->GetTransform().SetLocalPosition({1, 0, 0});
  // With false the local position (1, 0, 0) is kept and read in the parent's space: scaled to (2,
  // 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0).
  other->SetParent(parent, false);
  p = other->GetTransform().Position();
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  // Directions rotate; vectors also scale.
  kx::Vec3 d = other->GetTransform().TransformDirection({1, 0, 0});
  kx::Vec3 v = other->GetTransform().TransformVector({1, 0, 0});
  EXPECT_NEAR(d.y, 1.0f, 1e-5f);
  EXPECT_NEAR(v.y, 2.0f, 1e-5f);
  // Child was attached first and holds index 0. Moving the other one to the front must reorder the
  // two without losing either.
  EXPECT_EQ(other->SiblingIndex(), 1);
  other->SetSiblingIndex(0);
  EXPECT_EQ(parent->Child(0), other);
  EXPECT_EQ(parent->Find("Child"), child);
}

}  // namespace
