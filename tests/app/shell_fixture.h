#pragma once
// The game from the splash on a manual clock at 45 frames per second, with scripted taps on
// UI elements found by path.
#include <gtest/gtest.h>

#include <string>

#include "app/loading_panel.h"
#include "app/shared_ui_manager.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "support/test_world.h"

namespace shelltest {

inline constexpr float kDt = 1.0f / 45.0f;

struct Shell {
  explicit Shell(const std::string& dataDir = "", int width = 1920, int height = 1080, const std::string& contentDir = KALVEX_CONTENT_DIR) {
    kx::WorldOptions options;
    options.clock = &clock;
    options.contentDir = contentDir;
    options.dataDir = dataDir;
    options.screenWidth = width;
    options.screenHeight = height;
    world = std::make_unique<kx::World>(options);
  }
  kx::World& operator*() { return *world; }
  kx::World* operator->() { return world.get(); }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(kDt);
      world->Step(kDt);
    }
  }
  template <class F>
  bool StepUntil(F condition, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }
  std::string Scene() const { return world->ActiveScene() ? world->ActiveScene()->Name() : ""; }
  LoadingPanel* Panel() const {
    SharedUIManager* shared = SharedUIManager::Instance();
    return shared ? shared->GetLoadingPanel() : nullptr;
  }
  // The object at a path from the roots of every loaded scene ("Menu/Workshop").
  kx::SceneObject* At(const std::string& path) const {
    std::string root = path.substr(0, path.find('/'));
    for (kx::SceneObject* r : world->Roots()) {
      if (r->Name() != root) continue;
      if (root == path) return r;
      if (kx::SceneObject* found = r->Find(path.substr(root.size() + 1))) return found;
    }
    return nullptr;
  }
  kx::Vec2 Centre(const std::string& path) {
    kx::SceneObject* o = At(path);
    EXPECT_NE(o, nullptr) << path;
    if (!o) return {};
    kx::ui::RectTransform* rt = kx::ui::FindRect(*o);
    return rt ? rt->WorldRect().Center() : kx::Vec2(0.0f);
  }
  void Tap(const std::string& path) {
    kx::Vec2 at = Centre(path);
    world->GetInput().PressFinger(0, at);
    Step();
    world->GetInput().ReleaseFinger(0, at);
    Step();
  }
  // Waits for a full-screen house advertisement (a few frames, at most `wait`) and closes it
  // as soon as its close button shows; false when none came.
  bool CloseAdvertisement(int wait = 90) {
    const std::string close = "HouseAd/Screen/Close";
    if (!StepUntil([&] { return At(close) != nullptr; }, wait)) return false;
    if (!StepUntil([&] { return At(close)->ActiveSelf(); }, 45 * 20)) return false;
    Tap(close);
    return StepUntil([&] { return At(close) == nullptr; }, 5);
  }
  void Back() {
    world->GetInput().PressKey(kx::Key::Back);
    Step();
    world->GetInput().ReleaseKey(kx::Key::Back);
    Step();
  }

  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
};

}  // namespace shelltest
