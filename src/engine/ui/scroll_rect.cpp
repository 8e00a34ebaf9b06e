/*
 * Scrolls by moving the content's anchored position. OnBeginDrag records where pointer and content
 * start, OnDrag places the content relative to that, and Tick applies spring or inertia once the
 * drag is over. ComputeBounds expresses view and content in the view's local space, and Offset
 * turns those bounds into the correction that dragging, springing and clamping share. Tick also
 * measures velocity during a drag, which becomes the inertia after release, and reports changes of
 * the normalised position.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(ScrollRect);

namespace {

// Critically damped spring step, with e approximating exp(-x). From 0 towards 10 at rest, with
// smoothTime 0.1 and dt 0.02, x is 0.4, e about 0.67, and the step reaches about 0.62 with
// velocity about 54. A step that would overshoot lands on the target with zero velocity.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float output = target + (change + temp) * e;
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    velocity = dt > 0.0f ? (output - originalTo) / dt : 0.0f;
  }
  return output;
}

// Resistance grows with distance and the result stays below viewSize: 100 past the edge of a 550
// view gives (1 - 1 / 1.1) * 550 = 50.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0.0f) return 0.0f;
  float s = overStretching < 0.0f ? -1.0f : 1.0f;
  return (1.0f - 1.0f / ((std::fabs(overStretching) * 0.55f / viewSize) + 1.0f)) * viewSize * s;
}

}  // namespace

void ScrollRect::VisitFields(FieldVisitor& v) {
  v("content", content);
  v("viewport", viewport);
  v("horizontal", horizontal);
  v("vertical", vertical);
  v("movementType", movementType);
  v("elasticity", elasticity);
  v("inertia", inertia);
  v("decelerationRate", decelerationRate);
}

void ScrollRect::OnEnable() {
  if (!FindRect(Owner())) Owner().AddComponent<RectTransform>();
  GetWorld().System<UiSystem>().Register(this);
  if (RectTransform* c = content.Get()) previousPosition_ = c->AnchoredPosition();
}

// Clearing dragging_ here means a later OnEndDrag returns early, so onEndDrag is not raised for
// the interrupted drag.
void ScrollRect::OnDisable() {
  dragging_ = false;
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->Unregister(this);
}

// Unfreezing does not resume the old drag; a new OnBeginDrag is needed.
void ScrollRect::SetDragFrozen(bool frozen) {
  dragFrozen_ = frozen;
  if (frozen) dragging_ = false;
}

RectTransform* ScrollRect::View() {
  if (RectTransform* v = viewport.Get()) return v;
  return FindRect(Owner());
}

// Fails without a view or content, or when the view's map cannot be inverted; callers must not use
// the bounds then.
bool ScrollRect::ComputeBounds(Bounds& view, Bounds& contentBounds) {
  RectTransform* v = View();
  RectTransform* c = content.Get();
  if (!v || !c) return false;
  Rect vr = v->GetRect();
  view.min = vr.Min();
  view.max = vr.Max();
  Vec2 corners[4];
  c->GetWorldCorners(corners);
  Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (const Vec2& w : corners) {
    Vec2 local;
    if (!v->WorldToLocal(w, local)) return false;
    lo = glm::min(lo, local);
    hi = glm::max(hi, local);
  }
  // Content smaller than the view counts as filling it, around the content's pivot.
  Vec2 size = hi - lo, viewSize = view.max - view.min;
  Vec2 centre = (lo + hi) * 0.5f;
  for (int a = 0; a < 2; ++a) {
    float excess = viewSize[a] - size[a];
    if (excess > 0.0f) {
      // Keeps the pivot's side in place: content spanning -40..0 with pivot 1 in a view of 100 has
      // excess 60, so the centre moves from -20 to -50 and the bounds become -100..0.
      centre[a] -= excess * (c->Pivot()[a] - 0.5f);
      size[a] = viewSize[a];
    }
  }
  contentBounds.min = centre - size * 0.5f;
  contentBounds.max = centre + size * 0.5f;
  return true;
}

// Returns the shift that makes the content cover the view again after moving by delta. For a view
// 0..100, content at 10..310 gives -10 and content at -250..50 gives +50. As ComputeBounds makes
// the content at least view-sized, both ends cannot be exposed at once.
Vec2 ScrollRect::Offset(const Bounds& view, const Bounds& contentBounds, Vec2 delta) const {
  Vec2 offset(0.0f);
  if (movementType == MovementType::Unrestricted) return offset;
  const bool axes[2] = {horizontal, vertical};
  for (int a = 0; a < 2; ++a) {
    if (!axes[a]) continue;
    float lo = contentBounds.min[a] + delta[a], hi = contentBounds.max[a] + delta[a];
    float maxOffset = view.max[a] - hi;
    float minOffset = view.min[a] - lo;
    if (minOffset < -0.001f) offset[a] = minOffset;
    else if (maxOffset > 0.001f) offset[a] = maxOffset;
  }
  return offset;
}

bool ScrollRect::LocalPointer(Vec2 screen, Vec2& local) {
  RectTransform* v = View();
  return v && v->WorldToLocal(screen, local);
}

Vec2 ScrollRect::ContentPosition() const {
  RectTransform* c = content.Get();
  return c ? c->AnchoredPosition() : Vec2(0.0f);
}

void ScrollRect::SetContentPosition(Vec2 p) { SetContent(p); }

void ScrollRect::SetContent(Vec2 position) {
  RectTransform* c = content.Get();
  if (!c) return;
  Vec2 current = c->AnchoredPosition();
  if (!horizontal) position.x = current.x;
  if (!vertical) position.y = current.y;
  c->SetAnchoredPosition(position);
}

// A press stops running inertia even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(const PointerEvent& e) { velocity_ = Vec2(0.0f); }

bool ScrollRect::OnBeginDrag(const PointerEvent& e) {
  if (dragFrozen_ || !IsActiveAndEnabled() || !content) return false;
  if (!LocalPointer(e.position, pointerStartLocal_)) return false;
  contentStart_ = ContentPosition();
  dragging_ = true;
  onBeginDrag.Raise();
  return true;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
  if (!dragging_ || dragFrozen_ || !IsActiveAndEnabled()) return;
  Vec2 local;
  if (!LocalPointer(e.position, local)) return;
  Bounds view, bounds;
  if (!ComputeBounds(view, bounds)) return;
  // Working from the start of the drag, not the last event, keeps rubber-band damping from
  // accumulating.
  Vec2 position = contentStart_ + (local - pointerStartLocal_);
  Vec2 offset = Offset(view, bounds, position - ContentPosition());
  position += offset;
  // The position now sits on the boundary; elastic movement gives back a damped part. An offset of
  // -100 in a 550 view leaves the content 50 past the edge.
  if (movementType == MovementType::Elastic) {
    Vec2 viewSize = view.max - view.min;
    for (int a = 0; a < 2; ++a)
      if (offset[a] != 0.0f) position[a] = position[a] - RubberDelta(offset[a], viewSize[a]);
  }
  SetContent(position);
}

void ScrollRect::OnEndDrag(const PointerEvent& e) {
  if (!dragging_) return;
  dragging_ = false;
  onEndDrag.Raise();
}

void ScrollRect::Tick(float dt) {
  RectTransform* c = content.Get();
  if (!c || !IsActiveAndEnabled()) return;
  Bounds view, bounds;
  if (!ComputeBounds(view, bounds)) return;
  if (dt > 0.0f) {
    Vec2 offset = Offset(view, bounds, Vec2(0.0f));
    if (!dragging_ && (offset != Vec2(0.0f) || velocity_ != Vec2(0.0f))) {
      Vec2 position = c->AnchoredPosition();
      const bool axes[2] = {horizontal, vertical};
      for (int a = 0; a < 2; ++a) {
        if (!axes[a]) {
          velocity_[a] = 0.0f;
          continue;
        }
        if (movementType == MovementType::Elastic && offset[a] != 0.0f) {
          float speed = velocity_[a];
          position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, elasticity, dt);
          if (std::fabs(speed) < 1.0f) speed = 0.0f;
          velocity_[a] = speed;
        } else if (inertia) {
          // Raising the rate to dt makes the decay independent of frame rate: at 0.135, a velocity
          // of 1000 falls to 135 after one second however it is divided, until the cutoff below 1
          // stops it.
          velocity_[a] *= std::pow(decelerationRate, dt);
          if (std::fabs(velocity_[a]) < 1.0f) velocity_[a] = 0.0f;
          position[a] += velocity_[a] * dt;
        } else {
          velocity_[a] = 0.0f;
        }
      }
      if (movementType == MovementType::Clamped) {
        // The bounds predate this step, so the proposed movement is passed as delta.
        Vec2 clampOffset = Offset(view, bounds, position - c->AnchoredPosition());
        position += clampOffset;
        for (int a = 0; a < 2; ++a)
          if (clampOffset[a] != 0.0f) velocity_[a] = 0.0f;
      }
      SetContent(position);
    }
    if (dragging_ && inertia) {
      Vec2 newVelocity = (c->AnchoredPosition() - previousPosition_) / dt;
      // Blends towards the measured velocity to smooth out uneven frames: dt 0.02 takes 20 percent
      // of the difference, 0.1 or more takes all of it.
      float t = std::clamp(dt * 10.0f, 0.0f, 1.0f);
      velocity_ = velocity_ + (newVelocity - velocity_) * t;
    }
  }
  // Stored after the content has moved, so the next Tick measures just the movement since this
  // one.
  previousPosition_ = c->AnchoredPosition();
  Vec2 n = NormalizedPosition();
  if (n != lastNormalized_) {
    lastNormalized_ = n;
    onValueChanged.Raise(n);
  }
}

// Divides the part hidden below or left of the view by the total hidden length: view 0..100 and
// content -50..250 give 50 / 200 = 0.25. Overstretched content can fall outside 0..1. Content that
// fits would divide by about zero, so it reports 0 or 1.
Vec2 ScrollRect::NormalizedPosition() {
  Bounds view, bounds;
  if (!ComputeBounds(view, bounds)) return Vec2(0.0f);
  Vec2 out(0.0f);
  for (int a = 0; a < 2; ++a) {
    float contentSize = bounds.max[a] - bounds.min[a], viewSize = view.max[a] - view.min[a];
    if (contentSize <= viewSize + 0.001f) out[a] = view.min[a] > bounds.min[a] + 0.001f ? 1.0f : 0.0f;
    else out[a] = (view.min[a] - bounds.min[a]) / (contentSize - viewSize);
  }
  return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 n) {
  SetHorizontalNormalizedPosition(n.x);
  SetVerticalNormalizedPosition(n.y);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(0, value); }

void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(1, value); }

// Inverts NormalizedPosition: with 200 hidden and the view starting at 0, value 0.25 puts the
// content's lower edge at -50. The value is not clamped, and the horizontal and vertical switches
// do not apply here. Moves up to 0.01 are skipped, which spares a layout when the same value is
// set again.
void ScrollRect::SetNormalizedPositionOnAxis(int axis, float value) {
  RectTransform* c = content.Get();
  Bounds view, bounds;
  if (!c || !ComputeBounds(view, bounds)) return;
  float hidden = (bounds.max[axis] - bounds.min[axis]) - (view.max[axis] - view.min[axis]);
  float targetMin = view.min[axis] - value * hidden;
  Vec2 p = c->AnchoredPosition();
  p[axis] += targetMin - bounds.min[axis];
  if (std::fabs(p[axis] - c->AnchoredPosition()[axis]) > 0.01f) c->SetAnchoredPosition(p);
}

}  // namespace kx::ui
