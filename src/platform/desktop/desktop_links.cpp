/*
 * Opening depends only on starting a child process; sharing needs a live window, since GLFW's
 * clipboard call is made through its handle.
 */
#include "platform/desktop/desktop_links.h"

#include "engine/core/log.h"
#include "platform/desktop/glfw_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kx::platform {

bool DesktopLinks::Open(const std::string& url) {
  std::string error;
  if (spawner_.Start({opener_, url}, &error)) return true;
  Log::Warning("Links: cannot open a browser: " + error);
  return false;
}

bool DesktopLinks::Share(const std::string& text, const std::string& url) {
  if (!window_ || !window_->Handle()) return false;
  // Empty text leaves the url alone, without a leading space.
  std::string line = text.empty() ? url : text + " " + url;
  glfwSetClipboardString(window_->Handle(), line.c_str());
  Log::Info("Links: copied to the clipboard: " + line);
  return true;
}

}  // namespace kx::platform
