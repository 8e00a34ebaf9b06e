// Ordered initialisation across frames and the singletons.
#include <gtest/gtest.h>

#include "core/init_behaviour.h"
#include "core/persist_across_scenes.h"
#include "core/singleton.h"
#include "engine/content/component_registry.h"
#include "support/test_world.h"

using kxtest::Journal;
using kxtest::TestWorld;

namespace {

// Points to the running test's journal between SetUp and TearDown and is null otherwise. Note
// dereferences it unchecked, so components may log only while a test body runs.
Journal* g_journal = nullptr;
void Note(const std::string& s, kx::World& w) { g_journal->Add(s + "@" + std::to_string(w.GetTime().FrameCount())); }

// Waits the given frames in its own routine.
class Staged : public InitBehaviour {
  KX_COMPONENT(Staged)
 public:
  std::string tag;
  int ownFrames = 0;
  void Init() override {
    // The line is logged before the base class is called, because the base may run the whole
    // initialisation inside that call. It is therefore also logged when the base has nothing left
    // to do.
    Note(tag + ".Init", GetWorld());
    InitBehaviour::Init();
  }

 protected:
  kx::Routine OnInitEnumerator() override {
    Note(tag + ".routine", GetWorld());
    // With ownFrames at 0 the loop never suspends and the routine ends in the call that started
    // it; otherwise each pass costs one frame.
    for (int i = 0; i < ownFrames; ++i) co_await kx::NextFrame{};
    Note(tag + ".routine-done", GetWorld());
  }
};
KX_REGISTER_COMPONENT(Staged);

// A plain initialisable that reports ready a number of frames after Init.
class Delayed : public kx::Component, public IInitializable {
  KX_COMPONENT(Delayed)
 public:
  std::string tag;
  int frames = 0;
  int initCalls = 0;
  bool Initialized() const override { return ready_; }
  void Init() override {
    ++initCalls;
    Note(tag + ".Init", GetWorld());
    left_ = frames;
    started_ = true;
    // Zero frames means ready before Init returns, so whoever waits for this component need not
    // wait a frame.
    ready_ = frames == 0;
  }

 protected:
  void OnFrame() override {
    // The countdown is reached only after Init and before readiness, so ready is logged once. With
    // frames at 1 the first OnFrame after Init already reports ready.
    if (started_ && !ready_ && --left_ <= 0) {
      ready_ = true;
      Note(tag + ".ready", GetWorld());
    }
  }

