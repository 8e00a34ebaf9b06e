#pragma once
// Checks across the catalogue's guns: item ids join the gun id and the part path without a
// separator, so "Rifle" + "2Body/..." and "Rifle2" + "Body/..." would share unlock keys.
#include <string>
#include <utility>
#include <vector>

namespace kx {
class SceneObject;
}

// One message per id that two guns share; each gun is its id and its template root.
std::vector<std::string> ItemIdCollisions(const std::vector<std::pair<std::string, const kx::SceneObject*>>& guns);
