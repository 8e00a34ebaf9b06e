/*
 * Builds icon file paths and refuses names that are not plain relative paths, checking the name as
 * a whole first and then segment by segment.
 */
#include "ui/workshop/icon_capture.h"

#include <sstream>

std::optional<std::string> IconFilePath(const std::string& folder, const std::string& iconName, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = "icon name \"" + iconName + "\" " + why;
    return std::nullopt;
  };
  if (iconName.empty()) return fail("is empty");
  if (iconName.find('\\') != std::string::npos) return fail("contains a backslash");
  if (iconName.front() == '/') return fail("is an absolute path");
  std::stringstream segments(iconName);
  std::string segment;
  while (std::getline(segments, segment, '/')) {
    if (segment.empty()) return fail("has an empty segment");
    if (segment == "." || segment == "..") return fail("leaves its folder");
    if (segment.find('\0') != std::string::npos) return fail("contains a NUL");
  }
  // getline gives no empty last segment after a trailing slash, so "icons/guns/" passes the loop
  // and is caught here.
  if (iconName.back() == '/') return fail("has an empty segment");
  // An empty folder becomes ".", since a bare leading slash would make the path absolute.
  return (folder.empty() ? std::string(".") : folder) + "/" + iconName + ".png";
}

std::string GunIconName(const std::string& icon, const std::string& id) { return icon.empty() ? "icons/guns/" + id : icon; }
