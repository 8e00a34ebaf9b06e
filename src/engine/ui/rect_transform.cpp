/*
 * Stores the values that place an element in its parent and answers where the last layout put it.
 * A setter that changes a value marks the world's UI system dirty and computes no geometry itself.
 * Getters for the rectangle, corners and world map go through EnsureLayout, which runs a pending
 * layout, and then read rect_ and toWorld_. The lookups for parent, canvases and sibling
 * components work on the scene objects and need no layout.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>
#include <cstring>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(RectTransform);

// Comparing pointers settles the quick case; strcmp covers equal names stored at different
// addresses. The static_cast relies on the name belonging to exactly this type.
RectTransform* FindRect(const SceneObject& object) {
  for (const auto& c : object.Components()) {
    if (c->IsDestroyed()) continue;
    const char* name = c->TypeName();
    if (name == RectTransform::kTypeName || std::strcmp(name, RectTransform::kTypeName) == 0) return static_cast<RectTransform*>(c.get());
  }
  return nullptr;
}

// Solves the 2x2 system by Cramer's rule; on failure local is left untouched. With origin (10,
// 10), axisX (2, 0), axisY (0, 4) and world (14, 18), d is (4, 8), det is 8 and local becomes (2,
// 2).
bool Affine2::Inverse(Vec2 world, Vec2& local) const {
  float det = axisX.x * axisY.y - axisY.x * axisX.y;
  if (std::fabs(det) < 1e-12f) return false;
  Vec2 d = world - origin;
  local.x = (d.x * axisY.y - axisY.x * d.y) / det;
  local.y = (axisX.x * d.y - d.x * axisX.y) / det;
  return true;
}

// inner applies first. Its origin is a point and takes this map's translation; its axes are
// directions and must not.
Affine2 Affine2::Then(const Affine2& inner) const {
  Affine2 out;
  out.origin = Apply(inner.origin);
  out.axisX = ApplyVector(inner.axisX);
  out.axisY = ApplyVector(inner.axisY);
  return out;
}

void RectTransform::VisitFields(FieldVisitor& v) {
  v("anchorMin", anchorMin_);
  v("anchorMax", anchorMax_);
  v("pivot", pivot_);
  v("anchoredPosition", anchoredPosition_);
  v("sizeDelta", sizeDelta_);
  v("scale", scale_);
  v("rotation", rotation_);
}

UiSystem& RectTransform::Ui() {
  if (!ui_) ui_ = &GetWorld().System<UiSystem>();
  return *ui_;
}

// If no UI system is found, ui_ stays null and the next call looks again.
void RectTransform::MarkDirty() {
  if (!ui_) ui_ = GetWorld().FindSystem<UiSystem>();
  if (ui_) ui_->MarkDirty();
}

// A destroyed element keeps answering with its last results.
void RectTransform::EnsureLayout() {
  if (IsDestroyed()) return;
  Ui().LayoutIfDirty();
}

void RectTransform::OnEnable() { MarkDirty(); }
void RectTransform::OnDisable() { MarkDirty(); }

// The return leaves the whole setter, so writing an equal value causes no new layout.
#define KX_SET_FIELD(field, value) \
  if (field == value) return;       \
  field = value;                    \
  MarkDirty();

void RectTransform::SetAnchorMin(Vec2 v) { KX_SET_FIELD(anchorMin_, v) }
void RectTransform::SetAnchorMax(Vec2 v) { KX_SET_FIELD(anchorMax_, v) }
void RectTransform::SetPivot(Vec2 v) { KX_SET_FIELD(pivot_, v) }
void RectTransform::SetAnchoredPosition(Vec2 v) { KX_SET_FIELD(anchoredPosition_, v) }
void RectTransform::SetSizeDelta(Vec2 v) { KX_SET_FIELD(sizeDelta_, v) }
void RectTransform::SetScale(Vec2 v) { KX_SET_FIELD(scale_, v) }
void RectTransform::SetRotation(float degrees) { KX_SET_FIELD(rotation_, degrees) }
#undef KX_SET_FIELD

void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
  SetAnchorMin(min);
  SetAnchorMax(max);
}

void RectTransform::Stretch() {
  SetAnchors(Vec2(0.0f), Vec2(1.0f));
  SetSizeDelta(Vec2(0.0f));
  SetAnchoredPosition(Vec2(0.0f));
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  RectTransform* parent = ParentRect();
  float parentSize = parent ? parent->GetRect().Size()[axis] : 0.0f;
  Vec2 delta = sizeDelta_;
  delta[axis] = size - parentSize * (anchorMax_[axis] - anchorMin_[axis]);
  SetSizeDelta(delta);
}

void RectTransform::SetWorldPosition(Vec2 world) {
  RectTransform* parent = ParentRect();
  if (!parent) {
    SetAnchoredPosition(world);
    return;
  }
  Vec2 local;
  // A parent with a degenerate map has no local point to offer, so the element stays put.
  if (!parent->WorldToLocal(world, local)) return;
  Rect pr = parent->GetRect();
  Vec2 aMin = pr.Min() + anchorMin_ * pr.Size();
  Vec2 aMax = pr.Min() + anchorMax_ * pr.Size();
  // The anchored position counts from the point the pivot picks between both anchors. With both
  // anchors at 0 and a parent rectangle starting at (-100, -50), local (-80, -40) gives (20, 10).
  SetAnchoredPosition(local - (aMin + (aMax - aMin) * pivot_));
}

Rect RectTransform::GetRect() {
  EnsureLayout();
  return rect_;
}

const Affine2& RectTransform::LocalToWorld() {
  EnsureLayout();
  return toWorld_;
}

void RectTransform::GetWorldCorners(Vec2 out[4]) {
  EnsureLayout();
  out[0] = toWorld_.Apply(Vec2(rect_.x, rect_.y));
  out[1] = toWorld_.Apply(Vec2(rect_.x, rect_.y + rect_.height));
  out[2] = toWorld_.Apply(Vec2(rect_.x + rect_.width, rect_.y + rect_.height));
  out[3] = toWorld_.Apply(Vec2(rect_.x + rect_.width, rect_.y));
}

Vec2 RectTransform::WorldPosition() {
  EnsureLayout();
  return toWorld_.origin;
}

Rect RectTransform::WorldRect() {
  Vec2 c[4];
  GetWorldCorners(c);
  Vec2 lo = c[0], hi = c[0];
  for (int i = 1; i < 4; ++i) {
    lo = glm::min(lo, c[i]);
    hi = glm::max(hi, c[i]);
  }
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::WorldToLocal(Vec2 world, Vec2& local) {
  EnsureLayout();
  return toWorld_.Inverse(world, local);
}

// Testing in local space keeps this exact for rotated elements. WorldToLocal must run first, since
// it brings rect_ up to date.
bool RectTransform::ContainsWorldPoint(Vec2 world) {
  Vec2 local;
  return WorldToLocal(world, local) && rect_.Contains(local);
}

// The cache holds while each slot has the same component and type name. Destroyed components are
// recorded with a null name, so destroying one in place also forces a rebuild and drops its
// pointer from parts_. The first component of each single kind wins.
const UiParts& RectTransform::Parts() {
  const auto& components = Owner().Components();
  bool same = components.size() == partsSeen_.size();
  for (std::size_t i = 0; same && i < components.size(); ++i) {
    const Component* c = components[i].get();
    same = partsSeen_[i].first == c && partsSeen_[i].second == (c->IsDestroyed() ? nullptr : c->TypeName());
  }
  if (same) return parts_;
  parts_ = UiParts{};
  partsSeen_.clear();
  for (const auto& owned : components) {
    Component* c = owned.get();
    if (c->IsDestroyed()) {
      partsSeen_.emplace_back(c, nullptr);
      continue;
    }
    partsSeen_.emplace_back(c, c->TypeName());
    if (!parts_.canvas) parts_.canvas = dynamic_cast<Canvas*>(c);
    if (!parts_.group) parts_.group = dynamic_cast<CanvasGroup*>(c);
    if (!parts_.mask) parts_.mask = dynamic_cast<Mask*>(c);
    if (!parts_.layoutGroup) parts_.layoutGroup = dynamic_cast<LayoutGroup*>(c);
    if (!parts_.fitter) parts_.fitter = dynamic_cast<ContentSizeFitter*>(c);
    if (!parts_.element) parts_.element = dynamic_cast<LayoutElement*>(c);
    if (auto* g = dynamic_cast<Graphic*>(c)) parts_.graphics.push_back(g);
    if (auto* sel = dynamic_cast<Selectable*>(c)) parts_.selectables.push_back(sel);
  }
  return parts_;
}

Rect RectTransform::RootCanvasRect() {
  Canvas* root = RootCanvas();
  RectTransform* rt = root ? FindRect(root->Owner()) : nullptr;
  return rt ? rt->GetRect() : Rect{};
}

// Looks at the direct parent object alone; a parent without a RectTransform gives null even if one
// sits higher up.
RectTransform* RectTransform::ParentRect() const {
  SceneObject* parent = Owner().Parent();
  return parent ? FindRect(*parent) : nullptr;
}

Canvas* RectTransform::GetCanvas() const { return Owner().GetComponentInParent<Canvas>(true); }

// Walks to the top without stopping, so the outermost canvas wins.
Canvas* RectTransform::RootCanvas() const {
  Canvas* root = nullptr;
  for (SceneObject* o = &Owner(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

}  // namespace kx::ui
