#pragma once
// Device vibration through a platform backend. The default backend does nothing on the
// device, logs each call at debug level and records it (desktop and headless runs).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/world_system.h"

namespace kx {

class World;

class HapticsBackend {
 public:
  virtual ~HapticsBackend() = default;
  virtual void Vibrate(int milliseconds) = 0;
};

class RecordingHaptics : public HapticsBackend {
 public:
  struct Call {
    int milliseconds;
    double time;  // world unscaled time
    std::int64_t frame;
  };
  explicit RecordingHaptics(World& world) : world_(world) {}
  void Vibrate(int milliseconds) override;
  const std::vector<Call>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  World& world_;
  std::vector<Call> calls_;
};

class Haptics : public WorldSystem {
 public:
  explicit Haptics(World& world);
  ~Haptics() override;

  // Non-positive durations are ignored.
  void Vibrate(int milliseconds);
  void SetBackend(std::unique_ptr<HapticsBackend> backend);
  // The recording backend when it is the one in use, else null.
  RecordingHaptics* Recorder();

 private:
  World& world_;
  std::unique_ptr<HapticsBackend> backend_;
};

}  // namespace kx
