#pragma once
// Automatic layout: layout elements, horizontal, vertical and grid groups, content size
// fitting. A group drives the anchors, position and size of its active children that do not
// ignore layout: each child is anchored at the group's top-left corner.
#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"

namespace kx::ui {

class RectTransform;

// Overrides of the sizes an element asks for; negative values are unset.
class LayoutElement : public Component {
  KX_COMPONENT_NAMED(LayoutElement, "LayoutElement")

 public:
  bool ignoreLayout = false;
  float minWidth = -1.0f, minHeight = -1.0f;
  float preferredWidth = -1.0f, preferredHeight = -1.0f;
  float flexibleWidth = -1.0f, flexibleHeight = -1.0f;
  void VisitFields(FieldVisitor& v) override;
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  void VisitFields(FieldVisitor& v) {
    v("left", left);
    v("right", right);
    v("top", top);
    v("bottom", bottom);
  }
};

class LayoutGroup : public Component {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Lays the children out in the group's rectangle (canvas units).
  virtual void Arrange(RectTransform& self) = 0;
  virtual float Preferred(RectTransform& self, int axis, float widthHint) = 0;
  virtual float Minimum(RectTransform& self, int axis, float widthHint) { return Preferred(self, axis, widthHint); }
  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0.0f;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;
  bool reverseArrangement = false;

  void Arrange(RectTransform& self) override;
  float Preferred(RectTransform& self, int axis, float widthHint) override;
  float Minimum(RectTransform& self, int axis, float widthHint) override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  virtual int MainAxis() const = 0;
  float Total(RectTransform& self, int axis, float widthHint, bool minimum);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  KX_COMPONENT_NAMED(HorizontalLayoutGroup, "HorizontalLayoutGroup")
 protected:
  int MainAxis() const override { return 0; }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  KX_COMPONENT_NAMED(VerticalLayoutGroup, "VerticalLayoutGroup")
 protected:
  int MainAxis() const override { return 1; }
};

enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
KX_ENUM_RANGE(GridConstraint, Flexible, FixedRowCount);

// Fills rows from the top-left corner.
class GridLayoutGroup : public LayoutGroup {
  KX_COMPONENT_NAMED(GridLayoutGroup, "GridLayoutGroup")

 public:
  Vec2 cellSize{100.0f, 100.0f};
  Vec2 spacing{0.0f};
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;

  void Arrange(RectTransform& self) override;
  float Preferred(RectTransform& self, int axis, float widthHint) override;
  void VisitFields(FieldVisitor& v) override;

 private:
  void Grid(RectTransform& self, int count, int& columns, int& rows);
};

enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
KX_ENUM_RANGE(FitMode, Unconstrained, PreferredSize);

// Sizes its element to what the element (its group or its text) asks for.
class ContentSizeFitter : public Component {
  KX_COMPONENT_NAMED(ContentSizeFitter, "ContentSizeFitter")

 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  void VisitFields(FieldVisitor& v) override;
};

namespace layout {
// What an element asks for along an axis (LayoutElement, then its group, then its graphic).
float PreferredSize(RectTransform& rt, int axis, float widthHint);
float MinSize(RectTransform& rt, int axis, float widthHint);
float FlexibleSize(RectTransform& rt, int axis);
bool IgnoresLayout(const RectTransform& rt);
}  // namespace layout

}  // namespace kx::ui
