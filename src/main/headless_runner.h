#pragma once
// Runs a scene for a number of frames without a window, feeding a scripted input and
// dumping the scene tree afterwards.
#include "main/options.h"

namespace kx {
class World;
}

int RunHeadless(kx::World& world, const LaunchOptions& options);
// Loads the start scene; false when it is unknown.
bool LoadStartScene(kx::World& world, const LaunchOptions& options);
