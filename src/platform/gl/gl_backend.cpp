/*
 * Draws a RenderFrame with OpenGL into the window or an off-screen target. Init builds shaders and
 * fixed buffers; if it fails, Draw and ReadPixels do nothing. For each camera pass Draw clears,
 * lays down the backdrop with its shadow, draws opaque batches and then transparent items in
 * order; afterwards come edge smoothing, the overlay and the multisample resolve. Meshes,
 * textures, shader variants and the backdrop are uploaded or built on first use and cached. The
 * helpers share GL state such as depth mask, active texture unit and bound framebuffer, so the
 * order of calls matters, and the context must be current throughout.
 */
#include "platform/gl/gl_backend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/render/draw_batches.h"
#include "engine/render/environment.h"
#include "engine/render/mesh.h"
#include "engine/render/pass_bounds.h"
#include "engine/render/texture.h"
#include "engine/text/glyph_atlas.h"
#include "platform/gl/gl_api.h"

namespace kx::gl {
namespace {

// Batched: each vertex picks its part's transform and colour by gl_InstanceID (instanced
// batches) or its a_part attribute (merged batches; 0 in a mesh's own buffer).
const char* const kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in float a_part;
uniform vec4 u_modelRows[KX_MAX_PARTS * 3];  // each part's affine transform, its top three rows
uniform vec4 u_colors[KX_MAX_PARTS];
uniform mat4 u_viewProj;
out vec3 v_worldPos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
#ifdef KX_PATTERN
out vec3 v_objPos;
out vec3 v_objNormal;
#endif
void main() {
  int part = gl_InstanceID + int(a_part + 0.5);
  vec4 r0 = u_modelRows[part * 3], r1 = u_modelRows[part * 3 + 1], r2 = u_modelRows[part * 3 + 2];
  mat3 m = mat3(r0.x, r1.x, r2.x, r0.y, r1.y, r2.y, r0.z, r1.z, r2.z);
  vec4 world = vec4(dot(r0, vec4(a_position, 1.0)), dot(r1, vec4(a_position, 1.0)), dot(r2, vec4(a_position, 1.0)), 1.0);
  v_worldPos = world.xyz;
  // The inverse transpose of a rotation-and-scale matrix is the matrix over its scale squared.
  v_normal = m * (a_normal / vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])));
  v_uv = a_uv;
  v_color = u_colors[part];
#ifdef KX_PATTERN
  v_objPos = a_position * vec3(length(m[0]), length(m[1]), length(m[2]));
  v_objNormal = a_normal;
#endif
  gl_Position = u_viewProj * world;
}
)";

// Variants by define: KX_LIT (lighting), KX_PATTERN (camouflage), KX_RELIEF (the main
// texture's relief) and KX_FLASH (a shot's light). The software rasterisers run both sides
// of a branch, so features off are compiled out.
const char* const kLitFragment = R"(
in vec3 v_worldPos;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
uniform sampler2D u_mainTex;
uniform vec4 u_mainTexST;
uniform float u_heat;
uniform vec3 u_heatColor;
uniform vec3 u_emission;
#ifdef KX_PATTERN
in vec3 v_objPos;
in vec3 v_objNormal;
uniform sampler2D u_pattern;
uniform sampler2D u_patternMask;
uniform vec4 u_patternTiling;
uniform float u_patternBlend;
uniform vec4 u_tints[4];

vec3 camo(vec2 uv) {
  vec3 m = texture(u_pattern, uv).rgb;
  float k = clamp(1.0 - m.r - m.g - m.b, 0.0, 1.0);
  return u_tints[0].rgb * k + u_tints[1].rgb * m.r + u_tints[2].rgb * m.g + u_tints[3].rgb * m.b;
}
#endif
#ifdef KX_LIT
uniform float u_metallic;
uniform float u_gloss;
uniform float u_rim;
uniform float u_envStrength;
uniform samplerCube u_env;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform vec3 u_cameraPos;
uniform vec3 u_cameraForward;
uniform int u_ortho;
uniform vec4 u_envCenter;  // xyz centre of the studio, w its distance (very far: at infinity)
#ifdef KX_RELIEF
uniform float u_bump;
#endif
#ifdef KX_FLASH
uniform vec4 u_flash;  // muzzle flash: position xyz, strength w
uniform vec3 u_flashColor;
#endif

// Split-sum environment response for roughness r at n.v (an analytic fit).
vec2 EnvBrdf(float r, float nv) {
  vec4 q = r * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
  float a = min(q.x * q.x, exp2(-9.28 * nv)) * q.x + q.y;
  return vec2(-1.04, 1.04) * a + q.zw;
}

// Cook-Torrance with a GGX distribution, the visibility term folded in.
vec3 Specular(vec3 n, vec3 v, vec3 l, vec3 f0, float a) {
  vec3 h = normalize(l + v);
  float nh = max(dot(n, h), 0.0), nl = max(dot(n, l), 0.0), nv = max(dot(n, v), 1e-3);
  float a2 = a * a;
  float d = nh * nh * (a2 - 1.0) + 1.0;
  float vis = 0.5 / (nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2) + 1e-4);
  vec3 f = f0 + (1.0 - f0) * pow(1.0 - max(dot(v, h), 0.0), 5.0);
  return f * (a2 / (3.14159 * d * d) * vis * nl);
}
#endif

void main() {
  vec4 base = v_color * texture(u_mainTex, v_uv * u_mainTexST.xy + u_mainTexST.zw);
#ifdef KX_PATTERN
  // Projected along the object's axes, weighted by its normal, so seams stay hidden.
  vec3 w = abs(normalize(v_objNormal));
  w = pow(w, vec3(4.0));
  w /= max(w.x + w.y + w.z, 1e-4);
  vec2 t = u_patternTiling.xy;
  vec2 o = u_patternTiling.zw;
  vec3 c = camo(v_objPos.zy * t + o) * w.x + camo(v_objPos.xz * t + o) * w.y + camo(v_objPos.xy * t + o) * w.z;
  float amount = clamp(u_patternBlend * texture(u_patternMask, v_uv).r, 0.0, 1.0);
  base.rgb = mix(base.rgb, c, amount);
#endif
  vec3 emission = u_emission + u_heatColor * u_heat * u_heat * 2.0;
#ifndef KX_LIT
  o_color = vec4(base.rgb + emission, base.a);
#else
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
#ifdef KX_RELIEF
  // Relief from the texture's brightness, by screen-space derivatives (no tangents needed).
  float height = dot(base.rgb, vec3(0.333)) / max(dot(v_color.rgb, vec3(0.333)), 0.02);
  vec3 dpx = dFdx(v_worldPos), dpy = dFdy(v_worldPos);
  vec3 r1 = cross(dpy, n), r2 = cross(n, dpx);
  float det = dot(dpx, r1);
  vec3 grad = sign(det) * (dFdx(height) * r1 + dFdy(height) * r2);
  n = normalize(abs(det) * n - u_bump * grad);
#endif
  vec3 v = u_ortho == 1 ? -u_cameraForward : normalize(u_cameraPos - v_worldPos);
  vec3 l = -u_lightDir;
  float gloss = clamp(u_gloss, 0.0, 1.0);
  float metal = clamp(u_metallic, 0.0, 1.0);
  float rough = max(1.0 - gloss, 0.06);
  float a = rough * rough;
  float nv = max(dot(n, v), 1e-3);
  vec3 f0 = mix(vec3(0.04), base.rgb, metal);
  vec3 diffColor = base.rgb * (1.0 - metal);
  float ndl = dot(n, l);
  float wrap = max(ndl, 0.0) * 0.9 + 0.1 * clamp(ndl * 0.5 + 0.5, 0.0, 1.0);
  vec3 ambient = mix(u_ambientGround, u_ambientSky, clamp(n.y * 0.5 + 0.5, 0.0, 1.0));
  vec3 color = diffColor * (ambient + u_lightColor * wrap) + Specular(n, v, l, f0, a) * u_lightColor * 3.14159;
  // The studio's reflection, blurred for the roughness.
  vec3 r = reflect(-v, n);
  // A studio at a finite distance: flat faces sweep across its lights.
  r = normalize(r * u_envCenter.w + (v_worldPos - u_envCenter.xyz));
  vec3 env = textureLod(u_env, r, rough * 4.0).rgb * u_envStrength;
  vec2 ab = EnvBrdf(rough, nv);
  color += env * (f0 * ab.x + ab.y);
#ifdef KX_FLASH
  // The shot's light on nearby surfaces.
  vec3 toFlash = u_flash.xyz - v_worldPos;
  float dist2 = dot(toFlash, toFlash);
  vec3 fl = toFlash * inversesqrt(max(dist2, 1e-6));
  vec3 fc = u_flashColor * (u_flash.w / (1.0 + dist2 * 4.0));
  float facing = max(dot(n, fl), 0.0);
  // The light it throws around the bench, which metals pick up in their colour.
  color += (diffColor * facing + f0 * (0.3 + 0.7 * facing)) * fc;
#endif
  float rim = pow(1.0 - clamp(nv, 0.0, 1.0), 3.0) * u_rim;
  color += rim * (u_ambientSky * 0.6 + u_lightColor * 0.25);
  o_color = vec4(color + emission, base.a);
#endif
}
)";

