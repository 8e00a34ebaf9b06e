/*
 * Stores 8-bit RGBA images, loads and saves them, and paints procedural textures texel by texel.
 * The painters start from Blank, compute a colour or class for each texel and write it through
 * SetPixel, which clamps to the byte range. Their randomness comes from Hash, through Hash01,
 * TileNoiseXY and Fbm, and depends only on coordinates and seed, so the same arguments repeat the
 * same picture. A Texture wraps an image with an id of its own and a version that SetPixels
 * raises, which is how caches notice new pixels.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/core/files.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_GIF
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kx {
namespace {

// Rounds rather than truncates, so 0.5 becomes 128. Values outside 0..1 saturate instead of
// wrapping.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Ids start at 1 and are not handed out again, so a cache keyed by id cannot mistake a new texture
// for a destroyed one. The atomic counter keeps them distinct across threads.
std::uint64_t NextTextureId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// Callback for the PNG encoder; `context` is the string being filled. Appending keeps the output
// whole however many pieces it arrives in.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

// Coordinates outside the image read as zero instead of touching memory. The check trusts width
// and height, so rgba must hold width * height * 4 bytes.
Color Image::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color(0.0f);
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  return Color(p[0], p[1], p[2], p[3]) / 255.0f;
}

// Writes outside the image are ignored, so painters may draw past the edges.
void Image::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

bool Image::WritePng(const std::string& path, std::string* error) const {
  // The encoder reads width * height * 4 bytes, so a buffer of another size must be refused first.
  if (Empty() || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    if (error) *error = "empty image";
    return false;
  }
  // Encoding to memory first means a failed encode leaves an existing file at `path` as it was.
  std::string bytes;
  if (!stbi_write_png_to_func(AppendBytes, &bytes, width, height, 4, rgba.data(), width * 4)) {
    if (error) *error = "PNG encoding failed";
    return false;
  }
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no directory.
  if (!parent.empty()) files::EnsureDirectory(parent.string());
  return files::WriteTextAtomic(path, bytes, error);
}

Image Image::Read(const std::string& path, std::string* error) {
  Image img;
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own count
  // and is not used.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!data) {
    if (error) *error = std::string("cannot read image ") + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return img;
  }
  img.width = w;
  img.height = h;
  // The pixels are copied because the decoder's buffer has to be released with stbi_image_free.
  img.rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  return img;
}

Texture::Texture(std::string name, Image image) : name_(std::move(name)), image_(std::move(image)), id_(NextTextureId()) {}

// The id stays the same while the version moves on, so caches such as SpriteLevels refresh their
// copies instead of making new entries.
void Texture::SetPixels(Image image) {
  image_ = std::move(image);
  ++version_;
}

namespace textures {
namespace {

// Unsigned arithmetic wraps by definition, so the result is the same on every platform. The shifts
// mix high bits into the low ones, which Hash01 uses.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Keeps 24 bits, which a float holds exactly, and divides by the largest such value, so both 0 and
// 1 can occur.
float Hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) { return static_cast<float>(Hash(x, y, seed) & 0xffffffu) / 16777215.0f; }

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Fractal tileable noise: octaves double the period; result roughly 0..1.
float Fbm(float x, float y, int period, int octaves, std::uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    int p = period << o;
    // Coordinates are scaled by a whole number, so points one tile apart still land on the same
    // noise. The seed offset keeps the octaves from repeating one pattern.
    sum += amp * TileNoise(x * static_cast<float>(1 << o), y * static_cast<float>(1 << o), p, seed + 101u * static_cast<std::uint32_t>(o));
    norm += amp;
    amp *= 0.5f;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the result a weighted average
  // within 0..1. At least one octave is needed.
  return sum / norm;
}

// A size of zero or less still gives one texel, so the painters can divide by the width.
Image Blank(int size) {
  Image img;
  img.width = img.height = std::max(1, size);
  img.rgba.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4, 0);
  return img;
}

// Pure channel colours, in the same order as the tints that CamoTints returns.
const Color kClassColor[4] = {Color(0, 0, 0, 1), Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};

// Thresholds must ascend. With 0.36, 0.48 and 0.62 a value of 0.5 passes two and gives class 2; a
// value equal to a threshold stays in the lower class.
int Classify(float v, const float thresholds[3]) {
  int c = 0;
  for (int i = 0; i < 3; ++i)
    if (v > thresholds[i]) c = i + 1;
  return c;
}

}  // namespace

float TileNoiseXY(float x, float y, int px, int py, std::uint32_t seed) {
  // x, y in 0..1 cover one tile; the lattice has px by py cells per tile and wraps.
  px = std::max(1, px);
  // At least one cell per axis, or the remainder in `wrap` would divide by zero.
  py = std::max(1, py);
  float fx = x * static_cast<float>(px), fy = y * static_cast<float>(py);
  float x0f = std::floor(fx), y0f = std::floor(fy);
  float tx = Smooth(fx - x0f), ty = Smooth(fy - y0f);
  // C++ remainders keep the sign, so cell -1 of 3 gives -1 and is moved to 2. Warped coordinates
  // can fall below 0 and depend on this.
  auto wrap = [](float v, int period) {
    long i = static_cast<long>(v) % period;
    return static_cast<std::uint32_t>(i < 0 ? i + period : i);
  };
  // The right and lower neighbours wrap too: with 3 cells, the neighbour of cell 2 is cell 0,
  // which joins the edges without a seam.
  std::uint32_t x0 = wrap(x0f, px), y0 = wrap(y0f, py), x1 = wrap(x0f + 1.0f, px), y1 = wrap(y0f + 1.0f, py);
  float a = Hash01(x0, y0, seed), b = Hash01(x1, y0, seed), c = Hash01(x0, y1, seed), d = Hash01(x1, y1, seed);
  float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

float TileNoise(float x, float y, int period, std::uint32_t seed) { return TileNoiseXY(x, y, period, period, seed); }

// ParseCamoStyle matches against these names, so each must stay unique. Values outside the enum
// fall through to "woodland".
const char* CamoStyleName(CamoStyle style) {
  switch (style) {
    case CamoStyle::Woodland: return "woodland";
    case CamoStyle::Desert: return "desert";
    case CamoStyle::Digital: return "digital";
    case CamoStyle::Tiger: return "tiger";
    case CamoStyle::Urban: return "urban";
    case CamoStyle::Arctic: return "arctic";
    case CamoStyle::Multicam: return "multicam";
    case CamoStyle::Stripes: return "stripes";
  }
  return "woodland";
}

// The match is exact, including case, and `out` is left untouched when nothing matches.
bool ParseCamoStyle(const std::string& name, CamoStyle& out) {
  for (int i = 0; i < kCamoStyleCount; ++i)
    if (name == CamoStyleName(static_cast<CamoStyle>(i))) {
      out = static_cast<CamoStyle>(i);
      return true;
    }
  return false;
}

// The four entries belong to classes 0 to 3 in that order. A value outside the enum writes nothing
// to `out`.
void CamoTints(CamoStyle style, Color out[4]) {
  auto set = [&](Color a, Color b, Color c, Color d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
  };
  switch (style) {
    case CamoStyle::Woodland: set({0.09f, 0.08f, 0.07f, 1}, {0.33f, 0.24f, 0.14f, 1}, {0.25f, 0.33f, 0.17f, 1}, {0.55f, 0.52f, 0.36f, 1}); break;
    case CamoStyle::Desert: set({0.45f, 0.36f, 0.25f, 1}, {0.62f, 0.50f, 0.34f, 1}, {0.76f, 0.66f, 0.48f, 1}, {0.86f, 0.79f, 0.63f, 1}); break;
    case CamoStyle::Digital: set({0.16f, 0.18f, 0.15f, 1}, {0.36f, 0.40f, 0.30f, 1}, {0.52f, 0.55f, 0.44f, 1}, {0.70f, 0.70f, 0.60f, 1}); break;
    case CamoStyle::Tiger: set({0.07f, 0.07f, 0.06f, 1}, {0.30f, 0.22f, 0.12f, 1}, {0.30f, 0.36f, 0.19f, 1}, {0.52f, 0.50f, 0.32f, 1}); break;
    case CamoStyle::Urban: set({0.14f, 0.14f, 0.15f, 1}, {0.36f, 0.37f, 0.39f, 1}, {0.55f, 0.56f, 0.58f, 1}, {0.78f, 0.78f, 0.79f, 1}); break;
    case CamoStyle::Arctic: set({0.35f, 0.37f, 0.40f, 1}, {0.62f, 0.65f, 0.68f, 1}, {0.85f, 0.87f, 0.89f, 1}, {0.96f, 0.97f, 0.98f, 1}); break;
    case CamoStyle::Multicam: set({0.29f, 0.24f, 0.17f, 1}, {0.46f, 0.43f, 0.30f, 1}, {0.62f, 0.56f, 0.40f, 1}, {0.78f, 0.72f, 0.56f, 1}); break;
    case CamoStyle::Stripes: set({0.10f, 0.10f, 0.10f, 1}, {0.80f, 0.20f, 0.15f, 1}, {0.90f, 0.90f, 0.88f, 1}, {0.20f, 0.30f, 0.60f, 1}); break;
  }
}

Image Camo(CamoStyle style, int size, std::uint32_t seed) {
  // The result can differ in size from the request: 4 gives 8 x 8 and 4096 gives 2048 x 2048.
  size = std::clamp(size, 8, 2048);
  Image img = Blank(size);
  const float s = static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Sampling at texel centres spaces the first and last texel evenly across the tile's seam.
      float u = (static_cast<float>(x) + 0.5f) / s, v = (static_cast<float>(y) + 0.5f) / s;
      int cls = 0;
      switch (style) {
        case CamoStyle::Woodland: {
          // Shifts the lookup by at most 0.04 of a tile to make the blobs ragged. The shift itself
          // tiles, so the result does too.
          float wu = u + 0.08f * (Fbm(u, v, 6, 2, seed + 7) - 0.5f), wv = v + 0.08f * (Fbm(u, v, 6, 2, seed + 9) - 0.5f);
          float n = Fbm(wu, wv, 3, 3, seed);
          const float th[3] = {0.36f, 0.48f, 0.62f};
          cls = Classify(n, th);
          // Dark branches over the blobs.
          if (Fbm(wu, wv, 5, 2, seed + 31) > 0.72f) cls = 0;
          break;
        }
        case CamoStyle::Desert: {
          float n = Fbm(u + 0.05f * (Fbm(u, v, 6, 2, seed + 3) - 0.5f), v, 3, 2, seed);
          const float th[3] = {0.30f, 0.45f, 0.62f};
          cls = Classify(n, th);
          // One hash per 6 x 6 texel cell marks about 1.5 percent of the cells.
          if (Hash01(static_cast<std::uint32_t>(x / 6), static_cast<std::uint32_t>(y / 6), seed + 77) > 0.985f) cls = 0;  // pebbles
          break;
        }
        case CamoStyle::Digital:
        case CamoStyle::Urban: {
          // At size 256 Digital uses blocks of 5 texels and Urban blocks of 16; the minimums keep
          // blocks visible on small images.
          int block = style == CamoStyle::Digital ? std::max(2, size / 48) : std::max(4, size / 16);
          // Snaps to the block's centre so the whole block gets one class: x = 7 with block 5
          // samples at 7.5 / 256.
          float bu = (std::floor(static_cast<float>(x) / static_cast<float>(block)) + 0.5f) * static_cast<float>(block) / s;
          float bv = (std::floor(static_cast<float>(y) / static_cast<float>(block)) + 0.5f) * static_cast<float>(block) / s;
          // The hash moves each block by up to 0.09 either way, which scatters single blocks
          // across the blob borders.
          float n = Fbm(bu, bv, 4, 3, seed) + 0.18f * (Hash01(static_cast<std::uint32_t>(x / block), static_cast<std::uint32_t>(y / block), seed + 5) - 0.5f);
          const float th[3] = {0.38f, 0.50f, 0.62f};
          cls = Classify(n, th);
          break;
        }
        case CamoStyle::Tiger: {
          float warp = Fbm(u, v, 4, 2, seed + 11);
          // Seven whole waves along v meet at the tile edge, and the warp bends them without
          // breaking that.
          float stripe = std::sin(2.0f * 3.14159265f * (v * 7.0f + 1.6f * warp));
          float breakup = Fbm(u, v, 8, 2, seed + 13);
          // Wave crests take class 0 and their flanks class 1. A crest with breakup of 0.35 or
          // less fails both tests and shows the blobs of classes 2 and 3, which cuts gaps in the
          // stripes.
          if (stripe > 0.55f && breakup > 0.35f) cls = 0;
          else if (stripe > 0.15f && breakup > 0.45f) cls = 1;
          else cls = Fbm(u, v, 3, 2, seed) > 0.5f ? 2 : 3;
          break;
        }
        case CamoStyle::Arctic: {
          float n = Fbm(u, v, 4, 3, seed);
          const float th[3] = {0.22f, 0.34f, 0.52f};
          // Reverses the order: noise of 0.4 classifies as 2 and becomes 1.
          cls = 3 - Classify(n, th);
          break;
        }
        case CamoStyle::Multicam: {
          float n = Fbm(u, v, 6, 3, seed);
          float m = Fbm(u, v, 12, 2, seed + 19);
          cls = n > 0.56f ? 3 : n > 0.44f ? 2 : 1;
          // A separate, finer noise lays class 0 over the other three, so it must come after them.
          if (m > 0.68f) cls = 0;
          break;
        }
        case CamoStyle::Stripes: {
          float d = u + v;  // diagonal, tiles because the period divides the tile
          // A full tile in u or v adds 6 whole periods and leaves the fraction alone. For d = 0.1
          // it is 0.6, which is class 2.
          float f = d * 6.0f - std::floor(d * 6.0f);
          cls = f < 0.25f ? 0 : f < 0.5f ? 1 : f < 0.75f ? 2 : 3;
          break;
        }
      }
      img.SetPixel(x, y, kClassColor[cls]);
    }
  }
  return img;
}

Image Solid(const Color& color, int size) {
  Image img = Blank(size);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.SetPixel(x, y, color);
  return img;
}

// White throughout, with the shape in alpha alone, so filtering at the rim blends in no dark
// colour.
Image SoftCircle(int size, float hardness) {
  Image img = Blank(size);
  // Stopping at 0.99 keeps 1 - h above zero for the falloff below.
  float h = std::clamp(hardness, 0.0f, 0.99f);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(img.width) * 2.0f - 1.0f;
      float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(img.height) * 2.0f - 1.0f;
      float r = std::sqrt(dx * dx + dy * dy);
      // With hardness 0.5, a radius of 0.625 gives 0.75, which the smoothing on the next line
      // turns into about 0.84.
      float a = r >= 1.0f ? 0.0f : r <= h ? 1.0f : 1.0f - (r - h) / (1.0f - h);
      img.SetPixel(x, y, Color(1, 1, 1, a * a * (3.0f - 2.0f * a)));
    }
  return img;
}

Image MuzzleFlash(int size, std::uint32_t seed) {
  Image img = Blank(size);
  const int spikes = 7;
  float phase[spikes], len[spikes];
  for (int i = 0; i < spikes; ++i) {
    phase[i] = Hash01(static_cast<std::uint32_t>(i), 1, seed) * 0.6f;
    // Each spike reaches between 0.55 and 1 of the full length.
    len[i] = 0.55f + 0.45f * Hash01(static_cast<std::uint32_t>(i), 2, seed);
  }
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(img.width) * 2.0f - 1.0f;
      float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(img.height) * 2.0f - 1.0f;
      float r = std::sqrt(dx * dx + dy * dy);
      // Maps the angle from -pi..pi to 0..1, so `k` counts spikes around the circle.
      float ang = std::atan2(dy, dx) / (2.0f * 3.14159265f) + 0.5f;
      float k = ang * static_cast<float>(spikes);
      // An angle of exactly pi gives k = 7, one past the last spike; the remainder brings it back
      // to 0.
      int i = static_cast<int>(k) % spikes;
      float f = k - std::floor(k + phase[i] * 0.0f);
      // Peaks in the middle of the sector; cubing narrows it, so halfway to the side only 0.125 is
      // left.
      float spike = std::pow(std::max(0.0f, 1.0f - std::fabs(f - 0.5f) * 2.0f), 3.0f);
      // Stays between 0.25 and 1, so the division below is defined and the longest tip ends at the
      // image's edge.
      float reach = 0.25f + 0.75f * spike * len[i];
      float a = std::clamp(1.0f - r / reach, 0.0f, 1.0f);
      float core = std::clamp(1.0f - r / 0.28f, 0.0f, 1.0f);
      // Taking the maximum keeps a round centre of radius 0.28 where the gaps between spikes would
      // cut into it.
      a = std::max(std::pow(a, 1.3f), core);
      // White-yellow core fading to orange at the tips.
      Color c(1.0f, 0.75f + 0.25f * core, 0.35f + 0.6f * core, a);
      img.SetPixel(x, y, c);
    }
  return img;
}

Image SmokePuff(int size, std::uint32_t seed) {
  Image img = Blank(size);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(img.width), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(img.height);
      float dx = u * 2.0f - 1.0f, dy = v * 2.0f - 1.0f;
      float r = std::sqrt(dx * dx + dy * dy);
      float n = Fbm(u, v, 4, 3, seed);
      // Noise makes the outline uneven: at 0.5 the puff ends at radius 0.91, at 1 already at 0.71.
      float a = std::clamp(1.0f - r * (1.1f + 0.6f * (n - 0.5f)), 0.0f, 1.0f);
      // Squaring softens the rim, and the noise thins the inside to between 0.6 and 1 of its
      // density.
      a = a * a * (0.6f + 0.4f * n);
      img.SetPixel(x, y, Color(1, 1, 1, a));
    }
  return img;
}

Image Grain(int size, std::uint32_t seed, float contrast, bool brushed) {
  Image img = Blank(size);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(img.width), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(img.height);
      // Brushed: streaks along x (noise mostly varying with v).
      float n = brushed ? 0.75f * TileNoiseXY(u, v, 4, 96, seed) + 0.25f * Fbm(u, v, 16, 2, seed + 1) : Fbm(u, v, 16, 3, seed);
      // With contrast 0.1, noise of 0.5 gives 0.9 and noise of 0 gives 0.8. Above 0.5 the darkest
      // texels clamp to black.
      float g = 1.0f - contrast * (1.0f - n) * 2.0f;  // at most white: texels multiply the base colour
      img.SetPixel(x, y, Color(g, g, g, 1.0f));
    }
  return img;
}

Image WoodGrain(int size, std::uint32_t seed) {
  Image img = Blank(size);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(img.width), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(img.height);
      // Rings across v, bent slowly along u; every term tiles.
      float bend = Fbm(u, v, 2, 3, seed) * 3.0f + 0.6f * TileNoiseXY(u, v, 3, 1, seed + 3);
      // Crossing the tile in v adds exactly 9 rings, so the fractional part matches at the seam.
      float rings = v * 9.0f + bend;
      float ring = rings - std::floor(rings);
      // The last 45 percent of a ring darkens gradually, then the next ring starts light at once:
      // ring 0.775 gives 0.5, or 0.16 off the brightness.
      float late = Smooth(std::clamp((ring - 0.55f) / 0.45f, 0.0f, 1.0f));  // dark latewood
      // Four times as many cells across as along makes the pores short streaks in the direction of
      // the grain.
      float pores = TileNoiseXY(u, v, 64, 256, seed + 5);
      // The three weights add up to 0.5, so the wood does not get darker than half brightness.
      float g = 1.0f - 0.32f * late - 0.12f * Smooth(std::clamp((pores - 0.6f) / 0.4f, 0.0f, 1.0f)) - 0.06f * Fbm(u, v, 8, 2, seed + 9);
      img.SetPixel(x, y, Color(g, g, g, 1.0f));
    }
  return img;
}

Image Knurl(int size, int ridges) {
  Image img = Blank(size);
  const float pi = 3.14159265f;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(img.width), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(img.height);
      // The absolute sine repeats every pi, so a whole number of ridges tiles in both directions.
      float a = std::abs(std::sin((u + v) * pi * static_cast<float>(ridges)));
      float b = std::abs(std::sin((u - v) * pi * static_cast<float>(ridges)));
      float crest = std::min(a, b);  // pyramids: high where both ridges are
      // Grooves stay at 0.62 and crests reach 1, which leaves the base colour visible in the
      // grooves.
      float g = 0.62f + 0.38f * crest;
      img.SetPixel(x, y, Color(g, g, g, 1.0f));
    }
  return img;
}

Image Checker(int size, int cells, const Color& a, const Color& b) {
  Image img = Blank(size);
  // Whole texels per cell: size 100 with 8 cells gives 12 texels, leaving a partial ninth cell of
  // 4. Zero cells count as one, and a cell is at least one texel.
  int cell = std::max(1, size / std::max(1, cells));
  // The first cell has an even sum and takes `b`.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.SetPixel(x, y, ((x / cell) + (y / cell)) % 2 ? a : b);
  return img;
}

}  // namespace textures
}  // namespace kx
