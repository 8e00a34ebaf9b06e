/*
 * Turns a link into a scene change, matching two links whole and build links by prefix plus gun
 * id, and returns the loader's result or false when refused.
 */
#include "ads/deep_link.h"

#include "app/game_manager.h"
#include "engine/core/log.h"
#include "storage/global_handler.h"
#include "storage/resource_manager.h"

namespace {
constexpr const char* kBuildPrefix = "kalvex://build/";
}

bool FollowDeepLink(const std::string& link) {
  if (link.empty()) return false;
  if (link == "kalvex://range") return GameManager::OpenLevelChooser();
  if (link == "kalvex://menu") return GameManager::LoadScene("MainMenu", false);
  if (link.rfind(kBuildPrefix, 0) == 0) {
    std::string id = link.substr(std::char_traits<char>::length(kBuildPrefix));
    for (IGunDetails* gun : ResourceManager::Guns()) {
      if (!gun || gun->Id() != id) continue;
      if (GlobalHandler::IsItemLocked(*gun)) return GameManager::LoadScene("MainMenu", false);
      return GameManager::LoadBuildScene(id);
    }
  }
  kx::Log::Warning("Ads: refused the link '" + link + "'");
  return false;
}
