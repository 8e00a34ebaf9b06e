// Drawing cost against its floor, side by side on the same driver (Mesa's software renderer
// under Xvfb in CI): each iteration of both benchmarks is one presented frame at 1280 x 720,
// drawn off-screen with the game's multisampling and read back, so their real times compare
// directly.
//   BM_EmptyFrame                   a frame that only clears
//   BM_WorkshopContinuousFireDrawn  the workshop with the magazine rifle under continuous fire;
//                                   the game step runs outside the timed part (its cost is
//                                   the "step_ms" counter) so the time is the drawing alone
// Counters: draw calls of the last frame, CPU time of the whole process per frame (the
// software rasteriser's threads included).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "support/firing_workshop.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_app.h"
#include "platform/desktop/glfw_window.h"
#include "platform/gl/gl_backend.h"
#endif

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSamples = 4;  // the window's multisampling

// Every thread of the process, the software rasteriser's too.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

#ifdef KALVEX_HAS_WINDOW
bool NeedDisplay(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  if (kx::platform::DisplayAvailable(&why)) return true;
  state.SkipWithError(("no display: " + why).c_str());
  return false;
}

int DrawCalls(kx::World& world) { return static_cast<kx::gl::GlRenderBackend&>(world.System<kx::Renderer>().Backend()).LastDrawCalls(); }
#endif

void BM_EmptyFrame(benchmark::State& state) {
#ifdef KALVEX_HAS_WINDOW
  if (!NeedDisplay(state)) return;
  kx::ManualClock clock;
  kx::WorldOptions o;
  o.clock = &clock;
  o.screenWidth = kWidth;
  o.screenHeight = kHeight;
  kx::World world(o);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(world, kWidth, kHeight, &error, kSamples);
  if (!off) {
    state.SkipWithError(("no off-screen target: " + error).c_str());
    return;
  }
  kx::Image image;
  off->Render(image);
  double cpu0 = CpuSeconds();
  for (auto _ : state) {
    if (!off->Render(image)) {
      state.SkipWithError("the frame could not be read back");
      return;
    }
    benchmark::DoNotOptimize(image.rgba.data());
  }
  state.counters["process_cpu_ms_per_frame"] = 1000.0 * (CpuSeconds() - cpu0) / static_cast<double>(state.iterations());
  state.counters["draw_calls"] = DrawCalls(world);
#else
  state.SkipWithError("this build has no window support");
#endif
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_WorkshopContinuousFireDrawn(benchmark::State& state) {
#ifdef KALVEX_HAS_WINDOW
  if (!NeedDisplay(state)) return;
  kxbench::FiringWorkshop w(kWidth, kHeight);
  std::string error;
  auto off = kx::platform::OffscreenRenderer::Create(*w.world, kWidth, kHeight, &error, kSamples);
  if (!w.gun || !off) {
    state.SkipWithError(w.gun ? ("no off-screen target: " + error).c_str() : "the workshop has no gun");
    return;
  }
  kx::Image image;
  off->Render(image);  // uploads meshes and textures before timing
  double stepSeconds = 0.0, cpu0 = CpuSeconds();
  long fired0 = w.fired;
  for (auto _ : state) {
    state.PauseTiming();
    auto s0 = std::chrono::steady_clock::now();
    w.Step();
    stepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    state.ResumeTiming();
    if (!off->Render(image)) {
      state.SkipWithError("the frame could not be read back");
      return;
    }
    benchmark::DoNotOptimize(image.rgba.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["step_ms"] = 1000.0 * stepSeconds / n;
  state.counters["process_cpu_ms_per_frame"] = 1000.0 * (CpuSeconds() - cpu0) / n;
  state.counters["shots_per_frame"] = static_cast<double>(w.fired - fired0) / n;
  state.counters["draw_calls"] = DrawCalls(*w.world);
#else
  state.SkipWithError("this build has no window support");
#endif
}
BENCHMARK(BM_WorkshopContinuousFireDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
