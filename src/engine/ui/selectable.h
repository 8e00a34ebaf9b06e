#pragma once
// Interactive widgets: buttons, toggles and sliders.
#include <vector>

#include "engine/content/fields.h"
#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"

namespace kx {
class World;
}

namespace kx::ui {

class RectTransform;

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  bool interactable = true;
  Color normalColor{1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  // The graphic tinted by the state; the graphic on the same object when empty.
  Ref<Graphic> targetGraphic;

  // Interactable, enabled, active, and allowed by every canvas group above it.
  bool IsInteractable() const;
  bool IsPressed() const { return pressed_; }
  Graphic* TargetGraphic() const;
  // Applies the state's tint to the target graphic.
  void UpdateTint();

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool pressed_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
  KX_COMPONENT_NAMED(Button, "Button")

 public:
  Event<> onClick;
  Event<> onPointerDown;
  Event<> onPointerUp;

  void OnPointerClick(const PointerEvent& e) override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  // Calls the click listeners as a click would (when interactable).
  void Press();

  // Every button in the world that is active and enabled, in hierarchy order.
  static std::vector<Button*> ActiveButtons(World& world);
};

class Toggle : public Selectable, public IPointerClickHandler {
  KX_COMPONENT_NAMED(Toggle, "Toggle")

 public:
  // Shown while on (the checkmark).
  Ref<Graphic> graphic;
  Event<bool> onValueChanged;

  bool IsOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void OnPointerClick(const PointerEvent& e) override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;

 private:
  void Set(bool on, bool notify);
  bool isOn_ = false;
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
KX_ENUM_RANGE(SliderDirection, LeftToRight, TopToBottom);

class Slider : public Selectable, public IInitializePotentialDragHandler, public IBeginDragHandler, public IDragHandler {
  KX_COMPONENT_NAMED(Slider, "Slider")

 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  // Stretched from the start to the value, and moved to the value.
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Event<float> onValueChanged;

  float Value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float n);

  void OnPointerDown(const PointerEvent& e) override;
  void OnInitializePotentialDrag(const PointerEvent& e) override {}
  bool OnBeginDrag(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void OnEnable() override;

 private:
  void Set(float v, bool notify);
  void UpdateVisuals();
  void SetFromPointer(Vec2 screen);
  float value_ = 0.0f;
};

}  // namespace kx::ui
