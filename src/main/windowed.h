#pragma once
// Runs the game in a window, or renders a screenshot, when the build has a display.
#include "main/options.h"

namespace kx {
class World;
}

int RunWithDisplay(kx::World& world, const LaunchOptions& options);
