#pragma once
// Timed input events for scripted runs: a JSON list of
//   {"frame": N, "type": "down"|"move"|"up"|"cancel", "finger": id, "x": px, "y": py}
//   {"frame": N, "type": "key_down"|"key_up", "key": "escape"}
//   {"frame": N, "type": "accel", "x": gx, "y": gy, "z": gz}
//   {"frame": N, "type": "pause"|"resume"}   (the application leaves or returns to the foreground)
// or an object holding that list under "events". Frame numbers count from 1, the first frame
// stepped; events are fed before that frame, in the order written. "finger" defaults to 0;
// the acceleration defaults to (0, 0, -1) g.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/input.h"

namespace kx {

struct InputScriptEvent {
  enum class Type { Down, Move, Up, Cancel, KeyDown, KeyUp, Accel, Pause, Resume };
  int frame = 1;
  Type type = Type::Down;
  int finger = 0;
  Vec3 value{0.0f};
  Key key = Key::Escape;
};

class InputScript {
 public:
  // Ranges a script is held to; anything outside is refused with the line it is on.
  static constexpr int kMaxFrame = 1'000'000'000;
  static constexpr int kMaxFinger = 1023;
  static constexpr float kMaxPixels = 100000.0f;
  static constexpr float kMaxAcceleration = 1000.0f;

  // Empty with a message when the text is not a valid script.
  static std::optional<InputScript> Parse(const std::string& text, std::string* error);
  // Adds an event after those already at its frame.
  void Add(InputScriptEvent event);
  // Feeds the events of this frame number; pause and resume go to `onPause` (true: paused).
  void Feed(int frame, Input& input, const std::function<void(bool)>& onPause = {}) const;
  int LastFrame() const;
  // All events, by frame and then as written.
  const std::vector<InputScriptEvent>& Events() const { return events_; }

 private:
  struct Span {
    size_t begin = 0, end = 0;
  };
  void Index();

  std::vector<InputScriptEvent> events_;
  std::unordered_map<int, Span> byFrame_;
};

std::optional<Key> KeyFromName(const std::string& name);

}  // namespace kx
