#pragma once
// Presented frames for drawing benchmarks: an off-screen target at 1280 x 720 like the game's
// window, and the callgrind mode of scripts/bench-instructions (KALVEX_BENCH_CALLGRIND: warm
// up for 40 frames, collect the drawing of 20, end the process).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT \
  do {                           \
  } while (false)
#endif

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/glfw_window.h"
#include "platform/gl/gl_backend.h"
#endif

namespace kxbench {

constexpr int kDrawnWidth = 1280, kDrawnHeight = 720;
constexpr int kWindowSamples = 4;  // the window's multisampling, off on software renderers

#ifdef KALVEX_HAS_WINDOW
inline bool NeedDisplay(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  if (kx::platform::DisplayAvailable(&why)) return true;
  state.SkipWithError(("no display: " + why).c_str());
  return false;
}

// Multisampled as the window would be (not on software rasterisers, as the window does).
inline std::unique_ptr<kx::platform::OffscreenRenderer> TargetLikeTheWindow(kx::World& world, std::string& error) {
  auto off = kx::platform::OffscreenRenderer::Create(world, kDrawnWidth, kDrawnHeight, &error, kWindowSamples);
  if (off && kx::gl::SoftwareRasteriser()) {
    off.reset();
    off = kx::platform::OffscreenRenderer::Create(world, kDrawnWidth, kDrawnHeight, &error, 0);
  }
  return off;
}

inline void CollectDrawingUnderCallgrind(const std::function<void()>& step, const std::function<void()>& draw) {
  if (!std::getenv("KALVEX_BENCH_CALLGRIND")) return;
  for (int i = 0; i < 40; ++i) {
    step();
    draw();
  }
  for (int i = 0; i < 20; ++i) {
    step();
    CALLGRIND_TOGGLE_COLLECT;
    draw();
    CALLGRIND_TOGGLE_COLLECT;
  }
  std::exit(0);
}

inline kx::gl::GlRenderBackend& GlBackend(kx::World& world) {
  return static_cast<kx::gl::GlRenderBackend&>(world.System<kx::Renderer>().Backend());
}
#endif

}  // namespace kxbench
