#pragma once
// The WebGL 2 drawing surface of the page's canvas.
#include <memory>

namespace kx {
class World;
}

namespace kx::web {

class WebDisplay {
 public:
  // Null with a logged message when the browser offers no WebGL 2.
  static std::unique_ptr<WebDisplay> Create(const char* canvasSelector);
  ~WebDisplay();

  void Resize(int width, int height);
  void Draw(World& world);

 private:
  WebDisplay() = default;
  int context_ = 0;
  int width_ = 1, height_ = 1;
};

}  // namespace kx::web
