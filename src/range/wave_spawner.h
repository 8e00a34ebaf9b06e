#pragma once
// Which spawn points of a target layout get the next wave of targets. The first wave is one
// target; later waves are 1 to (max - live - 1) targets, each at a free moving point with the
// level's chance or else at a free static point. A target whose kind has no free point goes to
// the other kind, and a wave that places nothing while the field is clear is retried, so spawning
// never stops.
#include <vector>

#include "engine/core/random.h"

namespace range {

class WaveSpawner {
 public:
  struct Spawn {
    bool moving = false;
    int point = 0;  // index among the layout's static or moving points
    bool operator==(const Spawn&) const = default;
  };

  // totalCountStart: the layout's starting probability count (1 + 2 + ... + max is added).
  WaveSpawner(int staticPoints, int movingPoints, int maxTragetsAtATime, float selectableProForMove, int totalCountStart = 0);

  // The next wave; its points are taken and counted live.
  std::vector<Spawn> InstiateTraget(kx::Random& random);
  // A target was removed: its point is free again. True when the next wave is due now.
  bool DestroyedOne(const Spawn& spawn);
  // True when nothing is live and no wave is placed: the caller spawns again (next frame).
  bool NeedsWave() const { return currentTragetCount_ == 0; }

  int CurrentTragetCount() const { return currentTragetCount_; }
  int TotalCountForProbality() const { return totalCountForProbality_; }

 private:
  bool Take(bool moving, kx::Random& random, std::vector<Spawn>& out);

  std::vector<bool> staticFree_, movingFree_;
  int maxTragetsAtATime_;
  float selectableProForMove_;
  int totalCountForProbality_;
  bool isStart_ = true;
  int currentTragetCount_ = 0;
};

}  // namespace range
