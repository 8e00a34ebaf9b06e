#pragma once
// Bounded waits for tutorial steps, on unscaled time: a step that waits for the player ends
// when the condition holds or when its time is up, never later.
#include <functional>

#include "engine/core/time.h"
#include "engine/routine/routine.h"

namespace tutorial {

// Sets *reached to whether the condition came true; a negative limit waits without end.
inline kx::Routine WaitFor(std::function<bool()> done, float limit, bool* reached) {
  float waited = 0.0f;
  while (true) {
    if (done()) {
      if (reached) *reached = true;
      co_return;
    }
    if (limit >= 0.0f && waited >= limit) {
      if (reached) *reached = false;
      co_return;
    }
    co_await kx::NextFrame{};
    const kx::Time& time = co_await kx::FrameTime{};
    waited += time.UnscaledDeltaTime();
  }
}

}  // namespace tutorial
