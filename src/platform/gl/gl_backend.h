#pragma once
// The OpenGL renderer backend (OpenGL 3.3 core, or OpenGL ES 3.0 / WebGL 2). It draws into
// the window's framebuffer, or into an off-screen target whose pixels can be read back.
// A current GL context is needed from construction to destruction.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw_batches.h"
#include "engine/render/renderer.h"

namespace kx::gl {

// Whether the current context rasterises on the CPU (Mesa's llvmpipe/softpipe, SwiftShader).
// Multisampling costs such a renderer several times a whole frame.
bool SoftwareRasteriser();

class GlRenderBackend : public RenderBackend {
 public:
  // Compiles the shaders; Ok() tells whether the context could run them.
  GlRenderBackend();
  ~GlRenderBackend() override;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  const char* Name() const override { return "opengl"; }

  // Smooths mesh edges on targets without multisampling (on by default).
  bool smoothEdges = true;
  // Casts the meshes' soft shadow on the backdrop (on by default).
  bool contactShadow = true;

  // Draws into an off-screen target of this size from now on (0, 0: the window again).
  // `samples` > 1 asks for multisampling, resolved before read-back. False when the
  // target cannot be made (the window is used then).
  bool SetOffscreenTarget(int width, int height, int samples = 4);
  bool HasOffscreenTarget() const { return fbo_ != 0; }

  void Draw(const RenderFrame& frame) override;
  bool ReadPixels(Image& out) override;

  // Draw calls of the last frame: all of them, and those of the screen overlay (the UI) alone.
  int LastDrawCalls() const { return drawCalls_; }
  int LastOverlayDrawCalls() const { return overlayDrawCalls_; }
  // Draw calls of the camera passes (the world) in the last frame.
  int LastSceneDrawCalls() const { return drawCalls_ - overlayDrawCalls_; }

 private:
  struct Program;
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int count = 0;
  };
  struct GpuTexture {
    unsigned id = 0;
    std::uint64_t version = 0;
  };

  bool Init();
  bool BuildLitVariant(int variant, std::string& error);
  // The variant's program, built on first use (the plain one when it cannot be built).
  Program& LitProgram(int variant);
  void PrepareFlashVariant();
  // A new target: its samples and copies are asked and checked again.
  void ForgetTargetChecks();
  void DestroyTarget();
  const GpuMesh& MeshFor(const Mesh& mesh);
  unsigned TextureFor(const Texture* texture);
  unsigned AtlasTexture(const text::GlyphAtlas& atlas);
  // The backdrop with the meshes' shadow in `shadowRect` (pixels; none when empty).
  void DrawBackdrop(const CameraPass& pass, int vx, int vy, int vw, int vh, const Vec4& shadowRect);
  void DrawBackdropGrid(const CameraPass& pass);
  void DestroyBackdropCache();
  // The parts of a batch in one draw call.
  void DrawParts(const CameraPass& pass, const kx::DrawBatch& batch, const std::vector<MeshDraw>& draws, const LightData& light, bool transparent);
  const GpuMesh& MergedMeshFor(const kx::DrawBatch& batch, const std::vector<MeshDraw>& draws);
  void DropUnusedMergedMeshes();
  void DrawQuads(const QuadBatch& batch, const Mat4& viewProj);
  void SetBlend(BlendMode mode);
  // The soft shadow of the meshes within `rect` (pixels) on the backdrop.
  void DrawContactShadow(const Vec4& rect, int vx, int vy, int vw, int vh);
  // Smooths the edges of the bound target inside `rect` (pixels), near the `parts` rectangles.
  void SmoothEdges(const Vec4& rect, const std::vector<Vec4>& parts, int width, int height);

  bool ok_ = false;
  std::string error_;
  // Lit shader variants: bit 0 lighting, bit 1 camouflage pattern, bit 2 relief, bit 3 a
  // shot's light. Those with relief or a flash are built when first drawn.
  static constexpr int kLitVariantLit = 1, kLitVariantPattern = 2, kLitVariantRelief = 4, kLitVariantFlash = 8, kLitVariants = 16;
  std::unique_ptr<Program> lit_[kLitVariants];
  bool litFailed_[kLitVariants] = {};
  unsigned drawnVariants_ = 0;  // bit per variant drawn with so far
  std::unique_ptr<Program> quad_, backdrop_, shadow_, edge_;
  // The copy edge smoothing reads from.
  unsigned edgeTexture_ = 0;
  unsigned edgeVao_ = 0, edgeVbo_ = 0;
  std::vector<Vec4> smoothParts_;     // screen rectangles of the parts smoothed this frame
  std::vector<float> edgeVertices_;  // the cells they cover
  int edgeTextureWidth_ = 0, edgeTextureHeight_ = 0;
  bool edgeCopyChecked_ = false;  // the first copy into a new edge texture was checked for errors
  // Reflections are seen from a studio this far around this centre (the pass's meshes).
  Vec4 envCenter_{0.0f, 0.0f, 0.0f, 0.0f};
  unsigned quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0;
  unsigned backdropVao_ = 0, backdropVbo_ = 0, backdropIbo_ = 0;
  std::vector<float> backdropKey_;  // what the grid's colours were made from
  // The drawn backdrop, copied into the target each frame.
  unsigned backdropCacheFbo_ = 0, backdropCacheRb_ = 0;
  std::vector<float> backdropCacheKey_;
  Vec4 bakedShadowRect_{0.0f};  // the shadow drawn into it
  bool backdropCopies_ = true;
  bool backdropCopyChecked_ = false;  // the first copy from a new cache was checked for errors
  std::size_t quadIndexCapacity_ = 0;  // quads the index buffer covers
  unsigned white_ = 0;
  unsigned envCube_ = 0;  // the prefiltered studio, mip level by roughness
  std::map<std::uint64_t, GpuMesh> meshes_;
  // Merged batches by the ids of their meshes, in part order.
  struct MergedMesh {
    GpuMesh mesh;
    std::int64_t lastFrame = 0;
  };
  std::map<std::vector<std::uint64_t>, MergedMesh> merged_;
  std::int64_t frameIndex_ = 0;
  std::map<std::uint64_t, GpuTexture> textures_;
  unsigned atlasTexture_ = 0;
  const text::GlyphAtlas* atlasSource_ = nullptr;
  std::uint64_t atlasVersion_ = 0;
  int atlasWidth_ = 0, atlasHeight_ = 0;

  // Off-screen target: multisampled draw buffer resolved into a plain one.
  unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0, resolveFbo_ = 0, resolveRb_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0, targetSamples_ = 0;
  // Samples of the buffer drawn into, asked once per target (-1: not yet). Queries and error
  // checks wait for the whole command stream on WebGL, so frames make none once set up.
  int drawSamples_ = -1;
  int lastWidth_ = 0, lastHeight_ = 0;
  int drawCalls_ = 0;
  int overlayDrawCalls_ = 0;
  std::vector<std::uint32_t> readBack_;  // the last read-back, rows bottom-up
};

}  // namespace kx::gl
