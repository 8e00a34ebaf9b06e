#pragma once
// The desktop host: a window that steps the world in real time, draws it with OpenGL and
// plays its sounds through OpenAL; and off-screen rendering for screenshots and benchmarks.
#include <functional>
#include <memory>
#include <string>

#include "engine/render/texture.h"

namespace kx {
class World;
}

namespace kx::platform {

class GlfwWindow;

struct WindowOptions {
  int width = 1280;  // window size in screen coordinates (16:9 landscape)
  int height = 720;
  std::string title = "Kalvex";
  bool mute = false;    // silent audio backend
  bool vsync = true;    // where the display's refresh rate allows the target frame rate
  bool visible = true;
  int maxFrames = 0;    // stop after this many frames; 0 runs until the window closes
  int samples = 4;      // multisampling
  // Frame length in seconds for reproducible runs (tools, tests); 0 follows real time.
  float fixedDelta = 0.0f;
  // Called at the start of every frame, before the world steps (scripted runs, tests).
  std::function<void(GlfwWindow& window, int frame)> onFrame;
};

// Opens the window and runs the frame loop until the window closes or the world quits.
// Returns 0, or 1 with a logged reason when no window can be opened.
int RunWindowed(World& world, const WindowOptions& options);

// Draws the world as it is now (no frame is stepped) off-screen at width x height and writes
// a PNG. False with a logged reason when there is no display or the file cannot be written.
bool RenderScreenshot(World& world, int width, int height, const std::string& path);

// An off-screen OpenGL target installed as the world's renderer backend for its lifetime.
// Needs a display (a hidden window carries the context).
class OffscreenRenderer {
 public:
  static std::unique_ptr<OffscreenRenderer> Create(World& world, int width, int height, std::string* error = nullptr, int samples = 4);
  ~OffscreenRenderer();

  // Sets the input's screen size to the target's, so cameras use its aspect.
  void ApplyScreenSize();
  // Draws the world's current state and reads it back.
  bool Render(Image& out);
  // Draws without reading back (waits for the GPU so timings are honest).
  void RenderOnly();
  int Width() const { return width_; }
  int Height() const { return height_; }
  GlfwWindow& Window() { return *window_; }

 private:
  OffscreenRenderer() = default;
  World* world_ = nullptr;
  std::unique_ptr<GlfwWindow> window_;
  int width_ = 0, height_ = 0;
};

}  // namespace kx::platform
