// A workshop frame with the magazine rifle under continuous fire (unlimited ammunition), at
// the 45 fps frame time. The frame budget is 22.2 ms.
#include <benchmark/benchmark.h>

#include "support/firing_workshop.h"

namespace {

using kxbench::FiringWorkshop;

void BM_WorkshopFrameUnderContinuousFire(benchmark::State& state) {
  FiringWorkshop w;
  if (!w.gun) {
    state.SkipWithError("the workshop did not start");
    return;
  }
  for (int i = 0; i < 90; ++i) w.Step();  // into the steady burst: cases in flight, smoke alive
  long before = w.fired;
  for (auto _ : state) w.Step();
  state.counters["shots_per_frame"] = benchmark::Counter(static_cast<double>(w.fired - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WorkshopFrameUnderContinuousFire)->Unit(benchmark::kMicrosecond);

}  // namespace
