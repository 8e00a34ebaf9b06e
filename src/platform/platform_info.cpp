#include "platform/platform_info.h"

namespace kx::platform {

std::string ApplicationVersion() { return "1.0.0"; }
std::string PackageIdentifier() { return "com.kalvex.workshop"; }
bool HasWindow() {
#ifdef KALVEX_HAS_WINDOW
  return true;
#else
  return false;
#endif
}

}  // namespace kx::platform
