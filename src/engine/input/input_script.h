#pragma once
// Timed input events for scripted runs: a JSON list of
//   {"frame": N, "type": "down"|"move"|"up"|"cancel", "finger": id, "x": px, "y": py}
//   {"frame": N, "type": "key_down"|"key_up", "key": "escape"}
//   {"frame": N, "type": "accel", "x": gx, "y": gy, "z": gz}
// Frame numbers count from 1, the first frame stepped; events are fed before that frame.
#include <optional>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace kx {

struct InputScriptEvent {
  int frame = 1;
  std::string type;
  int finger = 0;
  Vec3 value{0.0f};
  Key key = Key::Escape;
};

class InputScript {
 public:
  // Empty with a message when the text is not a valid script.
  static std::optional<InputScript> Parse(const std::string& text, std::string* error);
  void Add(InputScriptEvent event) { events_.push_back(event); }
  // Feeds the events of this frame number.
  void Feed(int frame, Input& input) const;
  int LastFrame() const;
  const std::vector<InputScriptEvent>& Events() const { return events_; }

 private:
  std::vector<InputScriptEvent> events_;
};

std::optional<Key> KeyFromName(const std::string& name);

}  // namespace kx
