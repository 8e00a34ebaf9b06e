#include "engine/input/input.h"

namespace kx {

void Input::PressFinger(int fingerId, Vec2 position) { queue_.push_back({EventKind::Down, fingerId, position, Key::Count}); }
void Input::MoveFinger(int fingerId, Vec2 position) { queue_.push_back({EventKind::Move, fingerId, position, Key::Count}); }
void Input::ReleaseFinger(int fingerId, Vec2 position) { queue_.push_back({EventKind::Up, fingerId, position, Key::Count}); }
void Input::CancelFinger(int fingerId) { queue_.push_back({EventKind::Cancel, fingerId, Vec2(0.0f), Key::Count}); }
void Input::PressKey(Key key) { queue_.push_back({EventKind::KeyDown, 0, Vec2(0.0f), key}); }
void Input::ReleaseKey(Key key) { queue_.push_back({EventKind::KeyUp, 0, Vec2(0.0f), key}); }

bool Input::PointerDown() const {
  auto it = fingers_.find(0);
  return it != fingers_.end() && it->second.down;
}

void Input::BeginFrame(float unscaledDelta) {
  pressedThisFrame_.clear();
  releasedThisFrame_.clear();
  // Fingers that ended last frame are gone now.
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->second.reportedEnd) {
      it = fingers_.erase(it);
    } else {
      it->second.began = false;
      ++it;
    }
  }
  for (auto& [id, f] : fingers_) f.sinceLast += unscaledDelta;

  // A touch's end is reported one frame after it happens, so a finger can hold one touch per frame.
  // A press on a finger whose touch has not been reported over waits for the next frame, and so
  // does every later event of that finger: its release and moves belong to the new touch.
  std::vector<Event> deferred;
  std::set<int> waiting;
  for (const Event& e : queue_) {
    bool fingerEvent = e.kind == EventKind::Down || e.kind == EventKind::Move || e.kind == EventKind::Up || e.kind == EventKind::Cancel;
    if (fingerEvent && waiting.count(e.finger)) {
      deferred.push_back(e);
      continue;
    }
    switch (e.kind) {
      case EventKind::Down: {
        auto found = fingers_.find(e.finger);
        if (found != fingers_.end()) {
          // A press on a finger still down means its release was lost: that touch is cancelled.
          if (!found->second.ended) found->second.canceled = true;
          deferred.push_back(e);
          waiting.insert(e.finger);
          break;
        }
        Finger& f = fingers_[e.finger];
        f.position = f.lastReported = e.position;
        f.down = f.began = true;
        break;
      }
      case EventKind::Move: {
        auto it = fingers_.find(e.finger);
        if (it == fingers_.end() || it->second.ended || it->second.canceled) break;
        it->second.position = e.position;
        break;
      }
      case EventKind::Up: {
        auto it = fingers_.find(e.finger);
        if (it == fingers_.end() || it->second.ended || it->second.canceled) break;
        it->second.position = e.position;
        it->second.ended = true;
        break;
      }
      case EventKind::Cancel: {
        auto it = fingers_.find(e.finger);
        if (it != fingers_.end() && !it->second.ended) it->second.canceled = true;
        break;
      }
      case EventKind::KeyDown:
        if (!held_.count(e.key)) pressedThisFrame_.insert(e.key);
        held_.insert(e.key);
        break;
      case EventKind::KeyUp:
        if (held_.erase(e.key)) releasedThisFrame_.insert(e.key);
        break;
    }
  }
  queue_ = std::move(deferred);

  touches_.clear();
  for (auto& [id, f] : fingers_) {
    Touch t;
    t.fingerId = id;
    t.position = f.position;
    t.deltaPosition = f.began ? Vec2(0.0f) : f.position - f.lastReported;
    t.deltaTime = f.sinceLast;
    if (f.began) {
      t.phase = TouchPhase::Began;
      // An end in the same frame is reported next frame.
    } else if (f.canceled) {
      t.phase = TouchPhase::Canceled;
      f.reportedEnd = true;
      f.down = false;
    } else if (f.ended) {
      t.phase = TouchPhase::Ended;
      f.reportedEnd = true;
      f.down = false;
    } else if (t.deltaPosition != Vec2(0.0f)) {
      t.phase = TouchPhase::Moved;
    } else {
      t.phase = TouchPhase::Stationary;
    }
    if (!f.began && t.phase != TouchPhase::Stationary) f.sinceLast = 0.0f;
    f.lastReported = f.position;
    touches_.push_back(t);
    if (id == 0 || fingers_.size() == 1) pointer_ = f.position;
  }
}

}  // namespace kx