 private:
  bool started_ = false, ready_ = false;
  int left_ = 0;
};
KX_REGISTER_COMPONENT(Delayed);

class NotInitializable : public kx::Component {
  KX_COMPONENT(NotInitializable)
};
KX_REGISTER_COMPONENT(NotInitializable);

class InitTest : public ::testing::Test {
 protected:
  void SetUp() override { g_journal = &journal; }
  // The fixture destroys the journal before the world, as members go in reverse order. Components
  // torn down with the world must therefore not log, since the pointer is null by then.
  void TearDown() override { g_journal = nullptr; }
  template <class T>
  T* Make(const std::string& tag) {
    // The object carries the tag as its name as well. The tag is set after the component was
    // added, so anything logged during creation would miss it.
    auto* c = world->CreateObject(tag)->AddComponent<T>();
    c->tag = tag;
    return c;
  }
  TestWorld world;
  Journal journal;
};

TEST_F(InitTest, NestedOrderAndExactFrameCount) {
  auto* a = Make<Staged>("A");
  auto* b = Make<Staged>("B");
  b->ownFrames = 2;
  auto* c = Make<Delayed>("C");
  c->frames = 1;
  // The lists hold references to the component base class, so Staged and Delayed objects can be
  // mixed in them.
  a->earlierInitializables = {kx::Ref<kx::Component>(b)};
  a->laterInitializables = {kx::Ref<kx::Component>(c)};

  a->Init();
  // The bound is larger than the four frames expected, so a lost completion fails the next check
  // instead of looping forever.
  for (int i = 0; i < 6 && !a->Initialized(); ++i) world.Step();
  ASSERT_TRUE(a->Initialized());
  EXPECT_TRUE(b->Initialized());
  // B's own routine ends in frame 2. A's routine started first, so in frame 2 it polled B
  // before B finished and sees it in frame 3; its own empty routine costs nothing. C becomes
  // ready in the every-frame step of frame 4 and A sees it in that frame's routine phase.
  EXPECT_EQ(journal.Joined(),
            "A.Init@0 B.Init@0 B.routine@0 B.routine-done@2 A.routine@3 A.routine-done@3 C.Init@3 C.ready@4");
  EXPECT_EQ(world->GetTime().FrameCount(), 4);
}

TEST_F(InitTest, ReadyEntriesCostNoFrame) {
  auto* a = Make<Staged>("A");
  auto* ready = Make<Delayed>("R");
  ready->frames = 0;
  // The inner behaviour has no entries and no frames of its own, so it is complete as soon as its
  // Init returns, like the ready one before it. A then passes both without suspending.
  auto* inner = Make<Staged>("I");
  a->earlierInitializables = {kx::Ref<kx::Component>(ready), kx::Ref<kx::Component>(inner)};
  a->Init();
  EXPECT_TRUE(a->Initialized()) << "complete inside the Init call";
  EXPECT_EQ(world->GetTime().FrameCount(), 0);
}

TEST_F(InitTest, SecondInitAfterCompletionDoesNothing) {
  auto* a = Make<Staged>("A");
  auto* c = Make<Delayed>("C");
  a->laterInitializables = {kx::Ref<kx::Component>(c)};
  a->Init();
  ASSERT_TRUE(a->Initialized());
  journal.Clear();
  a->Init();
  // Only the line from the override appears: the base class neither reruns the routine nor
  // initialises C again.
  EXPECT_EQ(journal.Joined(), "A.Init@0");
  EXPECT_EQ(c->initCalls, 1);
}

TEST_F(InitTest, DeactivationMidWaitStopsTheInitialisation) {
  auto* a = Make<Staged>("A");
  a->ownFrames = 3;
  auto* later = Make<Delayed>("L");
  a->laterInitializables = {kx::Ref<kx::Component>(later)};
  a->Init();
  world.Step();
  // Deactivation ends the waiting routine, and activating the object again does not resume it.
  // Five more steps would have covered the three frames A waits for, so a surviving routine would
  // have reached the later entry.
  a->Owner().SetActive(false);
  a->Owner().SetActive(true);
  world.Step(0.1f, 5);
  EXPECT_FALSE(a->Initialized());
  EXPECT_EQ(later->initCalls, 0);
}

TEST_F(InitTest, DestroyedEntryFailsTheRoutineWithALog) {
  kx::LogCapture log;
  auto* a = Make<Staged>("A");
  auto* slow = Make<Delayed>("S");
  slow->frames = 5;
  a->earlierInitializables = {kx::Ref<kx::Component>(slow)};
  a->Init();
  // The entry needs five frames and is still being awaited when it is destroyed. A vanished entry
  // ends the routine with a message and does not count as ready.
  world->Destroy(&slow->Owner());
  world.Step(0.1f, 3);
  EXPECT_FALSE(a->Initialized());
  EXPECT_TRUE(log.Contains("An entry of earlierInitializables is missing"));
}

TEST_F(InitTest, ValidationRemovesEntriesThatAreNotInitializable) {
  auto* a = Make<Staged>("A");
  auto* wrong = world->CreateObject("W")->AddComponent<NotInitializable>();
  auto* right = Make<Delayed>("R");
  a->earlierInitializables = {kx::Ref<kx::Component>(wrong), kx::Ref<kx::Component>(right)};
  kx::ValidationReport report;
  // Validate changes the component as well as reporting: the wrong entry is dropped from the list
  // and the valid one stays.
  a->Validate(report);
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_NE(report.Errors()[0].find("NotInitializable does not implement IInitializable"), std::string::npos);
  ASSERT_EQ(a->earlierInitializables.size(), 1u);
  EXPECT_EQ(a->earlierInitializables[0].Get(), right);
}

// ---- Singletons ----

int g_onInitCalls = 0;
// The counters are globals because the scene builder creates the managers, out of the test's
// reach. SetUp resets them, since they outlive a single test.
int g_levelLoads = 0;
int g_creationExtensions = 0;

// The overrides call the base first and then count. OnCreate runs for a duplicate too, whereas
// OnInit runs only for the copy that becomes the instance, which is what keeps the two counters
// apart.
class TestManager : public Singleton<TestManager> {
  KX_COMPONENT(TestManager)
 protected:
  void OnCreate() override {
    Singleton<TestManager>::OnCreate();
    ++g_creationExtensions;
  }
  void OnInit() override {
    Singleton<TestManager>::OnInit();
    ++g_onInitCalls;
  }
  void OnLevelFinishedLoading(kx::Scene*, kx::LoadSceneMode) override { ++g_levelLoads; }
};
KX_REGISTER_COMPONENT(TestManager);

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_onInitCalls = g_levelLoads = g_creationExtensions = 0;
    // Each load builds a new manager, so loading the scene twice produces a duplicate while the
    // persistent first one is alive.
    world->RegisterScene("WithCopy", [](kx::World& w, kx::Scene&) { w.CreateObject("Manager")->AddComponent<TestManager>(); });
  }
  TestWorld world;
};