// Positions are taken as they come: world space for quads inside a camera pass, frame pixels for
// the overlay, depending on the matrix DrawQuads receives.
const char* const kQuadVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_viewProj;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_viewProj * vec4(a_position, 1.0);
}
)";

// With u_alphaOnly set the texture is the one-channel glyph atlas: its red value becomes the alpha
// of white, which the vertex colour then tints.
const char* const kQuadFragment = R"(
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
uniform sampler2D u_tex;
uniform int u_alphaOnly;
void main() {
  vec4 t = texture(u_tex, v_uv);
  if (u_alphaOnly == 1) t = vec4(1.0, 1.0, 1.0, t.r);
  // No discard of clear texels: software rasterisers blend whole blocks of pixels anyway, and
  // the test costs them more than the blend it would skip.
  o_color = t * v_color;
}
)";

// The backdrop: a grid whose corners carry the gradient, spot and vignette (computed on the
// CPU), so each pixel costs no more than a copy.
const char* const kBackdropVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char* const kBackdropFragment = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// The lit vertex shader's uniforms within the least any target offers.
static_assert(kMaxBatchParts * 4 + 4 <= 256, "the part arrays outgrow the vertex uniforms of OpenGL ES 3.0");

// "_BumpScale" 1 is a relief this deep, in world units.
constexpr float kBumpDepth = 0.02f;

// A rectangle given in clip space by u_rect (x0, y0, x1, y1), with 0..1 coordinates across it.
const char* const kRectVertex = R"(
uniform vec4 u_rect;
out vec2 v_uv;
void main() {
  vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  v_uv = c;
  gl_Position = vec4(mix(u_rect.xy, u_rect.zw, c), 0.0, 1.0);
}
)";

// The gun's shadow on the backdrop: a soft pool on the bench below and a faint occlusion
// behind it, both ellipses in the rectangle's coordinates.
const char* const kShadowFragment = R"(
in vec2 v_uv;
out vec4 o_color;
uniform vec4 u_pool;     // centre xy, radii zw
uniform vec4 u_behind;   // centre xy, radii zw
uniform vec2 u_strength; // pool, behind
void main() {
  vec2 a = (v_uv - u_pool.xy) / u_pool.zw;
  vec2 b = (v_uv - u_behind.xy) / u_behind.zw;
  float pool = 1.0 - smoothstep(0.0, 1.0, dot(a, a));
  float behind = 1.0 - smoothstep(0.0, 1.0, dot(b, b));
  o_color = vec4(0.0, 0.0, 0.0, max(pool * pool * u_strength.x, behind * u_strength.y));
}
)";

// Rectangles given in clip space, two triangles each.
const char* const kRunsVertex = R"(
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

// Edge smoothing on targets without multisampling: a fast approximate anti-aliasing pass
// over a copy of the pixels around the meshes.
const char* const kEdgeFragment = R"(
out vec4 o_color;
uniform sampler2D u_src;  // a copy of the target, pixel for pixel
uniform vec2 u_texel;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
  // The neighbours are whole texels: exact reads, no filtering.
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec3 m = texelFetch(u_src, p, 0).rgb;
  float lm = Luma(m);
  float nw = Luma(texelFetch(u_src, p + ivec2(-1, -1), 0).rgb);
  float ne = Luma(texelFetch(u_src, p + ivec2(1, -1), 0).rgb);
  float sw = Luma(texelFetch(u_src, p + ivec2(-1, 1), 0).rgb);
  float se = Luma(texelFetch(u_src, p + ivec2(1, 1), 0).rgb);
  float lo = min(lm, min(min(nw, ne), min(sw, se)));
  float hi = max(lm, max(max(nw, ne), max(sw, se)));
  // Flat areas keep their pixel.
  if (hi - lo < max(0.04, hi * 0.125)) {
    o_color = vec4(m, 1.0);
    return;
  }
  vec2 uv = gl_FragCoord.xy * u_texel;
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2(-8.0), vec2(8.0)) * u_texel;
  // Two reads along the edge (the wider four-read blend costs a fifth of the pass for little).
  vec3 a = 0.5 * (texture(u_src, uv - dir * (1.0 / 6.0)).rgb + texture(u_src, uv + dir * (1.0 / 6.0)).rgb);
  o_color = vec4(a, 1.0);
}
)";

// 33 x 19 corners make 627 vertices, which fit the grid's 16-bit indices.
constexpr int kBackdropColumns = 32, kBackdropRows = 18;

// Same curve as GLSL's smoothstep, flat at both ends. The two edges must differ, since their
// distance is the divisor. Between 0.15 and 0.75, x = 0.45 gives t = 0.5 and a result of 0.5.
float SmoothStep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The backdrop's colour at a point of the viewport (0..1 from the bottom-left).
Vec3 BackdropColor(const BackdropData& b, float aspect, Vec2 p) {
  Vec3 c = glm::mix(Vec3(b.bottomColor), Vec3(b.topColor), SmoothStep(0.0f, 1.0f, p.y));
  // Scaling x by the aspect measures both axes in viewport heights, which keeps the spot round on
  // a wide viewport.
  Vec2 d = (p - b.spotCenter) * Vec2(aspect, 1.0f);
  c += b.spotStrength * std::exp(-glm::dot(d, d) * 2.5f) * Vec3(1.0f, 0.98f, 0.95f);
  // The squared distance doubled is 0 in the centre, 0.5 at the middle of a side and 1 in a
  // corner. Darkening therefore starts at 0.15, reaches about 0.62 of the vignette at mid-side and
  // all of it in the corners.
  Vec2 e = p - 0.5f;
  c *= 1.0f - b.vignette * SmoothStep(0.15f, 0.75f, glm::dot(e, e) * 2.0f);
  return c;
}

// Returns 0 with the compiler's log in error when compilation fails; on success error is left as
// it was and the caller owns the shader.
unsigned Compile(GLenum type, const std::string& defines, const char* body, std::string& error) {
  GLuint s = glCreateShader(type);
  // GLSL demands #version before anything else, so the prefix comes first; the defines must
  // precede the body whose #ifdefs read them.
  const char* sources[3] = {ShaderPrefix(), defines.c_str(), body};
  glShaderSource(s, 3, sources, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zeroed and filled to one byte less than its size, so the log is terminated even when the
    // driver writes nothing.
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

Vec3 ToVec3(const Color& c) { return Vec3(c.r, c.g, c.b); }

// Converts to a 16-bit float by moving the exponent bias from 127 to 15 and cutting the mantissa
// from 23 to 10 bits without rounding. 1.0 has exponent 127, becomes 15 and packs to 0x3c00.
std::uint16_t ToHalf(float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, sizeof x);
  std::uint32_t sign = (x >> 16) & 0x8000u;
  int exponent = static_cast<int>((x >> 23) & 0xffu) - 127 + 15;
  std::uint32_t mantissa = x & 0x7fffffu;
  // Values below the smallest normal half become a signed zero; half subnormals are not produced.
  if (exponent <= 0) return static_cast<std::uint16_t>(sign);
  // Anything too large, infinity and NaN included, becomes 65504, the largest finite half. 65536
  // has exponent 143 - 127 + 15 = 31 and lands here. An infinite texel would spread through
  // filtering into its neighbours.
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7bffu);
  return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13));
}

// The studio environment as a half-float cube map with its prefiltered levels.
unsigned MakeEnvironmentCube() {
  // Static, so the prefiltering runs once per process, however many backends are created.
  static const std::vector<environment::CubeLevel> levels = environment::Prefiltered(16);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_CUBE_MAP, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Half floats because OpenGL ES 3.0 can filter RGBA16F textures, while filtering 32-bit float
  // textures needs an extension.
  std::vector<std::uint16_t> texels;
  for (std::size_t level = 0; level < levels.size(); ++level) {
    const auto& l = levels[level];
    for (int face = 0; face < 6; ++face) {
      texels.clear();
      for (const Vec3& c : l.faces[static_cast<std::size_t>(face)]) texels.insert(texels.end(), {ToHalf(c.r), ToHalf(c.g), ToHalf(c.b), ToHalf(1.0f)});
      glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), static_cast<GLint>(level), GL_RGBA16F, l.size, l.size, 0, GL_RGBA,
                   GL_HALF_FLOAT, texels.data());
    }
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The chain ends at the last prefiltered level, which need not be 1x1. Without this limit GL may
  // treat the cube map as incomplete and the reflections would read black.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size() - 1));
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return id;
}

}  // namespace

