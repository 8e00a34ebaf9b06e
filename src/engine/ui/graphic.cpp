/*
 * Turns images and texts into coloured, textured quads for the UI draw list. Each Emit reads its
 * element's rectangle and local-to-world transform, works out corners and texture coordinates in
 * local space, and hands them to DrawContext::AddQuad, which transforms them and adds the clip,
 * canvas and alpha held in the context. Text also keeps its last layout, so drawing it again
 * unchanged skips the line breaking. Enabling or disabling a graphic and changing a string through
 * SetText mark the UI system dirty.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/text/font.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(Image);
KX_REGISTER_COMPONENT(Text);

void DrawContext::AddQuad(const Affine2& toWorld, Vec2 localMin, Vec2 localMax, Vec2 uvTopLeft, Vec2 uvBottomRight, Color c,
                          QuadTexture kind, const std::string& texture) {
  // Corners go bottom-left, top-left, top-right, bottom-right. Local y grows upwards but v grows
  // downwards, so the bottom corners take their v from uvBottomRight. Positions and coordinates
  // must keep the same order, or the picture is flipped or twisted.
  UiQuad q;
  q.pos[0] = toWorld.Apply(Vec2(localMin.x, localMin.y));
  q.pos[1] = toWorld.Apply(Vec2(localMin.x, localMax.y));
  q.pos[2] = toWorld.Apply(Vec2(localMax.x, localMax.y));
  q.pos[3] = toWorld.Apply(Vec2(localMax.x, localMin.y));
  q.uv[0] = Vec2(uvTopLeft.x, uvBottomRight.y);
  q.uv[1] = uvTopLeft;
  q.uv[2] = Vec2(uvBottomRight.x, uvTopLeft.y);
  q.uv[3] = uvBottomRight;
  // The colour is a by-value copy, so fading by the context's alpha leaves the graphic's own
  // colour alone.
  c.a *= alpha;
  q.color = c;
  q.textureKind = kind;
  if (kind == QuadTexture::Named) q.texture = texture;
  q.clipped = clipped;
  q.clip = clip;
  q.canvas = canvas;
  list->quads.push_back(std::move(q));
}

// ---- Graphic ----

void Graphic::VisitFields(FieldVisitor& v) {
  v("color", color);
  v("raycastTarget", raycastTarget);
}

RectTransform* Graphic::Rect() const { return FindRect(Owner()); }

UiSystem& Graphic::Ui() {
  // Looked up on first use and then kept, which relies on the system outliving this component.
  if (!ui_) ui_ = &GetWorld().System<UiSystem>();
  return *ui_;
}

void Graphic::OnEnable() {
  if (!Rect()) Owner().AddComponent<RectTransform>();
  Ui().MarkDirty();
}

void Graphic::OnDisable() {
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->MarkDirty();
}

// ---- Image ----

void Image::VisitFields(FieldVisitor& v) {
  Graphic::VisitFields(v);
  v("sprite", sprite);
  v("imageType", type);
  v("spriteSize", spriteSize);
  v("border", border);
  v("pixelsPerUnit", pixelsPerUnit);
  v("fillAmount", fillAmount);
  v("fillMethod", fillMethod);
  v("fillOrigin", fillOrigin);
}

void Image::Emit(DrawContext& ctx) {
  RectTransform* rt = Rect();
  if (!rt) return;
  ui::Rect r = rt->GetRect();
  const Affine2& m = rt->LocalToWorld();
  Color c = color * Tint();
  QuadTexture kind = sprite.empty() ? QuadTexture::None : QuadTexture::Named;
  Vec2 lo = r.Min(), hi = r.Max();

  // Filled images are a single cropped quad and return before the border code, so they are never
  // sliced.
  if (type == ImageType::Filled) {
    float f = std::clamp(fillAmount, 0.0f, 1.0f);
    if (f <= 0.0f) return;
    Vec2 uvTL(0.0f, 0.0f), uvBR(1.0f, 1.0f);
    if (fillMethod == FillMethod::Horizontal) {
      if (fillOrigin == 0) {
        hi.x = lo.x + r.width * f;
        uvBR.x = f;
      } else {
        lo.x = hi.x - r.width * f;
        uvTL.x = 1.0f - f;
      }
    } else {
      if (fillOrigin == 0) {
        hi.y = lo.y + r.height * f;
        // Geometry and v must be cropped at the same end. With a height of 100 and f = 0.25 from
        // the bottom, the quad covers the lowest 25 units and samples v from 0.75 to 1, so the
        // picture is revealed rather than squashed.
        uvTL.y = 1.0f - f;
      } else {
        lo.y = hi.y - r.height * f;
        uvBR.y = f;
      }
    }
    ctx.AddQuad(m, lo, hi, uvTL, uvBR, c, kind, sprite);
    return;
  }

  // Without a sprite size or a border there is nothing to slice, and the image falls through to
  // the single stretched quad at the end.
  if (type == ImageType::Sliced && spriteSize.x > 0.0f && spriteSize.y > 0.0f && border != Vec4(0.0f)) {
    float ppu = pixelsPerUnit > 0.0f ? pixelsPerUnit : 1.0f;
    // Borders in canvas units, shrunk when the element is smaller than both borders.
    float bl = border.x / ppu, bb = border.y / ppu, br = border.z / ppu, bt = border.w / ppu;
    // Both borders shrink by the same factor so that they just meet: borders of 30 and 30 in a
    // width of 40 give k = 2/3 and become 20 each. The middle column then has no width and is
    // skipped below.
    if (bl + br > r.width && bl + br > 0.0f) {
      float k = r.width / (bl + br);
      bl *= k;
      br *= k;
    }
    if (bb + bt > r.height && bb + bt > 0.0f) {
      float k = r.height / (bb + bt);
      bb *= k;
      bt *= k;
    }
    float xs[4] = {lo.x, lo.x + bl, hi.x - br, hi.x};
    float ys[4] = {lo.y, lo.y + bb, hi.y - bt, hi.y};
    // These use the unshrunk pixel borders, so a shrunk corner still shows its whole part of the
    // sprite, only smaller.
    float us[4] = {0.0f, border.x / spriteSize.x, 1.0f - border.z / spriteSize.x, 1.0f};
    // v grows downwards in the image: the bottom of the element samples v = 1.
    float vs[4] = {1.0f, 1.0f - border.y / spriteSize.y, border.w / spriteSize.y, 0.0f};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (xs[i + 1] - xs[i] <= 0.0f || ys[j + 1] - ys[j] <= 0.0f) continue;
        // Row j runs from the bottom up while vs falls, so vs[j + 1] is the upper edge of the cell
        // and vs[j] the lower.
        ctx.AddQuad(m, Vec2(xs[i], ys[j]), Vec2(xs[i + 1], ys[j + 1]), Vec2(us[i], vs[j + 1]), Vec2(us[i + 1], vs[j]), c, kind, sprite);
      }
    return;
  }

  ctx.AddQuad(m, lo, hi, Vec2(0.0f), Vec2(1.0f), c, kind, sprite);
}

// ---- Text ----

void Text::VisitFields(FieldVisitor& v) {
  Graphic::VisitFields(v);
  v("text", text_);
  v("fontSize", fontSize);
  v("alignment", alignment);
  v("richText", richText);
  v("wrap", wrap);
  v("bold", bold);
  v("lineSpacing", lineSpacing);
}

void Text::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->MarkDirty();
}

text::TextStyle Text::Style() const {
  text::TextStyle s;
  s.size = fontSize;
  s.color = color;
  s.bold = bold;
  s.richText = richText;
  s.wrap = wrap;
  s.lineSpacing = lineSpacing;
  // The anchors are numbered row by row, three to a row: MiddleRight is 5, so 5 % 3 = 2 is Right
  // and 5 / 3 = 1 is Middle. Reordering any of the three enums breaks this.
  int a = static_cast<int>(alignment);
  s.hAlign = static_cast<text::HAlign>(a % 3);
  s.vAlign = static_cast<text::VAlign>(a / 3);
  return s;
}

const text::TextLayout& Text::Layout() {
  RectTransform* rt = Rect();
  return LayoutIn(rt ? rt->GetRect().Size() : Vec2(0.0f));
}

const text::TextLayout& Text::LayoutIn(Vec2 box) {
  text::Font& font = Ui().GetFont();
  text::TextStyle style = Style();
  // Every input of LayoutText has to be compared here and stored below; a new style field left out
  // would keep showing a stale layout. The colour counts too, because it is baked into the placed
  // glyphs.
  bool same = cachedFont_ == &font && box == cachedBox_ && text_ == cachedText_ && style.size == cachedStyle_.size &&
              style.color == cachedStyle_.color && style.bold == cachedStyle_.bold && style.richText == cachedStyle_.richText &&
              style.wrap == cachedStyle_.wrap && style.hAlign == cachedStyle_.hAlign && style.vAlign == cachedStyle_.vAlign &&
              style.lineSpacing == cachedStyle_.lineSpacing;
  if (!same) {
    cached_ = text::LayoutText(font, text_, style, box);
    cachedText_ = text_;
    cachedStyle_ = style;
    cachedBox_ = box;
    cachedFont_ = &font;
  }
  return cached_;
}

float Text::PreferredSize(int axis, float widthHint) {
  text::Font& font = Ui().GetFont();
  text::TextStyle s = Style();
  // The preferred width is that of the unwrapped text, so the hint matters only for the height,
  // and only when wrapping.
  if (axis == 0) return text::MeasureText(font, text_, s, 0.0f).x;
  return text::MeasureText(font, text_, s, wrap ? widthHint : 0.0f).y;
}

void Text::Emit(DrawContext& ctx) {
  RectTransform* rt = Rect();
  if (!rt || text_.empty()) return;
  ui::Rect r = rt->GetRect();
  const Affine2& m = rt->LocalToWorld();
  text::Font& font = ctx.system->GetFont();
  const text::TextLayout& layout = LayoutIn(r.Size());
  // Rasterise at the size the glyphs cover on screen.
  float elementScale = std::sqrt(std::fabs(m.axisX.x * m.axisY.y - m.axisY.x * m.axisX.y));
  // The scale is the square root of the transform's area factor, so it ignores rotation and
  // averages uneven scaling: axes scaled by 1 and 4 give 2.
  float pixelSize = fontSize * elementScale;
  int px = std::max(1, static_cast<int>(std::lround(pixelSize)));
  // Converts raster pixels back to local units. A font size of 32 at scale 1.5 is rasterised at 48
  // pixels, so each pixel is 32 / 48 of a unit and the transform brings it back to about one
  // screen pixel.
  float unit = fontSize / static_cast<float>(px);
  // The tint is applied at drawing time, so changing it does not invalidate the cached layout.
  Color tint = Tint();
  float top = r.y + r.height;
  for (const auto& g : layout.glyphs) {
    text::RasterGlyph raster = font.Glyph(g.codepoint, px, g.bold);
    if (raster.empty) continue;
    float x0 = r.x + g.pen.x + raster.offsetX * unit;
    // The layout measures y down from the top of the box, while the rectangle's y grows upwards,
    // hence the subtraction from top.
    float y0 = top - (g.pen.y + raster.offsetY * unit);
    float x1 = x0 + static_cast<float>(raster.rect.w) * unit;
    float y1 = y0 - static_cast<float>(raster.rect.h) * unit;
    ctx.AddQuad(m, Vec2(x0, y1), Vec2(x1, y0), raster.rect.uvMin, raster.rect.uvMax, g.color * tint, QuadTexture::FontAtlas, {});
  }
}

}  // namespace kx::ui
