#pragma once
// Facts about the running build and device. The build's own facts are inline, so game code
// can read them without the platform library.
#include <string>

namespace kx::platform {

inline std::string ApplicationVersion() { return "1.0.0"; }
inline std::string PackageIdentifier() { return "com.kalvex.workshop"; }
// The game runs in a web browser (no quitting; links open in another tab).
inline bool IsBrowser() {
#ifdef __EMSCRIPTEN__
  return true;
#else
  return false;
#endif
}
bool HasWindow();

}  // namespace kx::platform
