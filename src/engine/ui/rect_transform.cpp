#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(RectTransform);

bool Affine2::Inverse(Vec2 world, Vec2& local) const {
  float det = axisX.x * axisY.y - axisY.x * axisX.y;
  if (std::fabs(det) < 1e-12f) return false;
  Vec2 d = world - origin;
  local.x = (d.x * axisY.y - axisY.x * d.y) / det;
  local.y = (axisX.x * d.y - d.x * axisX.y) / det;
  return true;
}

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

void RectTransform::MarkDirty() {
  if (auto* system = GetWorld().FindSystem<UiSystem>()) system->MarkDirty();
}

void RectTransform::EnsureLayout() {
  if (IsDestroyed()) return;
  GetWorld().System<UiSystem>().LayoutIfDirty();
}

void RectTransform::OnEnable() { MarkDirty(); }
void RectTransform::OnDisable() { MarkDirty(); }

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
  if (!parent->WorldToLocal(world, local)) return;
  Rect pr = parent->GetRect();
  Vec2 aMin = pr.Min() + anchorMin_ * pr.Size();
  Vec2 aMax = pr.Min() + anchorMax_ * pr.Size();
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

bool RectTransform::ContainsWorldPoint(Vec2 world) {
  Vec2 local;
  return WorldToLocal(world, local) && rect_.Contains(local);
}

RectTransform* RectTransform::ParentRect() const {
  SceneObject* parent = Owner().Parent();
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::GetCanvas() const { return Owner().GetComponentInParent<Canvas>(true); }

Canvas* RectTransform::RootCanvas() const {
  Canvas* root = nullptr;
  for (SceneObject* o = &Owner(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

}  // namespace kx::ui
