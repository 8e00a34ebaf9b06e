#pragma once
// Icon names: an icon is written to <folder>/<name>.png, where the name is the item's texture
// name ("icons/parts/barrel_standard"), so one image serves the menu card or part tile that
// shows it.
#include <optional>
#include <string>

// The file path of an icon below `folder`; empty with a message for an empty name, an
// absolute path, a "." or ".." segment, an empty segment or a backslash.
std::optional<std::string> IconFilePath(const std::string& folder, const std::string& iconName, std::string* error = nullptr);

// The icon name of a catalogue gun: its own icon, else "icons/guns/" + its id.
std::string GunIconName(const std::string& icon, const std::string& id);
