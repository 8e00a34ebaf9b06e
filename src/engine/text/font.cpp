/*
 * Serves text metrics and glyph bitmaps from TrueType faces read through stb_truetype, or from
 * plain outlined boxes when no regular face is loaded. Metrics are font units times Scale, so they
 * grow linearly with the size. Glyph looks in glyphs_ first, then asks Place for room in the
 * atlas; Place may Grow it, and Glyph clears it when no room is left. A copied rect therefore
 * holds only until the next clear, and its v coordinates only until the next growth.
 */
#include "engine/text/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/files.h"
#include "engine/core/log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace kx::text {

namespace {
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSystemBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasStartHeight = 512;
constexpr int kAtlasMaxHeight = 4096;

// Box font proportions, per unit of size.
constexpr float kBoxAdvance = 0.6f;
constexpr float kBoxAscent = 0.8f;
constexpr float kBoxDescent = 0.2f;
constexpr float kBoxGap = 0.0f;

bool ReadBytes(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

bool FileExists(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}
}  // namespace

// info keeps pointers into bytes rather than a copy, so bytes must stay unchanged for as long as
// the face is used.
struct Font::Face {
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
};

// The version starts at 1, so a reader that begins at 0 takes the blank atlas as new.
Font::Font() {
  atlas_.width = kAtlasWidth;
  atlas_.height = kAtlasStartHeight;
  atlas_.alpha.assign(static_cast<std::size_t>(atlas_.width) * static_cast<std::size_t>(atlas_.height), 0);
  atlas_.version = 1;
}

// Defined here because destroying faces_ needs the complete Face type.
Font::~Font() = default;

// The system path is returned without a check; if nothing is there, Load falls back to the box
// font.
std::string Font::DefaultPath(const std::string& contentDir) {
  std::string local = files::Join(files::Join(contentDir, "fonts"), "DejaVuSans.ttf");
  if (!contentDir.empty() && FileExists(local)) return local;
  return kSystemFont;
}

// Unlike the regular path, the system file is tested here: an empty result makes Load skip the
// bold face without a warning.
std::string Font::DefaultBoldPath(const std::string& contentDir) {
  std::string local = files::Join(files::Join(contentDir, "fonts"), "DejaVuSans-Bold.ttf");
  if (!contentDir.empty() && FileExists(local)) return local;
  // None at all (the web build ships only the regular face): bold text uses the regular one.
  return FileExists(kSystemBoldFont) ? kSystemBoldFont : "";
}

std::unique_ptr<Font> Font::BoxFont() {
  auto font = std::unique_ptr<Font>(new Font());
  font->path_ = "";
  return font;
}

// Only the regular face is required. If it fails, the bold path is not tried; if just the bold one
// fails, faces_[1] stays null and FaceFor picks the regular face.
std::unique_ptr<Font> Font::Load(const std::string& path, const std::string& boldPath) {
  auto font = std::unique_ptr<Font>(new Font());
  auto loadFace = [](const std::string& p) -> std::unique_ptr<Face> {
    auto face = std::make_unique<Face>();
    if (!ReadBytes(p, face->bytes)) return nullptr;
    int offset = stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->bytes.data(), offset)) return nullptr;
    stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
    return face;
  };
  font->faces_[0] = loadFace(path);
  if (!font->faces_[0]) {
    Log::Error("Font '" + path + "' could not be read; text uses box glyphs");
    return BoxFont();
  }
  font->path_ = path;
  if (!boldPath.empty()) {
    font->faces_[1] = loadFace(boldPath);
    if (!font->faces_[1]) Log::Warning("Bold font '" + boldPath + "' could not be read; bold text uses the regular face");
  }
  return font;
}

// Pixels per font unit so that ascent + descent equals `size`: a size-32 text line is about
// 32 pixels from the top of the tallest letters to the bottom of the descenders.
float Font::Scale(int face, float size) const {
  const Face& f = *faces_[face];
  // Divides size by ascent minus descent in font units: with ascent 1900 and descent -500, size 24
  // gives 24 / 2400 = 0.01. The line gap is left out, so LineHeight can exceed size.
  return stbtt_ScaleForPixelHeight(&f.info, size);
}

float Font::Ascent(float size) const {
  if (IsBoxFont()) return kBoxAscent * size;
  return static_cast<float>(faces_[0]->ascent) * Scale(0, size);
}

float Font::Descent(float size) const {
  if (IsBoxFont()) return kBoxDescent * size;
  return static_cast<float>(-faces_[0]->descent) * Scale(0, size);
}

float Font::LineHeight(float size) const {
  if (IsBoxFont()) return (kBoxAscent + kBoxDescent + kBoxGap) * size;
  const Face& f = *faces_[0];
  return static_cast<float>(f.ascent - f.descent + f.lineGap) * Scale(0, size);
}

// The cache holds the advance at size 1, so one entry serves all sizes. Its key uses the face
// really chosen: a bold request without a bold face shares the regular entry.
float Font::Advance(char32_t codepoint, float size, bool bold) const {
  if (IsBoxFont()) return codepoint == U'\n' ? 0.0f : kBoxAdvance * size;
  int face = FaceFor(bold);
  auto key = std::make_pair(codepoint, face == 1);
  auto it = advanceCache_.find(key);
  float perUnit;
  if (it != advanceCache_.end()) {
    perUnit = it->second;
  } else {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&faces_[face]->info, static_cast<int>(codepoint), &advance, &lsb);
    perUnit = static_cast<float>(advance) * Scale(face, 1.0f);
    advanceCache_[key] = perUnit;
  }
  return perUnit * size;
}

