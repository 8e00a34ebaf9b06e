/*
 * Hands the player from one scene to the next and reads the shell settings. A hand-over record is
 * filled first and the load is started after it, so the new scene finds its input waiting. Loads
 * go either through SceneLoader with its panel or straight to the world. The reward methods
 * resolve the group first and then read or write PrefManager.
 */
#include "app/game_manager.h"

#include <nlohmann/json.hpp>

#include "app/scene_loader.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "storage/data_manager.h"
#include "storage/pref_manager.h"

KX_REGISTER_COMPONENT(GameManager);

namespace {
// A missing key counts as off, and so does any value other than 1.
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
  // Reset before the scene is checked, so a paused or slowed scene does not pass its time scale
  // on. It stays reset even when the load is then refused.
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
  // The record is static and keeps this id even if the load fails.
  BuildLoadGunDetails.gunId = gunId;
  return LoadScene("Build", false);
}

bool GameManager::LoadSplashForGdpr(bool forRevokeConsent) {
  SplashLoadDetails.forRevokeGdpr = forRevokeConsent;
  return SceneLoader::LoadScene("Splash", "Loading...", false, 0.15f);
}

int GameManager::GroupOrCurrent(int groupId) const {
  // Only -1 stands for the current group; another negative id is returned as it is, and the
  // callers treat it as no group.
  if (groupId != -1) return groupId;
  if (currentLevelGroupId_ < 0) kx::Log::Error("Something Wrong: no current level group");
  return currentLevelGroupId_;
}

int GameManager::GetRewardedAmount(int lvlNo, int groupId) const {
  int group = GroupOrCurrent(groupId);
  return group < 0 ? 0 : PrefManager::GetRewardedAmountToLevel(lvlNo, group);
}

bool GameManager::SetRewardedAmountToLevel(int rewardAmount, int lvlNo, int groupId) {
  int group = GroupOrCurrent(groupId);
  return group >= 0 && PrefManager::SetRewardedAmountToLevel(rewardAmount, lvlNo, group);
}

void GameManager::DumpState(nlohmann::json& state) const {
  state["gunId"] = BuildLoadGunDetails.gunId;
  state["currentLevelGroupId"] = currentLevelGroupId_;
  state["currentLevelNo"] = currentLevelNo_;
  state["forRevokeGdpr"] = SplashLoadDetails.forRevokeGdpr;
}
