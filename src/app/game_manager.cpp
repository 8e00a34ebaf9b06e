#include "app/game_manager.h"

#include <nlohmann/json.hpp>

#include "app/scene_loader.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "storage/data_manager.h"

KX_REGISTER_COMPONENT(GameManager);

namespace {
bool SettingIsOn(const char* key) { return DataManagerGS::GetInt(key, 0) == 1; }
}  // namespace

bool GameManager::Vibration() { return SettingIsOn("vibration"); }
bool GameManager::Music() { return SettingIsOn("music"); }
bool GameManager::AutoReload() { return SettingIsOn("auto reload"); }

bool GameManager::LoadScene(const std::string& scene, bool WithLoadingPanel) {
  GameManager* self = Instance();
  if (!self) {
    kx::Log::Error("GameManager: no instance to load '" + scene + "'");
    return false;
  }
  self->GetWorld().GetTime().SetTimeScale(1.0f);
  if (WithLoadingPanel) return SceneLoader::LoadScene(scene, "Loading...", false, 0.15f);
  if (self->GetWorld().SceneIndex(scene) < 0) {
    kx::Log::Error("GameManager: scene '" + scene + "' is not in the build");
    return false;
  }
  self->GetWorld().LoadScene(scene);
  return true;
}

bool GameManager::LoadBuildScene(const std::string& gunId) {
  BuildLoadGunDetails.gunId = gunId;
  return LoadScene("Build", false);
}

bool GameManager::LoadSplashForGdpr(bool forRevokeConsent) {
  SplashLoadDetails.forRevokeGdpr = forRevokeConsent;
  return SceneLoader::LoadScene("Splash", "Loading...", false, 0.15f);
}

void GameManager::DumpState(nlohmann::json& state) const {
  state["gunId"] = BuildLoadGunDetails.gunId;
  state["forRevokeGdpr"] = SplashLoadDetails.forRevokeGdpr;
}
