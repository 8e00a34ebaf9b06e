// The authored house advertisements and network settings: complete, parseable and pointing
// only at what the game has.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "ads/deep_link.h"
#include "ads/house_creatives.h"
#include "engine/content/content_store.h"
#include "support/test_world.h"

namespace {

TEST(HouseContent, CreativesCoverEveryKindAndTheSettingsHoldTwentyFourUnitsInFloorOrder) {
  kxtest::TestWorld w;
  auto creativesJson = w->Content().ReadJson("ads/creatives.json");
  ASSERT_TRUE(creativesJson);
  std::vector<std::string> errors;
  auto creatives = ParseHouseCreatives(*creativesJson, &errors);
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_GE(creatives.size(), 8u);
  EXPECT_LE(creatives.size(), 12u);
  std::set<std::string> kinds;
  auto catalogue = w->Content().ReadJson("catalogue/guns.json");
  ASSERT_TRUE(catalogue);
  const std::string text = catalogue->dump();
  for (const auto& c : creatives) {
    kinds.insert(AdFormatName(c.format));
    if (!c.gun.empty()) {
      // The name is searched with its quotes, so it must match a whole JSON string: a gun "ab" is
      // not found inside "abc".
      EXPECT_NE(text.find("\"" + c.gun + "\""), std::string::npos) << c.gun;
    }
    if (c.format == kx::ads::AdFormat::Rewarded) {
      EXPECT_EQ(c.duration, 15.0f) << c.headline;
    } else if (c.format == kx::ads::AdFormat::Interstitial) {
      EXPECT_EQ(c.skipAfter, 5.0f) << c.headline;
    } else if (c.format == kx::ads::AdFormat::AppOpen) {
      EXPECT_EQ(c.cta, "Continue to game");
    }
    // The range link has to match in full, while a build link needs only its prefix here because a
    // name follows it.
    EXPECT_TRUE(c.link.empty() || c.link == "kalvex://range" || c.link.rfind("kalvex://build/", 0) == 0) << c.link;
  }
  EXPECT_EQ(kinds.size(), 4u);

  auto settings = w->Content().ReadJson("ads/ad_settings.json");
  ASSERT_TRUE(settings);
  EXPECT_EQ((*settings)["consentHost"], "") << "no endpoint unless one is set";
  struct List {
    const char* network;
    const char* kind;
    std::vector<int> floors;
  };
  // Six lists of four floors make the 24 units. Floors fall from the dearest to 2, and the loop
  // compares by index, so a swapped pair fails as well as a wrong value.
  const List lists[] = {{"primary", "interstitial", {100, 50, 40, 2}}, {"primary", "banner", {100, 50, 40, 2}},
                        {"primary", "appOpen", {100, 50, 30, 2}},      {"primary", "rewarded", {100, 50, 30, 2}},
                        {"backup", "rewarded", {100, 50, 30, 2}},      {"backup", "interstitial", {100, 50, 30, 2}}};
  std::set<std::string> ids;
  for (const List& l : lists) {
    SCOPED_TRACE(std::string(l.network) + " " + l.kind);
    const auto& units = (*settings)[l.network]["units"][l.kind];
    ASSERT_EQ(units.size(), l.floors.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i]["floor"], l.floors[i]);
      ids.insert(units[i]["id"].get<std::string>());
    }
    EXPECT_EQ(units.back()["fill"], 1.0) << "the unfloored unit always fills";
  }
  // The ids go into a set, so one id used twice, even across networks, would leave fewer than 24.
  EXPECT_EQ(ids.size(), 24u);
}

// A bad entry is dropped by itself and does not spoil its neighbours: of the six only the first
// survives, past an unknown format, a missing headline, a duration of the wrong type, a negative
// one and a bare number.
TEST(HouseContent, DamagedCreativesAndForeignLinksAreRefused) {
  auto parsed = ParseHouseCreatives(nlohmann::json::parse(R"({"creatives": [
    {"format": "rewarded", "headline": "ok"},
    {"format": "popup", "headline": "unknown kind"},
    {"format": "banner"},
    {"format": "interstitial", "headline": "bad time", "duration": "long"},
    {"format": "interstitial", "headline": "negative", "duration": -1},
    7]})"));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].headline, "ok");
  // A top level that is an array and not an object gives an empty list, not an exception.
  EXPECT_TRUE(ParseHouseCreatives(nlohmann::json::parse("[1, 2]")).empty());
  // Covers another scheme, a path that climbs out with "..", a build link without a name and an
  // unknown target. The last one shows that the range link is not matched by prefix alone.
  for (const char* link : {"", "https://example.com", "kalvex://build/../../etc", "kalvex://build/", "kalvex://shell", "kalvex://rangex"})
    EXPECT_FALSE(FollowDeepLink(link)) << link;
}

}  // namespace
