/*
 * Opens GLFW windows with their OpenGL context and passes window events on to a DesktopInput. GLFW
 * is started on first use and stays up. Create stores the object as the window's user pointer, and
 * the static callbacks fetch it back through Self while events are polled. The Simulate methods
 * call the same callbacks, so a test also exercises the translation of buttons and keys. Without
 * an input set, only the sizes are tracked.
 */
#include "platform/desktop/glfw_window.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "platform/gl/gl_api.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kx::platform {
namespace {

int gLiveWindows = 0;
bool gInitialised = false;
// Latest message from GLFW; Create clears it so that a failure is not blamed on an older error.
std::string gLastGlfwError;

void ErrorCallback(int code, const char* description) { gLastGlfwError = description ? description : "unknown GLFW error"; }

bool EnsureGlfw(std::string* reason) {
  if (gInitialised) return true;
  // GLFW allows this before glfwInit, so a failed start leaves its reason in gLastGlfwError.
  // gInitialised stays false then, and the next call tries again.
  glfwSetErrorCallback(ErrorCallback);
  if (!glfwInit()) {
    if (reason) *reason = "cannot start the window system: " + (gLastGlfwError.empty() ? std::string("no display") : gLastGlfwError);
    return false;
  }
  gInitialised = true;
  return true;
}

// The window system stays up once started: the graphics driver it loads keeps caches for
// the life of the process, and unloading it between windows gains nothing.
void ReleaseGlfw() {}

// For an unmapped key the returned Escape is only a filler, so the caller must check known first.
Key MapKey(int key, bool& known) {
  known = true;
  switch (key) {
    case GLFW_KEY_ESCAPE:
    case GLFW_KEY_BACKSPACE: return Key::Escape;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_LEFT: return Key::Left;
    case GLFW_KEY_RIGHT: return Key::Right;
    case GLFW_KEY_UP: return Key::Up;
    case GLFW_KEY_DOWN: return Key::Down;
    case GLFW_KEY_A: return Key::A;
    case GLFW_KEY_B: return Key::B;
    case GLFW_KEY_C: return Key::C;
    case GLFW_KEY_D: return Key::D;
    case GLFW_KEY_F: return Key::F;
    case GLFW_KEY_P: return Key::P;
    case GLFW_KEY_Q: return Key::Q;
    case GLFW_KEY_R: return Key::R;
    case GLFW_KEY_S: return Key::S;
    case GLFW_KEY_T: return Key::T;
    case GLFW_KEY_W: return Key::W;
    case GLFW_KEY_X: return Key::X;
    case GLFW_KEY_Z: return Key::Z;
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT: return Key::Shift;
    default: known = false; return Key::Escape;
  }
}

GlfwWindow* Self(GLFWwindow* w) { return static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w)); }

}  // namespace

bool DisplayAvailable(std::string* reason) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Empty variables count as unset, and GLFW is not started unless one of the two is filled.
  if ((!display || !*display) && (!wayland || !*wayland)) {
    if (reason) *reason = "no display (DISPLAY is not set)";
    return false;
  }
  if (!EnsureGlfw(reason)) return false;
  ReleaseGlfw();
  return true;
}

std::unique_ptr<GlfwWindow> GlfwWindow::Create(const GlfwWindowOptions& options, std::string* error) {
  if (!EnsureGlfw(error)) return nullptr;
  // Hints persist from one window to the next, so they go back to the defaults first.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SAMPLES, options.samples);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  gLastGlfwError.clear();
  GLFWwindow* handle = glfwCreateWindow(std::max(16, options.width), std::max(16, options.height), options.title.c_str(), nullptr, nullptr);
  // Multisampling may be what was refused; the other hints still hold for the second try.
  if (!handle && options.samples > 0) {
    glfwWindowHint(GLFW_SAMPLES, 0);
    handle = glfwCreateWindow(std::max(16, options.width), std::max(16, options.height), options.title.c_str(), nullptr, nullptr);
  }
  if (!handle) {
    if (error) *error = "cannot open an OpenGL 3.3 window: " + (gLastGlfwError.empty() ? std::string("unknown reason") : gLastGlfwError);
    ReleaseGlfw();
    return nullptr;
  }
  std::unique_ptr<GlfwWindow> w(new GlfwWindow());
  w->window_ = handle;
  ++gLiveWindows;
  // The object lives on the heap and cannot be copied, so this address stays valid when the
  // unique_ptr is moved.
  glfwSetWindowUserPointer(handle, w.get());
  glfwMakeContextCurrent(handle);
  glfwSetCursorPosCallback(handle, OnCursor);
  glfwSetMouseButtonCallback(handle, OnButton);
  glfwSetScrollCallback(handle, OnScroll);
  glfwSetKeyCallback(handle, OnKey);
  glfwSetFramebufferSizeCallback(handle, OnSize);
  glfwSetWindowFocusCallback(handle, OnFocus);
  glfwSetCursorEnterCallback(handle, OnLeave);
  // No input is set yet, so this only fills in the sizes.
  w->RefreshSizes();
  return w;
}

