#pragma once
// A scroll view: the content moves inside a viewport by drags, then by inertia, and springs
// back into bounds (elastic) or stops at them (clamped). Runs on unscaled time, so a paused
// game still scrolls.
#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/ui/event_system.h"

namespace kx::ui {

class RectTransform;

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
KX_ENUM_RANGE(MovementType, Unrestricted, Clamped);

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
  KX_COMPONENT_NAMED(ScrollRect, "ScrollRect")

 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // its own rectangle when empty
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept per second

  Event<Vec2> onValueChanged;  // the normalised position
  Event<> onBeginDrag;
  Event<> onEndDrag;

  Vec2 Velocity() const { return velocity_; }
  void SetVelocity(Vec2 v) { velocity_ = v; }
  void StopMovement() { velocity_ = Vec2(0.0f); }
  bool IsDragging() const { return dragging_; }
  // While frozen, new drags are refused and a running one stops following the finger.
  bool DragFrozen() const { return dragFrozen_; }
  void SetDragFrozen(bool frozen);

  // 0 at the left/bottom end of the scroll range, 1 at the right/top end.
  Vec2 NormalizedPosition();
  void SetNormalizedPosition(Vec2 n);
  float HorizontalNormalizedPosition() { return NormalizedPosition().x; }
  float VerticalNormalizedPosition() { return NormalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float v);
  void SetVerticalNormalizedPosition(float v);
  Vec2 ContentPosition() const;
  void SetContentPosition(Vec2 p);

  void OnInitializePotentialDrag(const PointerEvent& e) override;
  bool OnBeginDrag(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnEndDrag(const PointerEvent& e) override;

  // One frame of inertia and elasticity; the UI system calls it after pointer events.
  void Tick(float unscaledDelta);
  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Bounds {
    Vec2 min{0.0f}, max{0.0f};
  };
  RectTransform* View();
  bool ComputeBounds(Bounds& view, Bounds& content);
  // axis 0 is horizontal, 1 vertical.
  void SetNormalizedPositionOnAxis(int axis, float value);
  Vec2 Offset(const Bounds& view, const Bounds& content, Vec2 delta) const;
  bool LocalPointer(Vec2 screen, Vec2& local);
  void SetContent(Vec2 position);

  Vec2 velocity_{0.0f};
  bool dragging_ = false;
  bool dragFrozen_ = false;
  Vec2 pointerStartLocal_{0.0f};
  Vec2 contentStart_{0.0f};
  Vec2 previousPosition_{0.0f};
  Vec2 lastNormalized_{-1.0f};
};

}  // namespace kx::ui