float Font::Kerning(char32_t left, char32_t right, float size, bool bold) const {
  if (IsBoxFont()) return 0.0f;
  int face = FaceFor(bold);
  int k = stbtt_GetCodepointKernAdvance(&faces_[face]->info, static_cast<int>(left), static_cast<int>(right));
  return static_cast<float>(k) * Scale(face, size);
}

// References returned by Glyph dangle after this, as their map entries are gone. The shelf
// restarts at 1 to leave an empty pixel along the top and left edges. Cached advances stay, since
// they do not depend on the atlas.
void Font::ClearAtlas() {
  glyphs_.clear();
  std::fill(atlas_.alpha.begin(), atlas_.alpha.end(), 0);
  shelfX_ = 1;
  shelfY_ = 1;
  shelfH_ = 0;
  ++clearCount_;
  ++atlas_.version;
}

// Only the height changes, so the row-major pixels keep their offsets and empty rows are appended.
// A glyph at y 128 goes from v 0.25 at height 512 to 0.125 at 1024.
void Font::Grow() {
  int newHeight = atlas_.height * 2;
  atlas_.alpha.resize(static_cast<std::size_t>(atlas_.width) * static_cast<std::size_t>(newHeight), 0);
  atlas_.height = newHeight;
  // UVs of placed glyphs change with the height.
  for (auto& [key, glyph] : glyphs_) {
    glyph.rect.uvMin.y = static_cast<float>(glyph.rect.y) / static_cast<float>(newHeight);
    glyph.rect.uvMax.y = static_cast<float>(glyph.rect.y + glyph.rect.h) / static_cast<float>(newHeight);
  }
  ++atlas_.version;
}

// Packs bitmaps left to right on shelves, with a free pixel between neighbours. In an empty atlas
// a 10 x 12 glyph lands at (1, 1) and the next at x 12; a new shelf would then start at y 14.
// False means too wide, or no room at the maximum height.
bool Font::Place(int w, int h, AtlasRect& out) {
  if (w + 2 > atlas_.width) return false;
  if (shelfX_ + w + 1 > atlas_.width) {
    shelfY_ += shelfH_ + 1;
    shelfX_ = 1;
    shelfH_ = 0;
  }
  while (shelfY_ + h + 1 > atlas_.height) {
    if (atlas_.height >= kAtlasMaxHeight) return false;
    Grow();
  }
  out.x = shelfX_;
  out.y = shelfY_;
  out.w = w;
  out.h = h;
  out.uvMin = Vec2(static_cast<float>(out.x) / static_cast<float>(atlas_.width), static_cast<float>(out.y) / static_cast<float>(atlas_.height));
  out.uvMax = Vec2(static_cast<float>(out.x + w) / static_cast<float>(atlas_.width), static_cast<float>(out.y + h) / static_cast<float>(atlas_.height));
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

// Sizes are clamped before the lookup, so 300 shares the entry of 256. A glyph that finds no room
// even in a cleared atlas is cached as empty.
const RasterGlyph& Font::Glyph(char32_t codepoint, int pixelSize, bool bold) {
  pixelSize = std::clamp(pixelSize, 1, 256);
  int face = IsBoxFont() ? 0 : FaceFor(bold);
  auto key = std::make_tuple(codepoint, pixelSize, face == 1);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

  RasterGlyph glyph;
  if (codepoint == U' ' || codepoint == U'\n' || codepoint == U'\t') return glyphs_[key] = glyph;

  // At size 20 the box is 10 wide (9.6 rounded) and 14 high (14.4 rounded), and starts 1.2 right
  // of the pen, so it fits in the advance of 12.
  if (IsBoxFont()) {
    // An outlined box from the cap height to the baseline.
    int w = std::max(2, static_cast<int>(std::lround(kBoxAdvance * 0.8f * static_cast<float>(pixelSize))));
    int h = std::max(2, static_cast<int>(std::lround(kBoxAscent * 0.9f * static_cast<float>(pixelSize))));
    AtlasRect rect;
    if (!Place(w, h, rect)) {
      ClearAtlas();
      if (!Place(w, h, rect)) return glyphs_[key] = glyph;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        atlas_.alpha[static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(atlas_.width) + static_cast<std::size_t>(rect.x + x)] = edge ? 255 : 0;
      }
    glyph.rect = rect;
    glyph.offsetX = static_cast<float>(pixelSize) * 0.06f;
    glyph.offsetY = -static_cast<float>(h);
    glyph.empty = false;
    ++atlas_.version;
    return glyphs_[key] = glyph;
  }

  const Face& f = *faces_[face];
  float scale = Scale(face, static_cast<float>(pixelSize));
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The box is relative to the pen on the baseline with y down, so x0 and y0 serve directly as the
  // offsets; y0 is negative for ink above the baseline.
  stbtt_GetCodepointBitmapBox(&f.info, static_cast<int>(codepoint), scale, scale, &x0, &y0, &x1, &y1);
  int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return glyphs_[key] = glyph;
  AtlasRect rect;
  if (!Place(w, h, rect)) {
    // Full: start over; glyphs still needed are rasterised again on demand.
    ClearAtlas();
    if (!Place(w, h, rect)) return glyphs_[key] = glyph;
  }
  // Taken only after Place, since growing the atlas can move the pixel buffer.
  unsigned char* dst = atlas_.alpha.data() + static_cast<std::size_t>(rect.y) * static_cast<std::size_t>(atlas_.width) + static_cast<std::size_t>(rect.x);
  stbtt_MakeCodepointBitmap(&f.info, dst, w, h, atlas_.width, scale, scale, static_cast<int>(codepoint));
  glyph.rect = rect;
  glyph.offsetX = static_cast<float>(x0);
  glyph.offsetY = static_cast<float>(y0);
  glyph.empty = false;
  ++atlas_.version;
  return glyphs_[key] = glyph;
}

}  // namespace kx::text
