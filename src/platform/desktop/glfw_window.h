#pragma once
// A GLFW window with an OpenGL 3.3 core context, feeding its events to DesktopInput.
#include <memory>
#include <string>

#include "platform/desktop/desktop_input.h"

struct GLFWwindow;

namespace kx::platform {

struct GlfwWindowOptions {
  int width = 1280;
  int height = 720;
  std::string title = "Kalvex";
  bool visible = true;
  bool resizable = true;
  int samples = 4;  // multisampling of the window's framebuffer
};

class GlfwWindow {
 public:
  // Null with a reason when there is no display or no OpenGL 3.3 context.
  static std::unique_ptr<GlfwWindow> Create(const GlfwWindowOptions& options, std::string* error = nullptr);
  ~GlfwWindow();
  GlfwWindow(const GlfwWindow&) = delete;
  GlfwWindow& operator=(const GlfwWindow&) = delete;

  void MakeCurrent();
  void SetVsync(bool on);
  bool ShouldClose() const;
  void RequestClose();
  void PollEvents();
  void SwapBuffers();
  int FramebufferWidth() const { return fbW_; }
  int FramebufferHeight() const { return fbH_; }
  int WindowWidth() const { return winW_; }
  int WindowHeight() const { return winH_; }
  double RefreshRate() const;
  GLFWwindow* Handle() const { return window_; }

  // Window events go to this input translator (none when null).
  void SetInput(DesktopInput* input);

  // The same paths as the window system's own events, for tests and tools.
  void SimulateCursor(double x, double y);
  void SimulateMouseButton(DesktopInput::Button button, bool pressed, bool ctrl = false);
  void SimulateScroll(double offsetY);
  void SimulateKey(int glfwKey, bool pressed);

 private:
  GlfwWindow() = default;
  static void OnCursor(GLFWwindow* w, double x, double y);
  static void OnButton(GLFWwindow* w, int button, int action, int mods);
  static void OnScroll(GLFWwindow* w, double dx, double dy);
  static void OnKey(GLFWwindow* w, int key, int scancode, int action, int mods);
  static void OnSize(GLFWwindow* w, int width, int height);
  static void OnFocus(GLFWwindow* w, int focused);
  static void OnLeave(GLFWwindow* w, int entered);
  void RefreshSizes();

  GLFWwindow* window_ = nullptr;
  DesktopInput* input_ = nullptr;
  int fbW_ = 1, fbH_ = 1, winW_ = 1, winH_ = 1;
};

// Whether a window can be opened here; the reason when not.
bool DisplayAvailable(std::string* reason = nullptr);

}  // namespace kx::platform
