#pragma once
// The 2D layout of a UI element: anchors in the parent's rectangle, a pivot, a size and an
// anchored position, plus a 2D scale and rotation.
//
// Coordinates: for screen-space canvases the world space of the UI is the screen in pixels
// with the origin at the bottom-left corner and y up, so a world position equals a pixel
// position. The UI system keeps the scene object's kx::Transform in step after each layout:
// its world position is the element's pivot in that space (z = 0), its local scale is
// (scale.x, scale.y, 1) and its local rotation turns about z. Writes to that Transform (code
// setting a world position, clips animating position or scale) are taken over by the next
// layout: the position becomes the anchored position that puts the pivot there, the scale and
// z rotation become the element's own.
#include <utility>
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace kx::ui {

class UiSystem;
class Canvas;
class CanvasGroup;
class Mask;
class LayoutGroup;
class ContentSizeFitter;
class LayoutElement;
class Graphic;
class Selectable;

// The UI components on one object, looked up once while its component list stays the same.
struct UiParts {
  Canvas* canvas = nullptr;
  CanvasGroup* group = nullptr;
  Mask* mask = nullptr;
  LayoutGroup* layoutGroup = nullptr;
  ContentSizeFitter* fitter = nullptr;
  LayoutElement* element = nullptr;
  std::vector<Graphic*> graphics;
  std::vector<Selectable*> selectables;
};

// A rectangle: x, y of its lower-left corner, and its size.
struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  Vec2 Min() const { return Vec2(x, y); }
  Vec2 Max() const { return Vec2(x + width, y + height); }
  Vec2 Size() const { return Vec2(width, height); }
  Vec2 Center() const { return Vec2(x + width * 0.5f, y + height * 0.5f); }
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};

// An affine 2D map: p' = origin + axisX * p.x + axisY * p.y.
struct Affine2 {
  Vec2 origin{0.0f};
  Vec2 axisX{1.0f, 0.0f};
  Vec2 axisY{0.0f, 1.0f};
  Vec2 Apply(Vec2 p) const { return origin + axisX * p.x + axisY * p.y; }
  Vec2 ApplyVector(Vec2 v) const { return axisX * v.x + axisY * v.y; }
  // Local point of a world point; false when the map is degenerate (zero scale).
  bool Inverse(Vec2 world, Vec2& local) const;
  Affine2 Then(const Affine2& inner) const;  // this * inner
};

class RectTransform : public Component {
  KX_COMPONENT_NAMED(RectTransform, "RectTransform")

 public:
  const Vec2& AnchorMin() const { return anchorMin_; }
  const Vec2& AnchorMax() const { return anchorMax_; }
  const Vec2& Pivot() const { return pivot_; }
  const Vec2& AnchoredPosition() const { return anchoredPosition_; }
  const Vec2& SizeDelta() const { return sizeDelta_; }
  const Vec2& Scale() const { return scale_; }
  float Rotation() const { return rotation_; }
  void SetAnchorMin(Vec2 v);
  void SetAnchorMax(Vec2 v);
  void SetAnchors(Vec2 min, Vec2 max);
  void SetPivot(Vec2 v);
  void SetAnchoredPosition(Vec2 v);
  void SetSizeDelta(Vec2 v);
  void SetScale(Vec2 v);
  void SetRotation(float degrees);
  // Puts the pivot at a world point (pixels for screen-space canvases) by moving the anchored
  // position.
  void SetWorldPosition(Vec2 world);
  // Stretches to fill the parent (anchors 0..1, no offsets).
  void Stretch();
  // Sets the size along one axis (0 = x, 1 = y) keeping the anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // Results of the last layout (brought up to date first when something changed).
  // The rectangle in local space, relative to the pivot.
  Rect GetRect();
  Vec2 Size() { return GetRect().Size(); }
  // World corners: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vec2 out[4]);
  // The pivot in world space (pixels for screen-space canvases).
  Vec2 WorldPosition();
  // Axis-aligned bounds of the world corners.
  Rect WorldRect();
  const Affine2& LocalToWorld();
  // The local point (relative to the pivot) under a world point.
  bool WorldToLocal(Vec2 world, Vec2& local);
  bool ContainsWorldPoint(Vec2 world);

  // The rectangle as of the last layout, without bringing it up to date (for layout code).
  const Rect& CurrentRect() const { return rect_; }

  // The UI components on this element's object.
  const UiParts& Parts();

  // The canvas this element is laid out in, and that canvas's root rectangle.
  Canvas* GetCanvas() const;
  Canvas* RootCanvas() const;
  // The root canvas's rectangle in canvas units (the screen size over the scale factor).
  Rect RootCanvasRect();
  RectTransform* ParentRect() const;

  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UiSystem;
  void MarkDirty();
  void EnsureLayout();
  UiSystem& Ui();
  UiSystem* ui_ = nullptr;  // the world's UI system, which outlives its components
  UiParts parts_;
  std::vector<std::pair<const Component*, const char*>> partsSeen_;

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 anchoredPosition_{0.0f};
  Vec2 sizeDelta_{100.0f, 100.0f};
  Vec2 scale_{1.0f, 1.0f};
  float rotation_ = 0.0f;

  // Layout results.
  Rect rect_;
  Affine2 toWorld_;
  std::uint64_t layoutFrame_ = 0;
  // The transform pose last written by the layout.
  bool synced_ = false;
  Vec3 syncedLocal_{0.0f};
  Vec3 syncedScale_{1.0f};
  Quat syncedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec2 syncedWorld_{0.0f};
};

// The RectTransform of an object, found by type name (cheaper than a dynamic cast; the type
// has no subclasses).
RectTransform* FindRect(const SceneObject& object);

}  // namespace kx::ui
