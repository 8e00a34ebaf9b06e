#include "main/windowed.h"

#include "engine/core/log.h"
#include "main/headless_runner.h"

int RunWithDisplay(kx::World& world, const LaunchOptions& options) {
  // The window adapter is wired here once the platform provides it.
  kx::Log::Error("This build has no window yet; run with --headless");
  return 2;
}
