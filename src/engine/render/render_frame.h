#pragma once
// What a backend draws for one frame: camera passes with their meshes and quad batches
// (sprites, particles), then the user interface in screen pixels.
#include <cstdint>
#include <vector>

#include "engine/core/maths.h"
#include "engine/render/material.h"

namespace kx::text {
struct GlyphAtlas;
}

namespace kx {

struct Mesh;
class Texture;

struct LightData {
  Vec3 direction{0.42f, -0.55f, 0.72f};  // the way the light travels, unit length
  Color color{1.0f, 0.97f, 0.92f, 1.0f};
  float intensity = 1.0f;
  Color ambientSky{0.46f, 0.5f, 0.56f, 1.0f};
  Color ambientGround{0.24f, 0.22f, 0.2f, 1.0f};
  float rimStrength = 0.35f;
  // A short point light (a shot's flash): world position, colour and strength (0: none).
  Vec3 flashPosition{0.0f};
  Color flashColor{1.0f, 0.7f, 0.35f, 1.0f};
  float flashStrength = 0.0f;
};

struct MeshDraw {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  Mat4 model{1.0f};
  Color tint{1.0f};  // multiplies "_Color"
  float viewDepth = 0.0f;
  int sortingOrder = 0;
  bool castsShadow = true;  // counts where the pass's shadow, reflections and smoothing lie
};

struct QuadVertex {
  Vec3 position{0.0f};
  Vec2 uv{0.0f};
  Color color{1.0f};
};

// Quads (four vertices each, in order around the quad) sharing one texture and blend.
struct QuadBatch {
  const Texture* texture = nullptr;         // null: plain colour
  const text::GlyphAtlas* atlas = nullptr;  // set: sample the atlas' alpha instead
  BlendMode blend = BlendMode::Alpha;
  bool clipped = false;
  Vec4 clip{0.0f};  // x, y, w, h in pixels from the bottom-left
  float viewDepth = 0.0f;
  int sortingOrder = 0;
  std::vector<QuadVertex> vertices;
};

struct BackdropData {
  bool enabled = false;
  Color topColor{0.3f};
  Color bottomColor{0.1f};
  float vignette = 0.0f;
  Vec2 spotCenter{0.5f};
  float spotStrength = 0.0f;
  bool contactShadow = true;
};

struct CameraPass {
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Vec3 position{0.0f};
  Vec3 forward{0.0f, 0.0f, 1.0f};
  bool orthographic = true;
  Vec4 viewport{0.0f};  // x, y, w, h in pixels from the bottom-left
  Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool clear = true;
  BackdropData backdrop;
  std::vector<MeshDraw> opaque;
  // Drawn back to front after the opaque meshes: alpha meshes and quad batches, in order.
  struct Transparent {
    bool isMesh;
    std::size_t index;  // into transparentMeshes or quads
  };
  std::vector<MeshDraw> transparentMeshes;
  std::vector<QuadBatch> quads;
  std::vector<Transparent> transparentOrder;
};

struct RenderFrame {
  int width = 0;
  int height = 0;
  Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};  // when no camera clears
  LightData light;
  std::vector<CameraPass> passes;
  // Screen-space user interface, in pixels (orthographic 0..width, 0..height), in order.
  std::vector<QuadBatch> overlay;

  std::size_t MeshCount() const;
  std::size_t QuadCount() const;
};

}  // namespace kx
