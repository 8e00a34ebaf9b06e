// The rifle's saved build in the workshop: recording and storing its whole tree (Finish) and
// reading and restoring it (entering the workshop). The frame budget at 45 fps is 22.2 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/game_manager.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "storage/pref_manager.h"
#include "storage/saved_builds/save_and_restore.h"

namespace {

// Times saving the rifle's build and restoring it. The constructor chooses the gun, loads the
// workshop and steps it until the level manager is ready, then takes the saver from the gun's
// object. Both benchmarks skip when saver is null, and call Count after timing to report how large
// the saved tree is.
struct RifleWorkshop {
  RifleWorkshop() {
    kx::Log::SetPrintLevel(kx::LogLevel::Error);
    kx::WorldOptions o;
    o.clock = &clock;
    o.contentDir = KALVEX_CONTENT_DIR;
    world = std::make_unique<kx::World>(o);
    GameManager::BuildLoadGunDetails.gunId = "MagazineRifle";
    world->LoadScene("Build");
    // Gives up after 30 frames, two thirds of a second of game time, so a workshop that never
    // becomes ready cannot hang the run.
    for (int i = 0; i < 30 && !(Build::LevelManager::Instance() && Build::LevelManager::Instance()->Initialized()); ++i) {
      clock.Advance(1.0f / 45.0f);
      world->Step(1.0f / 45.0f);
    }
    Gun* gun = Build::LevelManager::Instance() ? Build::LevelManager::Instance()->Gun() : nullptr;
    saver = gun ? gun->Owner().GetComponent<Database::SaveAndRestore>() : nullptr;
  }
  // Counts the node itself plus its whole subtree: a node with two leaves gives 3.
  std::size_t Nodes(const Database::SaveNode& n) const {
    std::size_t count = 1;
    for (const auto& c : n.children) count += Nodes(*c);
    return count;
  }
  void Count(benchmark::State& state) {
    state.counters["nodes"] = static_cast<double>(Nodes(*saver->CurrentTree()));
    state.counters["bytes"] = static_cast<double>(PrefManager::GetString("save_object" + saver->Owner().Name()).size());
  }

  // Declared before world, which holds its address, so that it is destroyed after it.
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
  Database::SaveAndRestore* saver = nullptr;
};

void BM_SavedBuildSnapshotOfTheRifle(benchmark::State& state) {
  RifleWorkshop shop;
  if (!shop.saver) return state.SkipWithError("no rifle");
  for (auto _ : state) shop.saver->Save();
  shop.Count(state);
}
BENCHMARK(BM_SavedBuildSnapshotOfTheRifle)->Unit(benchmark::kMicrosecond);

void BM_SavedBuildRestoreOfTheRifle(benchmark::State& state) {
  RifleWorkshop shop;
  if (!shop.saver) return state.SkipWithError("no rifle");
  // Stores the build once, untimed, so that Refresh has a record to read.
  shop.saver->Save();
  for (auto _ : state) shop.saver->Refresh();
  shop.Count(state);
}
BENCHMARK(BM_SavedBuildRestoreOfTheRifle)->Unit(benchmark::kMicrosecond);

}  // namespace