// A linked shader program with its uniform locations. It owns the GL program and deletes it on
// destruction, so the context has to be current then.
struct GlRenderBackend::Program {
  GLuint id = 0;
  std::map<std::string, GLint> uniforms;

  bool Build(const char* vs, const char* fs, std::string& error, const std::string& defines = "") {
    GLuint v = Compile(GL_VERTEX_SHADER, defines, vs, error);
    if (!v) return false;
    GLuint f = Compile(GL_FRAGMENT_SHADER, defines, fs, error);
    if (!f) {
      glDeleteShader(v);
      return false;
    }
    id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glLinkProgram(id);
    // Once linked, the program no longer needs its shaders: they are flagged here and go when the
    // program does. After a failed link id stays set and the destructor deletes it.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {0};
      glGetProgramInfoLog(id, sizeof log - 1, nullptr, log);
      error = std::string("link: ") + log;
      return false;
    }
    return true;
  }
  // Asks GL once per name and remembers the answer, including -1 for a uniform this variant lacks.
  // GL ignores writes to location -1, so callers may set uniforms a variant has compiled out.
  GLint U(const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    GLint loc = glGetUniformLocation(id, name);
    uniforms[name] = loc;
    return loc;
  }
  ~Program() {
    if (id) glDeleteProgram(id);
  }
};

// Reads the renderer name of the current context; without a context the string is null and the
// answer is false.
bool SoftwareRasteriser() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return false;
  std::string name(renderer);
  for (const char* software : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

GlRenderBackend::GlRenderBackend() { ok_ = Init(); }

// Compiles one combination of the lit shader's features; each bit of variant adds a define. Init
// uses it for the plain variants and LitProgram for the others on demand.
bool GlRenderBackend::BuildLitVariant(int variant, std::string& error) {
  auto program = std::make_unique<Program>();
  std::string defines = "#define KX_MAX_PARTS " + std::to_string(kMaxBatchParts) + "\n";
  if (variant & kLitVariantLit) defines += "#define KX_LIT 1\n";
  if (variant & kLitVariantPattern) defines += "#define KX_PATTERN 1\n";
  if (variant & kLitVariantRelief) defines += "#define KX_RELIEF 1\n";
  if (variant & kLitVariantFlash) defines += "#define KX_FLASH 1\n";
  if (!program->Build(kLitVertex, kLitFragment, error, defines)) {
    // Remembered so that LitProgram does not compile a failing variant again on every draw.
    litFailed_[variant] = true;
    return false;
  }
  // Sampler units are part of the program's state, so setting them once here is enough; DrawParts
  // then only binds textures to units 0 to 3.
  glUseProgram(program->id);
  glUniform1i(program->U("u_mainTex"), 0);
  glUniform1i(program->U("u_pattern"), 1);
  glUniform1i(program->U("u_patternMask"), 2);
  glUniform1i(program->U("u_env"), 3);
  lit_[variant] = std::move(program);
  return true;
}

// Builds the variant on first use. When it cannot be built, the relief and flash bits are masked
// off: lit with relief and flash falls back to plain lit, lit with pattern and flash to lit with
// pattern.
GlRenderBackend::Program& GlRenderBackend::LitProgram(int variant) {
  if (!lit_[variant] && !litFailed_[variant]) {
    std::string error;
    if (!BuildLitVariant(variant, error)) Log::Error("OpenGL renderer: a shader variant fails, drawn without its relief and flash: " + error);
  }
  // The plain variant is always there (the backend is not Ok() otherwise).
  return lit_[variant] ? *lit_[variant] : *lit_[variant & (kLitVariantLit | kLitVariantPattern)];
}

void GlRenderBackend::PrepareFlashVariant() {
  // A shot should not wait for its shader: the flash variant of what is drawn, one a frame.
  for (int variant = 0; variant < kLitVariants; ++variant)
    if ((drawnVariants_ & (1u << variant)) && (variant & kLitVariantLit) && !(variant & kLitVariantFlash)) {
      // Variants already built or known to fail are passed over, so the loop moves on to the next
      // candidate. The return after one build limits the compile time added to a frame; the rest
      // follow in later frames, since drawnVariants_ keeps its bits.
      const int flash = variant | kLitVariantFlash;
      if (!lit_[flash] && !litFailed_[flash]) {
        LitProgram(flash);
        return;
      }
    }
}

bool GlRenderBackend::Init() {
  quad_ = std::make_unique<Program>();
  backdrop_ = std::make_unique<Program>();
  shadow_ = std::make_unique<Program>();
  edge_ = std::make_unique<Program>();
  // The chain stops at the first failure, so error_ holds the message of the program that broke.
  bool built = quad_->Build(kQuadVertex, kQuadFragment, error_) && backdrop_->Build(kBackdropVertex, kBackdropFragment, error_) &&
               shadow_->Build(kRectVertex, kShadowFragment, error_) && edge_->Build(kRunsVertex, kEdgeFragment, error_);
  // The plain variants now; those with relief or a flash when first drawn.
  for (int variant = 0; built && variant < kLitVariantRelief; ++variant) built = BuildLitVariant(variant, error_);
  if (!built) {
    Log::Error("OpenGL renderer: " + error_);
    return false;
  }
  // Vertices of a mesh's own buffer belong to part 0.
  glVertexAttrib1f(3, 0.0f);
  // Unit 0 serves both samplers; DrawQuads and SmoothEdges make it active before binding their
  // textures.
  glUseProgram(quad_->id);
  glUniform1i(quad_->U("u_tex"), 0);
  glUseProgram(edge_->id);
  glUniform1i(edge_->U("u_src"), 0);
  glUseProgram(0);

  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glGenBuffers(1, &quadIbo_);
  // The vertex array records the index buffer binding and, through each attribute pointer, the
  // vertex buffer bound at that moment. Both buffers are still empty here; DrawQuads fills them.
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, color)));
  glBindVertexArray(0);

  // The rectangles edge smoothing covers, refilled each frame.
  glGenVertexArrays(1, &edgeVao_);
  glGenBuffers(1, &edgeVbo_);
  glBindVertexArray(edgeVao_);
  glBindBuffer(GL_ARRAY_BUFFER, edgeVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), reinterpret_cast<void*>(0));
  glBindVertexArray(0);

  // The backdrop grid: positions fixed, colours refilled when the backdrop changes.
  glGenVertexArrays(1, &backdropVao_);
  glGenBuffers(1, &backdropVbo_);
  glGenBuffers(1, &backdropIbo_);
  glBindVertexArray(backdropVao_);
  glBindBuffer(GL_ARRAY_BUFFER, backdropVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, backdropIbo_);
  std::vector<std::uint16_t> grid;
  for (int y = 0; y < kBackdropRows; ++y)
    for (int x = 0; x < kBackdropColumns; ++x) {
      // Corners are numbered row by row, 33 to a row. The cell at (0, 0) yields 0, 1, 34 and 0,
      // 34, 33.
      auto at = [](int gx, int gy) { return static_cast<std::uint16_t>(gy * (kBackdropColumns + 1) + gx); };
      grid.insert(grid.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(std::uint16_t)), grid.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Six floats per corner: a clip-space position and an RGBA colour, as DrawBackdropGrid writes
  // them.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  glBindVertexArray(0);

  // One white texel stands in for any missing texture: multiplied in it changes nothing, and as a
  // pattern mask it reads 1, which lets the pattern cover the whole part.
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const std::uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  envCube_ = MakeEnvironmentCube();
  // Any GL error still recorded at this point makes initialisation fail, so ok_ also covers the
  // buffers and textures made above.
  return glGetError() == GL_NO_ERROR;
}

