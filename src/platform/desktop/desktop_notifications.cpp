/*
 * Finds the user's session bus, connects to it and gives the connection to the world's
 * NotificationService as its backend. A failure is logged and returns early, leaving the service's
 * present backend in place.
 */
#include "platform/desktop/desktop_notifications.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "platform/notifications/notification_service.h"

#ifdef KALVEX_HAS_DBUS
#include "platform/desktop/session_bus_notifications.h"
#endif

namespace kx::platform {

std::string SessionBusAddress() {
  // An empty variable counts as unset.
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  // No fallback that starts a bus (autolaunch): only the user's own, if it is there.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    // With an error_code, is_socket returns false for a missing path instead of throwing.
    std::error_code ec;
    std::filesystem::path bus = std::filesystem::path(runtime) / "bus";
    // A runtime folder of /run/user/1000 gives unix:path=/run/user/1000/bus.
    if (std::filesystem::is_socket(bus, ec)) return "unix:path=" + bus.string();
  }
  return {};
}

void InstallDesktopNotifications(World& world) {
#ifdef KALVEX_HAS_DBUS
  std::string address = SessionBusAddress();
  if (address.empty()) {
    Log::Info("Notifications: no session bus; reminders are off");
    return;
  }
  std::string error;
  auto backend = SessionBusNotifications::Connect(address, &error);
  if (!backend) {
    Log::Info("Notifications: the session bus cannot be reached (" + error + "); reminders are off");
    return;
  }
  world.System<NotificationService>().SetBackend(std::move(backend));
#else
  (void)world;
  Log::Info("Notifications: built without libdbus; reminders are off");
#endif
}

}  // namespace kx::platform
