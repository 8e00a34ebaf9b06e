#pragma once
// Browser pointer events to engine fingers. Each new touch takes the lowest free finger id
// (the browser's own identifiers are arbitrary numbers); the mouse is finger 0 while no touch
// is down. Positions arrive in CSS pixels from the canvas' top-left corner and leave in
// canvas pixels from its bottom-left corner.
#include <algorithm>
#include <map>

#include "engine/core/maths.h"
#include "engine/input/input.h"

namespace kx::web {

class BrowserFingers {
 public:
  // The canvas' size on the page (CSS pixels) and its drawing buffer (pixels).
  void SetView(float cssWidth, float cssHeight, int pixelWidth, int pixelHeight) {
    cssWidth_ = cssWidth > 0.0f ? cssWidth : 1.0f;
    cssHeight_ = cssHeight > 0.0f ? cssHeight : 1.0f;
    pixelWidth_ = std::max(pixelWidth, 1);
    pixelHeight_ = std::max(pixelHeight, 1);
  }

  Vec2 ToScreen(float cssX, float cssY) const {
    float sx = static_cast<float>(pixelWidth_) / cssWidth_;
    float sy = static_cast<float>(pixelHeight_) / cssHeight_;
    return Vec2(cssX * sx, static_cast<float>(pixelHeight_) - cssY * sy);
  }

  void TouchStart(long identifier, float cssX, float cssY, Input& input) {
    if (touches_.count(identifier)) return;  // a repeated start for a touch already down
    if (mouseDown_) {                        // a touch takes finger 0 over from the mouse
      input.CancelFinger(0);
      mouseDown_ = false;
    }
    int finger = LowestFreeFinger();
    touches_[identifier] = finger;
    input.PressFinger(finger, ToScreen(cssX, cssY));
  }

  void TouchMove(long identifier, float cssX, float cssY, Input& input) {
    auto it = touches_.find(identifier);
    if (it != touches_.end()) input.MoveFinger(it->second, ToScreen(cssX, cssY));
  }

  void TouchEnd(long identifier, float cssX, float cssY, Input& input) {
    auto it = touches_.find(identifier);
    if (it == touches_.end()) return;
    input.ReleaseFinger(it->second, ToScreen(cssX, cssY));
    touches_.erase(it);
  }

  void TouchCancel(long identifier, Input& input) {
    auto it = touches_.find(identifier);
    if (it == touches_.end()) return;
    input.CancelFinger(it->second);
    touches_.erase(it);
  }

  // The left mouse button; ignored while fingers are on the screen.
  void MouseDown(float cssX, float cssY, Input& input) {
    if (!touches_.empty() || mouseDown_) return;
    mouseDown_ = true;
    input.PressFinger(0, ToScreen(cssX, cssY));
  }

  void MouseMove(float cssX, float cssY, Input& input) {
    if (mouseDown_) input.MoveFinger(0, ToScreen(cssX, cssY));
  }

  void MouseUp(float cssX, float cssY, Input& input) {
    if (!mouseDown_) return;
    mouseDown_ = false;
    input.ReleaseFinger(0, ToScreen(cssX, cssY));
  }

  // The page lost focus or went hidden: every finger is cancelled.
  void CancelAll(Input& input) {
    for (const auto& [id, finger] : touches_) input.CancelFinger(finger);
    touches_.clear();
    if (mouseDown_) input.CancelFinger(0);
    mouseDown_ = false;
  }

  int FingersDown() const { return static_cast<int>(touches_.size()) + (mouseDown_ ? 1 : 0); }

 private:
  int LowestFreeFinger() const {
    for (int f = 0;; ++f) {
      bool used = std::any_of(touches_.begin(), touches_.end(), [f](const auto& t) { return t.second == f; });
      if (!used) return f;
    }
  }

  std::map<long, int> touches_;  // browser identifier -> finger id
  bool mouseDown_ = false;
  float cssWidth_ = 1.0f, cssHeight_ = 1.0f;
  int pixelWidth_ = 1, pixelHeight_ = 1;
};

}  // namespace kx::web
