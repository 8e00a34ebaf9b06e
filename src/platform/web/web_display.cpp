#include "platform/web/web_display.h"

#include <emscripten/html5.h>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_backend.h"

namespace kx::web {

std::unique_ptr<WebDisplay> WebDisplay::Create(const char* canvasSelector, World& world) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.antialias = EM_TRUE;
  attributes.preserveDrawingBuffer = EM_FALSE;  // a swap, not a copy, each frame
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvasSelector, &attributes);
  if (context <= 0) {
    Log::Error("WebGL 2 is not available in this browser");
    return nullptr;
  }
  emscripten_webgl_make_context_current(context);
  auto backend = std::make_unique<gl::GlRenderBackend>();
  if (!backend->Ok()) {
    Log::Error("The renderer cannot start on WebGL 2: " + backend->Error());
    emscripten_webgl_destroy_context(context);
    return nullptr;
  }
  world.System<Renderer>().SetBackend(std::move(backend));
  std::unique_ptr<WebDisplay> display(new WebDisplay());
  display->world_ = &world;
  display->context_ = static_cast<int>(context);
  return display;
}

WebDisplay::~WebDisplay() {
  if (context_ <= 0) return;
  auto context = static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_);
  // The GL objects go while the context is alive.
  emscripten_webgl_make_context_current(context);
  if (world_) world_->System<Renderer>().SetBackend(nullptr);
  emscripten_webgl_destroy_context(context);
}

void WebDisplay::Resize(int width, int height) {
  width_ = width;
  height_ = height;
}

void WebDisplay::Draw(World& world) {
  emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
  world.System<Renderer>().DrawFrame(width_, height_);
}

}  // namespace kx::web