TEST_F(SingletonTest, DuplicateFromASceneLoadDestroysItselfAtFrameEnd) {
  world->LoadScene("WithCopy");
  TestManager* first = TestManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Owner().IsPersistent());
  EXPECT_EQ(g_levelLoads, 1) << "the first instance hears the load that created it";

  world->LoadScene("WithCopy");
  EXPECT_EQ(g_creationExtensions, 2) << "the copy ran its own creation steps";
  // The count rises by one for the second load because only the first instance listens; a
  // subscribed copy would have made it 3.
  EXPECT_EQ(g_levelLoads, 2);
  EXPECT_EQ(TestManager::Instance(), first);
  // The copy exists until the end of the frame, so the number of managers is checked after a step.
  world.Step();
  EXPECT_EQ(world->FindObjectsOfType<TestManager>().size(), 1u);
  EXPECT_EQ(TestManager::Instance(), first);
  EXPECT_EQ(g_onInitCalls, 1);
}

TEST_F(SingletonTest, DestroyedInstanceReadsEmptyAndTheNextTakesOver) {
  world->LoadScene("WithCopy");
  TestManager* first = TestManager::Instance();
  world->DestroyImmediate(&first->Owner());
  EXPECT_EQ(TestManager::Instance(), nullptr);
  world->LoadScene("WithCopy");
  EXPECT_EQ(g_levelLoads, 2) << "the destroyed instance is no longer subscribed";
  ASSERT_NE(TestManager::Instance(), nullptr);
  // The new manager runs OnInit itself, as the place of the instance was empty when it was
  // created.
  EXPECT_EQ(g_onInitCalls, 2);
}

TEST(PersistAcrossScenesTest, MarksItsObjectInItsFirstFrame) {
  TestWorld world;
  world->RegisterScene("Next", [](kx::World&, kx::Scene&) {});
  kx::SceneObject* o = world->CreateObject("Kept");
  o->AddComponent<PersistAcrossScenes>();
  EXPECT_FALSE(o->IsPersistent());
  // The component marks its object during the first frame and not when it is added, so a step is
  // needed before the load for the object to survive it.
  world.Step();
  EXPECT_TRUE(o->IsPersistent());
  world->LoadScene("Next");
  EXPECT_EQ(world->FindObject("Kept"), o);
}

}  // namespace
