/*
 * Whether the build has a window is fixed at compile time by KALVEX_HAS_WINDOW.
 */
#include "platform/platform_info.h"

namespace kx::platform {

bool HasWindow() {
#ifdef KALVEX_HAS_WINDOW
  return true;
#else
  return false;
#endif
}

}  // namespace kx::platform
