// A 300,000-frame input script (a tap every other frame): parsing it, and feeding every one of
// its frames into the input with the frame start that reads them.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/input_script.h"

namespace {

constexpr int kFrames = 300000;

std::string LongScript() {
  std::string text = "[";
  for (int frame = 1; frame <= kFrames; ++frame) {
    if (frame > 1) text += ",\n";
    text += R"({"frame": )" + std::to_string(frame) + R"(, "type": ")" + (frame % 2 ? "down" : "up") + R"(", "finger": 0, "x": 960, "y": 540})";
  }
  return text + "]";
}

void BM_ParseScriptOf300000Frames(benchmark::State& state) {
  const std::string text = LongScript();
  for (auto _ : state) {
    std::string error;
    auto script = kx::InputScript::Parse(text, &error);
    benchmark::DoNotOptimize(script);
  }
}
BENCHMARK(BM_ParseScriptOf300000Frames)->Unit(benchmark::kMillisecond);

void BM_FeedEveryFrameOf300000(benchmark::State& state) {
  std::string error;
  const auto script = kx::InputScript::Parse(LongScript(), &error);
  for (auto _ : state) {
    kx::Input input;
    for (int frame = 1; frame <= kFrames; ++frame) {
      script->Feed(frame, input);
      input.BeginFrame(1.0f / 45.0f);
    }
    benchmark::DoNotOptimize(input.TouchCount());
  }
}
BENCHMARK(BM_FeedEveryFrameOf300000)->Unit(benchmark::kMillisecond);

}  // namespace
