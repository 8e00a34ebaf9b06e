/*
 * Plays the part of a touch screen: window events change the cursor, finger and pinch state here
 * and go on to the engine's Input as finger, key and acceleration calls. A held left button and
 * both pinch modes use finger 0, so at most one of them is active at a time. A wheel pinch has no
 * release event, so Update must run every frame to time it out. SetSizes has to come first for
 * positions to scale correctly.
 */
#include "platform/desktop/desktop_input.h"

#include <algorithm>
#include <cmath>

namespace kx::platform {

void DesktopInput::SetSizes(int windowWidth, int windowHeight, int framebufferWidth, int framebufferHeight) {
  // At least 1, as a minimised window can report 0 and ToScreen divides by these.
  windowW_ = std::max(1, windowWidth);
  windowH_ = std::max(1, windowHeight);
  fbW_ = std::max(1, framebufferWidth);
  fbH_ = std::max(1, framebufferHeight);
  input_.SetScreenSize(fbW_, fbH_);
}

Vec2 DesktopInput::ToScreen(Vec2 window) const {
  float sx = static_cast<float>(fbW_) / static_cast<float>(windowW_);
  float sy = static_cast<float>(fbH_) / static_cast<float>(windowH_);
  // In a 1280x720 window with a 2560x1440 framebuffer, (100, 50) becomes (200, 1340).
  return Vec2(window.x * sx, static_cast<float>(fbH_) - window.y * sy);
}

void DesktopInput::PinchFingerPositions(Vec2& a, Vec2& b) const {
  if (pinch_ == PinchMode::Wheel) {
    a = pinchCentre_ - Vec2(0.5f * pinchSpread_, 0.0f);
    b = pinchCentre_ + Vec2(0.5f * pinchSpread_, 0.0f);
  } else {
    // Finger 0 under the cursor, finger 1 mirrored around the press point (kept apart a
    // little so the spread never starts at zero).
    Vec2 p = ToScreen(cursor_);
    // At the press point offset is (60, 0), a spread of 120; moving 40 pixels right makes it (100,
    // 0), a spread of 200.
    Vec2 offset = (p - dragStart_) + Vec2(0.5f * kWheelStartSpread, 0.0f);
    a = dragStart_ + offset;
    b = dragStart_ - offset;
  }
}

void DesktopInput::PlacePinchFingers(bool began) {
  Vec2 a, b;
  PinchFingerPositions(a, b);
  if (began) {
    input_.PressFinger(0, a);
    input_.PressFinger(1, b);
  } else {
    input_.MoveFinger(0, a);
    input_.MoveFinger(1, b);
  }
}

void DesktopInput::EndPinch() {
  if (pinch_ == PinchMode::None) return;
  Vec2 a, b;
  // Worked out before pinch_ is cleared, because the mode picks the formula.
  PinchFingerPositions(a, b);
  input_.ReleaseFinger(0, a);
  input_.ReleaseFinger(1, b);
  pinch_ = PinchMode::None;
}

void DesktopInput::CursorMoved(double x, double y) {
  cursor_ = Vec2(static_cast<float>(x), static_cast<float>(y));
  if (pinch_ == PinchMode::Drag) {
    PlacePinchFingers(false);
  } else if (fingerDown_) {
    input_.MoveFinger(0, ToScreen(cursor_));
  }
}

void DesktopInput::MouseButton(Button button, bool pressed, bool ctrlHeld) {
  bool pinchButton = button == Button::Right || (button == Button::Left && ctrlHeld);
  if (pressed) {
    // A wheel pinch may still be waiting for its timeout; ending it frees finger 0 for this press.
    if (pinch_ == PinchMode::Wheel) EndPinch();
    if (pinchButton && !fingerDown_ && pinch_ == PinchMode::None) {
      pinch_ = PinchMode::Drag;
      dragStart_ = ToScreen(cursor_);
      PlacePinchFingers(true);
    } else if (button == Button::Left && !fingerDown_ && pinch_ == PinchMode::None) {
      fingerDown_ = true;
      input_.PressFinger(0, ToScreen(cursor_));
    }
    return;
  }
  // Ctrl is not looked at again: releasing either button ends the drag, even if Ctrl went up
  // first.
  if (pinch_ == PinchMode::Drag && (button == Button::Right || button == Button::Left)) {
    EndPinch();
  } else if (button == Button::Left && fingerDown_) {
    fingerDown_ = false;
    input_.ReleaseFinger(0, ToScreen(cursor_));
  }
}

void DesktopInput::Scrolled(double offsetY) {
  if (offsetY == 0.0 || fingerDown_ || pinch_ == PinchMode::Drag) return;
  bool began = pinch_ == PinchMode::None;
  if (began) {
    pinch_ = PinchMode::Wheel;
    pinchCentre_ = ToScreen(cursor_);
    pinchSpread_ = kWheelStartSpread;
    PlacePinchFingers(true);
  }
  float steps = static_cast<float>(std::clamp(offsetY, -10.0, 10.0));
  // From 120, one step up gives 132 and one step down about 109.
  pinchSpread_ = std::clamp(pinchSpread_ * std::pow(kWheelStepFactor, steps), 20.0f, 4.0f * static_cast<float>(std::max(fbW_, fbH_)));
  PlacePinchFingers(false);
  sinceWheel_ = 0.0f;
}

void DesktopInput::KeyChanged(Key key, bool pressed) {
  switch (key) {
    case Key::Left: tiltLeft_ = pressed; break;
    case Key::Right: tiltRight_ = pressed; break;
    case Key::Up: tiltUp_ = pressed; break;
    case Key::Down: tiltDown_ = pressed; break;
    case Key::Q: shaking_ = pressed; break;
    default: break;
  }
  if (pressed) input_.PressKey(key);
  else input_.ReleaseKey(key);
}

void DesktopInput::CancelAll() {
  if (pinch_ != PinchMode::None) EndPinch();
  if (fingerDown_) {
    // With this cleared, a button release that arrives later does nothing.
    fingerDown_ = false;
    input_.ReleaseFinger(0, ToScreen(cursor_));
  }
  tiltLeft_ = tiltRight_ = tiltUp_ = tiltDown_ = shaking_ = false;
}

void DesktopInput::Update(float dt) {
  if (pinch_ == PinchMode::Wheel) {
    sinceWheel_ += dt;
    if (sinceWheel_ >= kWheelReleaseSeconds) EndPinch();
  }
  // A device held in landscape, screen up: gravity along -z; tilt leans it by half a g.
  Vec3 a(0.0f, 0.0f, -1.0f);
  if (tiltLeft_) a.x -= 0.5f;
  if (tiltRight_) a.x += 0.5f;
  if (tiltUp_) a.y += 0.5f;
  if (tiltDown_) a.y -= 0.5f;
  if (shaking_) {
    // The sign flips on each Update while shaking, so x swings by 2.5 either way around the tilt.
    a.x += (shakeFrame_ % 2 == 0) ? 2.5f : -2.5f;
    ++shakeFrame_;
  }
  input_.SetAcceleration(a);
}

}  // namespace kx::platform
