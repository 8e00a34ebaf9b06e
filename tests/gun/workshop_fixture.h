#pragma once
// The workshop scene with the magazine rifle, driven by scripted touches at pixel positions
// computed from the camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_manager.h"
#include "builder/gun_builder.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/physics/collider2d.h"
#include "engine/scene/scene_object.h"
#include "gun/bolt_carrier.h"
#include "gun/bullet.h"
#include "gun/bullet_provider.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"
#include "storage/pref_manager.h"
#include "storage/resource_manager.h"
#include "storage/storage_context.h"
#include "support/test_world.h"
#include "tutorial/gun_simulator_tutorial_controller.h"

namespace guntest {

inline constexpr float kDt = 1.0f / 32.0f;  // exact in binary

// What the player has seen of the tutorials before the visit.
enum class Seen { Everything, Nothing, FirstVisitOnly };

struct Workshop {
  // `catalogue`: a catalogue content file other than the game's (test guns); `dataDir`: the
  // player's data folder (a fresh one when empty). By default the first-time tutorials and the
  // lessons after a failed shot count as done, as for a player who has seen them.
  explicit Workshop(const std::string& gunId = "MagazineRifle", const std::string& catalogue = "", Seen seen = Seen::Everything,
                    const std::string& dataDir = "", int screenWidth = 1920, int screenHeight = 1080)
      : tw(dataDir, KALVEX_CONTENT_DIR, screenWidth, screenHeight) {
    if (seen != Seen::Nothing) MarkTutorialsDone(seen == Seen::Everything);
    if (!catalogue.empty()) UseCatalogue(catalogue);
    GameManager::BuildLoadGunDetails.gunId = gunId;
    tw->LoadScene("Build");
    manager = Build::LevelManager::Instance();
    for (int i = 0; i < 20 && manager && !manager->Initialized(); ++i) Step();
  }

  Workshop(const std::string& gunId, const std::string& catalogue, const std::string& dataDir, Seen seen = Seen::Everything)
      : Workshop(gunId, catalogue, seen, dataDir) {}

  void Step(int frames = 1) { tw.Step(kDt, frames); }

  void MarkTutorialsDone(bool lessonsToo) {
    StorageContext::Of(*tw);
    ResourceManager::SetIsBasicTutorialCompleted(true);
    if (!lessonsToo) return;
    for (const char* lesson : {Build::GunSimulatorTutorialController::kReloadKey, Build::GunSimulatorTutorialController::kLoadKey,
                                Build::GunSimulatorTutorialController::kSafetyKey})
      PrefManager::SetBool(lesson, true);
  }

  // The resource holder made before the scene, reading the given catalogue.
  void UseCatalogue(const std::string& catalogue) {
    auto dormant = tw->NewDormant("ResourceManager");
    dormant->AddComponent<ResourceManager>()->_gunsScriptable = catalogue;
    tw->Instantiate(*dormant)->SetName("ResourceManager");
  }

  kx::Camera* Camera() { return kx::Camera::Main(*tw); }
  GunWithMagazine* Gun() { return manager ? dynamic_cast<GunWithMagazine*>(manager->Gun()) : nullptr; }
  Trigger* GetTrigger() { return Gun()->Trigger(); }
  SimpleBoltCarrier* Bolt() { return dynamic_cast<SimpleBoltCarrier*>(Gun()->BoltCarrier()); }
  // The bolt of any magazine gun, whatever its carrier type.
  BoltCarrier* Carrier() { return Gun()->BoltCarrier(); }
  MagazineHolder* Holder() { return Gun()->MagazineHolder(); }
  SafetySwitch* Selector() { return Gun()->SafetySwitch(); }
  Magazine* Mag() { return Holder()->Magazine(); }

  // Screen pixels of a world point.
  kx::Vec2 Screen(const kx::Vec3& world) {
    kx::Vec3 s = Camera()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  // Screen pixels of the centre of an object's 2D collider.
  kx::Vec2 ScreenOf(kx::SceneObject* object) {
    auto* c = object->GetComponent<kx::Collider2D>();
    if (!c) return Screen(object->GetTransform().Position());  // a part touched elsewhere
    kx::Vec2 lo, hi;
    c->WorldBounds(lo, hi);
    return Screen(kx::Vec3((lo + hi) * 0.5f, object->GetTransform().Position().z));
  }
  // Pixels per world unit along x and y (the camera is unrotated and orthographic).
  kx::Vec2 PixelsOf(kx::Vec2 worldDelta) { return Screen(kx::Vec3(worldDelta, 0)) - Screen(kx::Vec3(0.0f)); }

  // Finger down on the object, moved by the world delta in `moves` frames, optionally released.
  kx::Vec2 Drag(kx::SceneObject* object, kx::Vec2 worldDelta, int moves = 4, bool release = true) {
    kx::Vec2 at = ScreenOf(object);
    tw->GetInput().PressFinger(0, at);
    Step();
    kx::Vec2 step = PixelsOf(worldDelta) / static_cast<float>(moves);
    for (int i = 0; i < moves; ++i) {
      at += step;
      tw->GetInput().MoveFinger(0, at);
      Step();
    }
    if (release) Release(at);
    return at;
  }
  void Release(kx::Vec2 at) {
    tw->GetInput().ReleaseFinger(0, at);
    Step();
  }
  void Tap(kx::SceneObject* object) {
    kx::Vec2 at = ScreenOf(object);
    tw->GetInput().PressFinger(0, at);
    Step();
    Release(at);
  }
  // Steps until the condition holds; false after `limit` frames.
  template <class F>
  bool StepUntil(F condition, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Step();
    }
    return condition();
  }
  bool SettleGun(int limit = 400) {
    return StepUntil([&] { return !Gun()->IsInTransition(); }, limit);
  }

  // Rack the charging handle fully back and let it go.
  void Rack() {
    Drag(Carrier()->handle.Get(), {-1.2f, 0.0f}, 4);
    SettleGun();
  }
  void SetSafety(SafetySwitch::SafetyMode mode) {
    for (int i = 0; i < 3 && Selector()->CurrentSafetyMode() != mode; ++i) {
      Tap(Selector()->_touchableGO.Get());
      Step(12);
    }
  }

  kxtest::TestWorld tw;
  Build::LevelManager* manager = nullptr;
};

}  // namespace guntest
