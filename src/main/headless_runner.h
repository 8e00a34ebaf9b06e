#pragma once
// Runs a scene for a number of frames without a window, feeding a scripted input and
// dumping the scene tree afterwards.
#include "main/options.h"

namespace kx {
class World;
}

int RunHeadless(kx::World& world, const LaunchOptions& options);
// Loads the start scene: 0, or the exit code after saying why (2 for a scene not in the
// build, 1 when no file can be loaded).
int LoadStartScene(kx::World& world, const LaunchOptions& options);
