#pragma once
// Vibration through the browser's Vibration API, where the device has one.
#include "engine/device/haptics.h"

namespace kx::web {

class WebHaptics : public HapticsBackend {
 public:
  void Vibrate(int milliseconds) override;
};

}  // namespace kx::web