// Frees GL names through the current context, so the context must outlive the backend and be
// current here.
GlRenderBackend::~GlRenderBackend() {
  DestroyTarget();
  for (auto& [id, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (auto& [key, m] : merged_) {
    glDeleteVertexArrays(1, &m.mesh.vao);
    glDeleteBuffers(1, &m.mesh.vbo);
    glDeleteBuffers(1, &m.mesh.ibo);
  }
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
  if (atlasTexture_) glDeleteTextures(1, &atlasTexture_);
  if (white_) glDeleteTextures(1, &white_);
  if (envCube_) glDeleteTextures(1, &envCube_);
  if (edgeTexture_) glDeleteTextures(1, &edgeTexture_);
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
  if (edgeVao_) glDeleteVertexArrays(1, &edgeVao_);
  if (edgeVbo_) glDeleteBuffers(1, &edgeVbo_);
  if (backdropVao_) glDeleteVertexArrays(1, &backdropVao_);
  if (backdropVbo_) glDeleteBuffers(1, &backdropVbo_);
  if (backdropIbo_) glDeleteBuffers(1, &backdropIbo_);
  if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
  if (quadIbo_) glDeleteBuffers(1, &quadIbo_);
  for (auto& p : lit_) p.reset();
  quad_.reset();
  backdrop_.reset();
  shadow_.reset();
  edge_.reset();
}

// The backdrop cache goes too, because its size and sample count follow the target. With fbo_ back
// at 0, Draw renders to the default framebuffer.
void GlRenderBackend::DestroyTarget() {
  DestroyBackdropCache();
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
  if (colorRb_) glDeleteRenderbuffers(1, &colorRb_);
  if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
  if (resolveRb_) glDeleteRenderbuffers(1, &resolveRb_);
  fbo_ = resolveFbo_ = colorRb_ = depthRb_ = resolveRb_ = 0;
  targetWidth_ = targetHeight_ = targetSamples_ = 0;
  ForgetTargetChecks();
}

// -1 makes the next Draw ask the bound framebuffer for its sample count, and the cleared flags
// make the first copy from or to the new target be checked for errors again.
void GlRenderBackend::ForgetTargetChecks() {
  drawSamples_ = -1;
  edgeCopyChecked_ = backdropCopyChecked_ = false;
}

// Chooses what Draw renders into. A size of zero or less selects the default framebuffer and
// counts as success; false means the target could not be made and drawing goes to the default
// framebuffer.
bool GlRenderBackend::SetOffscreenTarget(int width, int height, int samples) {
  if (width == targetWidth_ && height == targetHeight_ && fbo_ && samples == targetSamples_) return true;
  DestroyTarget();
  if (width <= 0 || height <= 0) return true;
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // A request for 8 samples on a driver that allows 4 becomes 4. A single sample is treated as
  // none, which saves the resolve buffer below.
  int s = std::clamp(samples, 0, std::max(0, static_cast<int>(maxSamples)));
  if (s == 1) s = 0;
  // Makes the framebuffer and stores its names in the members even when it turns out incomplete,
  // so DestroyTarget can clean up after a failed attempt.
  auto build = [&](int sampleCount) {
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &colorRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
    // A sample count of 0 makes this the same as ordinary single-sampled storage, so one path
    // serves both cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    glGenRenderbuffers(1, &depthRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // glReadPixels cannot read a multisampled framebuffer, so Draw resolves into this second,
    // single-sampled one at the end of the frame.
    if (ok && sampleCount > 0) {
      glGenFramebuffers(1, &resolveFbo_);
      glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
      glGenRenderbuffers(1, &resolveRb_);
      glBindRenderbuffer(GL_RENDERBUFFER, resolveRb_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb_);
      ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return ok;
  };
  bool ok = build(s);
  // A driver may refuse the multisampled combination; one retry without multisampling still gives
  // a usable target.
  if (!ok && s > 0) {
    DestroyTarget();
    s = 0;
    ok = build(0);
  }
  if (!ok) {
    DestroyTarget();
    Log::Error("OpenGL renderer: cannot make an off-screen target of " + std::to_string(width) + "x" + std::to_string(height));
    // Empties the error queue, so the failed attempt is not blamed on a later glGetError check.
    while (glGetError() != GL_NO_ERROR) {
    }
    return false;
  }
  targetWidth_ = width;
  targetHeight_ = height;
  // Keeps the requested count, not the granted one: repeating the same request then matches the
  // early return above instead of rebuilding the target each time.
  targetSamples_ = samples;
  ForgetTargetChecks();
  return true;
}

// Uploads a mesh on its first use and finds it by id from then on, so changed vertex data under an
// id already seen is not uploaded. A normal and a uv are expected for each position.
const GlRenderBackend::GpuMesh& GlRenderBackend::MeshFor(const Mesh& mesh) {
  auto it = meshes_.find(mesh.id);
  if (it != meshes_.end()) return it->second;
  GpuMesh g;
  std::vector<float> data;
  data.reserve(mesh.positions.size() * 8);
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3& p = mesh.positions[i];
    const Vec3& n = mesh.normals[i];
    const Vec2& t = mesh.uvs[i];
    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
  }
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)), mesh.indices.data(), GL_STATIC_DRAW);
  // Position, normal and uv, eight floats in all. Attribute 3 stays disabled and reads the
  // constant 0 set in Init, so gl_InstanceID alone selects the part in the vertex shader.
  const GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glBindVertexArray(0);
  g.count = static_cast<int>(mesh.indices.size());
  return meshes_[mesh.id] = g;
}

