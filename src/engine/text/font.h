#pragma once
// TrueType fonts for the UI: metrics for layout, and glyphs rasterised on demand into a CPU
// atlas (see glyph_atlas.h). A font file that cannot be read gives a fixed-advance box font
// instead, so headless runs still lay out text the same way everywhere.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/text/glyph_atlas.h"

namespace kx::text {

// A glyph rasterised at one pixel size. Offsets are in pixels from the pen position on the
// baseline, x to the right and y DOWN (bitmap rows), so the bitmap's top-left corner is at
// pen + (offsetX, offsetY).
struct RasterGlyph {
  AtlasRect rect;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  bool empty = true;  // nothing to draw (space)
};

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Loads a TrueType file (and optionally its bold face). When the file cannot be read the
  // failure is logged and the box font is returned.
  static std::unique_ptr<Font> Load(const std::string& path, const std::string& boldPath = "");
  // The fixed-advance box font: every glyph advances 0.6 x size.
  static std::unique_ptr<Font> BoxFont();
  // The UI's default face: content/fonts/DejaVuSans.ttf when present, else the system copy.
  static std::string DefaultPath(const std::string& contentDir);
  static std::string DefaultBoldPath(const std::string& contentDir);

  bool IsBoxFont() const { return faces_[0] == nullptr; }
  bool HasBold() const { return faces_[1] != nullptr; }
  const std::string& Path() const { return path_; }

  // Metrics at a size in pixels (or reference units); ascent and descent are both positive.
  float Ascent(float size) const;
  float Descent(float size) const;
  float LineHeight(float size) const;  // ascent + descent + line gap
  float Advance(char32_t codepoint, float size, bool bold = false) const;
  float Kerning(char32_t left, char32_t right, float size, bool bold = false) const;

  // Rasterises (once) and returns the glyph at a whole pixel size. Copy the result: a full
  // atlas is cleared by a later call, which drops earlier glyphs.
  const RasterGlyph& Glyph(char32_t codepoint, int pixelSize, bool bold = false);
  const GlyphAtlas& Atlas() const { return atlas_; }
  // Drops every rasterised glyph (the atlas keeps its size).
  void ClearAtlas();
  // How many times the atlas was cleared; glyph rects from before a clear are stale.
  std::uint64_t ClearCount() const { return clearCount_; }

 private:
  struct Face;
  Font();
  bool Place(int w, int h, AtlasRect& out);
  void Grow();
  float Scale(int face, float size) const;
  int FaceFor(bool bold) const { return bold && faces_[1] ? 1 : 0; }

  std::string path_;
  std::unique_ptr<Face> faces_[2];
  GlyphAtlas atlas_;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  std::uint64_t clearCount_ = 0;
  std::map<std::tuple<char32_t, int, bool>, RasterGlyph> glyphs_;
  mutable std::map<std::pair<char32_t, bool>, float> advanceCache_;
};

}  // namespace kx::text
