#pragma once
// A world on a manual clock for benchmarks.
#include <memory>

#include "engine/core/time.h"
#include "engine/scene/world.h"

namespace kxbench {

struct BenchWorld {
  BenchWorld() {
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    world = std::make_unique<kx::World>(o);
  }
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
};

}  // namespace kxbench
