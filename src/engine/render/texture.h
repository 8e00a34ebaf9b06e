#pragma once
// RGBA8 images on the CPU, loaded from files or generated, that backends upload on demand.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"

namespace kx {

// A plain RGBA8 picture; row 0 is the TOP row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
  Color Pixel(int x, int y) const;  // 0..1 per channel
  void SetPixel(int x, int y, const Color& c);
  // Writes a PNG; false with a message on failure. The file is replaced atomically.
  bool WritePng(const std::string& path, std::string* error = nullptr) const;
  // Reads PNG, JPEG, TGA or BMP; empty with a message on failure.
  static Image Read(const std::string& path, std::string* error = nullptr);
};

class Texture {
 public:
  Texture(std::string name, Image image);

  const std::string& Name() const { return name_; }
  int Width() const { return image_.width; }
  int Height() const { return image_.height; }
  const Image& Pixels() const { return image_; }
  // Replaces the pixels; backends upload again.
  void SetPixels(Image image);

  bool filterLinear = true;
  bool repeat = true;  // wrap, or clamp to the edge
  bool mipmaps = true;

  std::uint64_t Id() const { return id_; }
  std::uint64_t Version() const { return version_; }

 private:
  std::string name_;
  Image image_;
  std::uint64_t id_;
  std::uint64_t version_ = 1;
};

namespace textures {

// Camouflage patterns as channel masks: black, red, green and blue regions, which the lit
// shader replaces with the material's four camouflage tints.
enum class CamoStyle { Woodland = 0, Desert = 1, Digital = 2, Tiger = 3, Urban = 4, Arctic = 5, Multicam = 6, Stripes = 7 };
inline constexpr int kCamoStyleCount = 8;

const char* CamoStyleName(CamoStyle style);
// Parses "woodland", "desert", ... ; false when unknown.
bool ParseCamoStyle(const std::string& name, CamoStyle& out);
// Default tints of a style (black, red, green, blue channel colours).
void CamoTints(CamoStyle style, Color out[4]);

// A seamless (tileable) mask pattern of `size` x `size` pixels.
Image Camo(CamoStyle style, int size = 256, std::uint32_t seed = 1);
Image Solid(const Color& color, int size = 4);
// A round soft spot, white with alpha falling off to the edge (smoke, glows).
Image SoftCircle(int size = 64, float hardness = 0.0f);
// A star-shaped muzzle flash: bright core and spikes, alpha in the edges.
Image MuzzleFlash(int size = 128, std::uint32_t seed = 7);
// A puff of smoke with some noise in it.
Image SmokePuff(int size = 64, std::uint32_t seed = 3);
// A fine brushed/noise pattern around mid grey, for metal and polymer surfaces.
Image Grain(int size = 128, std::uint32_t seed = 5, float contrast = 0.08f, bool brushed = false);
// Wood: long rings along x bent by noise, with pores; around mid brown-neutral grey (the
// material's colour gives the species).
Image WoodGrain(int size = 256, std::uint32_t seed = 21);
// Diamond knurling (grips, knobs): crossed ridges, light on the crests.
Image Knurl(int size = 64, int ridges = 8);
// Two-colour checker (debugging, missing textures).
Image Checker(int size = 64, int cells = 8, const Color& a = Color(1, 0, 1, 1), const Color& b = Color(0.1f, 0.1f, 0.1f, 1));

// Tileable value noise in 0..1 at a pixel (period = `period` cells).
float TileNoise(float x, float y, int period, std::uint32_t seed);
// The same with separate periods along x and y.
float TileNoiseXY(float x, float y, int periodX, int periodY, std::uint32_t seed);

}  // namespace textures
}  // namespace kx
