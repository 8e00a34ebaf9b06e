// Multicast events raised over a snapshot.
#include <gtest/gtest.h>

#include "engine/core/event.h"
#include "support/test_world.h"

namespace {

// Checks how an event behaves when its listeners change: during a raise, by removing duplicates,
// by destroying an owner, and after a copy. The tests count or record calls and compare them
// across raises.
struct Counter {
  int hits = 0;
  void Hit(int n) { hits += n; }
};

TEST(EventTest, ListenersChangedDuringARaiseTakeEffectNextRaise) {
  kx::Event<int> event;
  std::vector<std::string> calls;
  kx::ListenerId second = 0;
  event.Add([&](int) {
    calls.push_back("first");
    event.Remove(second);
    // Runs again in the second raise, but that new listener has to wait too, so "added" appears
    // there once.
    event.Add([&](int) { calls.push_back("added"); });
  });
  second = event.Add([&](int) { calls.push_back("second"); });
  event.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  event.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(EventTest, RemoveByIdentityTakesTheLastDuplicate) {
  kx::Event<int> event;
  Counter a;
  event.Add(&a, &Counter::Hit);
  event.Add(&a, &Counter::Hit);
  event.Raise(1);
  EXPECT_EQ(a.hits, 2);
  EXPECT_TRUE(event.Remove(&a, &Counter::Hit));
  event.Raise(1);
  // One of the two registrations is left, so hits go from 2 to 3, not 4.
  EXPECT_EQ(a.hits, 3);
  EXPECT_TRUE(event.Remove(&a, &Counter::Hit));
  EXPECT_FALSE(event.Remove(&a, &Counter::Hit));
}

TEST(EventTest, ListenerOfADestroyedOwnerIsNotCalled) {
  kxtest::TestWorld world;
  kx::SceneObject* owner = world->CreateObject("Owner");
  kx::Event<> event;
  int calls = 0;
  event.Add(owner, [&] { ++calls; });
  // Destroyed during the raise by an earlier listener: skipped in that same raise.
  kx::Event<> raise;
  raise.Add([&] { world->DestroyImmediate(owner); });
  // Already in the snapshot when the owner dies, so the owner must be checked just before the
  // call.
  raise.Add(owner, [&] { ++calls; });
  raise.Raise();
  event.Raise();
  EXPECT_EQ(calls, 0);
}

TEST(EventTest, CopiesCaptureTheListenersPresent) {
  kx::Event<> event;
  int calls = 0;
  event.Add([&] { ++calls; });
  kx::Event<> captured = event;
  event.RemoveAll();
  // The copy keeps its own list, which emptying the original leaves alone.
  captured.Raise();
  event.Raise();
  EXPECT_EQ(calls, 1);
}

}  // namespace
