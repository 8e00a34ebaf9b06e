/*
 * Gives UI tests a world with one canvas and a hand-driven clock. Tests build elements under the
 * canvas, step frames, and feed fingers and keys to the world's input, with a frame run between
 * press and release. Button building rests on image building, which rests on the plain element, so
 * a button's object carries all three components.
 */
#pragma once
// A world with a screen-space canvas and helpers to build and poke UI elements.
#include <memory>
#include <string>

#include "engine/core/time.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace uitest {

constexpr float kFrame = 1.0f / 45.0f;

struct UiWorld {
  explicit UiWorld(int width = 1920, int height = 1080) {
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    o.screenWidth = width;
    o.screenHeight = height;
    world = std::make_unique<kx::World>(o);
    canvasObject = world->CreateObject("Canvas");
    canvas = canvasObject->AddComponent<kx::ui::Canvas>();
  }
  kx::World& W() { return *world; }
  kx::ui::UiSystem& Ui() { return world->System<kx::ui::UiSystem>(); }

  // An element under `parent` (the canvas when null).
  kx::ui::RectTransform* Element(const std::string& name, kx::SceneObject* parent = nullptr, kx::Vec2 anchorMin = {0.5f, 0.5f},
                                 kx::Vec2 anchorMax = {0.5f, 0.5f}, kx::Vec2 pivot = {0.5f, 0.5f}, kx::Vec2 position = {0.0f, 0.0f},
                                 kx::Vec2 size = {100.0f, 100.0f}) {
    kx::SceneObject* o = world->CreateObject(name, parent ? parent : canvasObject);
    auto* rt = o->GetComponent<kx::ui::RectTransform>();
    // An object that already has a RectTransform keeps it, so the settings below land on that one
    // and no second is added.
    if (!rt) rt = o->AddComponent<kx::ui::RectTransform>();
    rt->SetAnchors(anchorMin, anchorMax);
    rt->SetPivot(pivot);
    rt->SetAnchoredPosition(position);
    rt->SetSizeDelta(size);
    return rt;
  }
  kx::ui::Image* ImageAt(const std::string& name, kx::Vec2 centre, kx::Vec2 size, kx::SceneObject* parent = nullptr) {
    // With both anchors at the parent's (0, 0) corner and the pivot in the middle, the anchored
    // position is the element's centre measured from that corner.
    auto* rt = Element(name, parent, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, centre, size);
    return rt->Owner().AddComponent<kx::ui::Image>();
  }
  kx::ui::Button* ButtonAt(const std::string& name, kx::Vec2 centre, kx::Vec2 size = {200.0f, 80.0f}, kx::SceneObject* parent = nullptr) {
    auto* image = ImageAt(name, centre, size, parent);
    return image->Owner().AddComponent<kx::ui::Button>();
  }

  void Step(int frames = 1, float dt = kFrame) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves first, so code reading it during this frame sees the frame's own time.
      clock.Advance(dt);
      world->Step(dt);
    }
  }
  void Tap(kx::Vec2 p) {
    world->GetInput().PressFinger(0, p);
    Step();
    world->GetInput().ReleaseFinger(0, p);
    Step();
  }
  void Back() {
    world->GetInput().PressKey(kx::Key::Escape);
    Step();
    world->GetInput().ReleaseKey(kx::Key::Escape);
    Step();
  }

  // Declared before the world so that it is destroyed after it: the world was given this clock's
  // address.
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
  kx::SceneObject* canvasObject = nullptr;
  kx::ui::Canvas* canvas = nullptr;
};

}  // namespace uitest
