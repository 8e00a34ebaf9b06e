#pragma once
// Names that content uses to find its files (templates, scenes, materials, textures, clips,
// sounds): letters, digits, spaces, "_", "-" and "." in parts joined by "/"; no empty or
// dot-only parts (so no ".."), no leading "/", no backslashes, at most 255 characters.
#include <string>

namespace kx {

bool IsSafeContentName(const std::string& name);

}  // namespace kx
