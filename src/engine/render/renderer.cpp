/*
 * Gathers the world's light, cameras, meshes, sprites, particles and user interface into a
 * RenderFrame and hands it to the backend. BuildFrame fills in the light, has BuildPass append a
 * pass for each enabled camera whose viewport is at least a pixel in size, and calls AddOverlay
 * last, because world-space canvases are projected through the main camera's finished pass. The
 * frame refers to meshes, materials and textures by raw pointer, so these must stay alive until
 * Draw returns. The sprite stacks, levels and atlas belong to the renderer and carry over from
 * frame to frame.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/particles/particle_system.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/resources.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui_draw_list.h"
#include "engine/ui/ui_system.h"

namespace kx {

std::size_t RenderFrame::MeshCount() const {
  std::size_t n = 0;
  for (const auto& p : passes) n += p.opaque.size() + p.transparentMeshes.size();
  return n;
}

std::size_t RenderFrame::QuadCount() const {
  std::size_t n = 0;
  for (const auto& p : passes)
    for (const auto& q : p.quads) n += q.vertices.size() / 4;
  return n;
}

// Draws nothing and only records the counts of the latest frame. Overlay quads are counted apart,
// because QuadCount covers just the camera passes.
void NullRenderBackend::Draw(const RenderFrame& frame) {
  ++frames;
  lastPasses = frame.passes.size();
  lastMeshes = frame.MeshCount();
  lastQuads = frame.QuadCount();
  lastOverlayQuads = 0;
  for (const auto& q : frame.overlay) lastOverlayQuads += q.vertices.size() / 4;
}

// Starts with the counting backend, so DrawFrame can use backend_ without a null check.
Renderer::Renderer(World& world) : world_(world), backend_(std::make_unique<NullRenderBackend>()) {}
Renderer::~Renderer() = default;

// Passing null goes back to the counting backend, which keeps backend_ non-null.
void Renderer::SetBackend(std::unique_ptr<RenderBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

void Renderer::DrawFrame() { DrawFrame(world_.GetInput().ScreenWidth(), world_.GetInput().ScreenHeight()); }

void Renderer::DrawFrame(int width, int height) {
  RenderFrame frame = BuildFrame(width, height);
  backend_->Draw(frame);
  ++framesDrawn_;
}

namespace {

// Distance along the camera's forward axis, not the straight-line distance; negative behind the
// camera.
float ViewDepth(const CameraPass& pass, const Vec3& world) { return glm::dot(world - pass.position, pass.forward); }

void AddQuad(QuadBatch& batch, const Vec3 corners[4], const Vec2 uvs[4], const Color& color) {
  for (int i = 0; i < 4; ++i) batch.vertices.push_back({corners[i], uvs[i], color});
}

// Texels of `texture` per screen pixel along the quad's longer-scaled side (0: degenerate).
float TexelsPerPixel(const Texture& texture, const Vec3 corners[4], const Vec2 uvs[4]) {
  const Vec2 size(static_cast<float>(texture.Width()), static_cast<float>(texture.Height()));
  float best = 0.0f;
  // Corners 1 and 3 are the neighbours of corner 0, so these are the quad's two edges. If 256
  // texels fall on 64 pixels along one edge and 128 on 64 along the other, the ratios are 4 and 2
  // and the result is 4.
  for (int side : {1, 3}) {
    float pixels = glm::length(Vec2(corners[side] - corners[0]));
    if (pixels <= 1e-3f) return 0.0f;
    best = std::max(best, glm::length((uvs[side] - uvs[0]) * size) / pixels);
  }
  return best;
}

// Whether `upper` is a sprite drawn on exactly the rectangle, texture coordinates and clip of
// the sprite `lower`.
bool StacksOn(const ui::UiQuad& upper, const ui::UiQuad& lower) {
  if (upper.textureKind != ui::QuadTexture::Named || upper.texture.empty() || upper.canvas != lower.canvas || upper.clipped != lower.clipped)
    return false;
  if (upper.clipped && (upper.clip.x != lower.clip.x || upper.clip.y != lower.clip.y || upper.clip.w != lower.clip.w || upper.clip.h != lower.clip.h))
    return false;
  // Positions and UVs are compared exactly, so a sprite shifted by even a fraction of a pixel does
  // not stack.
  for (int i = 0; i < 4; ++i)
    if (upper.pos[i] != lower.pos[i] || upper.uv[i] != lower.uv[i]) return false;
  return true;
}

// UVs outside 0..1 would reach into neighbouring images once remapped into an atlas. The test is
// written as a negation so that a NaN coordinate fails it too.
bool InsideImage(const Vec2 uvs[4]) {
  for (int i = 0; i < 4; ++i)
    if (!(uvs[i].x >= 0.0f && uvs[i].x <= 1.0f && uvs[i].y >= 0.0f && uvs[i].y <= 1.0f)) return false;
  return true;
}

// Pixel bounds of the quad at `v` (four vertices): x0, y0, x1, y1.
Vec4 QuadBox(const QuadVertex* v) {
  Vec2 lo(v[0].position), hi(v[0].position);
  for (int i = 1; i < 4; ++i) {
    lo = glm::min(lo, Vec2(v[i].position));
    hi = glm::max(hi, Vec2(v[i].position));
  }
  return Vec4(lo, hi);
}

// Whether any quad of the batch covers pixels inside `box`.
bool Overlaps(const QuadBatch& batch, const Vec4& box) {
  for (std::size_t i = 0; i + 4 <= batch.vertices.size(); i += 4) {
    Vec4 b = QuadBox(&batch.vertices[i]);
    // Strict comparisons: quads that merely share an edge, such as 0..10 and 10..20, do not
    // overlap.
    if (b.x < box.z && box.x < b.z && b.y < box.w && box.y < b.w) return true;
  }
  return false;
}

}  // namespace

RenderFrame Renderer::BuildFrame(int width, int height) {
  RenderFrame frame;
  frame.width = std::max(1, width);
  frame.height = std::max(1, height);
  // Only the light this lookup returns is considered; when there is none or it is disabled, the
  // defaults of LightData stay.
  if (auto* light = world_.FindObjectOfType<DirectionalLight>()) {
    if (light->Enabled()) {
      Vec3 dir = light->GetTransform().Forward();
      // A forward vector of almost no length cannot be normalized, so the default direction is
      // kept.
      frame.light.direction = glm::length(dir) > 1e-6f ? glm::normalize(dir) : frame.light.direction;
      frame.light.color = light->color;
      frame.light.intensity = light->intensity;
      frame.light.ambientSky = light->ambientSky;
      frame.light.ambientGround = light->ambientGround;
      frame.light.rimStrength = light->rimStrength;
    }
  }
  // The strongest flash lights the scene for its few frames.
  if (auto* particles = world_.FindSystem<ParticleSystems>()) {
    for (ParticleSystem* ps : particles->Enabled()) {
      if (!Alive(ps) || !ps->Owner().ActiveInHierarchy()) continue;
      float strength = ps->LightNow();
      // The stored strength starts at 0, so only a positive flash gets in, and of two equal ones
      // the first stays.
      if (strength <= frame.light.flashStrength) continue;
      frame.light.flashStrength = strength;
      frame.light.flashColor = ps->lightColor;
      frame.light.flashPosition = ps->GetTransform().Position();
    }
  }
  for (Camera* camera : Camera::AllEnabled(world_)) BuildPass(*camera, frame.width, frame.height, frame);
  if (drawUi) AddOverlay(frame);
  return frame;
}

// Collects the draws in the order they are found and sorts them at the end. transparentOrder
// refers to meshes and quads by index, because pointers would break whenever the vectors grow.
void Renderer::BuildPass(Camera& camera, int width, int height, RenderFrame& frame) {
  CameraPass pass;
  pass.view = camera.ViewMatrix();
  pass.projection = camera.ProjectionMatrix();
  const Transform& ct = camera.GetTransform();
  pass.position = ct.Position();
  pass.forward = ct.Forward();
  pass.orthographic = camera.orthographic;
  const ViewportRect& vr = camera.viewport;
  float vx = std::clamp(vr.x, 0.0f, 1.0f), vy = std::clamp(vr.y, 0.0f, 1.0f);
  // Width and height are cut to what is left beside the corner: x = 0.75 with w = 0.5 gives w =
  // 0.25, so on an 800 pixel frame the pass starts at 600 and is 200 wide.
  float vw = std::clamp(vr.w, 0.0f, 1.0f - vx), vh = std::clamp(vr.h, 0.0f, 1.0f - vy);
  pass.viewport = Vec4(std::round(vx * static_cast<float>(width)), std::round(vy * static_cast<float>(height)),
                       std::round(vw * static_cast<float>(width)), std::round(vh * static_cast<float>(height)));
  pass.clearColor = camera.clearColor;
  // A viewport under one pixel adds no pass, so there can be fewer passes than enabled cameras.
  if (pass.viewport.z < 1.0f || pass.viewport.w < 1.0f) return;

  for (Backdrop* b : world_.FindObjectsOfType<Backdrop>()) {
    // An empty tag suits every camera. The first enabled backdrop that fits is taken and the loop
    // ends there.
    if (!b->Enabled() || (!b->cameraTag.empty() && b->cameraTag != camera.tag)) continue;
    pass.backdrop.enabled = true;
    pass.backdrop.topColor = b->topColor;
    pass.backdrop.bottomColor = b->bottomColor;
    pass.backdrop.vignette = b->vignette;
    pass.backdrop.spotCenter = b->spotCenter;
    pass.backdrop.spotStrength = b->spotStrength;
    pass.backdrop.contactShadow = b->contactShadow;
    break;
  }

  const float nearPlane = camera.nearClipPlane, farPlane = camera.farClipPlane;
  // Used for sprites and particles; meshes are added whatever their depth. The small slack keeps a
  // quad that lies right on the near plane from dropping out through rounding.
  auto visibleDepth = [&](float d) { return d >= nearPlane - 1e-3f && d <= farPlane; };

  for (MeshRenderer* r : world_.FindObjectsOfType<MeshRenderer>()) {
    if (!r->Enabled()) continue;
    MeshDraw d;
    d.mesh = &r->GetMesh();
    d.material = &r->CurrentMaterial();
    d.model = r->GetTransform().LocalToWorld();
    d.tint = r->color;
    d.castsShadow = r->castsShadow;
    // The material's queue shifts the renderer's own order. Only the transparent sort below reads
    // the sum; opaque meshes are sorted by depth alone.
    d.sortingOrder = r->sortingOrder + d.material->renderQueue;
    // Depth is measured at the centre of the bounds, since a mesh's origin may lie far from its
    // geometry.
    Vec3 centre = Vec3(d.model * Vec4(0.5f * (d.mesh->boundsMin + d.mesh->boundsMax), 1.0f));
    d.viewDepth = ViewDepth(pass, centre);
    if (d.material->blend == BlendMode::Opaque) {
      pass.opaque.push_back(d);
    } else {
      // The size before the push is the index the mesh is about to get, so this line must come
      // first. The quads below follow the same pattern.
      pass.transparentOrder.push_back({true, pass.transparentMeshes.size()});
      pass.transparentMeshes.push_back(d);
    }
  }

  Resources& res = world_.System<Resources>();
  for (SpriteRenderer* s : world_.FindObjectsOfType<SpriteRenderer>()) {
    if (!s->Enabled() || s->color.a <= 0.0f) continue;
    const Mat4 m = s->GetTransform().LocalToWorld();
    Vec2 h = 0.5f * s->size;
    Vec3 corners[4] = {Vec3(m * Vec4(-h.x, h.y, 0, 1)), Vec3(m * Vec4(h.x, h.y, 0, 1)), Vec3(m * Vec4(h.x, -h.y, 0, 1)),
                       Vec3(m * Vec4(-h.x, -h.y, 0, 1))};
    // A flip swaps the two ends: flipX gives u0 = 1 and u1 = 0. Corners run from the top-left
    // through the top-right, and unflipped v is 0 at the top.
    float u0 = s->flipX ? 1.0f : 0.0f, u1 = 1.0f - u0, v0 = s->flipY ? 1.0f : 0.0f, v1 = 1.0f - v0;
    Vec2 uvs[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    QuadBatch q;
    q.texture = &s->SpriteTexture();
    q.blend = s->additive ? BlendMode::Additive : BlendMode::Alpha;
    q.sortingOrder = s->sortingOrder;
    // The fourth column of the matrix is its translation, which is the sprite's centre.
    q.viewDepth = ViewDepth(pass, Vec3(m[3]));
    if (!visibleDepth(q.viewDepth)) continue;
    AddQuad(q, corners, uvs, s->color);
    pass.transparentOrder.push_back({false, pass.quads.size()});
    pass.quads.push_back(std::move(q));
  }

  if (auto* particles = world_.FindSystem<ParticleSystems>()) {
    // Spanning the quads with the camera's own axes turns each particle to face it.
    Vec3 right = ct.Right(), up = ct.Up();
    for (ParticleSystem* ps : particles->Enabled()) {
      if (!Alive(ps) || ps->Particles().empty() || !ps->Owner().ActiveInHierarchy()) continue;
      QuadBatch q;
      q.texture = res.GetTexture(ps->texture.empty() ? "fx/soft_circle" : ps->texture).get();
      q.blend = ps->additive ? BlendMode::Additive : BlendMode::Alpha;
      q.sortingOrder = ps->sortingOrder;
      // Far particles first inside the system.
      std::vector<std::pair<float, const Particle*>> order;
      order.reserve(ps->Particles().size());
      Vec3 sum(0.0f);
      for (const Particle& p : ps->Particles()) {
        order.push_back({ViewDepth(pass, p.position), &p});
        sum += p.position;
      }
      std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      // The system is sorted against other transparent draws as one unit, by the mean position of
      // its particles. Those skipped below still count in the mean; the empty check above rules
      // out a division by zero.
      q.viewDepth = ViewDepth(pass, sum / static_cast<float>(order.size()));
      static const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& [depth, p] : order) {
        if (!visibleDepth(depth)) continue;
        float half = 0.5f * ps->SizeAt(*p);
        float rad = p->rotation * maths::kDeg2Rad;
        float cs = std::cos(rad), sn = std::sin(rad);
        // Turns the camera axes by the particle's rotation: at 90 degrees cs is 0 and sn is 1, so
        // rx points along up and ry along minus right.
        Vec3 rx = (right * cs + up * sn) * half, ry = (up * cs - right * sn) * half;
        Vec3 corners[4] = {p->position - rx + ry, p->position + rx + ry, p->position + rx - ry, p->position - rx - ry};
        Color c = ps->ColorAt(*p);
        // Zero alpha skips a particle only under alpha blending; an additive one is added whatever
        // its alpha.
        if (c.a <= 0.0f && q.blend == BlendMode::Alpha) continue;
        AddQuad(q, corners, uvs, c);
      }
      // When every particle was out of range or invisible, no empty batch is added.
      if (q.vertices.empty()) continue;
      pass.transparentOrder.push_back({false, pass.quads.size()});
      pass.quads.push_back(std::move(q));
    }
  }

  // Opaque front to back (less overdraw); transparent by sorting order, then back to front.
  std::stable_sort(pass.opaque.begin(), pass.opaque.end(), [](const MeshDraw& a, const MeshDraw& b) { return a.viewDepth < b.viewDepth; });
  auto key = [&pass](const CameraPass::Transparent& t) {
    if (t.isMesh) return std::pair<int, float>(pass.transparentMeshes[t.index].sortingOrder, pass.transparentMeshes[t.index].viewDepth);
    return std::pair<int, float>(pass.quads[t.index].sortingOrder, pass.quads[t.index].viewDepth);
  };
  // Meshes and quads share this list, so they can interleave. Keys (order, depth) of (1, 20), (0,
  // 3) and (0, 9) come out as (0, 9), (0, 3), (1, 20). The sort is stable, so equal keys keep the
  // order they were added in.
  std::stable_sort(pass.transparentOrder.begin(), pass.transparentOrder.end(), [&](const auto& a, const auto& b) {
    auto ka = key(a), kb = key(b);
    if (ka.first != kb.first) return ka.first < kb.first;
    return ka.second > kb.second;
  });
  // Must come after both sorts, because key reads the vectors of pass, which the move empties.
  frame.passes.push_back(std::move(pass));
}

// Turns the draw list into batches that look the same as drawing its quads one by one in list
// order. Each quad gets its corners in frame pixels, then its texture (baked stack, level or
// atlas), and is last merged into an earlier batch where that cannot change the picture.
void Renderer::AddOverlay(RenderFrame& frame) {
  auto* uiSystem = world_.FindSystem<ui::UiSystem>();
  if (!uiSystem) return;
  const ui::UiDrawList& list = uiSystem->DrawList();
  if (list.quads.empty()) return;
  Resources& res = world_.System<Resources>();
  // Found by comparing view matrices, and the last match wins. The pointer goes into frame.passes,
  // so no pass may be added while it is in use.
  const CameraPass* main = nullptr;
  if (Camera* cam = Camera::Main(world_))
    for (const auto& p : frame.passes)
      if (p.view == cam->ViewMatrix()) main = &p;
  // Screen-space pixels of the draw list map onto this frame's size.
  float sx = list.screenWidth > 0 ? static_cast<float>(frame.width) / static_cast<float>(list.screenWidth) : 1.0f;
  // A list laid out 1000 pixels high and drawn into a 500 pixel frame is scaled by 0.5; without a
  // usable size it is left unscaled.
  float sy = list.screenHeight > 0 ? static_cast<float>(frame.height) / static_cast<float>(list.screenHeight) : 1.0f;
  // Both caches are told of the new frame before the first Baked or Place call below.
  spriteStacks_.NextFrame();
  spriteAtlas_.NextFrame();
  std::vector<SpriteLayer> layers;
  for (std::size_t index = 0; index < list.quads.size(); ++index) {
    const ui::UiQuad& uq = list.quads[index];
    // A canvas index that is negative or out of range gives null, and the quad is then treated as
    // screen-space.
    const ui::UiCanvasInfo* canvas =
        uq.canvas >= 0 && static_cast<std::size_t>(uq.canvas) < list.canvases.size() ? &list.canvases[static_cast<std::size_t>(uq.canvas)] : nullptr;
    QuadBatch q;
    q.blend = BlendMode::Alpha;
    if (uq.textureKind == ui::QuadTexture::Named && !uq.texture.empty()) q.texture = res.GetTexture(uq.texture).get();
    else if (uq.textureKind == ui::QuadTexture::FontAtlas) q.atlas = list.atlas;
    // With neither texture nor atlas the batch would count as plain colour, and glyphs would show
    // as filled rectangles.
    if (uq.textureKind == ui::QuadTexture::FontAtlas && !q.atlas) continue;
    Color color = uq.color;
    Vec3 corners[4];
    if (canvas && canvas->worldSpace) {
      // World-space canvases: project through the main camera into pixels.
      if (!main) continue;
      Mat4 vp = main->projection * main->view;
      // One corner behind the camera drops the whole quad, since dividing by a w that is zero or
      // negative gives no usable position.
      bool behind = false;
      for (int i = 0; i < 4; ++i) {
        Vec4 w = canvas->canvasToWorld * Vec4(uq.pos[i], 0.0f, 1.0f);
        Vec4 clip = vp * w;
        if (clip.w <= 1e-6f) behind = true;
        Vec3 ndc = Vec3(clip) / clip.w;
        // The pass's viewport is already in frame pixels, so sx and sy are not applied here.
        corners[i] = Vec3(main->viewport.x + (ndc.x * 0.5f + 0.5f) * main->viewport.z, main->viewport.y + (ndc.y * 0.5f + 0.5f) * main->viewport.w, 0.0f);
      }
      if (behind) continue;
    } else {
      for (int i = 0; i < 4; ++i) corners[i] = Vec3(uq.pos[i].x * sx, uq.pos[i].y * sy, 0.0f);
    }
    // Quads on world-space canvases skip levels and stacks and keep the texture they were given.
    if (q.texture && uiSpriteLevels && !(canvas && canvas->worldSpace)) {
      const float texelsPerPixel = TexelsPerPixel(*q.texture, corners, uq.uv);
      const int level = SpriteLevels::LevelFor(*q.texture, texelsPerPixel);
      // One past the last sprite of the stack. Later quads join only while they follow directly
      // and match this one exactly, so no other quad can belong between the layers.
      std::size_t end = index + 1;
      if (uiSpriteStacks && level >= 0)
        while (end < list.quads.size() && StacksOn(list.quads[end], uq)) ++end;
      const Texture* baked = nullptr;
      // Baking needs at least two layers, passed in draw order from bottom to top, each with its
      // own colour.
      if (end - index >= 2) {
        layers.clear();
        for (std::size_t k = index; k < end; ++k) layers.push_back({res.GetTexture(list.quads[k].texture).get(), list.quads[k].color});
        baked = spriteStacks_.Baked(layers, level, spriteLevels_);
      }
      if (baked) {
        q.texture = baked;
        // The layers' colours already went to Baked, so tinting the quad again would apply them
        // twice.
        color = Color(1.0f);
        // The loop's own increment then moves past the stack: with index 5 and end 8, index
        // becomes 7 and the next turn starts at 8. Without a baked texture index stays, and each
        // layer is drawn by itself.
        index = end - 1;
      } else {
        q.texture = &spriteLevels_.At(*q.texture, texelsPerPixel);
      }
    }
    if (uq.clipped) {
      q.clipped = true;
      // Holds for a baked stack as well, because StacksOn accepts only quads with the same clip.
      q.clip = Vec4(uq.clip.x * sx, uq.clip.y * sy, uq.clip.w * sx, uq.clip.h * sy);
      if (q.clip.z <= 0.0f || q.clip.w <= 0.0f) continue;
    }
    Vec2 uvs[4] = {uq.uv[0], uq.uv[1], uq.uv[2], uq.uv[3]};
    Vec2 scale, offset;
    // Comes after the choice of level or baked stack, so that the texture really drawn is the one
    // placed. If Place fails, the quad keeps its own texture and UVs.
    if (q.texture && uiSpriteAtlas && InsideImage(uvs) && spriteAtlas_.Place(*q.texture, scale, offset)) {
      // Squeezes 0..1 into the image's place: with scale 0.25 and offset 0.5, a coordinate of 1
      // becomes 0.75.
      for (Vec2& uv : uvs) uv = offset + uv * scale;
      q.texture = &spriteAtlas_.Atlas();
    }
    AddQuad(q, corners, uvs, color);
    // Into the latest batch of the same state, past batches none of whose quads it overlaps.
    constexpr std::size_t kLookBack = 32;
    const Vec4 box = QuadBox(q.vertices.data());
    bool merged = false;
    // Walks back from the latest batch over at most 32: with 40 batches it tries 39 down to 8.
    for (std::size_t b = frame.overlay.size(); b-- > 0 && frame.overlay.size() - b <= kLookBack;) {
      QuadBatch& batch = frame.overlay[b];
      // Tested before the overlap check, because appending to the end of a matching batch still
      // draws this quad over the ones in it. Clips are compared only when both are clipped.
      if (batch.texture == q.texture && batch.atlas == q.atlas && batch.blend == q.blend && batch.clipped == q.clipped && (!q.clipped || batch.clip == q.clip)) {
        batch.vertices.insert(batch.vertices.end(), q.vertices.begin(), q.vertices.end());
        merged = true;
        break;
      }
      // Merging further back draws this quad before the batches passed over, which is invisible
      // only if it touches none of their quads. With uiSpriteAtlas off, just the latest batch is
      // tried.
      if (!uiSpriteAtlas || Overlaps(batch, box)) break;
    }
    if (!merged) frame.overlay.push_back(std::move(q));
  }
  // Runs after the last Place of the frame and before the backend draws. The early returns at the
  // top skip it together with NextFrame, so the two stay paired.
  spriteAtlas_.Finish();
}

}  // namespace kx
