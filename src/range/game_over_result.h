#pragma once
// What a finished range level records and shows: the best score, the next level's (and maybe the
// next group's) unlock, the stars and the reward not yet recorded for the level.
#include <string>

#include "range/range_data.h"

class GameManager;

namespace range {

struct GameOverResult {
  bool completed = false;  // score at or above the points needed
  int stars = 0;           // 0..3
  int score = 0;           // the level score, truncated
  int topScore = 0;        // the best after this run
  int reward = 0;          // 20 / 10 / 5 for 3 / 2 / 1 stars
  int rewardShown = 0;     // the part of it not recorded before; 0 hides the reward
  bool hasNextLevel = false;  // a next level exists and this one was completed
  std::string Status() const { return completed ? "COMPLETED" : "FAILED"; }
};

int RewardForStars(int stars);

// Records the run of level `level` of the current group with `score` points: top score, unlock of
// the next level (and the group check), reward record. Run once per game over.
GameOverResult RecordGameOver(GameManager& gm, const Level& level, float score);

}  // namespace range
