#pragma once
// The house advertisements: authored creatives for the game's own guns, the range and the
// camouflage (content/ads/creatives.json).
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/ads/ad_network.h"

struct HouseCreative {
  kx::ads::AdFormat format = kx::ads::AdFormat::Interstitial;
  std::string gun;       // a catalogue gun shown turning (its icon), or empty
  std::string art;       // a texture when there is no gun
  std::string headline;
  std::string cta;
  std::string link;      // an in-game deep link ("kalvex://build/<gun>", "kalvex://range")
  float duration = 8.0f;  // seconds on screen before it ends by itself (rewarded: the reward)
  float skipAfter = 5.0f;  // seconds before the close button shows
  bool mayPersonalise = false;
};

// Creatives read from JSON; entries with an unknown format or no headline are left out and
// reported in `errors`.
std::vector<HouseCreative> ParseHouseCreatives(const nlohmann::json& json, std::vector<std::string>* errors = nullptr);
const char* AdFormatName(kx::ads::AdFormat format);
