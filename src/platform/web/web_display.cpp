#include "platform/web/web_display.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace kx::web {

std::unique_ptr<WebDisplay> WebDisplay::Create(const char* canvasSelector) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.antialias = EM_TRUE;
  attributes.preserveDrawingBuffer = EM_TRUE;  // screenshots and pixel checks read the last frame
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvasSelector, &attributes);
  if (context <= 0) {
    Log::Error("WebGL 2 is not available in this browser");
    return nullptr;
  }
  emscripten_webgl_make_context_current(context);
  std::unique_ptr<WebDisplay> display(new WebDisplay());
  display->context_ = static_cast<int>(context);
  return display;
}

WebDisplay::~WebDisplay() {
  if (context_ > 0) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

void WebDisplay::Resize(int width, int height) {
  width_ = width;
  height_ = height;
}

void WebDisplay::Draw(World& world) {
  emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
  glViewport(0, 0, width_, height_);
  glClearColor(0.16f, 0.18f, 0.21f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace kx::web
