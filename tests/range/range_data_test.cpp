// The range's authored data: the shipped catalogue, the authoring rules through the validator
// binary, and the ammunition a weapon starts with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "range/range_data.h"
#include "support/test_world.h"

using kxtest::TempDir;
using Json = nlohmann::json;

namespace {

// Reads one JSON file below root for the loader. A missing file gives no value and sets the error;
// a file that is there but malformed gives a discarded Json value instead, because parse is told
// not to throw, so the caller has to tell the two apart.
std::optional<Json> ReadFrom(const std::string& root, const std::string& name, std::string* error) {
  auto text = kx::files::ReadText(root + "/" + name + ".json");
  if (!text) {
    *error = "missing";
    return std::nullopt;
  }
  return Json::parse(*text, nullptr, false);
}

TEST(RangeCatalogue, TheShippedRangeHasFourGroupsOfEightLevelsInPlayOrder) {
  std::vector<std::string> errors;
  auto read = [](const std::string& n, std::string* e) { return ReadFrom(KALVEX_CONTENT_DIR, n, e); };
  range::LevelManagerScriptable c = range::LoadRangeCatalogue(read, &errors);
  // front() is reached only when the check fails, and then the list has an entry; on success the
  // streamed message is not evaluated.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(range::ValidateRange(c).empty());
  // The loop below indexes four groups, so a wrong count has to stop the test here.
  ASSERT_EQ(c.levelgroups.size(), 4u);
  const char* names[] = {"Training Yard", "City Rooftops", "Harbour at Dusk", "Desert Long Range"};
  for (int g = 0; g < 4; ++g) {
    const range::LevelGroup& group = c.levelgroups[g];
    EXPECT_EQ(group.id, g + 1);
    EXPECT_EQ(group.groupName, names[g]);
    EXPECT_EQ(group.isEnableDefault, g == 0);
    EXPECT_EQ(group.isProOperation, g >= 2);
    ASSERT_EQ(group.levels.size(), 8u);
    for (const range::Level& l : group.levels) {
      // Zones and health pay multiples of 5, so no score equals a threshold: "completed" (at
      // least star 1) and "opens the next group" (above star 1) always agree.
      const float s1 = l.levelDetails.minPointsForStar1;
      // For example, a mark of 242 leaves 2 when divided by 5, so scores step from 240 to 245 past
      // it.
      EXPECT_NE(static_cast<int>(s1) % 5, 0) << l.file;
      EXPECT_EQ(l.levelDetails.pointsNeededToCompleteLevel, s1) << l.file;
      // Levels 4 and 8 of each group have no time limit and the other six do.
      EXPECT_EQ(l.gamePlaySettings.noTime, l.levelDetails.levelNo % 4 == 0) << l.file;
    }
  }
  EXPECT_EQ(c.levelgroups[1].levels[3].guns.size(), 1u);
  EXPECT_EQ(c.levelgroups[1].levels[4].guns.size(), 2u) << "the switch appears from 2-5";
  const auto& sniper = c.levelgroups[3].levels[0].guns[0].sniperSettings;
  EXPECT_TRUE(sniper.effects.isSimulateDroppinBullet && sniper.effects.isSimulateTimeDelayForShot);
}

TEST(RangeCatalogue, AmmunitionNeverGoesNegative) {
  // The magazine takes what one load holds, capped by the total, and the reserve is the rest: 5
  // per load with 3 rounds gives 3 and 0, not 5 and -2. With 0 per load and 10 rounds the magazine
  // is 0 and all 10 stay in reserve.
  struct Case {
    int perRound, total, magazine, reserve;
  } cases[] = {{5, 20, 5, 15}, {5, 5, 5, 0}, {5, 3, 3, 0}, {30, 90, 30, 60}, {0, 10, 0, 10}, {5, 0, 0, 0}};
  for (const Case& c : cases) {
    range::GunShooting gun;
    gun.sniperSettings.gunProperites.bulletPerRound = c.perRound;
    gun.sniperSettings.gunProperites.totalBullets = c.total;
    range::WeponSet set = range::MakeWeponSet(gun);
    EXPECT_EQ(set.currentBulletsCount, c.magazine) << c.perRound << "/" << c.total;
    EXPECT_EQ(set.avaliableBulletWithoutLoad, c.reserve) << c.perRound << "/" << c.total;
    // Emptiness follows the total and not the magazine: the case with 0 per load starts with an
    // empty magazine but still counts as having rounds.
    EXPECT_EQ(set.Empty(), c.total <= 0);
  }
}

// A small valid range; each case breaks one rule.
struct MiniRange {
  // The files form a chain by name: the catalogue lists groups, a group lists levels, and a level
  // names its weapons and its layout. A renamed entry here needs the matching file name in
  // WriteTo.
  Json catalogue = {{"_defaultLevelgroup", 1}, {"_levelgroups", {"a", "b"}}};
  Json groupA = {{"_id", 1}, {"_groupName", "A"}, {"_isEnableDefault", true}, {"_levels", {"a1", "a2"}}};
  Json groupB = {{"_id", 2}, {"_groupName", "B"}, {"_levels", {"b1"}}};
  Json level = {{"_environmentSetup", {{"_cityBackgroundPref", "range/scenery"}, {"_tragetManagerPref", "yard"}}},
                {"_levelDetails", {{"_levelNo", 1}, {"_pointsNeededToCompleteLevel", 42}, {"_minPointsForStar1", 42}, {"_minPointsForStar2", 62}, {"_minPointsForStar3", 82}}},
                {"_tragetSettings", {{"_randomTragetSetting", {{"_maxTragetsAtATime", 2}, {"_speedOfTraget", 1}, {"_targetHp", 40}, {"_scaleOfTraget", 1}}}}},
                {"_touchSettings", {{"_touchSensvity", 1.2}, {"_animatorSpeed", 0.5}}},
                {"_gamePlaySettings", {{"_gamePlayTime", 60}, {"_noTime", false}}},
                {"_gameManagerSettings", {{"_gunArray", {"rifle"}}}}};
  // A magazine of 5 fits both limits the cases test, the total of 20 and the icon count of 10.
  Json weapon = {{"_gunId", 1}, {"_gunPref", "range/rifle"}, {"_timeBetweenFire", 0.15},
                 {"_sniperSettings", {{"_gunProperties", {{"_bulletsPerRound", 5}, {"_totalBullets", 20}}}}},
                 {"_bulletSettings", {{"_maxCount", 10}}}};
  Json layout = {{"simpleSpawnPoints", {{{"tragetPref", "range/target"}, {"position", {0, 0, 0}}}}}};

