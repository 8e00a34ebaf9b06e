#pragma once
// The one seedable source of random numbers; injected through the world.
#include <cstdint>
#include <random>

namespace kx {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  // Uniform in [min, max] (inclusive, as the game's ranges are authored).
  float Range(float min, float max) {
    if (max <= min) return min;
    return min + (max - min) * Value();
  }
  // Uniform integer in [min, max).
  int Range(int min, int max) {
    if (max <= min) return min;
    return min + static_cast<int>(engine_() % static_cast<std::uint64_t>(max - min));
  }
  // Uniform in [0, 1].
  float Value() { return static_cast<float>(engine_() >> 40) / static_cast<float>((1u << 24) - 1); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace kx
