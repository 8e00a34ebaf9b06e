#pragma once
// Touches, keys and device acceleration for one frame, fed by the window or an input script.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/maths.h"

namespace kx {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position{0.0f};
  Vec2 deltaPosition{0.0f};
  float deltaTime = 0.0f;
};

enum class Key { Escape, Back = Escape, Space, Enter, Left, Right, Up, Down, A, B, C, D, F, P, Q, R, S, T, W, X, Z, Shift, Count };

class Input {
 public:
  // Feeding: events queue up and take effect at the next frame start. A finger holds one touch
  // at a time and its end is reported a frame after it happens; a press before that waits, with
  // every later event of the same finger, for a frame where it can begin. A press on a finger
  // still down cancels that finger's touch (its release was lost).
  void PressFinger(int fingerId, Vec2 position);
  void MoveFinger(int fingerId, Vec2 position);
  void ReleaseFinger(int fingerId, Vec2 position);
  void CancelFinger(int fingerId);
  void PressKey(Key key);
  void ReleaseKey(Key key);
  void SetAcceleration(Vec3 acceleration) { acceleration_ = acceleration; }
  void SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }

  // Called by the frame loop.
  void BeginFrame(float unscaledDelta);

  // Reading.
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(static_cast<size_t>(index)); }
  const std::vector<Touch>& Touches() const { return touches_; }
  // Where the primary pointer (finger 0, the mouse) is, or was last.
  Vec2 PointerPosition() const { return pointer_; }
  bool PointerDown() const;
  Vec3 Acceleration() const { return acceleration_; }
  bool GetKey(Key key) const { return held_.count(key) > 0; }
  bool GetKeyDown(Key key) const { return pressedThisFrame_.count(key) > 0; }
  bool GetKeyUp(Key key) const { return releasedThisFrame_.count(key) > 0; }
  bool BackPressed() const { return GetKeyDown(Key::Back); }
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }

  // Pointer-over-user-interface query, answered by the UI toolkit once it is attached.
  using PointerOverUiQuery = bool (*)(const void* context, Vec2 position);
  void SetPointerOverUiQuery(PointerOverUiQuery query, const void* context) {
    overUi_ = query;
    overUiContext_ = context;
  }
  bool IsPointerOverUi(Vec2 position) const { return overUi_ && overUi_(overUiContext_, position); }
  bool IsPointerOverUi() const { return IsPointerOverUi(pointer_); }

 private:
  enum class EventKind { Down, Move, Up, Cancel, KeyDown, KeyUp };
  struct Event {
    EventKind kind;
    int finger;
    Vec2 position;
    Key key;
  };
  struct Finger {
    Vec2 position{0.0f};
    Vec2 lastReported{0.0f};
    bool down = false;
    bool began = false;
    bool ended = false;
    bool canceled = false;
    bool reportedEnd = false;
    float sinceLast = 0.0f;
  };

  std::vector<Event> queue_;
  std::map<int, Finger> fingers_;
  std::vector<Touch> touches_;
  std::set<Key> held_, pressedThisFrame_, releasedThisFrame_;
  Vec2 pointer_{0.0f};
  Vec3 acceleration_{0.0f, 0.0f, -1.0f};
  int screenWidth_ = 1920;
  int screenHeight_ = 1080;
  PointerOverUiQuery overUi_ = nullptr;
  const void* overUiContext_ = nullptr;
};

}  // namespace kx
