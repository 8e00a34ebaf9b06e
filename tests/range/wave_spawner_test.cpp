// Target waves over a layout's spawn points, seeded.
#include <gtest/gtest.h>

#include <algorithm>

#include "range/wave_spawner.h"

namespace {

using range::WaveSpawner;

// Plays waves: removes one live target at a time (oldest first) and spawns when due.
struct Field {
  explicit Field(WaveSpawner s) : spawner(s) {}
  WaveSpawner spawner;
  // The fixed seed makes every run draw the same waves, so a failure repeats.
  kx::Random random{7};
  std::vector<WaveSpawner::Spawn> live;
  int waves = 0, maxLive = 0;
  std::vector<int> sizes;
  // Each new spawn is checked against live before it is added, so two equal spawns within one wave
  // fail as well as one that lands on an occupied point.
  void Spawn() {
    auto wave = spawner.InstiateTraget(random);
    for (const auto& s : wave) {
      EXPECT_EQ(std::count(live.begin(), live.end(), s), 0) << "a point holds one target";
      live.push_back(s);
    }
    // An empty wave is not counted, so sizes holds one entry per counted wave.
    if (!wave.empty()) ++waves, sizes.push_back(static_cast<int>(wave.size()));
    maxLive = std::max(maxLive, static_cast<int>(live.size()));
  }
  // Needs a live target, since front() on an empty vector is undefined.
  void RemoveOne() {
    auto s = live.front();
    live.erase(live.begin());
    if (spawner.DestroyedOne(s)) Spawn();
  }
};

TEST(WaveSpawner, FirstWaveIsOneThenOneOrTwoWithThreeAtATime) {
  Field f(WaveSpawner(7, 1, 3, 0.3f));
  f.Spawn();
  ASSERT_EQ(f.sizes.size(), 1u);
  EXPECT_EQ(f.sizes[0], 1);
  // Stops after the first wave plus 50 more; the 400 removals only bound the loop if spawning
  // stalls.
  for (int i = 0; i < 400 && f.waves < 51; ++i) f.RemoveOne();
  ASSERT_GE(f.waves, 51);
  for (std::size_t i = 1; i < f.sizes.size(); ++i) EXPECT_TRUE(f.sizes[i] == 1 || f.sizes[i] == 2) << i;
  EXPECT_LE(f.maxLive, 2);
}

TEST(WaveSpawner, LayoutsThatLackTheChosenKindStillSpawnEveryWave) {
  struct Case {
    int statics, movers, max;
    float pro;
  } cases[] = {{1, 0, 3, 0.0f}, {0, 2, 3, 0.0f}, {1, 1, 4, 1.0f}, {2, 0, 5, 2.0f}, {0, 1, 2, 0.5f}};
  for (const Case& c : cases) {
    Field f(WaveSpawner(c.statics, c.movers, c.max, c.pro));
    f.Spawn();
    for (int i = 0; i < 200; ++i) {
      // Must come before RemoveOne, which reads the front of live.
      ASSERT_FALSE(f.live.empty()) << c.statics << "/" << c.movers << ": spawning stopped after wave " << f.waves;
      f.RemoveOne();
      if (f.spawner.NeedsWave()) f.Spawn();  // the next frame's retry
    }
    // Two points at most means two targets per wave at most, so 200 removals take at least 100
    // waves.
    EXPECT_GT(f.waves, 50) << c.statics << "/" << c.movers;
    EXPECT_LE(f.maxLive, c.statics + c.movers);
  }
}

TEST(WaveSpawner, AnEmptyLayoutPlacesNothingAndKeepsAsking) {
  WaveSpawner s(0, 0, 3, 0.5f);
  kx::Random random(1);
  EXPECT_TRUE(s.InstiateTraget(random).empty());
  EXPECT_TRUE(s.NeedsWave());
  EXPECT_TRUE(s.InstiateTraget(random).empty());
}

}  // namespace
