#pragma once
// Turns window events (mouse, wheel, keys, size) into the engine's touch input:
//   left button drag        finger 0
//   wheel                   pinch: fingers 0 and 1 spread apart or together around the cursor
//   right drag, Ctrl+drag   pinch: finger 1 mirrors finger 0 around the press point
//   Escape or Backspace     back key
//   arrow keys              tilt the device (acceleration)
//   Q (held)                shake the device
// Window coordinates have their origin at the top-left; engine positions are framebuffer
// pixels from the bottom-left.
#include "engine/core/maths.h"
#include "engine/input/input.h"

namespace kx::platform {

class DesktopInput {
 public:
  explicit DesktopInput(Input& input) : input_(input) {}

  void SetSizes(int windowWidth, int windowHeight, int framebufferWidth, int framebufferHeight);
  void CursorMoved(double x, double y);
  enum class Button { Left = 0, Right = 1, Middle = 2 };
  void MouseButton(Button button, bool pressed, bool ctrlHeld);
  void Scrolled(double offsetY);
  void KeyChanged(Key key, bool pressed);
  // The pointer left the window or it lost focus: lift every finger.
  void CancelAll();
  // Once per frame before the world steps: ends wheel pinches, updates the acceleration.
  void Update(float dt);

  bool Pinching() const { return pinch_ != PinchMode::None; }
  Vec2 Pointer() const { return ToScreen(cursor_); }

  // Pixels between the two wheel fingers at the start; growth per wheel step.
  static constexpr float kWheelStartSpread = 120.0f;
  static constexpr float kWheelStepFactor = 1.1f;
  static constexpr float kWheelReleaseSeconds = 0.25f;

 private:
  enum class PinchMode { None, Wheel, Drag };
  Vec2 ToScreen(Vec2 window) const;
  void EndPinch();
  void PinchFingerPositions(Vec2& a, Vec2& b) const;
  void PlacePinchFingers(bool began);

  Input& input_;
  int windowW_ = 1, windowH_ = 1, fbW_ = 1, fbH_ = 1;
  Vec2 cursor_{0.0f};  // window coordinates
  bool fingerDown_ = false;
  PinchMode pinch_ = PinchMode::None;
  Vec2 pinchCentre_{0.0f};  // screen
  float pinchSpread_ = kWheelStartSpread;
  Vec2 dragStart_{0.0f};    // screen
  float sinceWheel_ = 0.0f;
  bool tiltLeft_ = false, tiltRight_ = false, tiltUp_ = false, tiltDown_ = false, shaking_ = false;
  int shakeFrame_ = 0;
};

}  // namespace kx::platform
