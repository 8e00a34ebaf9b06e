/*
 * Passes vibration requests to an exchangeable backend, which starts as a recorder that logs and
 * stores each call.
 */
#include "engine/device/haptics.h"

#include <string>

#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace kx {

void RecordingHaptics::Vibrate(int milliseconds) {
  Log::Debug("Vibrate " + std::to_string(milliseconds) + " ms");
  calls_.push_back({milliseconds, world_.GetTime().UnscaledTime(), world_.GetTime().FrameCount()});
}

Haptics::Haptics(World& world) : world_(world), backend_(std::make_unique<RecordingHaptics>(world)) {}
Haptics::~Haptics() = default;

void Haptics::Vibrate(int milliseconds) {
  if (milliseconds <= 0) return;
  backend_->Vibrate(milliseconds);
}

void Haptics::SetBackend(std::unique_ptr<HapticsBackend> backend) {
  // Null installs a fresh recorder, so Vibrate needs no null check; calls stored by a replaced
  // recorder are lost with it.
  backend_ = backend ? std::move(backend) : std::make_unique<RecordingHaptics>(world_);
}

RecordingHaptics* Haptics::Recorder() { return dynamic_cast<RecordingHaptics*>(backend_.get()); }

}  // namespace kx
