/*
 * Runs the engine's world on a desktop, either in a window with a frame loop or off-screen for
 * pictures and timings. In both, a GlfwWindow supplies the current OpenGL context, then a
 * GlRenderBackend is built on it and handed to the world's Renderer. The frame loop polls events
 * into DesktopInput, steps the world, draws and swaps. The GL and link backends are replaced while
 * the window still exists, because they depend on it.
 */
#include "platform/desktop/desktop_app.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/frame_capture.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/desktop/desktop_input.h"
#include "platform/desktop/desktop_links.h"
#include "platform/links/link_service.h"
#include "platform/desktop/glfw_window.h"
#include "platform/desktop/openal_audio.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_backend.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kx::platform {

// The early returns come before anything is installed in the world, so a result of 1 leaves its
// backends as they were.
int RunWindowed(World& world, const WindowOptions& options) {
  std::string error;
  GlfwWindowOptions wo;
  wo.width = options.width;
  wo.height = options.height;
  wo.title = options.title;
  wo.visible = options.visible;
  wo.samples = options.samples;
  auto window = GlfwWindow::Create(wo, &error);
  if (!window) {
    Log::Error("No window: " + error);
    return 1;
  }
  // Asked once a window has made its context current. The sample count is fixed when a window is
  // created, so turning it off takes a second window.
  if (wo.samples > 0 && gl::SoftwareRasteriser()) {
    // Multisampling would cost a software renderer more than the whole frame.
    Log::Info("Software renderer: multisampling is off");
    wo.samples = 0;
    window.reset();
    window = GlfwWindow::Create(wo, &error);
    if (!window) {
      Log::Error("No window: " + error);
      return 1;
    }
  }
  auto gl = std::make_unique<gl::GlRenderBackend>();
  if (!gl->Ok()) {
    Log::Error("No window: the OpenGL renderer cannot start (" + gl->Error() + ")");
    return 1;
  }
  Renderer& renderer = world.System<Renderer>();
  renderer.SetBackend(std::move(gl));

  Audio& audio = world.System<Audio>();
  if (!options.mute) {
    std::string audioError;
    if (auto al = OpenAlAudioBackend::Create(&audioError)) audio.SetBackend(std::move(al));
    else Log::Info("Sound is off: " + audioError);
  }

  DesktopInput input(world.GetInput());
  window->SetInput(&input);
  LinkService& links = world.System<LinkService>();
  links.SetBackend(std::make_unique<DesktopLinks>(window.get()));

  using clock = std::chrono::steady_clock;
  int target = world.GetTime().TargetFrameRate();
  // The display may be at most 5% faster than the target: for 60 the limit is 63, so a 60 Hz
  // display gets vsync and a 144 Hz one is paced by the sleep at the end of the loop. A fixed
  // delta or a target of 0 turns vsync off.
  bool vsync = options.vsync && options.fixedDelta <= 0.0f && target > 0 && window->RefreshRate() <= static_cast<double>(target) * 1.05;
  window->SetVsync(vsync);

  // Frames asked for by the game (the icon key) are read back from this window.
  FrameCapture& capture = world.System<FrameCapture>();
  capture.SetServed(true);

  auto last = clock::now();
  int frames = 0;
  bool paused = false;
  while (!window->ShouldClose() && !world.QuitRequested()) {
    auto frameStart = clock::now();
    window->PollEvents();
    if (options.onFrame) options.onFrame(*window, frames);
    bool iconified = glfwGetWindowAttrib(window->Handle(), GLFW_ICONIFIED) != 0;
    if (iconified != paused) {
      paused = iconified;
      world.SetApplicationPaused(paused);
      audio.Backend().SetPaused(paused);
    }
    if (paused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Keeps the minimised time out of the next dt. The continue also skips the frame count, so
      // onFrame sees the same index again and maxFrames does not advance.
      last = clock::now();
      continue;
    }
    auto now = clock::now();
    float dt = options.fixedDelta > 0.0f ? options.fixedDelta : std::chrono::duration<float>(now - last).count();
    last = now;
    input.Update(dt);
    world.Step(dt);
    // An extra draw without UI, read back before the normal draw below replaces it and the buffers
    // are swapped. A failed read delivers an empty image.
    if (capture.Pending()) {
      bool ui = renderer.drawUi;
      renderer.drawUi = false;
      renderer.DrawFrame(window->FramebufferWidth(), window->FramebufferHeight());
      Image frame;
      if (!renderer.Backend().ReadPixels(frame)) frame = Image();
      renderer.drawUi = ui;
      capture.Deliver(frame);
    }
    renderer.DrawFrame(window->FramebufferWidth(), window->FramebufferHeight());
    window->SwapBuffers();
    // With maxFrames 3 this breaks when frames is 2, after the third swap.
    if (options.maxFrames > 0 && frames + 1 >= options.maxFrames) break;
    ++frames;

    target = world.GetTime().TargetFrameRate();
    // Measured from the frame's start, so work counts towards the period: at 60, a frame that took
    // 5 ms sleeps about 11.7 ms more, and a late one does not sleep.
    if (!vsync && target > 0 && options.fixedDelta <= 0.0f) std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / target));
  }
  // Closing the window is leaving for good: the game gets the pause it would get on a phone
  // (reminders are scheduled then).
  if (!paused) world.SetApplicationPaused(true);
  capture.SetServed(false);
  capture.Deliver(Image());
  // The GL objects go while the context is alive; the device closes before the window.
  renderer.SetBackend(nullptr);
  audio.SetBackend(std::make_unique<HeadlessAudioBackend>());
  // The window holds a plain pointer to input, which is destroyed before it on return.
  window->SetInput(nullptr);
  links.SetBackend(std::make_unique<RecordingLinkBackend>());
  return 0;
}

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(World& world, int width, int height, std::string* error, int samples) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    if (error) *error = "image size must be between 1 and 8192 pixels";
    return nullptr;
  }
  if (!DisplayAvailable(error)) return nullptr;
  GlfwWindowOptions wo;
  // Drawing goes to the target set below, so the window stays tiny and without multisampling.
  wo.width = 64;
  wo.height = 64;
  wo.visible = false;
  wo.resizable = false;
  wo.samples = 0;
  wo.title = "Kalvex (off-screen)";
  auto window = GlfwWindow::Create(wo, error);
  if (!window) return nullptr;
  // Declared after window, so a failed return destroys the backend while its context still exists.
  auto gl = std::make_unique<gl::GlRenderBackend>();
  if (!gl->Ok()) {
    if (error) *error = "the OpenGL renderer cannot start (" + gl->Error() + ")";
    return nullptr;
  }
  if (!gl->SetOffscreenTarget(width, height, samples)) {
    if (error) *error = "cannot make an off-screen target";
    return nullptr;
  }
  std::unique_ptr<OffscreenRenderer> r(new OffscreenRenderer());
  // A plain pointer that the destructor uses, so the world must outlive this object.
  r->world_ = &world;
  r->window_ = std::move(window);
  r->width_ = width;
  r->height_ = height;
  world.System<Renderer>().SetBackend(std::move(gl));
  r->ApplyScreenSize();
  return r;
}

