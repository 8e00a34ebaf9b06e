#pragma once
// The rendering service: gathers cameras, lights, mesh and sprite renderers, particles and
// the UI draw list into a RenderFrame and hands it to a backend. The default backend draws
// nothing (headless runs and tests); a window or an off-screen target installs a GPU one.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/render_frame.h"
#include "engine/render/sprite_atlas.h"
#include "engine/render/sprite_levels.h"
#include "engine/render/sprite_stacks.h"
#include "engine/render/texture.h"
#include "engine/scene/world_system.h"

namespace kx {

class World;
class Camera;

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual const char* Name() const = 0;
  // Draws a frame into the current target.
  virtual void Draw(const RenderFrame& frame) = 0;
  // Reads the last drawn frame back (row 0 at the top); false when the backend cannot.
  virtual bool ReadPixels(Image& out) { return false; }
};

// Counts what it is given and keeps nothing else.
class NullRenderBackend : public RenderBackend {
 public:
  const char* Name() const override { return "null"; }
  void Draw(const RenderFrame& frame) override;

  std::int64_t frames = 0;
  std::size_t lastPasses = 0;
  std::size_t lastMeshes = 0;
  std::size_t lastQuads = 0;
  std::size_t lastOverlayQuads = 0;
};

class Renderer : public WorldSystem {
 public:
  explicit Renderer(World& world);
  ~Renderer() override;

  void SetBackend(std::unique_ptr<RenderBackend> backend);
  RenderBackend& Backend() { return *backend_; }

  // The current state of the world as a frame of the given pixel size.
  RenderFrame BuildFrame(int width, int height);
  // Builds and draws a frame at the input's screen size (or the given size).
  void DrawFrame();
  void DrawFrame(int width, int height);
  std::int64_t FramesDrawn() const { return framesDrawn_; }

  // Draw the user interface (on by default).
  bool drawUi = true;
  // Screen-space UI sprites sample the halving of their image that suits their drawn size,
  // without blending mipmap levels per pixel (on by default).
  bool uiSpriteLevels = true;
  // With those levels, sprites stacked on one rectangle (a button's disc and ring) are drawn
  // as one baked sprite once their colours hold still (on by default).
  bool uiSpriteStacks = true;
  // Those sprites share one atlas texture, and each UI quad joins the latest batch of its
  // texture that nothing drawn after it overlaps: a screen of buttons and labels takes a few
  // draw calls, with the same picture (on by default).
  bool uiSpriteAtlas = true;

 private:
  void BuildPass(Camera& camera, int width, int height, RenderFrame& frame);
  void AddOverlay(RenderFrame& frame);

  World& world_;
  std::unique_ptr<RenderBackend> backend_;
  std::int64_t framesDrawn_ = 0;
  SpriteLevels spriteLevels_;
  SpriteStacks spriteStacks_;
  SpriteAtlas spriteAtlas_;
};

}  // namespace kx
