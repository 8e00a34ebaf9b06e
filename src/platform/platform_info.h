#pragma once
// Facts about the running build and device.
#include <string>

namespace kx::platform {

std::string ApplicationVersion();
std::string PackageIdentifier();
bool HasWindow();

}  // namespace kx::platform
