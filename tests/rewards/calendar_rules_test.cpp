// The calendar's authoring rules, as a table and through the content validator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rewards/game_rewards.h"
#include "support/test_world.h"

namespace {

// Builds the calendar in memory from (day, gun) pairs and keeps their order, so a table row can
// hold unsorted, repeated or invalid days without a content file.
GameRewards Make(const std::vector<std::pair<int, std::string>>& days) {
  GameRewards g;
  for (const auto& [day, gun] : days) {
    GameReward r;
    r._day = day;
    r._gunID = gun;
    g._dailyRewards.push_back(r);
  }
  return g;
}

TEST(DailyRewardRules, DaysArePositiveDistinctFromOneAndGunsAreInTheCatalogue) {
  const std::set<std::string> catalogue = {"A", "B", "C"};
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> days;
    const char* error;  // a part of the one expected message, or null for none
  };
  // A failing row breaks exactly one rule, because the loop accepts a single error. With {0, "A"},
  // {1, "B"} only the range message may come, not also the one about the first day, and an empty
  // gun ID must not be reported as unknown too.
  const std::vector<Case> cases = {
      {"good", {{1, "A"}, {2, "B"}, {5, "C"}}, nullptr},
      {"authored out of order", {{2, "B"}, {1, "A"}}, nullptr},
      {"empty", {}, nullptr},
      {"shared day", {{1, "A"}, {2, "B"}, {2, "C"}}, "two rewards share this day"},
      {"day zero", {{0, "A"}, {1, "B"}}, "the day must be 1 or more"},
      {"negative day", {{1, "A"}, {-3, "B"}}, "the day must be 1 or more"},
      {"first day two", {{2, "A"}, {3, "B"}}, "the first reward's day must be 1"},
      {"unknown gun", {{1, "A"}, {2, "Gone"}}, "gun 'Gone' is not in the catalogue"},
      {"no gun", {{1, ""}}, "'_gunID' is empty"},
      {"one gun on two days", {{1, "A"}, {2, "B"}, {3, "A"}}, "gun 'A' is already the reward of another day"},
      {"a free gun", {{1, "A"}, {2, "Free"}}, "gun 'Free' must be preLocked and gameRewardLock"},
      {"a video gun", {{1, "Video"}}, "gun 'Video' must be preLocked and gameRewardLock"},
  };
  const LockDetails reward{true, false, 1, true};
  const std::map<std::string, LockDetails> locks = {
      {"A", reward}, {"B", reward}, {"C", reward}, {"Free", LockDetails{}}, {"Video", LockDetails{true, true, 2, false}}};
  // "Free" and "Video" have to count as known guns. Otherwise their rows would fail the catalogue
  // rule before showing anything about their locks.
  std::set<std::string> ids = catalogue;
  ids.insert({"Free", "Video"});
  for (const Case& c : cases) {
    auto errors = Make(c.days).Check(ids, "cal", &locks);
    if (!c.error) {
      EXPECT_TRUE(errors.empty()) << c.what << ": " << (errors.empty() ? "" : errors[0]);
      continue;
    }
    // An assertion rather than an expectation, since the next line reads errors[0], which must not
    // happen on an empty vector.
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.what << ": " << errors[0];
  }
}

// Runs the validator program itself on a scratch content folder. The managers file is copied from
// the real content, so the calendar under test is the one its managers refer to.
TEST(DailyRewardRules, TheValidatorReportsABadCalendarOfTheSharedManagers) {
  kxtest::TempDir content;
  std::ifstream managers(std::string(KALVEX_CONTENT_DIR) + "/templates/app/managers.json");
  std::stringstream text;
  text << managers.rdbuf();
  content.Write("templates/app/managers.json", text.str());
  content.Write("catalogue/guns.json", "{\"gunDetailsList\": [{\"_id\": \"A\", \"GunTemplate\": \"\"}]}");
  // Two entries break three rules at once: both use day 2, the lowest day is therefore 2 and not
  // 1, and "Nope" is missing from a catalogue that holds only "A".
  content.Write("rewards/daily_rewards.json",
                "{\"_dailyRewards\": [{\"_day\": 2, \"_gunID\": \"A\"}, {\"_day\": 2, \"_gunID\": \"Nope\"}]}");
  // The order of the redirections matters: 2>&1 after the file sends both streams to out.txt,
  // while before it the error stream would miss the file.
  std::string cmd = std::string(KALVEX_VALIDATOR) + " --content-dir " + content.path + " > " + content.File("out.txt") + " 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  std::ifstream in(content.File("out.txt"));
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_NE(out.str().find("two rewards share this day"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("gun 'Nope' is not in the catalogue"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("the first reward's day must be 1"), std::string::npos) << out.str();
}

}  // namespace
