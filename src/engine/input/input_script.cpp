/*
 * Turns a JSON list of timed input events into a script and replays it into Input frame by frame.
 * Parse checks the text, passes each element through ReadEvent and gives up at the first bad one
 * with a message saying where it is. Accepted events stay sorted by frame, and Index maps each
 * frame to its run in that list, so Feed needs one lookup per frame. Code that changes the list
 * must keep the order and rebuild the index.
 */
#include "engine/input/input_script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/input/json_lines.h"

namespace kx {

// Matching is exact and case-sensitive, so "Space" is not found; "back" and "escape" give the same
// key.
std::optional<Key> KeyFromName(const std::string& name) {
  static const std::map<std::string, Key> keys = {
      {"escape", Key::Escape}, {"back", Key::Back}, {"space", Key::Space}, {"enter", Key::Enter}, {"left", Key::Left},
      {"right", Key::Right},   {"up", Key::Up},     {"down", Key::Down},   {"a", Key::A},         {"b", Key::B},
      {"c", Key::C},           {"d", Key::D},       {"f", Key::F},         {"p", Key::P},         {"q", Key::Q},
      {"r", Key::R},           {"s", Key::S},       {"t", Key::T},         {"w", Key::W},         {"x", Key::X},
      {"z", Key::Z},           {"shift", Key::Shift}};
  auto it = keys.find(name);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

namespace {

using Json = nlohmann::json;
using Type = InputScriptEvent::Type;

std::optional<Type> TypeFromName(const std::string& name) {
  static const std::map<std::string, Type> types = {{"down", Type::Down},       {"move", Type::Move},    {"up", Type::Up},
                                                    {"cancel", Type::Cancel},   {"key_down", Type::KeyDown},
                                                    {"key_up", Type::KeyUp},    {"accel", Type::Accel},
                                                    {"pause", Type::Pause},     {"resume", Type::Resume}};
  auto it = types.find(name);
  if (it == types.end()) return std::nullopt;
  return it->second;
}

// What a wrong value was, for a message: its kind, or the number itself.
std::string Describe(const Json& value) {
  // Other kinds are named without their content, so a long string or list cannot swell the
  // message.
  if (value.is_number()) return value.dump();
  return std::string(value.is_null() ? "null" : value.is_string() ? "a string" : value.is_boolean() ? "a boolean" : value.is_array() ? "a list" : "an object");
}

// Reads one event; on a bad field, the message naming it.
class EventReader {
 public:
  explicit EventReader(const Json& event) : event_(event) {}
  const std::string& Error() const { return error_; }

  // A whole number in lo..hi, checked before any conversion.
  bool WholeNumber(const char* field, int64_t lo, int64_t hi, int fallback, bool required, int& out) {
    auto it = event_.find(field);
    if (it == event_.end()) {
      if (required) return Fail(std::string("needs a whole '") + field + "'");
      out = fallback;
      return true;
    }
    const Json& v = *it;
    bool ok = false;
    // Unsigned goes first because is_number_integer is true for unsigned values too, and one of
    // 2^63 or more would turn negative when read as int64_t.
    if (v.is_number_unsigned()) {
      uint64_t n = v.get<uint64_t>();
      // The upper bound is compared unsigned, so the cast back to signed only happens once n is
      // known to fit; hi must not be negative.
      ok = n <= static_cast<uint64_t>(hi) && static_cast<int64_t>(n) >= lo;
      if (ok) out = static_cast<int>(n);
    } else if (v.is_number_integer()) {
      int64_t n = v.get<int64_t>();
      ok = n >= lo && n <= hi;
      if (ok) out = static_cast<int>(n);
    } else if (v.is_number_float()) {
      double d = v.get<double>();
      // Accepts 3.0 but not 3.5. The range is tested before the cast, since converting a double
      // that int cannot hold is undefined.
      ok = std::isfinite(d) && d == std::floor(d) && d >= static_cast<double>(lo) && d <= static_cast<double>(hi);
      if (ok) out = static_cast<int>(d);
    }
    if (ok) return true;
    return OutOfRange(field, "a whole number", std::to_string(lo), std::to_string(hi), v);
  }

  // A finite number within -limit..limit.
  bool Number(const char* field, float limit, float fallback, bool required, float& out) {
    auto it = event_.find(field);
    if (it == event_.end()) {
      if (required) return Fail(std::string("needs a number '") + field + "'");
      out = fallback;
      return true;
    }
    const Json& v = *it;
    if (v.is_number()) {
      double d = v.get<double>();
      // Compared as a double, before narrowing to float, so a huge value is refused rather than
      // converted.
      if (std::isfinite(d) && std::fabs(d) <= static_cast<double>(limit)) {
        out = static_cast<float>(d);
        return true;
      }
    }
    return OutOfRange(field, "a number", Json(-limit).dump(), Json(limit).dump(), v);
  }

  bool OutOfRange(const char* field, const char* kind, const std::string& lo, const std::string& hi, const Json& value) {
    std::string message = "'";
    message.append(field).append("' must be ").append(kind).append(" from ").append(lo).append(" to ").append(hi);
    return Fail(message.append(", not ").append(Describe(value)));
  }

  // Returns false in every case, so a check can record its message and fail in one return
  // statement.
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

 private:
  // Held by reference, so the JSON element must outlive the reader; ReadEvent keeps the reader
  // within its own call.
  const Json& event_;
  std::string error_;
};

// Reads one event, or says what is wrong with it.
std::optional<InputScriptEvent> ReadEvent(const Json& e, std::string& error) {
  if (!e.is_object()) {
    error = "an event must be an object, not " + Describe(e);
    return std::nullopt;
  }
  EventReader r(e);
  InputScriptEvent ev;
  // Copies the message out of the reader, so it must run after the failing check has recorded one.
  auto failed = [&]() -> std::optional<InputScriptEvent> {
    error = r.Error();
    return std::nullopt;
  };
  if (!r.WholeNumber("frame", 1, InputScript::kMaxFrame, 1, true, ev.frame)) return failed();
  auto typeField = e.find("type");
  if (typeField == e.end() || !typeField->is_string()) {
    r.Fail("needs a 'type' string" + (typeField == e.end() ? std::string() : ", not " + Describe(*typeField)));
    return failed();
  }
  auto type = TypeFromName(typeField->get<std::string>());
  if (!type) {
    r.Fail("unknown 'type' " + typeField->dump());
    return failed();
  }
  ev.type = *type;
  switch (ev.type) {
    case Type::Down:
    case Type::Move:
    case Type::Up:
      if (!r.Number("x", InputScript::kMaxPixels, 0.0f, true, ev.value.x) || !r.Number("y", InputScript::kMaxPixels, 0.0f, true, ev.value.y))
        return failed();
      [[fallthrough]];
    case Type::Cancel:
      // Down, move and up arrive here too, after their position; without a "finger" the event
      // belongs to finger 0, the primary pointer.
      if (!r.WholeNumber("finger", 0, InputScript::kMaxFinger, 0, false, ev.finger)) return failed();
      break;
    case Type::KeyDown:
    case Type::KeyUp: {
      auto keyField = e.find("key");
      // A missing key, a non-string and an unknown name all end as an empty optional; the message
      // below tells a missing one from the rest.
      auto key = keyField != e.end() && keyField->is_string() ? KeyFromName(keyField->get<std::string>()) : std::nullopt;
      if (!key) {
        r.Fail(keyField == e.end() ? "needs a 'key'" : "unknown 'key' " + keyField->dump());
        return failed();
      }
      ev.key = *key;
      break;
    }
    case Type::Accel:
      // Axes left out take the resting value (0, 0, -1) that Input starts with, so giving x as 0.5
      // alone yields (0.5, 0, -1).
      if (!r.Number("x", InputScript::kMaxAcceleration, 0.0f, false, ev.value.x) ||
          !r.Number("y", InputScript::kMaxAcceleration, 0.0f, false, ev.value.y) ||
          !r.Number("z", InputScript::kMaxAcceleration, -1.0f, false, ev.value.z))
        return failed();
      break;
    case Type::Pause:
    case Type::Resume:
      break;
  }
  return ev;
}

}  // namespace

std::optional<InputScript> InputScript::Parse(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& m) -> std::optional<InputScript> {
    if (error) *error = m;
    return std::nullopt;
  };
  // The JSON reader would stop at a NUL byte and take what follows for the end of the text.
  const size_t nul = text.find('\0');
  // Parsing with exceptions off reports bad text as a discarded value; text with a NUL is given
  // the same value, so one check covers both.
  const Json doc = nul == std::string::npos ? Json::parse(text, nullptr, false) : Json(Json::value_t::discarded);
  if (doc.is_discarded()) {
    int line = nul == std::string::npos ? JsonErrorLine(text) : 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    return fail("line " + std::to_string(std::max(1, line)) + ": input script is not valid JSON");
  }
  // Both a bare list and an object holding the list under "events" are accepted; an object without
  // that field fails the list check below.
  const bool wrapped = doc.is_object() && doc.contains("events");
  const Json& list = wrapped ? doc.at("events") : doc;
  if (!list.is_array()) return fail("input script must be a list of events");
  const std::vector<int> lines = ListElementLines(text, wrapped ? "events" : "");
  InputScript script;
  script.events_.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    std::string problem;
    auto ev = ReadEvent(list[i], problem);
    if (!ev) {
      // Lines are matched to events by index; if there is no entry for this one, the message gives
      // just the event's number, counted from 1.
      std::string where = i < lines.size() ? "line " + std::to_string(lines[i]) + ", " : "";
      return fail(where + "event " + std::to_string(i + 1) + ": " + problem);
    }
    script.events_.push_back(*ev);
  }
  // The sort must be stable: events of one frame keep their written order, or a down and up in the
  // same frame could swap.
  std::stable_sort(script.events_.begin(), script.events_.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
  script.Index();
  return script;
}

void InputScript::Index() {
  byFrame_.clear();
  for (size_t i = 0; i < events_.size(); ++i) {
    Span& span = byFrame_[events_[i].frame];
    // An end is one past the last index, so 0 marks a span not yet filled. Frames 5, 5, 9 give 5
    // the range 0 to 2 and 9 the range 2 to 3, ends excluded.
    if (span.end == 0) span.begin = i;
    span.end = i + 1;
  }
}

void InputScript::Add(InputScriptEvent event) {
  // upper_bound puts the event after those already in its frame, so events added to one frame
  // replay in the order of the calls.
  auto at = std::upper_bound(events_.begin(), events_.end(), event.frame, [](int frame, const auto& e) { return frame < e.frame; });
  events_.insert(at, event);
  // The insertion shifts every later position, so the old spans no longer fit and the whole index
  // is rebuilt.
  Index();
}

// Looks up this exact frame, so a frame number the caller skips loses its events. Touches and keys
// queue until Input::BeginFrame, so feed a frame before beginning it; acceleration applies at
// once.
void InputScript::Feed(int frame, Input& input, const std::function<void(bool)>& onPause) const {
  auto found = byFrame_.find(frame);
  if (found == byFrame_.end()) return;
  for (size_t i = found->second.begin; i < found->second.end; ++i) {
    const InputScriptEvent& e = events_[i];
    Vec2 p(e.value.x, e.value.y);
    switch (e.type) {
      case Type::Down: input.PressFinger(e.finger, p); break;
      case Type::Move: input.MoveFinger(e.finger, p); break;
      case Type::Up: input.ReleaseFinger(e.finger, p); break;
      case Type::Cancel: input.CancelFinger(e.finger); break;
      case Type::KeyDown: input.PressKey(e.key); break;
      case Type::KeyUp: input.ReleaseKey(e.key); break;
      case Type::Accel: input.SetAcceleration(e.value); break;
      case Type::Pause:
      case Type::Resume:
        // The callback gets true for pause and false for resume; without one, both are dropped.
        if (onPause) onPause(e.type == Type::Pause);
        break;
    }
  }
}

// The sorted order puts the highest frame last; 0 for an empty script lies below the lowest frame
// Parse accepts, which is 1.
int InputScript::LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

}  // namespace kx
