#pragma once
// Frame time, the global time scale and the wall clocks, all driven by an injectable clock.
#include <cstdint>
#include <functional>

namespace kx {

// Real time source: seconds since some start, and the wall clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double NowSeconds() = 0;
  // Ticks of 100 ns since 0001-01-01, local time and UTC.
  virtual std::int64_t LocalTicks() = 0;
  virtual std::int64_t UtcTicks() = 0;
};

// The system's clock.
class SystemClock : public Clock {
 public:
  double NowSeconds() override;
  std::int64_t LocalTicks() override;
  std::int64_t UtcTicks() override;
};

// A clock that only moves when told: tests and the headless runner use it.
class ManualClock : public Clock {
 public:
  double NowSeconds() override { return seconds_; }
  std::int64_t LocalTicks() override { return utcTicks_ + localOffsetTicks_ + static_cast<std::int64_t>(seconds_ * 1e7); }
  std::int64_t UtcTicks() override { return utcTicks_ + static_cast<std::int64_t>(seconds_ * 1e7); }
  void Advance(double seconds) { seconds_ += seconds; }
  void SetUtcTicks(std::int64_t ticks) { utcTicks_ = ticks - static_cast<std::int64_t>(seconds_ * 1e7); }
  void SetLocalOffsetHours(double hours) { localOffsetTicks_ = static_cast<std::int64_t>(hours * 3600.0 * 1e7); }

 private:
  double seconds_ = 0.0;
  // 2026-01-01 00:00 UTC.
  std::int64_t utcTicks_ = 639028224000000000LL;
  std::int64_t localOffsetTicks_ = 0;
};

inline constexpr std::int64_t kTicksPerSecond = 10000000LL;

class Time {
 public:
  float DeltaTime() const { return deltaTime_; }
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  float FixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float dt) { fixedDeltaTime_ = dt; }
  double TimeSinceStart() const { return time_; }
  double UnscaledTime() const { return unscaledTime_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  std::int64_t FrameCount() const { return frameCount_; }
  // The largest unscaled step one frame may take (a long stall does not teleport motions).
  float MaximumDeltaTime() const { return maximumDeltaTime_; }

  // Starts a frame of the given real length.
  void BeginFrame(float unscaledDelta) {
    if (unscaledDelta > maximumDeltaTime_) unscaledDelta = maximumDeltaTime_;
    if (unscaledDelta < 0.0f) unscaledDelta = 0.0f;
    unscaledDeltaTime_ = unscaledDelta;
    deltaTime_ = unscaledDelta * timeScale_;
    unscaledTime_ += unscaledDelta;
    time_ += deltaTime_;
    ++frameCount_;
  }

 private:
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float fixedDeltaTime_ = 0.02f;
  float maximumDeltaTime_ = 0.3333333f;
  double time_ = 0.0;
  double unscaledTime_ = 0.0;
  float timeScale_ = 1.0f;
  int targetFrameRate_ = 45;
  std::int64_t frameCount_ = 0;
};

}  // namespace kx