  // Called after the case has made its change. Levels a1, a2 and b1 are normally all written from
  // level, so a fault put there reaches three files, while the case looks for the message about
  // a1.
  void WriteTo(const TempDir& dir) const {
    Json a2 = level, b1 = level;
    // Numbers follow the place in the group: a2 stands second in group A, while b1 is first in
    // group B and keeps 1.
    a2["_levelDetails"]["_levelNo"] = 2;
    auto put = [&](const std::string& name, const Json& j) { dir.Write("content/range/" + name + ".json", j.dump()); };
    put("catalogue", catalogue);
    put("groups/a", groupA);
    put("groups/b", groupB);
    put("levels/a1", level);
    put("levels/a2", levelA2 ? *levelA2 : a2);
    put("levels/b1", b1);
    put("weapons/rifle", weapon);
    put("layouts/yard", layout);
  }
  // Set only by a case that needs a2 to differ from a1; otherwise WriteTo derives it from level.
  std::optional<Json> levelA2;
};

struct RuleCase {
  const char* fault;
  std::function<void(MiniRange&)> change;
  std::string file;      // the file the message starts with, under content/
  std::string expected;  // part of the message
};

const RuleCase kRules[] = {
    {"a valid range", [](MiniRange&) {}, "", ""},
    {"two groups with one id", [](MiniRange& r) { r.groupB["_id"] = 1; }, "range/groups/b.json", "the group id 1 is already used"},
    {"a gap in the level numbers",
     [](MiniRange& r) {
       // The whole level is copied first, so the number 5 at place 2 is the one thing wrong with
       // it.
       r.levelA2 = r.level;
       (*r.levelA2)["_levelDetails"]["_levelNo"] = 5;
     },
     "range/levels/a2.json", "\"_levelNo\" is 5 at place 2"},
    {"star thresholds out of order", [](MiniRange& r) { r.level["_levelDetails"]["_minPointsForStar2"] = 90; }, "range/levels/a1.json", "star thresholds 42, 90, 82 are not in order"},
    {"no weapon", [](MiniRange& r) { r.level["_gameManagerSettings"]["_gunArray"] = Json::array(); }, "range/levels/a1.json", "needs at least one weapon"},
    {"a magazine of 0", [](MiniRange& r) { r.weapon["_sniperSettings"]["_gunProperties"]["_bulletsPerRound"] = 0; }, "range/weapons/rifle.json", "\"_bulletsPerRound\" must be at least 1"},
    {"a magazine above the total",
     [](MiniRange& r) { r.weapon["_sniperSettings"]["_gunProperties"]["_totalBullets"] = 3; },
     "range/weapons/rifle.json", "\"_bulletsPerRound\" 5 is more than \"_totalBullets\" 3"},
    {"a magazine above the icon count", [](MiniRange& r) { r.weapon["_bulletSettings"]["_maxCount"] = 4; }, "range/weapons/rifle.json", "more than the icon count"},
    {"a reload rate of 0",
     [](MiniRange& r) { r.weapon["_sniperSettings"]["_reloadSettings"]["_lerbRateForReload"] = 0; },
     "range/weapons/rifle.json", "\"_lerbRateForReload\" must be above 0"},
    {"a target speed of 0", [](MiniRange& r) { r.level["_tragetSettings"]["_randomTragetSetting"]["_speedOfTraget"] = 0; }, "range/levels/a1.json", "\"_speedOfTraget\" must be above 0"},
    {"a fire interval of 0", [](MiniRange& r) { r.weapon["_timeBetweenFire"] = 0; }, "range/weapons/rifle.json", "\"_timeBetweenFire\" must be above 0"},
    {"no play time on a timed level", [](MiniRange& r) { r.level["_gamePlaySettings"]["_gamePlayTime"] = 0; }, "range/levels/a1.json", "\"_gamePlayTime\" must be above 0"},
    {"a layout without spawn points", [](MiniRange& r) { r.layout = Json::object(); }, "range/levels/a1.json", "the layout \"yard\" has no spawn points"},
    {"a missing level file", [](MiniRange& r) { r.groupB["_levels"] = {"nowhere"}; }, "range/groups/b.json", "\"range/levels/nowhere\" cannot be read"},
    {"a level file outside the folder", [](MiniRange& r) { r.groupB["_levels"] = {"../../x"}; }, "range/groups/b.json", "the file name \"../../x\" is not allowed"},
    {"a field of the wrong type", [](MiniRange& r) { r.level["_levelDetails"]["_levelNo"] = "one"; }, "range/levels/a1.json", "\"_levelNo\" is not a whole number"},
};

TEST(RangeValidator, EachBrokenRuleFailsTheRunWithAMessageNamingTheFile) {
  for (const RuleCase& c : kRules) {
    TempDir dir;
    dir.Write("content/scenes/scene_list.json", R"({"scenes": []})");
    // A new range and folder for each case, so one case's fault does not leak into the next.
    MiniRange r;
    c.change(r);
    r.WriteTo(dir);
    const std::string content = dir.File("content"), report = dir.File("report.txt");
    // Both output streams go into the report, so a message is found whichever of them the
    // validator writes to.
    const int status = std::system((std::string(KALVEX_VALIDATOR) + " --content-dir " + content + " > " + report + " 2>&1").c_str());
    const std::string text = kx::files::ReadText(report).value_or("");
    // A case that names no file expects the range to be accepted, so there is no message to look
    // for.
    if (c.file.empty()) {
      EXPECT_EQ(status, 0) << c.fault << ":\n" << text;
      continue;
    }
    EXPECT_NE(status, 0) << c.fault << ":\n" << text;
    // A failing exit status alone could come from another fault, so one single line has to begin
    // with the expected file's path and also contain the expected text.
    bool found = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(content + "/" + c.file, 0) == 0 && line.find(c.expected) != std::string::npos) found = true;
    EXPECT_TRUE(found) << c.fault << ": expected '" << c.file << "' ... '" << c.expected << "' in:\n" << text;
  }
}

}  // namespace
