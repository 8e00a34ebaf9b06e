#pragma once
// Drawn UI elements: the Graphic base, images and texts.
#include <string>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/text/text_layout.h"

namespace kx::ui {

class RectTransform;
class UiSystem;
struct DrawContext;

class Graphic : public Component {
 public:
  Color color{1.0f};
  // Whether the pointer can hit it (and so the elements that handle its events).
  bool raycastTarget = true;

  void SetColor(Color c) { color = c; }
  void SetAlpha(float a) { color.a = a; }
  // A run-time tint from a selectable's state, multiplied with the colour.
  Color Tint() const { return tint_; }
  void SetTint(Color t) { tint_ = t; }
  // Hidden graphics still lay out but neither draw nor take hits (a toggle's checkmark).
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  RectTransform* Rect() const;
  UiSystem& Ui();

  virtual void Emit(DrawContext& ctx) = 0;
  // Size the element would like, per axis (0 = x, 1 = y); negative when it has no opinion.
  virtual float PreferredSize(int axis, float widthHint) { return -1.0f; }

  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Color tint_{1.0f};
  bool visible_ = true;
  UiSystem* ui_ = nullptr;  // the world's UI system, which outlives its components
};

enum class ImageType { Simple = 0, Sliced = 1, Filled = 2 };
KX_ENUM_RANGE(ImageType, Simple, Filled);
enum class FillMethod { Horizontal = 0, Vertical = 1 };
KX_ENUM_RANGE(FillMethod, Horizontal, Vertical);

class Image : public Graphic {
  KX_COMPONENT_NAMED(Image, "Image")

 public:
  std::string sprite;  // texture name; empty draws plain colour
  ImageType type = ImageType::Simple;
  // Sliced: the sprite's pixel size and its border (left, bottom, right, top) in pixels.
  Vec2 spriteSize{0.0f};
  Vec4 border{0.0f};
  float pixelsPerUnit = 1.0f;  // border pixels per canvas unit
  // Filled: the visible part, 0..1, from the origin (0 = left/bottom, 1 = right/top).
  float fillAmount = 1.0f;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;

  void Emit(DrawContext& ctx) override;
  void VisitFields(FieldVisitor& v) override;
};

// Text anchor: upper/middle/lower by left/center/right.
enum class TextAnchor { UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
KX_ENUM_RANGE(TextAnchor, UpperLeft, LowerRight);

class Text : public Graphic {
  KX_COMPONENT_NAMED(Text, "Text")

 public:
  Text() { raycastTarget = false; }

  const std::string& GetText() const { return text_; }
  void SetText(std::string text);
  float fontSize = 32.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  bool wrap = true;
  bool bold = false;
  float lineSpacing = 1.0f;

  text::TextStyle Style() const;
  // Layout in the element's current rectangle (canvas units).
  const text::TextLayout& Layout();
  void Emit(DrawContext& ctx) override;
  float PreferredSize(int axis, float widthHint) override;
  void VisitFields(FieldVisitor& v) override;

 private:
  const text::TextLayout& LayoutIn(Vec2 box);
  std::string text_;
  // The last layout and what it was made from.
  text::TextLayout cached_;
  std::string cachedText_;
  text::TextStyle cachedStyle_;
  Vec2 cachedBox_{-1.0f};
  const void* cachedFont_ = nullptr;
};

}  // namespace kx::ui
