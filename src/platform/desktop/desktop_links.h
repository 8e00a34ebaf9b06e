#pragma once
// Links on the desktop: a page opens in the user's browser through the opener program
// (xdg-open), started without a shell with the url as its only argument; a share puts
// "text url" on the clipboard of the game's window.
#include <string>

#include "platform/desktop/spawn.h"
#include "platform/links/link_service.h"

namespace kx::platform {

class GlfwWindow;

class DesktopLinks : public LinkBackend {
 public:
  // `window` gives the clipboard (null: sharing fails); `opener` is looked up in PATH.
  explicit DesktopLinks(GlfwWindow* window, std::string opener = "xdg-open") : window_(window), opener_(std::move(opener)) {}
  bool Open(const std::string& url) override;
  bool Share(const std::string& text, const std::string& url) override;
  const char* Name() const override { return "desktop"; }
  Spawner& Children() { return spawner_; }

 private:
  GlfwWindow* window_;
  std::string opener_;
  Spawner spawner_;
};

}  // namespace kx::platform
