#pragma once
// An engine service attached to one world (physics, animation, rendering, audio), called at
// its phases of the frame loop.
namespace kx {

class World;

class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void FixedStep(float fixedDelta) {}
  virtual void Animate(float scaledDelta, float unscaledDelta) {}
  virtual void Render() {}
  virtual void EndFrame() {}
};

}  // namespace kx
