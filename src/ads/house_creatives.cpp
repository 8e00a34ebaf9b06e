/*
 * Turns the creatives JSON into checked HouseCreative records and gives ad formats their names.
 * Parsing is tolerant by entry: a bad one is reported and left out, and the others are kept in
 * their order.
 */
#include "ads/house_creatives.h"

#include <nlohmann/json.hpp>

// These names are also what the settings and creatives files are matched against, so changing one
// here makes existing files unreadable for that format.
const char* AdFormatName(kx::ads::AdFormat format) {
  switch (format) {
    case kx::ads::AdFormat::Banner: return "banner";
    case kx::ads::AdFormat::Interstitial: return "interstitial";
    case kx::ads::AdFormat::Rewarded: return "rewarded";
    case kx::ads::AdFormat::AppOpen: return "appOpen";
  }
  return "?";
}

// The errors list may be null, in which case bad entries are dropped without a report.
std::vector<HouseCreative> ParseHouseCreatives(const nlohmann::json& json, std::vector<std::string>* errors) {
  std::vector<HouseCreative> out;
  const auto list = json.is_object() ? json.find("creatives") : json.end();
  if (!json.is_object() || list == json.end() || !list->is_array()) {
    if (errors) errors->push_back("creatives: no \"creatives\" list");
    return out;
  }
  int index = 0;
  for (const auto& c : *list) {
    // The index counts refused entries too, so a message names the entry's true place in the list,
    // starting at 0.
    std::string where = "creatives[" + std::to_string(index++) + "]";
    if (!c.is_object()) {
      if (errors) errors->push_back(where + ": not an object");
      continue;
    }
    HouseCreative h;
    bool known = false;
    try {  // a value of the wrong type throws
      std::string format = c.value("format", std::string());
      for (auto f : {kx::ads::AdFormat::Banner, kx::ads::AdFormat::Interstitial, kx::ads::AdFormat::Rewarded, kx::ads::AdFormat::AppOpen})
        if (format == AdFormatName(f)) {
          h.format = f;
          known = true;
        }
      h.gun = c.value("gun", std::string());
      h.art = c.value("art", std::string());
      h.headline = c.value("headline", std::string());
      h.cta = c.value("cta", std::string());
      h.link = c.value("link", std::string());
      h.duration = c.value("duration", h.duration);
      h.skipAfter = c.value("skipAfter", h.skipAfter);
      // Without this key a creative is never picked by the player's history, only by rotation.
      h.mayPersonalise = c.value("mayPersonalise", false);
    } catch (const nlohmann::json::exception&) {
      known = false;
    }
    // The overlay divides by the duration, so 0 must not pass. The negated comparisons would also
    // refuse a NaN.
    if (!known || h.headline.empty() || !(h.duration > 0.0f) || !(h.skipAfter >= 0.0f)) {
      if (errors) errors->push_back(where + ": needs a known format, a headline, a duration above 0 and a skip time of 0 or more");
      continue;
    }
    out.push_back(std::move(h));
  }
  return out;
}
