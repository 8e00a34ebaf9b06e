#pragma once
// The WebGL 2 drawing surface of the page's canvas, drawn by the engine's OpenGL ES 3.0 backend.
#include <memory>

namespace kx {
class World;
}

namespace kx::web {

class WebDisplay {
 public:
  // Null with a logged message when the browser offers no WebGL 2 or the renderer cannot
  // start on it. Installs the renderer backend in the world.
  static std::unique_ptr<WebDisplay> Create(const char* canvasSelector, World& world);
  ~WebDisplay();

  void Resize(int width, int height);
  void Draw(World& world);

 private:
  WebDisplay() = default;
  World* world_ = nullptr;
  int context_ = 0;
  int width_ = 1, height_ = 1;
};

}  // namespace kx::web
