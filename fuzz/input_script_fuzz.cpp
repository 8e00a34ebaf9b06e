// Fuzzes the input-script parser and the touch queue it feeds. A script that parses holds only
// values in range, reads back the same from its own JSON, and played into the input gives every
// press exactly one touch with one end, in order. A refusal names a line, when the text is JSON.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/input/json_lines.h"

namespace {

using Json = nlohmann::json;
using Type = kx::InputScriptEvent::Type;

// Aborts instead of using assert, so a broken property stops the fuzzer in builds with NDEBUG too.
void Check(bool ok) {
  if (!ok) std::abort();
}

const char* NameOf(Type type) {
  switch (type) {
    case Type::Down: return "down";
    case Type::Move: return "move";
    case Type::Up: return "up";
    case Type::Cancel: return "cancel";
    case Type::KeyDown: return "key_down";
    case Type::KeyUp: return "key_up";
    case Type::Accel: return "accel";
    case Type::Pause: return "pause";
    case Type::Resume: return "resume";
  }
  return "";
}

// Finds the name by trying each one through KeyFromName. A key name that the parser accepts must
// be in this list, or the round trip writes an empty name for it.
std::string KeyName(kx::Key key) {
  for (const char* name : {"escape", "space", "enter", "left", "right", "up", "down", "a", "b", "c", "d", "f", "p", "q", "r", "s", "t", "w", "x", "z", "shift"})
    if (kx::KeyFromName(name) == key) return name;
  return "";
}

// Writes just the fields that belong to the event's type: a cancel has a finger but no position,
// and pause and resume have only their frame.
Json Write(const kx::InputScript& script) {
  Json list = Json::array();
  for (const auto& e : script.Events()) {
    Json j = {{"frame", e.frame}, {"type", NameOf(e.type)}};
    if (e.type == Type::KeyDown || e.type == Type::KeyUp) {
      j["key"] = KeyName(e.key);
    } else if (e.type == Type::Accel) {
      j["x"] = e.value.x, j["y"] = e.value.y, j["z"] = e.value.z;
    } else if (e.type != Type::Pause && e.type != Type::Resume) {
      j["finger"] = e.finger;
      if (e.type != Type::Cancel) j["x"] = e.value.x, j["y"] = e.value.y;
    }
    list.push_back(j);
  }
  return list;
}

// Compares values exactly, since a float survives the trip through JSON unchanged. Fields that
// Write leaves out, such as a cancel's position, are compared too, so the parser must give them
// the same value on both reads.
bool SameEvents(const kx::InputScript& a, const kx::InputScript& b) {
  if (a.Events().size() != b.Events().size()) return false;
  for (size_t i = 0; i < a.Events().size(); ++i) {
    const auto &x = a.Events()[i], &y = b.Events()[i];
    if (x.frame != y.frame || x.type != y.type || x.value != y.value) return false;
    if ((x.type == Type::KeyDown || x.type == Type::KeyUp) ? x.key != y.key : x.type != Type::Accel && x.finger != y.finger) return false;
  }
  return true;
}

void CheckValues(const kx::InputScript& script) {
  // Starting from 0 makes an empty script report a last frame of 0. Frames may repeat but not go
  // back.
  int last = 0;
  for (const auto& e : script.Events()) {
    Check(e.frame >= 1 && e.frame <= kx::InputScript::kMaxFrame && e.frame >= last);
    last = e.frame;
    Check(e.finger >= 0 && e.finger <= kx::InputScript::kMaxFinger);
    float limit = e.type == Type::Accel ? kx::InputScript::kMaxAcceleration : kx::InputScript::kMaxPixels;
    for (float v : {e.value.x, e.value.y, e.value.z}) Check(std::isfinite(v) && std::fabs(v) <= limit);
  }
  Check(script.LastFrame() == last);
}

// Plays the script's frames into the input and follows each finger's touches.
void CheckTouches(const kx::InputScript& script) {
  std::map<int, int> presses;
  // A set, so that a frame shared by several events is fed once, and in ascending order.
  std::set<int> frames;
  for (const auto& e : script.Events()) {
    frames.insert(e.frame);
    if (e.type == Type::Down) ++presses[e.finger];
  }
  kx::Input input;
  std::map<int, int> began, ended;
  std::set<int> live;
  // Has to run after every BeginFrame, since it carries the live fingers from one frame to the
  // next. A touch may begin only on a finger that is not live, and any other phase needs a live
  // one.
  auto follow = [&] {
    for (const kx::Touch& t : input.Touches()) {
      bool isLive = live.count(t.fingerId) > 0;
      if (t.phase == kx::TouchPhase::Began) {
        Check(!isLive);
        live.insert(t.fingerId);
        ++began[t.fingerId];
      } else {
        Check(isLive);
        if (t.phase == kx::TouchPhase::Ended || t.phase == kx::TouchPhase::Canceled) {
          live.erase(t.fingerId);
          ++ended[t.fingerId];
        }
      }
    }
    // A finger that is still down must be reported in each frame, even when it did not move.
    for (int finger : live) {
      bool reported = false;
      for (const kx::Touch& t : input.Touches()) reported = reported || t.fingerId == finger;
      Check(reported);
    }
  };
  for (int frame : frames) {
    // Gaps between frame numbers are skipped: events at frames 10 and 1000 are played in two
    // successive input frames.
    script.Feed(frame, input);
    input.BeginFrame(1.0f / 45.0f);
    follow();
  }
  // Deferred presses come one per frame or two: enough empty frames drain them all.
  for (size_t i = 0; i < 2 * script.Events().size() + 4; ++i) {
    input.BeginFrame(1.0f / 45.0f);
    follow();
  }
  for (const auto& [finger, count] : presses) {
    // The subscript yields 0 for a finger that never began, so a lost press shows up as a
    // mismatch.
    Check(began[finger] == count);
    // A script may end with a finger still down: three presses then have three begins but two
    // ends.
    Check(ended[finger] == count - (live.count(finger) ? 1 : 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = kx::InputScript::Parse(text, &error);
  Json doc = Json::parse(text, nullptr, false);
  const bool wrapped = !doc.is_discarded() && doc.is_object() && doc.contains("events");
  const Json* list = doc.is_discarded() ? nullptr : wrapped ? &doc["events"] : &doc;
  // Holds for refused scripts too: the line finder must give one line for each element of the
  // list.
  if (list && list->is_array()) Check(kx::ListElementLines(text, wrapped ? "events" : "").size() == list->size());
  if (!script) {
    Check(!error.empty());
    // The error must start with "line " for text that is not JSON and for a non-empty list. Only a
    // document without a list, or with an empty one, may be refused without a line.
    if (!list || (list->is_array() && !list->empty())) Check(error.rfind("line ", 0) == 0);
    return 0;
  }
  // The parser may not drop or add events silently.
  Check(list && list->is_array() && script->Events().size() == list->size());
  CheckValues(*script);
  std::string again;
  auto reread = kx::InputScript::Parse(Write(*script).dump(), &again);
  Check(reread && SameEvents(*script, *reread));
  CheckTouches(*script);
  return 0;
}
