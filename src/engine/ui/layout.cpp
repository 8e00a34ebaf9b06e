/*
 * Sizes and places the children of horizontal, vertical and grid groups, and answers how large an
 * element would like to be. Groups ask the functions in the layout namespace about each child;
 * those look at its LayoutElement first, then at a nested group, which asks its own children in
 * turn, and the preferred size finally at its graphics. Arrange turns the answers into anchors,
 * sizes and positions written to the children's RectTransforms. Widths have to be settled before
 * heights, because the height of wrapped text depends on its width. The group's own rectangle must
 * be current before Arrange runs, since the free space is taken from it.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(LayoutElement);
KX_REGISTER_COMPONENT(HorizontalLayoutGroup);
KX_REGISTER_COMPONENT(VerticalLayoutGroup);
KX_REGISTER_COMPONENT(GridLayoutGroup);
KX_REGISTER_COMPONENT(ContentSizeFitter);

void LayoutElement::VisitFields(FieldVisitor& v) {
  v("ignoreLayout", ignoreLayout);
  v("minWidth", minWidth);
  v("minHeight", minHeight);
  v("preferredWidth", preferredWidth);
  v("preferredHeight", preferredHeight);
  v("flexibleWidth", flexibleWidth);
  v("flexibleHeight", flexibleHeight);
}

void ContentSizeFitter::VisitFields(FieldVisitor& v) {
  v("horizontalFit", horizontalFit);
  v("verticalFit", verticalFit);
}

void LayoutGroup::VisitFields(FieldVisitor& v) {
  v("padding", padding);
  v("childAlignment", childAlignment);
}

void LayoutGroup::OnEnable() { GetWorld().System<UiSystem>().MarkDirty(); }
void LayoutGroup::OnDisable() {
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->MarkDirty();
}

void HorizontalOrVerticalLayoutGroup::VisitFields(FieldVisitor& v) {
  LayoutGroup::VisitFields(v);
  v("spacing", spacing);
  v("childControlWidth", childControlWidth);
  v("childControlHeight", childControlHeight);
  v("childForceExpandWidth", childForceExpandWidth);
  v("childForceExpandHeight", childForceExpandHeight);
  v("reverseArrangement", reverseArrangement);
}

void GridLayoutGroup::VisitFields(FieldVisitor& v) {
  LayoutGroup::VisitFields(v);
  v("cellSize", cellSize);
  v("spacing", spacing);
  v("constraint", constraint);
  v("constraintCount", constraintCount);
}

namespace {

LayoutElement* ElementOf(const RectTransform& rt) {
  auto* e = const_cast<RectTransform&>(rt).Parts().element;
  // A disabled element counts as absent, so its sizes and its ignoreLayout flag stop applying.
  return e && e->Enabled() ? e : nullptr;
}

LayoutGroup* GroupOf(const RectTransform& rt) {
  auto* g = const_cast<RectTransform&>(rt).Parts().layoutGroup;
  return g && g->Enabled() ? g : nullptr;
}

std::vector<RectTransform*> LaidOutChildren(const RectTransform& self) {
  std::vector<RectTransform*> out;
  for (SceneObject* child : self.Owner().Children()) {
    // Inactive children take no slot and add no spacing. The remaining ones keep the hierarchy
    // order, which is the order they are placed in.
    if (!child->ActiveSelf()) continue;
    auto* rt = FindRect(*child);
    if (rt && !layout::IgnoresLayout(*rt)) out.push_back(rt);
  }
  return out;
}

// The size a child has when the group does not control it.
float CurrentSize(const RectTransform& rt, int axis) {
  // With both anchors at the same point on this axis, sizeDelta is the size itself. Place leaves
  // children in that state with the size it was given, so an uncontrolled child keeps its size
  // from one arrangement to the next.
  if (rt.AnchorMin()[axis] == rt.AnchorMax()[axis]) return rt.SizeDelta()[axis];
  return rt.CurrentRect().Size()[axis];
}

// Where the remaining space goes: 0 at the start (left / top), 0.5 centred, 1 at the end.
float AlignFactor(TextAnchor a, int axis) {
  int i = static_cast<int>(a);
  // Relies on the row-by-row numbering of TextAnchor: LowerCenter is 7, giving 0.5 across (7 % 3 =
  // 1) and 1 down (7 / 3 = 2).
  return axis == 0 ? static_cast<float>(i % 3) * 0.5f : static_cast<float>(i / 3) * 0.5f;
}

float PaddingStart(const RectOffset& p, int axis) { return static_cast<float>(axis == 0 ? p.left : p.top); }
float PaddingTotal(const RectOffset& p, int axis) { return static_cast<float>(axis == 0 ? p.left + p.right : p.top + p.bottom); }

// Places a child with its top-left corner at (left, top) from the parent's top-left corner.
void Place(RectTransform& child, float left, float top, float width, float height) {
  // Both anchors go to the parent's top-left corner, so the size below is absolute and whatever
  // anchors the child had are overwritten.
  child.SetAnchors(Vec2(0.0f, 1.0f), Vec2(0.0f, 1.0f));
  child.SetSizeDelta(Vec2(width, height));
  const Vec2& pivot = child.Pivot();
  // The anchored position is that of the pivot, with y upwards. A 100 by 40 child at left 10, top
  // 20 with a centred pivot gets (10 + 50, -20 - 20) = (60, -40).
  child.SetAnchoredPosition(Vec2(left + width * pivot.x, -top - height * (1.0f - pivot.y)));
}

}  // namespace

namespace layout {

bool IgnoresLayout(const RectTransform& rt) {
  auto* e = ElementOf(rt);
  return e && e->ignoreLayout;
}

float PreferredSize(RectTransform& rt, int axis, float widthHint) {
  float result = -1.0f;
  if (auto* e = ElementOf(rt)) {
    float v = axis == 0 ? e->preferredWidth : e->preferredHeight;
    // A negative value means unset; zero is a real size. An explicit preferred size is returned
    // without regard to the minimum, so callers that need both have to combine them, as Arrange
    // does.
    if (v >= 0.0f) return v;
  }
  if (auto* g = GroupOf(rt)) return g->Preferred(rt, axis, widthHint);
  // The largest wish among the enabled graphics wins. Those without an opinion return a negative
  // value, which ends up as 0 or the minimum.
  for (auto* graphic : rt.Parts().graphics)
    if (graphic->Enabled()) result = std::max(result, graphic->PreferredSize(axis, widthHint));
  float minimum = MinSize(rt, axis, widthHint);
  return std::max(result < 0.0f ? 0.0f : result, minimum);
}

float MinSize(RectTransform& rt, int axis, float widthHint) {
  if (auto* e = ElementOf(rt)) {
    float v = axis == 0 ? e->minWidth : e->minHeight;
    if (v >= 0.0f) return v;
  }
  // A group's minimum comes from its children; a plain graphic has none, so text can be squeezed
  // down to 0 unless a LayoutElement prevents it.
  if (auto* g = GroupOf(rt)) return g->Minimum(rt, axis, widthHint);
  return 0.0f;
}

float FlexibleSize(RectTransform& rt, int axis) {
  if (auto* e = ElementOf(rt)) {
    float v = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
    if (v >= 0.0f) return v;
  }
  return 0.0f;
}

}  // namespace layout

// ---- Horizontal and vertical groups ----

float HorizontalOrVerticalLayoutGroup::Total(RectTransform& self, int axis, float widthHint, bool minimum) {
  // Adds the children up along the main axis and takes the largest across it. The minimum flag
  // chooses which size is asked of controlled children; uncontrolled ones count with their current
  // size either way.
  auto children = LaidOutChildren(self);
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  float innerWidth = widthHint - PaddingTotal(padding, 0);
  float total = 0.0f;
  for (auto* c : children) {
    // In a vertical group a child can use the whole inner width, so its height is measured for
    // that. In a horizontal group the width is shared out, and the child's current width is the
    // estimate.
    float hint = MainAxis() == 1 ? innerWidth : CurrentSize(*c, 0);
    float s = control ? (minimum ? layout::MinSize(*c, axis, hint) : layout::PreferredSize(*c, axis, hint)) : CurrentSize(*c, axis);
    if (axis == MainAxis()) total += s;
    else total = std::max(total, s);
  }
  // Spacing goes between children only, so an empty group comes to just its padding.
  if (axis == MainAxis() && children.size() > 1) total += spacing * static_cast<float>(children.size() - 1);
  return total + PaddingTotal(padding, axis);
}

float HorizontalOrVerticalLayoutGroup::Preferred(RectTransform& self, int axis, float widthHint) {
  return Total(self, axis, widthHint, false);
}

float HorizontalOrVerticalLayoutGroup::Minimum(RectTransform& self, int axis, float widthHint) {
  return Total(self, axis, widthHint, true);
}

void HorizontalOrVerticalLayoutGroup::Arrange(RectTransform& self) {
  auto children = LaidOutChildren(self);
  if (children.empty()) return;
  // Only this local list is reversed; the hierarchy order stays.
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  const Rect& r = self.CurrentRect();
  const int main = MainAxis(), cross = 1 - main;
  const bool control[2] = {childControlWidth, childControlHeight};
  const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
  const float inner[2] = {r.width - PaddingTotal(padding, 0), r.height - PaddingTotal(padding, 1)};

  std::vector<float> sizes[2];
  sizes[0].resize(children.size());
  sizes[1].resize(children.size());

  // Width first: the height of wrapped text depends on it.
  for (int pass = 0; pass < 2; ++pass) {
    const int axis = pass;
    const bool isMain = axis == main;
    std::vector<float> mins(children.size()), prefs(children.size()), flex(children.size());
    float minTotal = 0.0f, prefTotal = 0.0f, flexTotal = 0.0f;
    for (size_t i = 0; i < children.size(); ++i) {
      RectTransform& c = *children[i];
      // The second pass measures heights for the widths the first pass has just chosen, so the two
      // axes cannot be swapped.
      float hint = axis == 1 ? sizes[0][i] : 0.0f;
      if (control[axis]) {
        mins[i] = layout::MinSize(c, axis, hint);
        // Keeps preferred at or above minimum, which the interpolation and the clamp below depend
        // on.
        prefs[i] = std::max(mins[i], layout::PreferredSize(c, axis, hint));
        flex[i] = layout::FlexibleSize(c, axis);
        // Forced expansion gives each child at least one share of the spare space, while a larger
        // flexible size keeps its greater weight.
        if (expand[axis]) flex[i] = std::max(flex[i], 1.0f);
      } else {
        mins[i] = prefs[i] = CurrentSize(c, axis);
        flex[i] = 0.0f;
      }
      minTotal += mins[i];
      prefTotal += prefs[i];
      flexTotal += flex[i];
    }
    if (isMain) {
      float space = inner[axis] - spacing * static_cast<float>(children.size() - 1);
      for (size_t i = 0; i < children.size(); ++i) {
        float s = prefs[i];
        if (control[axis]) {
          if (space < prefTotal) {
            // When space is short, all children move from preferred towards minimum by the same
            // fraction. Minimums 50 and 50, preferred 100 and 200 and a space of 200 give t = (200
            // - 100) / (300 - 100) = 0.5, so sizes 75 and 125. Below the total minimum t stays 0
            // and the children overflow. The test avoids dividing by zero when the two totals are
            // equal.
            float t = prefTotal > minTotal ? std::clamp((space - minTotal) / (prefTotal - minTotal), 0.0f, 1.0f) : 0.0f;
            s = mins[i] + (prefs[i] - mins[i]) * t;
          } else if (flexTotal > 0.0f) {
            // Spare space is split by weight: preferred 100 and 100 with weights 1 and 3 in a
            // space of 300 become 125 and 175.
            s = prefs[i] + (space - prefTotal) * flex[i] / flexTotal;
          }
        }
        sizes[axis][i] = s;
      }
    } else {
      for (size_t i = 0; i < children.size(); ++i) {
        float s = prefs[i];
        // Across the main axis a flexible child fills the group and any other stops at its
        // preferred size; neither goes below its minimum. Taking the maximum with mins[i] keeps
        // the upper bound from falling under the lower one, which std::clamp requires.
        if (control[axis]) s = std::clamp(inner[axis], mins[i], flex[i] > 0.0f ? std::max(inner[axis], mins[i]) : prefs[i]);
        sizes[axis][i] = s;
      }
    }
  }

  float used = 0.0f;
  for (size_t i = 0; i < children.size(); ++i) used += sizes[main][i];
  used += spacing * static_cast<float>(children.size() - 1);
  // Children that overflow start at the padding whatever the alignment, because negative leftover
  // space is cut to 0.
  float pos = PaddingStart(padding, main) + std::max(0.0f, inner[main] - used) * AlignFactor(childAlignment, main);
  for (size_t i = 0; i < children.size(); ++i) {
    // There is no such cut here: a child of 140 centred in 100 starts 20 before the padding edge
    // and sticks out equally on both sides.
    float crossPos = PaddingStart(padding, cross) + (inner[cross] - sizes[cross][i]) * AlignFactor(childAlignment, cross);
    float left = main == 0 ? pos : crossPos;
    float top = main == 0 ? crossPos : pos;
    Place(*children[i], left, top, sizes[0][i], sizes[1][i]);
    pos += sizes[main][i] + spacing;
  }
}

// ---- Grid ----

void GridLayoutGroup::Grid(RectTransform& self, int count, int& columns, int& rows) {
  // At least one cell and one column or row are assumed, so the divisions below never see zero.
  count = std::max(count, 1);
  int n = std::max(constraintCount, 1);
  if (constraint == GridConstraint::FixedColumnCount) {
    columns = n;
    // Integer division rounded up: 7 cells in 3 columns need (7 + 2) / 3 = 3 rows.
    rows = (count + columns - 1) / columns;
  } else if (constraint == GridConstraint::FixedRowCount) {
    rows = n;
    columns = (count + rows - 1) / rows;
  } else {
    float width = self.CurrentRect().width - PaddingTotal(padding, 0);
    // Cells that take no width all fit on one row; a row holds at least one.
    float step = cellSize.x + spacing.x;
    // The last column needs no spacing after it, so one spacing is added to the width: cells of
    // 100 with spacing 10 in 320 give 330 / 110 = 3. The small tolerance keeps rounding from
    // losing a column that fits exactly.
    float fit = step > 0.0f ? std::floor((width + spacing.x + 0.001f) / step) : static_cast<float>(count);
    // The comparison with count comes before the cast, so a huge quotient is never converted to
    // int.
    columns = fit >= static_cast<float>(count) ? count : fit >= 1.0f ? static_cast<int>(fit) : 1;
    rows = (count + columns - 1) / columns;
  }
}

float GridLayoutGroup::Preferred(RectTransform& self, int axis, float widthHint) {
  int count = static_cast<int>(LaidOutChildren(self).size());
  int columns = 1, rows = 1;
  if (axis == 0 && constraint == GridConstraint::Flexible) {
    // A flexible grid's column count follows from its width, so it cannot be used to choose that
    // width. A roughly square grid is assumed instead: 7 cells ask for 3 columns.
    columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(std::max(count, 1))))));
  } else {
    // For a flexible grid's height this reads the current rectangle, not widthHint, so the width
    // must already have been applied.
    Grid(self, count, columns, rows);
  }
  if (count == 0) return PaddingTotal(padding, axis);
  int cells = axis == 0 ? columns : rows;
  return PaddingTotal(padding, axis) + cellSize[axis] * static_cast<float>(cells) + spacing[axis] * static_cast<float>(cells - 1);
}

void GridLayoutGroup::Arrange(RectTransform& self) {
  auto children = LaidOutChildren(self);
  if (children.empty()) return;
  int columns = 1, rows = 1;
  Grid(self, static_cast<int>(children.size()), columns, rows);
  const Rect& r = self.CurrentRect();
  float needW = cellSize.x * static_cast<float>(columns) + spacing.x * static_cast<float>(columns - 1);
  float needH = cellSize.y * static_cast<float>(rows) + spacing.y * static_cast<float>(rows - 1);
  // The block of cells is aligned as a whole. A last row that is not full still starts at the left
  // edge of the block.
  float startX = PaddingStart(padding, 0) + std::max(0.0f, r.width - PaddingTotal(padding, 0) - needW) * AlignFactor(childAlignment, 0);
  float startY = PaddingStart(padding, 1) + std::max(0.0f, r.height - PaddingTotal(padding, 1) - needH) * AlignFactor(childAlignment, 1);
  for (size_t i = 0; i < children.size(); ++i) {
    // Cells fill row by row from the left, also when the number of rows is fixed: 5 children in 2
    // rows make 3 columns, with 3 cells above 2.
    int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    Place(*children[i], startX + (cellSize.x + spacing.x) * static_cast<float>(col), startY + (cellSize.y + spacing.y) * static_cast<float>(row),
          cellSize.x, cellSize.y);
  }
}

}  // namespace kx::ui
