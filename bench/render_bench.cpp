// 300 frames of the workshop with the magazine rifle under continuous fire, stepped and drawn
// off-screen at 1280 x 720 with OpenGL (Mesa's software renderer under Xvfb in CI). Counters:
// frames per second (wall clock, GPU work finished each frame), CPU time per frame of the
// game thread, and of the whole process (the software rasteriser's threads included).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <time.h>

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

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Every thread of the process, the software rasteriser's too.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The firing workshop at the off-screen target's size.
struct DrawnWorkshop : kxbench::FiringWorkshop {
  DrawnWorkshop() : FiringWorkshop(1280, 720) {}
};

void BM_WorkshopContinuousFireDrawn(benchmark::State& state) {
#ifdef KALVEX_HAS_WINDOW
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  if (!kx::platform::DisplayAvailable(&why)) {
    state.SkipWithError(("no display: " + why).c_str());
    return;
  }
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    DrawnWorkshop w;
    std::string error;
    auto off = kx::platform::OffscreenRenderer::Create(*w.world, 1280, 720, &error);
    if (!w.gun || !off) {
      state.SkipWithError(w.gun ? ("no off-screen target: " + error).c_str() : "the workshop has no gun");
      return;
    }
    off->RenderOnly();  // uploads meshes and textures before timing
    state.ResumeTiming();
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds(), main0 = ThreadCpuSeconds();
    for (int i = 0; i < frames; ++i) {
      w.Step();
      off->RenderOnly();
    }
    double cpu = CpuSeconds() - cpu0, mainCpu = ThreadCpuSeconds() - main0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["fps"] = static_cast<double>(frames) / wall;
    state.counters["cpu_ms_per_frame"] = 1000.0 * mainCpu / static_cast<double>(frames);
    state.counters["process_cpu_ms_per_frame"] = 1000.0 * cpu / static_cast<double>(frames);
    state.counters["shots"] = w.fired;
    state.counters["draw_calls"] = static_cast<kx::gl::GlRenderBackend&>(w.world->System<kx::Renderer>().Backend()).LastDrawCalls();
    state.PauseTiming();
    off.reset();
    state.ResumeTiming();
  }
#else
  state.SkipWithError("this build has no window support");
#endif
}
BENCHMARK(BM_WorkshopContinuousFireDrawn)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