// Returns the GL texture for an image, uploading it when it is new or its version has changed. An
// upload binds to whichever unit is active, so callers select the unit before calling and bind the
// result there.
unsigned GlRenderBackend::TextureFor(const Texture* texture) {
  // A null or empty texture draws as plain white.
  if (!texture || texture->Pixels().Empty()) return white_;
  auto& slot = textures_[texture->Id()];
  if (slot.id && slot.version == texture->Version()) return slot.id;
  if (!slot.id) glGenTextures(1, &slot.id);
  slot.version = texture->Version();
  const Image& img = texture->Pixels();
  glBindTexture(GL_TEXTURE_2D, slot.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  GLint wrap = texture->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  GLint mag = texture->filterLinear ? GL_LINEAR : GL_NEAREST;
  // Mipmaps are used only together with linear filtering; a nearest-filtered texture never samples
  // them, and none are generated for it below.
  GLint min = texture->filterLinear ? (texture->mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  // Has to follow the upload, since the smaller levels are computed from level 0. Without them the
  // mipmapped filter would find an incomplete texture.
  if (texture->filterLinear && texture->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  return slot.id;
}

unsigned GlRenderBackend::AtlasTexture(const text::GlyphAtlas& atlas) {
  // An atlas whose alpha holds fewer bytes than width x height would make the upload read beyond
  // the array.
  if (atlas.width <= 0 || atlas.height <= 0 || atlas.alpha.size() < static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height))
    return white_;
  // There is one texture for glyphs, so it is reused only while the same atlas object, version and
  // size come back; another atlas replaces its contents.
  if (atlasTexture_ && atlasSource_ == &atlas && atlasVersion_ == atlas.version && atlasWidth_ == atlas.width && atlasHeight_ == atlas.height)
    return atlasTexture_;
  if (!atlasTexture_) glGenTextures(1, &atlasTexture_);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  // Rows are width bytes long without padding. GL's default alignment of 4 would skew the glyphs
  // whenever the width is not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.alpha.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  atlasSource_ = &atlas;
  atlasVersion_ = atlas.version;
  atlasWidth_ = atlas.width;
  atlasHeight_ = atlas.height;
  return atlasTexture_;
}

void GlRenderBackend::SetBlend(BlendMode mode) {
  switch (mode) {
    case BlendMode::Opaque: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
      glEnable(GL_BLEND);
      // Alpha has its own factors, so an opaque target stays opaque: half-covered, 0.5 + 1.0 x 0.5
      // is 1. With the colour factors it would fall to 0.5 x 0.5 + 0.5 = 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      // Light is added to the colour while the target's alpha is kept.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
  }
}

// Fills the current viewport with the backdrop. It is reached both for drawing straight into the
// target and for filling the cache, and it leaves the depth test off, which Draw turns on again
// before the meshes.
void GlRenderBackend::DrawBackdropGrid(const CameraPass& pass) {
  const BackdropData& b = pass.backdrop;
  float aspect = pass.viewport.w > 0.0f ? pass.viewport.z / pass.viewport.w : 1.0f;
  glBindVertexArray(backdropVao_);
  // Everything the corner colours depend on; while it stays equal the vertex buffer is reused.
  std::vector<float> key = {b.topColor.r, b.topColor.g, b.topColor.b, b.bottomColor.r, b.bottomColor.g, b.bottomColor.b,
                            b.vignette, b.spotCenter.x, b.spotCenter.y, b.spotStrength, aspect};
  if (key != backdropKey_) {
    backdropKey_ = key;
    std::vector<float> v;
    v.reserve(static_cast<std::size_t>((kBackdropColumns + 1) * (kBackdropRows + 1) * 6));
    for (int y = 0; y <= kBackdropRows; ++y)
      for (int x = 0; x <= kBackdropColumns; ++x) {
        // Corner positions run from 0 to 1 for the colour and are stretched to -1..1 for clip
        // space: 0 goes to -1, 0.5 to 0 and 1 to 1.
        Vec2 p(static_cast<float>(x) / kBackdropColumns, static_cast<float>(y) / kBackdropRows);
        Vec3 c = BackdropColor(b, aspect, p);
        v.insert(v.end(), {p.x * 2.0f - 1.0f, p.y * 2.0f - 1.0f, c.r, c.g, c.b, 1.0f});
      }
    glBindBuffer(GL_ARRAY_BUFFER, backdropVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  }
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  SetBlend(BlendMode::Opaque);
  glUseProgram(backdrop_->id);
  glDrawElements(GL_TRIANGLES, kBackdropColumns * kBackdropRows * 6, GL_UNSIGNED_SHORT, nullptr);
  // Depth writes come back on because a depth clear is masked by this flag too.
  glDepthMask(GL_TRUE);
}

void GlRenderBackend::DestroyBackdropCache() {
  if (backdropCacheFbo_) glDeleteFramebuffers(1, &backdropCacheFbo_);
  if (backdropCacheRb_) glDeleteRenderbuffers(1, &backdropCacheRb_);
  backdropCacheFbo_ = backdropCacheRb_ = 0;
  // An empty key matches no backdrop, so the next DrawBackdrop builds the cache anew. The zero
  // rectangle makes HeldShadowRect take the new shadow as it is.
  backdropCacheKey_.clear();
  bakedShadowRect_ = Vec4(0.0f);
}

// The shadow rectangle to draw: the one drawn before while the meshes' rectangle stays near
// it, so a recoiling gun (kicked back, muzzle rising) does not redraw its shadow every frame.
Vec4 HeldShadowRect(const Vec4& held, const Vec4& now) {
  // If either rectangle is empty there is nothing to hold on to, so a shadow that appears or
  // vanishes takes effect at once.
  if (now.z <= 0.0f || now.w <= 0.0f || held.z <= 0.0f || held.w <= 0.0f) return now;
  // The tolerance is 4 percent of the width and 12 percent of the height, at least 4 pixels. For
  // 300 x 50 that is 12 and 6 pixels. Both opposite edges are compared, so a change of size counts
  // as well as a move.
  const float tx = std::max(4.0f, 0.04f * now.z), ty = std::max(4.0f, 0.12f * now.w);
  const bool near = std::abs(now.x - held.x) <= tx && std::abs(now.x + now.z - held.x - held.z) <= tx && std::abs(now.y - held.y) <= ty &&
                    std::abs(now.y + now.w - held.y - held.w) <= ty;
  return near ? held : now;
}

void GlRenderBackend::DrawBackdrop(const CameraPass& pass, int vx, int vy, int vw, int vh, const Vec4& shadowRect) {
  // The backdrop and the meshes' shadow on it change rarely: drawn into a buffer like the
  // target and copied from there each frame, which costs no more than a clear. Where copies
  // into the target are not allowed (a multisampled target on OpenGL ES) they are drawn
  // every frame.
  const GLuint target = fbo_;  // what Draw bound
  const GLint samples = drawSamples_;
  if (!backdropCopies_ || (KX_GL_ES && samples > 0)) {
    DrawBackdropGrid(pass);
    ++drawCalls_;
    DrawContactShadow(shadowRect, vx, vy, vw, vh);
    return;
  }
  // Kept in a local because DestroyBackdropCache below clears bakedShadowRect_. Returning the held
  // rectangle unchanged is what keeps the key equal from frame to frame.
  const Vec4 shadow = HeldShadowRect(bakedShadowRect_, shadowRect);
  const BackdropData& b = pass.backdrop;
  // Whatever affects the cached pixels or the cache's format must be in this key, or a stale
  // backdrop would be copied.
  std::vector<float> key = {b.topColor.r, b.topColor.g, b.topColor.b, b.bottomColor.r, b.bottomColor.g, b.bottomColor.b, b.vignette,
                            b.spotCenter.x, b.spotCenter.y, b.spotStrength, static_cast<float>(vx), static_cast<float>(vy),
                            static_cast<float>(vw), static_cast<float>(vh), static_cast<float>(lastWidth_), static_cast<float>(lastHeight_),
                            static_cast<float>(samples), shadow.x, shadow.y, shadow.z, shadow.w};
  if (key != backdropCacheKey_) {
    DestroyBackdropCache();
    glGenFramebuffers(1, &backdropCacheFbo_);
    glGenRenderbuffers(1, &backdropCacheRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, backdropCacheRb_);
    // A blit between multisampled buffers requires equal sample counts, hence the target's own
    // count. The cache has the full target size, so the current viewport and the blit use the same
    // coordinates in both.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, lastWidth_, lastHeight_);
    glBindFramebuffer(GL_FRAMEBUFFER, backdropCacheFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backdropCacheRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      DestroyBackdropCache();
      // Cleared before the call below, so that call takes the direct path at the top and the
      // recursion ends after one step.
      backdropCopies_ = false;
      DrawBackdrop(pass, vx, vy, vw, vh, shadowRect);
      return;
    }
    DrawBackdropGrid(pass);
    ++drawCalls_;
    DrawContactShadow(shadow, vx, vy, vw, vh);
    bakedShadowRect_ = shadow;
    backdropCacheKey_ = key;
    backdropCopyChecked_ = false;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
  }
  // Only the first copy from a new cache is checked: a check waits for the drawing before it.
  const bool check = !backdropCopyChecked_;
  // Older errors are removed first, so the check after the blit sees only the blit's own.
  if (check)
    while (glGetError() != GL_NO_ERROR) {
    }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, backdropCacheFbo_);
  glBlitFramebuffer(vx, vy, vx + vw, vy + vh, vx, vy, vx + vw, vy + vh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The read binding goes back to the target because SmoothEdges copies its pixels from whatever
  // framebuffer is bound for reading.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  backdropCopyChecked_ = true;
  if (check && glGetError() != GL_NO_ERROR) {
    // This target takes no copies (another sample layout): draw the grid from now on.
    backdropCopies_ = false;
    DestroyBackdropCache();
    DrawBackdropGrid(pass);
    ++drawCalls_;
    DrawContactShadow(shadowRect, vx, vy, vw, vh);
  }
}

// Joins the batch's meshes into one buffer for a single draw call. Transforms and colours are not
// baked in: each vertex carries its part's index and the shader looks them up, so moving a part
// needs no new buffer.
const GlRenderBackend::GpuMesh& GlRenderBackend::MergedMeshFor(const kx::DrawBatch& batch, const std::vector<MeshDraw>& draws) {
  // The mesh ids in draw order form the key, because the part index stored in the vertices follows
  // that order; the same meshes in another order make another entry.
  std::vector<std::uint64_t> key;
  key.reserve(batch.draws.size());
  for (std::size_t i : batch.draws) key.push_back(draws[i].mesh->id);
  auto it = merged_.find(key);
  if (it != merged_.end()) {
    it->second.lastFrame = frameIndex_;
    return it->second.mesh;
  }
  // Position, normal, uv and the part's index in the batch.
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
  for (std::size_t part = 0; part < batch.draws.size(); ++part) {
    const Mesh& m = *draws[batch.draws[part]].mesh;
    // Nine floats per vertex, so after a first mesh of 24 vertices the array holds 216 floats and
    // the next mesh's indices start at 24.
    auto base = static_cast<std::uint32_t>(vertices.size() / 9);
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
      // Missing normals point up and missing uvs are zero, which keeps the nine-float layout
      // intact.
      Vec3 n = v < m.normals.size() ? m.normals[v] : Vec3(0, 1, 0);
      Vec2 uv = v < m.uvs.size() ? m.uvs[v] : Vec2(0.0f);
      vertices.insert(vertices.end(), {m.positions[v].x, m.positions[v].y, m.positions[v].z, n.x, n.y, n.z, uv.x, uv.y, static_cast<float>(part)});
    }
    for (std::uint32_t i : m.indices) indices.push_back(base + i);
  }
  MergedMesh& mm = merged_[key];
  mm.lastFrame = frameIndex_;
  GpuMesh& g = mm.mesh;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(), GL_STATIC_DRAW);
  const GLsizei stride = 9 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
  glBindVertexArray(0);
  g.count = static_cast<int>(indices.size());
  return g;
}

void GlRenderBackend::DropUnusedMergedMeshes() {
  // Sets of parts not drawn for a while (a part was added, removed or hidden) go.
  constexpr std::int64_t kKeepFrames = 120;
  for (auto it = merged_.begin(); it != merged_.end();) {
    // A set last drawn in frame 100 is still there in frame 220 and goes in frame 221.
    // MergedMeshFor refreshes lastFrame whenever it is asked for the set.
    if (frameIndex_ - it->second.lastFrame > kKeepFrames) {
      glDeleteVertexArrays(1, &it->second.mesh.vao);
      glDeleteBuffers(1, &it->second.mesh.vbo);
      glDeleteBuffers(1, &it->second.mesh.ibo);
      it = merged_.erase(it);
    } else {
      ++it;
    }
  }
}

// Draws one batch in one call: picks the shader variant, sends per-part transforms and colours,
// then the shared surface and light values, sets culling and issues the draw. Blending and depth
// state are the caller's to set beforehand.
void GlRenderBackend::DrawParts(const CameraPass& pass, const kx::DrawBatch& batch, const std::vector<MeshDraw>& draws, const LightData& light,
                                bool transparent) {
  if (batch.draws.empty()) return;
  const Surface& m = batch.surface;
  int variant = (m.shader == ShaderKind::Lit ? kLitVariantLit : 0) | (m.pattern ? kLitVariantPattern : 0);
  if (variant & kLitVariantLit) {
    // Relief is derived from the main texture's brightness, so without a texture there is nothing
    // to derive it from and the cheaper variant is used.
    if (m.bump > 0.0f && m.mainTex && !m.mainTex->Pixels().Empty()) variant |= kLitVariantRelief;
    if (light.flashStrength > 0.0f) variant |= kLitVariantFlash;
  }
  // PrepareFlashVariant reads these bits at the end of the frame to build flash versions ahead of
  // the first shot.
  drawnVariants_ |= 1u << variant;
  Program& p = LitProgram(variant);
  glUseProgram(p.id);
  Mat4 viewProj = pass.projection * pass.view;
  glUniformMatrix4fv(p.U("u_viewProj"), 1, GL_FALSE, &viewProj[0][0]);
  Vec4 rows[kMaxBatchParts * 3];
  Color colors[kMaxBatchParts];
  // The arrays here and in the shader hold kMaxBatchParts entries, so no more than that are sent.
  const std::size_t parts = std::min(batch.draws.size(), kMaxBatchParts);
  for (std::size_t i = 0; i < parts; ++i) {
    const MeshDraw& d = draws[batch.draws[i]];
    // glm stores columns, so the first three columns of the transpose are the matrix's top three
    // rows. The fourth row of an affine transform is 0, 0, 0, 1 and need not be sent, which saves
    // a quarter of the uniforms.
    const Mat4 t = glm::transpose(d.model);
    for (int r = 0; r < 3; ++r) rows[i * 3 + static_cast<std::size_t>(r)] = t[r];
    // Colour travels per part, so parts with different colours can share one batch.
    colors[i] = d.material->GetColor("_Color") * d.tint;
  }
  glUniform4fv(p.U("u_modelRows[0]"), static_cast<GLsizei>(parts * 3), &rows[0][0]);
  glUniform4fv(p.U("u_colors[0]"), static_cast<GLsizei>(parts), &colors[0][0]);

  glUniform4f(p.U("u_mainTexST"), m.mainTexST.x, m.mainTexST.y, m.mainTexST.z, m.mainTexST.w);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TextureFor(m.mainTex));
  if (m.pattern) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, TextureFor(m.pattern));
    glActiveTexture(GL_TEXTURE2);
    // Without a mask the white texture is bound, and u_patternBlend alone decides how much of the
    // pattern shows.
    glBindTexture(GL_TEXTURE_2D, TextureFor(m.patternMask));
    glUniform4f(p.U("u_patternTiling"), m.patternTiling.x, m.patternTiling.y, m.patternTiling.z, m.patternTiling.w);
    glUniform1f(p.U("u_patternBlend"), m.patternBlend);
    glUniform4fv(p.U("u_tints[0]"), 4, &m.tints[0][0]);
    // Unit 0 is made active again, because texture uploads and binds elsewhere rely on the active
    // unit.
    glActiveTexture(GL_TEXTURE0);
  }
  glUniform1f(p.U("u_heat"), m.heat);
  glUniform3f(p.U("u_heatColor"), m.heatColor.r, m.heatColor.g, m.heatColor.b);
  glUniform3f(p.U("u_emission"), m.emission.r, m.emission.g, m.emission.b);
  if (variant & kLitVariantLit) {
    glUniform1f(p.U("u_metallic"), m.metallic);
    glUniform1f(p.U("u_gloss"), m.gloss);
    glUniform1f(p.U("u_rim"), m.rimStrength * light.rimStrength);
    if (variant & kLitVariantRelief) glUniform1f(p.U("u_bump"), m.bump * kBumpDepth);
    // Reflections follow the scene's ambient brightness.
    const float sky = (light.ambientSky.r + light.ambientSky.g + light.ambientSky.b) / 1.52f;
    // Ambient sky channels that add up to 1.52 give a strength of 1. The limits keep some
    // reflection in a dark scene (0.2) and cap a very bright one at 2.
    glUniform1f(p.U("u_envStrength"), std::clamp(sky, 0.2f, 2.0f));
    if (variant & kLitVariantFlash) {
      glUniform4f(p.U("u_flash"), light.flashPosition.x, light.flashPosition.y, light.flashPosition.z, light.flashStrength);
      glUniform3f(p.U("u_flashColor"), light.flashColor.r, light.flashColor.g, light.flashColor.b);
    }
    // A studio without meshes around it is at infinity: this far, its offset is lost.
    glUniform4f(p.U("u_envCenter"), envCenter_.x, envCenter_.y, envCenter_.z, envCenter_.w > 0.0f ? envCenter_.w : 1e4f);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_CUBE_MAP, envCube_);
    glActiveTexture(GL_TEXTURE0);
    // Colour and intensity are joined here; the shader receives only the product.
    Vec3 lc = ToVec3(light.color) * light.intensity;
    glUniform3f(p.U("u_lightDir"), light.direction.x, light.direction.y, light.direction.z);
    glUniform3f(p.U("u_lightColor"), lc.x, lc.y, lc.z);
    glUniform3f(p.U("u_ambientSky"), light.ambientSky.r, light.ambientSky.g, light.ambientSky.b);
    glUniform3f(p.U("u_ambientGround"), light.ambientGround.r, light.ambientGround.g, light.ambientGround.b);
    glUniform3f(p.U("u_cameraPos"), pass.position.x, pass.position.y, pass.position.z);
    glUniform3f(p.U("u_cameraForward"), pass.forward.x, pass.forward.y, pass.forward.z);
    glUniform1i(p.U("u_ortho"), pass.orthographic ? 1 : 0);
  }

  // Transparent meshes show their back faces too, so nothing is culled for them.
  if (m.doubleSided || transparent) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes wind counter-clockwise seen from outside in a right-handed frame. Whether that
    // reads clockwise on screen depends on the handedness of the whole projection: the
    // engine's cameras look along +z, and mirrored transforms turn it around again.
    float handedness = glm::determinant(glm::mat3(viewProj) * glm::mat3(draws[batch.draws.front()].model));
    // The sign comes from the batch's first draw and holds for the whole batch, so parts of one
    // batch need transforms of equal handedness. A mirrored model flips the determinant's sign and
    // with it the front face.
    glFrontFace(handedness < 0.0f ? GL_CCW : GL_CW);
  }
  // Here gl_InstanceID selects the part and a_part is 0. In the merged case it is the reverse: a
  // plain draw has gl_InstanceID 0 and a_part carries the index. The shader's sum works for both.
  if (parts == 1 || batch.instancedMesh) {
    const GpuMesh& g = MeshFor(*draws[batch.draws.front()].mesh);
    glBindVertexArray(g.vao);
    glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(parts));
  } else {
    const GpuMesh& g = MergedMeshFor(batch, draws);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
  }
  ++drawCalls_;
}

