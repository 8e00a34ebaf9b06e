#include "engine/input/input_script.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace kx {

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

std::optional<InputScript> InputScript::Parse(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& m) -> std::optional<InputScript> {
    if (error) *error = m;
    return std::nullopt;
  };
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("input script is not valid JSON");
  if (doc.is_object() && doc.contains("events")) doc = doc["events"];
  if (!doc.is_array()) return fail("input script must be a list of events");
  InputScript script;
  for (size_t i = 0; i < doc.size(); ++i) {
    const auto& e = doc[i];
    std::string where = "event " + std::to_string(i) + ": ";
    if (!e.is_object() || !e.contains("frame") || !e["frame"].is_number_integer() || !e.contains("type") || !e["type"].is_string())
      return fail(where + "needs a whole 'frame' and a 'type'");
    InputScriptEvent ev;
    ev.frame = e["frame"].get<int>();
    ev.type = e["type"].get<std::string>();
    if (ev.frame < 1) return fail(where + "frames count from 1");
    if (ev.type == "down" || ev.type == "move" || ev.type == "up" || ev.type == "cancel") {
      if (e.contains("finger") && !(e["finger"].is_number_integer() && std::in_range<int>(e["finger"].get<std::int64_t>())))
        return fail(where + "'finger' must be a whole number");
      ev.finger = e.value("finger", 0);
      if (ev.type != "cancel" && (!e.contains("x") || !e.contains("y") || !e["x"].is_number() || !e["y"].is_number()))
        return fail(where + "needs pixel 'x' and 'y'");
      if (ev.type != "cancel") ev.value = Vec3(e["x"].get<float>(), e["y"].get<float>(), 0.0f);
    } else if (ev.type == "key_down" || ev.type == "key_up") {
      auto key = e.contains("key") && e["key"].is_string() ? KeyFromName(e["key"].get<std::string>()) : std::nullopt;
      if (!key) return fail(where + "unknown 'key'");
      ev.key = *key;
    } else if (ev.type == "accel") {
      ev.value = Vec3(e.value("x", 0.0f), e.value("y", 0.0f), e.value("z", -1.0f));
    } else {
      return fail(where + "unknown type '" + ev.type + "'");
    }
    script.events_.push_back(ev);
  }
  std::stable_sort(script.events_.begin(), script.events_.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
  return script;
}

void InputScript::Feed(int frame, Input& input) const {
  for (const auto& e : events_) {
    if (e.frame != frame) continue;
    Vec2 p(e.value.x, e.value.y);
    if (e.type == "down") input.PressFinger(e.finger, p);
    else if (e.type == "move") input.MoveFinger(e.finger, p);
    else if (e.type == "up") input.ReleaseFinger(e.finger, p);
    else if (e.type == "cancel") input.CancelFinger(e.finger);
    else if (e.type == "key_down") input.PressKey(e.key);
    else if (e.type == "key_up") input.ReleaseKey(e.key);
    else if (e.type == "accel") input.SetAcceleration(e.value);
  }
}

int InputScript::LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

}  // namespace kx
