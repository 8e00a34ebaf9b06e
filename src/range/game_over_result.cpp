/*
 * Turns a finished run into saved progress and the figures to display. RecordGameOver stores the
 * top score before reading it back, so the result already includes this run.
 */
#include "range/game_over_result.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/game_manager.h"

namespace range {

int RewardForStars(int stars) {
  switch (stars) {
    case 3: return 20;
    case 2: return 10;
    case 1: return 5;
    default: return 0;
  }
}

GameOverResult RecordGameOver(GameManager& gm, const Level& level, float score) {
  GameOverResult r;
  const int no = level.levelDetails.levelNo;
  // A score that is not finite counts as 0, and the clamp keeps the cast within int, where an
  // out-of-range value would be undefined.
  const double clamped = std::clamp(static_cast<double>(std::isfinite(score) ? score : 0.0f), 0.0, static_cast<double>(std::numeric_limits<int>::max()));
  r.score = static_cast<int>(clamped);
  r.completed = score >= level.levelDetails.pointsNeededToCompleteLevel;
  gm.SetTheTopScore(r.score, no);
  if (r.completed) gm.UnLockLevel(no + 1);
  r.topScore = gm.GetTopPointsForLevel(no);
  r.stars = GameManager::GetStarForPoints(level, r.score);
  r.reward = RewardForStars(r.stars);
  // Read before the new amount is stored. With 10 recorded and 3 stars now, 20 - 10 = 10 is shown
  // and 20 is recorded; a worse run shows 0 and leaves the record alone.
  const int recorded = gm.GetRewardedAmount(no);
  r.rewardShown = std::max(r.reward - recorded, 0);
  if (r.reward > recorded) gm.SetRewardedAmountToLevel(r.reward, no);
  r.hasNextLevel = r.completed && gm.GetNextLevel(no) != nullptr;
  return r;
}

}  // namespace range