void GlRenderBackend::DrawContactShadow(const Vec4& rect, int vx, int vy, int vw, int vh) {
  // Draw and DrawBackdrop pass an all-zero rectangle to mean no shadow; anything thinner than a
  // pixel is skipped as well.
  if (rect.z < 1.0f || rect.w < 1.0f) return;
  // The pool lies below the meshes and reaches a little beyond their ends.
  Vec2 lo(rect.x - rect.z * 0.08f, rect.y - rect.w * 0.3f), hi(rect.x + rect.z * 1.08f, rect.y + rect.w * 1.1f);
  // From target pixels to the viewport's clip space: the viewport's left edge becomes -1 and its
  // right edge 1.
  auto ndc = [&](Vec2 p) { return Vec2((p.x - static_cast<float>(vx)) / static_cast<float>(vw) * 2.0f - 1.0f, (p.y - static_cast<float>(vy)) / static_cast<float>(vh) * 2.0f - 1.0f); };
  Vec2 a = ndc(lo), b = ndc(hi);
  Vec2 size = hi - lo;
  // Ellipses are given in the shadow rectangle's 0..1 coordinates. For meshes at (100, 100) sized
  // 200 x 50, the rectangle runs from (84, 85) to (316, 155), and the pool's centre at (200, 97)
  // becomes about (0.5, 0.17).
  auto uv = [&](Vec2 p) { return (p - lo) / size; };
  Vec2 pool = uv(Vec2(rect.x + rect.z * 0.5f, rect.y - rect.w * 0.06f)), behind = uv(Vec2(rect.x + rect.z * 0.5f, rect.y + rect.w * 0.45f));
  glUseProgram(shadow_->id);
  glUniform4f(shadow_->U("u_rect"), a.x, a.y, b.x, b.y);
  // The pool is at least 6 pixels high from its centre, so very flat meshes still get a visible
  // one.
  glUniform4f(shadow_->U("u_pool"), pool.x, pool.y, rect.z * 0.5f / size.x, std::max(rect.w * 0.16f, 6.0f) / size.y);
  glUniform4f(shadow_->U("u_behind"), behind.x, behind.y, rect.z * 0.56f / size.x, rect.w * 0.62f / size.y);
  glUniform2f(shadow_->U("u_strength"), 0.42f, 0.16f);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  SetBlend(BlendMode::Alpha);
  // The shader builds its corners from gl_VertexID and reads no attributes, but the core profile
  // refuses to draw without a bound vertex array; this one merely serves that need.
  glBindVertexArray(backdropVao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDepthMask(GL_TRUE);
  ++drawCalls_;
}

// Copies the pixels around the meshes to a texture and redraws the cells near each part through
// the smoothing shader. The copy is needed because a target cannot be read while it is being drawn
// to. It must run before the overlay, so text and interface stay sharp.
void GlRenderBackend::SmoothEdges(const Vec4& rect, const std::vector<Vec4>& parts, int width, int height) {
  // The copy reaches beyond the rectangle it smooths as far as the smoothing reads (under
  // 1.5 px along an edge), plus its rim; whole pixels inside the target.
  constexpr int kReach = 3;
  // Rounded outwards, widened and cut to the target: a left edge at 10.4 gives 10 - 3 = 7, a right
  // edge at 30.6 gives 31 + 3 = 34.
  int x0 = std::max(0, static_cast<int>(std::floor(rect.x)) - kReach), y0 = std::max(0, static_cast<int>(std::floor(rect.y)) - kReach);
  int x1 = std::min(width, static_cast<int>(std::ceil(rect.x + rect.z)) + kReach), y1 = std::min(height, static_cast<int>(std::ceil(rect.y + rect.w)) + kReach);
  // Taking one rim pixel off each side would leave next to nothing of such a small area.
  if (x1 - x0 < 4 || y1 - y0 < 4) return;
  // The texture has the size of the whole target, so a pixel sits at the same coordinates in both
  // and the shader can fetch with gl_FragCoord directly.
  if (!edgeTexture_ || edgeTextureWidth_ != width || edgeTextureHeight_ != height) {
    if (!edgeTexture_) glGenTextures(1, &edgeTexture_);
    glBindTexture(GL_TEXTURE_2D, edgeTexture_);
    // RGB: any colour buffer copies into it (a canvas may have no alpha).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    edgeTextureWidth_ = width;
    edgeTextureHeight_ = height;
    edgeCopyChecked_ = false;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, edgeTexture_);
  // Only the first copy into a new texture is checked: a check waits for the drawing before it.
  const bool check = !edgeCopyChecked_;
  // Leftover errors from earlier calls would otherwise be taken for a failed copy and turn
  // smoothing off.
  if (check)
    while (glGetError() != GL_NO_ERROR) {
    }
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
  edgeCopyChecked_ = true;
  if (check && glGetError() != GL_NO_ERROR) {
    // This target cannot be copied from: its edges stay as drawn.
    Log::Warning("OpenGL renderer: the target cannot be copied; edges are not smoothed");
    // Switched off for the following frames as well, so the copy is not tried and the warning not
    // logged each frame.
    smoothEdges = false;
    return;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Only cells near a part need the pass: the rest of the rectangle is backdrop. Pixels on
  // the copy's rim keep theirs: their neighbours were not copied.
  constexpr int kCell = 16;
  constexpr float kEdgeReach = 2.0f;  // a pixel just outside a part still blends with it
  // The copied area without its outermost pixels; the shader reads one texel in each direction
  // from there.
  const Vec4 inner(static_cast<float>(x0 + 1), static_cast<float>(y0 + 1), static_cast<float>(x1 - x0 - 2), static_cast<float>(y1 - y0 - 2));
  const std::vector<Vec4> runs = CoveringRuns(parts, inner, kCell, kEdgeReach);
  if (runs.empty()) return;
  edgeVertices_.clear();
  for (const Vec4& r : runs) {
    // Pixels of the whole target to clip space: 0 becomes -1, the full width or height becomes 1.
    const float ax = r.x / w * 2.0f - 1.0f, ay = r.y / h * 2.0f - 1.0f, bx = (r.x + r.z) / w * 2.0f - 1.0f, by = (r.y + r.w) / h * 2.0f - 1.0f;
    edgeVertices_.insert(edgeVertices_.end(), {ax, ay, bx, ay, bx, by, ax, ay, bx, by, ax, by});
  }
  // The last pass may have left a smaller viewport, while these rectangles are relative to the
  // whole target.
  glViewport(0, 0, width, height);
  glUseProgram(edge_->id);
  glUniform2f(edge_->U("u_texel"), 1.0f / w, 1.0f / h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  SetBlend(BlendMode::Opaque);
  glBindVertexArray(edgeVao_);
  glBindBuffer(GL_ARRAY_BUFFER, edgeVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(edgeVertices_.size() * sizeof(float)), edgeVertices_.data(), GL_STREAM_DRAW);
  // Two floats make a vertex, so each rectangle contributes twelve floats and six vertices.
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(edgeVertices_.size() / 2));
  ++drawCalls_;
}

// Draws a batch of four-cornered quads with one texture, blend mode and clip. viewProj decides
// which space the positions are in, and depth state is left to the caller.
void GlRenderBackend::DrawQuads(const QuadBatch& batch, const Mat4& viewProj) {
  std::size_t quads = batch.vertices.size() / 4;
  if (quads == 0) return;
  // Must come before the index upload below: the index buffer binding belongs to the vertex array,
  // so another array bound here would have its own buffer overwritten.
  glBindVertexArray(quadVao_);
  // The index pattern is the same for all quads, so the buffer is rebuilt only when a batch
  // exceeds its capacity, and it at least doubles. From 256, a batch of 300 raises it to 512.
  if (quads > quadIndexCapacity_) {
    std::size_t cap = std::max<std::size_t>(256, quadIndexCapacity_ * 2);
    while (cap < quads) cap *= 2;
    std::vector<std::uint32_t> idx;
    idx.reserve(cap * 6);
    for (std::uint32_t q = 0; q < cap; ++q) {
      std::uint32_t b = q * 4;
      // Two triangles share the diagonal from corner 0 to corner 2, so the four corners must be
      // given in order around the quad.
      idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(), GL_STATIC_DRAW);
    quadIndexCapacity_ = cap;
  }
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(QuadVertex)), batch.vertices.data(), GL_STREAM_DRAW);
  glUseProgram(quad_->id);
  glUniformMatrix4fv(quad_->U("u_viewProj"), 1, GL_FALSE, &viewProj[0][0]);
  glActiveTexture(GL_TEXTURE0);
  if (batch.atlas) {
    glBindTexture(GL_TEXTURE_2D, AtlasTexture(*batch.atlas));
    glUniform1i(quad_->U("u_alphaOnly"), 1);
  } else {
    glBindTexture(GL_TEXTURE_2D, TextureFor(batch.texture));
    glUniform1i(quad_->U("u_alphaOnly"), 0);
  }
  // Opaque quads are drawn with alpha blending too, so the alpha of glyphs and textures still
  // shapes them.
  SetBlend(batch.blend == BlendMode::Opaque ? BlendMode::Alpha : batch.blend);
  if (batch.clipped) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(std::floor(batch.clip.x)), static_cast<GLint>(std::floor(batch.clip.y)),
              static_cast<GLsizei>(std::ceil(batch.clip.z)), static_cast<GLsizei>(std::ceil(batch.clip.w)));
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
  ++drawCalls_;
  // The scissor test would also limit later draws, clears and blits, so it must not stay on.
  if (batch.clipped) glDisable(GL_SCISSOR_TEST);
}

