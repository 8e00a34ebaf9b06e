/*
 * Probes for a software rasteriser, creates the canvas' WebGL 2 context to suit, and gives the
 * world's Renderer a GL backend that draws into it. The display owns the context but only points
 * to the world, so the world must outlive it. Resize just stores the size, which the next Draw
 * passes to the renderer.
 */
#include "platform/web/web_display.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_backend.h"

// Whether the browser's WebGL 2 rasterises on the CPU (SwiftShader, llvmpipe), asked of a
// throwaway context before the game's is made.
EM_JS(int, kx_web_software_gl, (), {
  try {
    var gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return 0;
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    // Without the debug extension the plain RENDERER string is tested, which may hide the real
    // device; a name that matches nothing counts as hardware.
    var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    var lose = gl.getExtension('WEBGL_lose_context');
    // Browsers limit the number of live contexts, so this one is given up at once instead of
    // waiting for garbage collection.
    if (lose) lose.loseContext();
    return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

namespace kx::web {

std::unique_ptr<WebDisplay> WebDisplay::Create(const char* canvasSelector, World& world) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  // Multisampling would cost a software rasteriser more than the whole frame.
  const bool software = kx_web_software_gl() != 0;
  attributes.antialias = software ? EM_FALSE : EM_TRUE;
  attributes.preserveDrawingBuffer = EM_FALSE;  // a swap, not a copy, each frame
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvasSelector, &attributes);
  // Emscripten returns a handle above zero on success, and zero or a negative error code on
  // failure.
  if (context <= 0) {
    Log::Error("WebGL 2 is not available in this browser");
    return nullptr;
  }
  // The GL backend is constructed next and needs a current context.
  emscripten_webgl_make_context_current(context);
  auto backend = std::make_unique<gl::GlRenderBackend>();
  if (!backend->Ok()) {
    Log::Error("The renderer cannot start on WebGL 2: " + backend->Error());
    emscripten_webgl_destroy_context(context);
    return nullptr;
  }
  if (software) Log::Info("Software WebGL: multisampling is off");
  world.System<Renderer>().SetBackend(std::move(backend));
  // The constructor is private, so std::make_unique cannot reach it.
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
  // The renderer belongs to the world and would otherwise keep a backend whose context is gone.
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
