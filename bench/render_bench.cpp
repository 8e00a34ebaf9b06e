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
//
// On a shared machine the times move with the neighbours' load. scripts/bench-instructions
// runs one benchmark under callgrind with the rasteriser on the calling thread
// (LP_NUM_THREADS=0): with KALVEX_BENCH_CALLGRIND set, the benchmark draws 40 frames to warm
// up, then collects the instructions of 20 frames' drawing only, and ends the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "support/drawn_frames.h"
#include "support/firing_workshop.h"

namespace {

using kxbench::CollectDrawingUnderCallgrind;
constexpr int kWidth = kxbench::kDrawnWidth, kHeight = kxbench::kDrawnHeight;

// Every thread of the process, the software rasteriser's too.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

#ifdef KALVEX_HAS_WINDOW
using kxbench::NeedDisplay;
using kxbench::TargetLikeTheWindow;
int DrawCalls(kx::World& world) { return kxbench::GlBackend(world).LastDrawCalls(); }
int SceneDrawCalls(kx::World& world) { return kxbench::GlBackend(world).LastSceneDrawCalls(); }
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
  auto off = TargetLikeTheWindow(world, error);
  if (!off) {
    state.SkipWithError(("no off-screen target: " + error).c_str());
    return;
  }
  kx::Image image;
  off->Render(image);
  CollectDrawingUnderCallgrind([] {}, [&] { off->Render(image); });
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
  auto off = TargetLikeTheWindow(*w.world, error);
  if (!w.gun || !off) {
    state.SkipWithError(w.gun ? ("no off-screen target: " + error).c_str() : "the workshop has no gun");
    return;
  }
  kx::Image image;
  off->Render(image);  // uploads meshes and textures before timing
  CollectDrawingUnderCallgrind([&] { w.Step(); }, [&] { off->Render(image); });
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
  if (w.fired == 0 || (state.iterations() >= 45 && w.fired == fired0)) {
    state.SkipWithError("the gun did not fire");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["step_ms"] = 1000.0 * stepSeconds / n;
  state.counters["process_cpu_ms_per_frame"] = 1000.0 * (CpuSeconds() - cpu0) / n;
  state.counters["shots_per_frame"] = static_cast<double>(w.fired - fired0) / n;
  state.counters["draw_calls"] = DrawCalls(*w.world);
  state.counters["scene_draw_calls"] = SceneDrawCalls(*w.world);
#else
  state.SkipWithError("this build has no window support");
#endif
}
BENCHMARK(BM_WorkshopContinuousFireDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The game's window at 1280 x 720 (multisampled, swapped) with the workshop under continuous
// fire, unpaced: "fps" is what the loop reaches, to compare with the 45 fps target.
void BM_WorkshopContinuousFireWindow(benchmark::State& state) {
#ifdef KALVEX_HAS_WINDOW
  if (!NeedDisplay(state)) return;
  kxbench::FiringWorkshop w(kWidth, kHeight);
  if (!w.gun) {
    state.SkipWithError("the workshop has no gun");
    return;
  }
  const int frames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    kx::platform::WindowOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.mute = true;
    o.vsync = false;
    o.samples = kxbench::kWindowSamples;  // the window turns it off on a software renderer
    o.fixedDelta = kxbench::kFrame;
    o.maxFrames = frames;
    long fired0 = w.fired;
    auto t0 = std::chrono::steady_clock::now();
    if (kx::platform::RunWindowed(*w.world, o) != 0) {
      state.SkipWithError("no window");
      return;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (w.fired == fired0) {
      state.SkipWithError("the gun did not fire");
      return;
    }
    state.counters["fps"] = static_cast<double>(frames) / wall;
    state.counters["shots"] = static_cast<double>(w.fired - fired0);
  }
#else
  state.SkipWithError("this build has no window support");
#endif
}
BENCHMARK(BM_WorkshopContinuousFireWindow)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
