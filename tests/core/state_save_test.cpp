// State-save notices across scenes.
#include <gtest/gtest.h>

#include "core/state_save.h"
#include "support/test_world.h"

using kxtest::TestWorld;

namespace {

TEST(StateSaveManager, NoticesReachListenersWithTheirArgumentsAsGiven) {
  StateSaveManager::NotifyStateChanged(nullptr, {});  // no listeners: nothing happens
  std::vector<std::pair<StateSaveManager::SceneObjects, std::size_t>> seen;
  // The listener list is static and outlives the test. The listener refers to a local variable, so
  // it must be removed before the test returns.
  auto id = StateSaveManager::StateChanged.Add(
      [&](StateSaveManager::SceneObjects objects, StateSaveManager::Factories factories) {
        seen.emplace_back(objects, factories.size());
      });
  std::vector<kx::SceneObject*> objects{nullptr};
  StateSaveManager::NotifyStateChanged(nullptr, {});
  // The null entries are deliberate: notices are passed on unfiltered, so two null factories count
  // as two. The object list arrives as the same pointer, not as a copy.
  StateSaveManager::NotifyStateChanged(&objects, {nullptr, nullptr});
  StateSaveManager::StateChanged.Remove(id);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, nullptr) << "no objects stays none";
  EXPECT_EQ(seen[0].second, 0u);
  EXPECT_EQ(seen[1].first, &objects);
  EXPECT_EQ(seen[1].second, 2u);
}

TEST(StateSaveManager, ASecondManagerInALaterSceneDestroysItself) {
  TestWorld w;
  w->RegisterScene("One", [](kx::World& world, kx::Scene&) {
    world.CreateObject("Board")->AddComponent<StateSaveManager>();
  });
  w->RegisterScene("Two", [](kx::World& world, kx::Scene&) {
    world.CreateObject("Board")->AddComponent<StateSaveManager>();
  });
  w->LoadScene("One");
  w.Step();
  StateSaveManager* first = StateSaveManager::Instance();
  ASSERT_NE(first, nullptr);
  int notices = 0;
  auto id = StateSaveManager::StateChanged.Add([&](StateSaveManager::SceneObjects, StateSaveManager::Factories) { ++notices; });
  // The second scene brings its own manager while the first one is still alive. The two steps let
  // the newcomer remove itself before the managers are counted.
  w->LoadScene("Two");
  w.Step(0.1f, 2);
  EXPECT_EQ(StateSaveManager::Instance(), first);
  EXPECT_EQ(w->FindObjectsOfType<StateSaveManager>().size(), 1u);
  // A single notice shows that the listener survived the scene change and is not called twice.
  StateSaveManager::NotifyStateChanged(nullptr, {});
  EXPECT_EQ(notices, 1);
  StateSaveManager::StateChanged.Remove(id);
}

TEST(StateSaveManager, InstanceIsMadeOnFirstUse) {
  TestWorld w;
  // Passing the world lets the call create the manager on an object named after it; the second
  // call finds that one and creates nothing.
  StateSaveManager* made = StateSaveManager::Instance(*w);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner().Name(), "StateSaveManager");
  EXPECT_EQ(StateSaveManager::Instance(*w), made);
}

}  // namespace
