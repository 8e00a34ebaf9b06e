#pragma once
// Installs the desktop's reminder backend: the user's session bus when there is one (reminders
// then outlive the game), else the recording one stays and the reason is logged.
#include <string>

namespace kx {
class World;
}

namespace kx::platform {

// The session bus address from the environment, or the user's runtime folder; empty if none.
std::string SessionBusAddress();
void InstallDesktopNotifications(World& world);

}  // namespace kx::platform
