/*
 * Chooses spawn points by keeping one free/taken flag per point and a live count. `InstiateTraget`
 * decides how many targets come and of which kind, and `Take` claims the points. Each spawn must
 * later come back once through `DestroyedOne`, or its point stays taken and the count never
 * reaches 0.
 */
#include "range/wave_spawner.h"

#include <algorithm>

namespace range {

WaveSpawner::WaveSpawner(int staticPoints, int movingPoints, int maxTragetsAtATime, float selectableProForMove, int totalCountStart)
    : staticFree_(static_cast<std::size_t>(std::max(staticPoints, 0)), true),
      movingFree_(static_cast<std::size_t>(std::max(movingPoints, 0)), true),
      maxTragetsAtATime_(maxTragetsAtATime),
      selectableProForMove_(std::clamp(selectableProForMove, 0.0f, 2.0f)),
      totalCountForProbality_(totalCountStart) {
  for (int i = 1; i <= maxTragetsAtATime_; ++i) totalCountForProbality_ += i;
}

// Draws evenly among the free points of one kind. With none free it returns false and changes
// nothing, so the caller can try the other kind.
bool WaveSpawner::Take(bool moving, kx::Random& random, std::vector<Spawn>& out) {
  std::vector<bool>& free = moving ? movingFree_ : staticFree_;
  std::vector<int> candidates;
  for (int i = 0; i < static_cast<int>(free.size()); ++i)
    if (free[static_cast<std::size_t>(i)]) candidates.push_back(i);
  if (candidates.empty()) return false;
  const int point = candidates[static_cast<std::size_t>(random.Range(0, static_cast<int>(candidates.size())))];
  free[static_cast<std::size_t>(point)] = false;
  out.push_back({moving, point});
  ++currentTragetCount_;
  return true;
}

std::vector<WaveSpawner::Spawn> WaveSpawner::InstiateTraget(kx::Random& random) {
  std::vector<Spawn> wave;
  if (isStart_) {
    isStart_ = false;
    const bool moving = staticFree_.empty();
    if (!Take(moving, random, wave)) Take(!moving, random, wave);
    if (wave.empty()) isStart_ = true;  // nothing to place yet; the first wave is tried again
    return wave;
  }
  const int bound = maxTragetsAtATime_ - currentTragetCount_;
  // With max 5 and 1 live, `bound` is 4 and the wave has 1 to 3 targets.
  const int n = bound <= 1 ? 1 : random.Range(1, bound);
  for (int i = 0; i < n; ++i) {
    const float r = random.Value();
    const int staticFreeCount = static_cast<int>(std::count(staticFree_.begin(), staticFree_.end(), true));
    // The last free static point is kept back: a moving point is tried first, and the static one
    // is taken only if that fails.
    const bool moving = (r <= selectableProForMove_ && !movingFree_.empty()) || staticFreeCount == 1;
    if (!Take(moving, random, wave)) Take(!moving, random, wave);
  }
  return wave;
}

bool WaveSpawner::DestroyedOne(const Spawn& spawn) {
  std::vector<bool>& free = spawn.moving ? movingFree_ : staticFree_;
  if (spawn.point >= 0 && spawn.point < static_cast<int>(free.size())) free[static_cast<std::size_t>(spawn.point)] = true;
  if (currentTragetCount_ > 0) --currentTragetCount_;
  return currentTragetCount_ == 0 || totalCountForProbality_ == 1;
}

}  // namespace range
