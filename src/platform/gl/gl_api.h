#pragma once
// OpenGL entry points: OpenGL 3.3 core on the desktop, OpenGL ES 3.0 / WebGL 2 in the
// browser (KALVEX_WEB) or with KALVEX_GLES. Only the calls common to both are used.
#if defined(KALVEX_WEB) || defined(__EMSCRIPTEN__) || defined(KALVEX_GLES)
#include <GLES3/gl3.h>
#define KX_GL_ES 1
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#define KX_GL_ES 0
#endif

namespace kx::gl {

// The first lines of every shader for the current target.
inline const char* ShaderPrefix() {
#if KX_GL_ES
  return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
  return "#version 330 core\n";
#endif
}

}  // namespace kx::gl