void GlRenderBackend::Draw(const RenderFrame& frame) {
  if (!ok_) return;
  drawCalls_ = 0;
  overlayDrawCalls_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // Asked after the bind, because GL reports the samples of the bound framebuffer. Kept until
  // ForgetTargetChecks, to avoid a query every frame.
  if (drawSamples_ < 0) glGetIntegerv(GL_SAMPLES, &drawSamples_);
  int width = fbo_ ? targetWidth_ : frame.width;
  int height = fbo_ ? targetHeight_ : frame.height;
  lastWidth_ = width;
  lastHeight_ = height;
  // Frames built for another size are scaled onto the target.
  float sx = static_cast<float>(width) / static_cast<float>(std::max(1, frame.width));
  // Drawing a 1280 x 720 frame into a 640 x 360 target gives 0.5 on both axes. The lower bound of
  // 1 avoids dividing by zero for an empty frame size.
  float sy = static_cast<float>(height) / static_cast<float>(std::max(1, frame.height));

  ++frameIndex_;
  glViewport(0, 0, width, height);
  // glClear obeys the scissor and the write masks, so state left by others has to be reset before
  // clearing.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A first pass over the whole target clears it itself.
  const bool firstPassCovers = !frame.passes.empty() && frame.passes.front().viewport == Vec4(0.0f, 0.0f, static_cast<float>(frame.width), static_cast<float>(frame.height)) &&
                               (frame.passes.front().clear || frame.passes.front().backdrop.enabled);
  if (!firstPassCovers) {
    glClearColor(frame.clearColor.r, frame.clearColor.g, frame.clearColor.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Where edge smoothing runs: around every pass's meshes, near each of them.
  Vec4 smoothRect(0.0f);
  smoothParts_.clear();
  for (const CameraPass& pass : frame.passes) {
    GLint vx = static_cast<GLint>(pass.viewport.x * sx), vy = static_cast<GLint>(pass.viewport.y * sy);
    GLsizei vw = static_cast<GLsizei>(pass.viewport.z * sx), vh = static_cast<GLsizei>(pass.viewport.w * sy);
    // A viewport that shrinks to nothing draws nothing, and vh is a divisor further on.
    if (vw <= 0 || vh <= 0) continue;
    glViewport(vx, vy, vw, vh);
    // glClear ignores the viewport; the scissor keeps this pass from wiping what other passes drew
    // beside it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    glDepthMask(GL_TRUE);
    glClearColor(pass.clearColor.r, pass.clearColor.g, pass.clearColor.b, 1.0f);
    // The backdrop covers the viewport: only depth needs clearing then.
    glClear(pass.clear && !pass.backdrop.enabled ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const Mat4 passViewProj = pass.projection * pass.view;
    const Vec4 viewportPx(static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vw), static_cast<float>(vh));
    const std::vector<kx::DrawBatch> batches = BatchOpaqueDraws(pass.opaque);
    // The shadow and the smoothing follow the one-off parts (the gun), not the meshes that
    // fly off it (spent cases, marked so or repeated).
    std::vector<MeshDraw> unique;
    for (const kx::DrawBatch& b : batches)
      if (!b.instancedMesh)
        for (std::size_t i : b.draws)
          if (pass.opaque[i].castsShadow) unique.push_back(pass.opaque[i]);
    // Built from the one-off shadow casters. If there are none, the bounds of all opaque meshes
    // are taken instead, so a pass of repeated meshes still gets its edges smoothed.
    WorldBox box = BoundsOf(unique, passViewProj, viewportPx);
    const bool onlyRepeated = !box.valid;
    if (onlyRepeated) box = BoundsOf(pass.opaque, passViewProj, viewportPx);
    const Vec4 rect = ScreenRect(box, passViewProj, viewportPx);
    for (const MeshDraw& d : onlyRepeated ? pass.opaque : unique) smoothParts_.push_back(ScreenRectOf(d, passViewProj, viewportPx));
    if (pass.backdrop.enabled) {
      const bool shadow = contactShadow && pass.backdrop.contactShadow && box.valid;
      DrawBackdrop(pass, vx, vy, vw, vh, shadow ? rect : Vec4(0.0f));
    }
    // The studio stands at 2.5 times the radius of the meshes' bounding box. Without a valid box w
    // is 0, which DrawParts reads as infinitely far.
    envCenter_ = box.valid ? Vec4(box.Center(), box.Radius() * 2.5f) : Vec4(0.0f);
    if (rect.z > 0.0f && rect.w > 0.0f) {
      // A zero width means no pass has added a rectangle yet. After that the rectangles are
      // united: x from 10 to 50 and from 40 to 90 become 10 to 90.
      if (smoothRect.z <= 0.0f) {
        smoothRect = rect;
      } else {
        Vec2 lo = glm::min(Vec2(smoothRect), Vec2(rect)), hi = glm::max(Vec2(smoothRect) + Vec2(smoothRect.z, smoothRect.w), Vec2(rect) + Vec2(rect.z, rect.w));
        smoothRect = Vec4(lo, hi - lo);
      }
    }

    // Turned on again because DrawBackdrop, or the overlay of the previous frame, left the depth
    // test off.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    SetBlend(BlendMode::Opaque);
    for (const kx::DrawBatch& b : batches) DrawParts(pass, b, pass.opaque, frame.light, false);

    // Transparent items are tested against the opaque depth but do not write their own, so one
    // does not hide another drawn behind it later. Meshes and quads are interleaved in the order
    // the pass gives.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    Mat4 viewProj = pass.projection * pass.view;
    for (const CameraPass::Transparent& t : pass.transparentOrder) {
      if (t.isMesh) {
        const MeshDraw& d = pass.transparentMeshes[t.index];
        if (!d.mesh || !d.material || d.mesh->indices.empty()) continue;
        kx::DrawBatch single;
        single.surface = Surface::From(*d.material);
        // A batch of one, holding its index into transparentMeshes, lets DrawParts serve both
        // lists; with a single part it takes the mesh's own buffer.
        single.draws = {t.index};
        SetBlend(d.material->blend);
        DrawParts(pass, single, pass.transparentMeshes, frame.light, true);
      } else {
        DrawQuads(pass.quads[t.index], viewProj);
      }
    }
    // The next pass clears depth first, which has no effect while depth writes are off.
    glDepthMask(GL_TRUE);
  }

  // Multisampled targets have smooth edges already.
  if (smoothRect.z > 0.0f && smoothEdges) {
    if (drawSamples_ <= 1) SmoothEdges(smoothRect, smoothParts_, width, height);
  }
  const int sceneDrawCalls = drawCalls_;
  if (!frame.overlay.empty()) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The overlay is laid out in frame pixels with y upwards. The viewport stretches it to the
    // target by itself.
    Mat4 ortho = glm::ortho(0.0f, static_cast<float>(frame.width), 0.0f, static_cast<float>(frame.height), -1.0f, 1.0f);
    for (const QuadBatch& q : frame.overlay) {
      // Scissor rectangles are in target pixels and not touched by the projection, so clips need
      // scaling by hand when the sizes differ.
      if (q.clipped && (sx != 1.0f || sy != 1.0f)) {
        QuadBatch scaled = q;
        scaled.clip = Vec4(q.clip.x * sx, q.clip.y * sy, q.clip.z * sx, q.clip.w * sy);
        DrawQuads(scaled, ortho);
      } else {
        DrawQuads(q, ortho);
      }
    }
  }
  overlayDrawCalls_ = drawCalls_ - sceneDrawCalls;
  SetBlend(BlendMode::Opaque);
  glBindVertexArray(0);
  glUseProgram(0);
  // Runs after the passes, when the sets drawn in this frame already carry its number and are
  // therefore kept.
  DropUnusedMergedMeshes();
  PrepareFlashVariant();
  if (fbo_ && resolveFbo_) {
    // Resolves the samples into the single-sampled buffer ReadPixels reads. Source and destination
    // rectangles are equal, as GL requires for a multisampled source.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

static_assert(std::endian::native == std::endian::little, "read-back pixels are taken as little-endian words");

// Copies the last drawn frame into an RGBA image. False before the first Draw, after a failed Init
// or on a GL error; in the last case the image already has its new size but its pixels were not
// filled in.
bool GlRenderBackend::ReadPixels(Image& out) {
  if (!ok_ || lastWidth_ <= 0 || lastHeight_ <= 0) return false;
  // The resolved buffer where there is one, otherwise the target itself; 0 reads the default
  // framebuffer.
  GLuint source = resolveFbo_ ? resolveFbo_ : fbo_;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  out.width = lastWidth_;
  out.height = lastHeight_;
  const std::size_t pixels = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  readBack_.resize(pixels);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, readBack_.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (glGetError() != GL_NO_ERROR) return false;
  // GL rows start at the bottom; images start at the top. The picture is opaque: alpha is
  // the high byte of each little-endian pixel word.
  out.rgba.resize(pixels * 4);
  const std::size_t width = static_cast<std::size_t>(out.width);
  for (int y = 0; y < out.height; ++y) {
    // Image row y is read from GL row height - 1 - y: with three rows, row 0 of the image comes
    // from GL row 2.
    const std::uint32_t* from = &readBack_[static_cast<std::size_t>(out.height - 1 - y) * width];
    std::uint8_t* to = &out.rgba[static_cast<std::size_t>(y) * width * 4];
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t opaque = from[x] | 0xff000000u;
      std::memcpy(to + x * 4, &opaque, 4);
    }
  }
  return true;
}

}  // namespace kx::gl