GlfwWindow::~GlfwWindow() {
  if (window_) {
    // The context goes with the window, so GL objects made in it must be released earlier.
    glfwDestroyWindow(window_);
    --gLiveWindows;
  }
  ReleaseGlfw();
}

void GlfwWindow::MakeCurrent() { glfwMakeContextCurrent(window_); }
// glfwSwapInterval acts on the current context, not on window_, so this window's context has to be
// current.
void GlfwWindow::SetVsync(bool on) { glfwSwapInterval(on ? 1 : 0); }
bool GlfwWindow::ShouldClose() const { return glfwWindowShouldClose(window_) != 0; }
void GlfwWindow::RequestClose() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
void GlfwWindow::PollEvents() { glfwPollEvents(); }
void GlfwWindow::SwapBuffers() { glfwSwapBuffers(window_); }

double GlfwWindow::RefreshRate() const {
  // The primary monitor is asked, whichever one the window is on; 60 stands in when no rate is
  // known.
  GLFWmonitor* m = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
  return mode && mode->refreshRate > 0 ? mode->refreshRate : 60.0;
}

void GlfwWindow::SetInput(DesktopInput* input) {
  input_ = input;
  // Gives the new input its sizes at once; it would otherwise wait for the next resize.
  RefreshSizes();
}

void GlfwWindow::RefreshSizes() {
  // Framebuffer pixels and window coordinates differ on scaled displays, and DesktopInput needs
  // both to convert the cursor.
  glfwGetFramebufferSize(window_, &fbW_, &fbH_);
  glfwGetWindowSize(window_, &winW_, &winH_);
  if (input_) input_->SetSizes(winW_, winH_, fbW_, fbH_);
}

void GlfwWindow::OnCursor(GLFWwindow* w, double x, double y) {
  if (auto* self = Self(w); self && self->input_) self->input_->CursorMoved(x, y);
}

void GlfwWindow::OnButton(GLFWwindow* w, int button, int action, int mods) {
  auto* self = Self(w);
  if (!self || !self->input_ || action == GLFW_REPEAT) return;
  DesktopInput::Button b = button == GLFW_MOUSE_BUTTON_RIGHT ? DesktopInput::Button::Right
                           : button == GLFW_MOUSE_BUTTON_MIDDLE ? DesktopInput::Button::Middle
                                                                 : DesktopInput::Button::Left;
  // Extra buttons fell through to Left above; without this return, button 3 would act as a left
  // click.
  if (button > GLFW_MOUSE_BUTTON_MIDDLE) return;
  // The Super key counts as Ctrl here.
  self->input_->MouseButton(b, action == GLFW_PRESS, (mods & (GLFW_MOD_CONTROL | GLFW_MOD_SUPER)) != 0);
}

void GlfwWindow::OnScroll(GLFWwindow* w, double dx, double dy) {
  if (auto* self = Self(w); self && self->input_) self->input_->Scrolled(dy);
}

void GlfwWindow::OnKey(GLFWwindow* w, int key, int scancode, int action, int mods) {
  auto* self = Self(w);
  if (!self || !self->input_ || action == GLFW_REPEAT) return;
  bool known = false;
  Key k = MapKey(key, known);
  if (known) self->input_->KeyChanged(k, action == GLFW_PRESS);
}

void GlfwWindow::OnSize(GLFWwindow* w, int width, int height) {
  // The size passed in covers the framebuffer alone, so both sizes are read again.
  if (auto* self = Self(w)) self->RefreshSizes();
}

void GlfwWindow::OnFocus(GLFWwindow* w, int focused) {
  if (auto* self = Self(w); self && self->input_ && !focused) self->input_->CancelAll();
}

void GlfwWindow::OnLeave(GLFWwindow* w, int entered) {
  // Dragging out of the window keeps the finger down (the window still gets the motion).
}

void GlfwWindow::SimulateCursor(double x, double y) { OnCursor(window_, x, y); }

void GlfwWindow::SimulateMouseButton(DesktopInput::Button button, bool pressed, bool ctrl) {
  // Turned back into a GLFW code so that the event passes OnButton's own mapping.
  int b = button == DesktopInput::Button::Right ? GLFW_MOUSE_BUTTON_RIGHT
          : button == DesktopInput::Button::Middle ? GLFW_MOUSE_BUTTON_MIDDLE
                                                   : GLFW_MOUSE_BUTTON_LEFT;
  OnButton(window_, b, pressed ? GLFW_PRESS : GLFW_RELEASE, ctrl ? GLFW_MOD_CONTROL : 0);
}

void GlfwWindow::SimulateScroll(double offsetY) { OnScroll(window_, 0.0, offsetY); }

// Takes a GLFW key code; one that MapKey does not know has no effect.
void GlfwWindow::SimulateKey(int glfwKey, bool pressed) { OnKey(window_, glfwKey, 0, pressed ? GLFW_PRESS : GLFW_RELEASE, 0); }

}  // namespace kx::platform