OffscreenRenderer::~OffscreenRenderer() {
  // Another context may be current by now, and the backend has to go with its own one selected.
  // The window member is destroyed after this body. The backend in place before Create is not put
  // back.
  if (window_) window_->MakeCurrent();
  if (world_) world_->System<Renderer>().SetBackend(nullptr);
}

void OffscreenRenderer::ApplyScreenSize() { world_->GetInput().SetScreenSize(width_, height_); }

void OffscreenRenderer::RenderOnly() {
  window_->MakeCurrent();
  world_->System<Renderer>().DrawFrame(width_, height_);
  glFinish();
}

bool OffscreenRenderer::Render(Image& out) {
  window_->MakeCurrent();
  Renderer& renderer = world_->System<Renderer>();
  renderer.DrawFrame(width_, height_);
  return renderer.Backend().ReadPixels(out);
}

bool RenderScreenshot(World& world, int width, int height, const std::string& path) {
  std::string error;
  auto offscreen = OffscreenRenderer::Create(world, width, height, &error);
  if (!offscreen) {
    Log::Error("Cannot take a screenshot: " + error);
    return false;
  }
  Image image;
  if (!offscreen->Render(image)) {
    Log::Error("Cannot take a screenshot: the picture could not be read back");
    return false;
  }
  if (!image.WritePng(path, &error)) {
    Log::Error("Cannot write the screenshot " + path + ": " + error);
    return false;
  }
  Log::Info("Screenshot written to " + path);
  return true;
}

}  // namespace kx::platform
