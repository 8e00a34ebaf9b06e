// The game binary: a window by default, or the headless runner with --headless.
#include <cstdio>
#include <memory>

#include "app/game_manager.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/world.h"
#include "main/headless_runner.h"
#include "main/icon_capture.h"
#include "main/options.h"
#include "main/windowed.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = ParseLaunchOptions(argc, argv, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "kalvex: %s\n", error.c_str());
    std::fputs(LaunchUsage(), error.empty() ? stdout : stderr);
    return error.empty() ? 0 : 2;
  }
  if (options->debug) kx::Log::SetPrintLevel(kx::LogLevel::Debug);

  kx::ManualClock manualClock;
  kx::WorldOptions worldOptions;
  worldOptions.contentDir = options->contentDir.empty() ? KALVEX_CONTENT_DIR : options->contentDir;
  worldOptions.dataDir = kx::files::PlayerDataFolder(options->dataDir);
  worldOptions.seed = options->seed;
  worldOptions.screenWidth = options->width;
  worldOptions.screenHeight = options->height;
  worldOptions.debug = options->debug;
  // Scripted runs are deterministic: their clock moves only with the frames.
  bool scripted = options->headless || !options->screenshotPath.empty() || !options->captureIconsDir.empty();
  if (scripted) worldOptions.clock = &manualClock;

  auto world = std::make_unique<kx::World>(worldOptions);
  // An unknown id is reported by the workshop, which then opens nothing.
  if (!options->gun.empty()) GameManager::BuildLoadGunDetails.gunId = options->gun;
  if (!options->captureIconsDir.empty()) return RunIconCapture(*world, *options);
  if (options->headless) return RunHeadless(*world, *options);
  return RunWithDisplay(*world, *options);
}
