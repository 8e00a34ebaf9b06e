#pragma once
// --capture-icons DIR: renders each catalogue gun and each build item alone on a transparent
// background, framed to its silhouette, into DIR/<icon name>.png.
#include "main/options.h"

namespace kx {
class World;
}

// 0 when every icon was written, 1 when some failed, 3 without a GL context.
int RunIconCapture(kx::World& world, const LaunchOptions& options);
inline constexpr int kIconCaptureNoGl = 3;
