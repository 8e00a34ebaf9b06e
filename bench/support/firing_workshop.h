#pragma once
// The workshop with the magazine rifle racked by finger and its trigger held on continuous
// fire (unlimited ammunition), stepped at the 45 fps frame time.
#include <memory>

#include "app/game_manager.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"
#include "storage/game_settings.h"
#include "storage/pref_manager.h"
#include "storage/resource_manager.h"
#include "storage/storage_context.h"
#include "tutorial/gun_simulator_tutorial_controller.h"

namespace kxbench {

constexpr float kFrame = 1.0f / 45.0f;

struct FiringWorkshop {
  explicit FiringWorkshop(int screenWidth = 1920, int screenHeight = 1080) {
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    o.screenWidth = screenWidth;
    o.screenHeight = screenHeight;
    world = std::make_unique<kx::World>(o);
    // A returning player: the first-visit tutorial would hold the gun.
    StorageContext::Of(*world);
    ResourceManager::SetIsBasicTutorialCompleted(true);
    for (const char* lesson : {Build::GunSimulatorTutorialController::kReloadKey, Build::GunSimulatorTutorialController::kLoadKey,
                                Build::GunSimulatorTutorialController::kSafetyKey})
      PrefManager::SetBool(lesson, true);
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    world->LoadScene("Build");
    for (int i = 0; i < 30 && !(Build::LevelManager::Instance() && Build::LevelManager::Instance()->Initialized()); ++i) Step();
    GameSettings::SetUnlimitedAmmo(true);
    gun = Build::LevelManager::Instance() ? Build::LevelManager::Instance()->Gun() : nullptr;
    if (!gun) return;
    gun->SafetySwitch()->SetCurrentSafetyMode(SafetySwitch::SafetyMode::Continues);
    // Rack by finger, then hold the trigger.
    Drag(gun->BoltCarrier()->handle.Get(), {-1.2f, 0.0f}, true);
    for (int i = 0; i < 60 && gun->IsInTransition(); ++i) Step();
    Drag(gun->Trigger()->_handle.Get(), {-0.3f, 0.0f}, false);
    gun->Fired.Add([this] { ++fired; });
    // Timed frames start with the gun already firing.
    for (int i = 0; i < 90 && fired == 0; ++i) Step();
  }
  ~FiringWorkshop() { GameSettings::SetUnlimitedAmmo(false); }
  FiringWorkshop(const FiringWorkshop&) = delete;
  FiringWorkshop& operator=(const FiringWorkshop&) = delete;

  void Step() {
    clock.Advance(kFrame);
    world->Step(kFrame);
  }

  // A finger drag from the part by a world-space delta, in four moves.
  void Drag(kx::SceneObject* part, kx::Vec2 delta, bool release) {
    kx::Camera* cam = kx::Camera::Main(*world);
    kx::Vec3 p = part->GetTransform().Position();
    kx::Vec3 s0 = cam->WorldToScreenPoint(p), s1 = cam->WorldToScreenPoint(p + kx::Vec3(delta, 0));
    world->GetInput().PressFinger(0, {s0.x, s0.y});
    Step();
    for (int i = 1; i <= 4; ++i) {
      kx::Vec3 s = s0 + (s1 - s0) * (static_cast<float>(i) / 4.0f);
      world->GetInput().MoveFinger(0, {s.x, s.y});
      Step();
    }
    if (release) {
      world->GetInput().ReleaseFinger(0, {s1.x, s1.y});
      Step();
    }
  }

  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
  Gun* gun = nullptr;
  long fired = 0;
};

}  // namespace kxbench
