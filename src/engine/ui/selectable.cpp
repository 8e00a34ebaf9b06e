/*
 * Turns pointer events into widget state for buttons, toggles and sliders. A shared base keeps the
 * pressed flag, decides whether the widget may react and tints a graphic to match. The widgets
 * build their own events on top of it. Toggle and slider pass changes through one private setter,
 * which stores the value, updates the visuals and then raises the change event, but only if the
 * value differs and notification was asked for. Field visiting hands out the stored values
 * directly, so OnEnable brings the visuals in line with them.
 */
#include "engine/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(Button);
KX_REGISTER_COMPONENT(Toggle);
KX_REGISTER_COMPONENT(Slider);

// ---- Selectable ----

void Selectable::VisitFields(FieldVisitor& v) {
  v("interactable", interactable);
  v("normalColor", normalColor);
  v("pressedColor", pressedColor);
  v("disabledColor", disabledColor);
  v("targetGraphic", targetGraphic);
}

bool Selectable::IsInteractable() const {
  if (!interactable || !IsActiveAndEnabled()) return false;
  for (SceneObject* o = &Owner(); o; o = o->Parent()) {
    auto* g = o->GetComponent<CanvasGroup>();
    if (g && g->Enabled()) {
      if (!g->interactable) return false;
      // This group's own flag has already been checked, so it still counts; only the groups
      // further up are skipped.
      if (g->ignoreParentGroups) break;
    }
  }
  return true;
}

Graphic* Selectable::TargetGraphic() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return Owner().GetComponent<Graphic>();
}

void Selectable::UpdateTint() {
  Graphic* g = TargetGraphic();
  if (!g) return;
  // Disabled wins over pressed, so a widget that is blocked while held shows the disabled colour.
  if (!IsInteractable()) g->SetTint(disabledColor);
  else if (pressed_) g->SetTint(pressedColor);
  else g->SetTint(normalColor);
}

void Selectable::OnPointerDown(const PointerEvent& e) {
  if (!IsInteractable()) return;
  pressed_ = true;
  UpdateTint();
}

// There is no interactable check here: a widget that was disabled while held must still drop its
// pressed state.
void Selectable::OnPointerUp(const PointerEvent& e) {
  pressed_ = false;
  UpdateTint();
}

void Selectable::OnEnable() {
  if (!FindRect(Owner())) Owner().AddComponent<RectTransform>();
  UpdateTint();
}

void Selectable::OnDisable() {
  // Without this the widget would look held when it is enabled again.
  pressed_ = false;
  UpdateTint();
}

// ---- Button ----

void Button::OnPointerDown(const PointerEvent& e) {
  // Checked here as well as in the base, because the base just returns and onPointerDown would
  // then be raised anyway.
  if (!IsInteractable()) return;
  Selectable::OnPointerDown(e);
  onPointerDown.Raise();
}

void Button::OnPointerUp(const PointerEvent& e) {
  // Read before the base call, which clears the flag. A release without an accepted press raises
  // nothing.
  bool was = IsPressed();
  Selectable::OnPointerUp(e);
  if (was) onPointerUp.Raise();
}

void Button::OnPointerClick(const PointerEvent& e) { Press(); }

void Button::Press() {
  if (!IsInteractable()) return;
  onClick.Raise();
}

std::vector<Button*> Button::ActiveButtons(World& world) {
  std::vector<Button*> out;
  for (Button* b : world.FindObjectsOfType<Button>(false))
    if (b->IsActiveAndEnabled()) out.push_back(b);
  return out;
}

// ---- Toggle ----

void Toggle::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  v("isOn", isOn_);
  v("graphic", graphic);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (Graphic* g = graphic.Get()) g->SetVisible(isOn_);
}

void Toggle::Set(bool on, bool notify) {
  // Compared before the write. The graphic is refreshed even when nothing changed, so setting the
  // same value again still repairs its visibility.
  bool changed = on != isOn_;
  isOn_ = on;
  if (Graphic* g = graphic.Get()) g->SetVisible(isOn_);
  if (changed && notify) onValueChanged.Raise(isOn_);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::OnPointerClick(const PointerEvent& e) {
  if (!IsInteractable()) return;
  SetIsOn(!isOn_);
}

// ---- Slider ----

void Slider::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  v("minValue", minValue);
  v("maxValue", maxValue);
  v("wholeNumbers", wholeNumbers);
  v("direction", direction);
  v("value", value_);
  v("fillRect", fillRect);
  v("handleRect", handleRect);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Runs the stored value through the limits and moves the rects, without telling listeners.
  Set(value_, false);
}

float Slider::NormalizedValue() const {
  if (maxValue == minValue) return 0.0f;
  // The formula also holds for a reversed range: with minValue 10, maxValue 0 and value 4 it gives
  // -6 / -10 = 0.6.
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

void Slider::Set(float v, bool notify) {
  // std::clamp needs its lower bound first, so the limits are ordered in case minValue is above
  // maxValue.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  bool changed = v != value_;
  value_ = v;
  UpdateVisuals();
  if (changed && notify) onValueChanged.Raise(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::UpdateVisuals() {
  float n = NormalizedValue();
  bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  int axis = vertical ? 1 : 0;
  if (RectTransform* fill = fillRect.Get()) {
    Vec2 lo(0.0f), hi(1.0f);
    // A reversed slider fills from the far end: at n = 0.3 the fill spans 0.7 to 1 instead of 0 to
    // 0.3. The other axis stays fully stretched.
    if (reversed) lo[axis] = 1.0f - n;
    else hi[axis] = n;
    fill->SetAnchors(lo, hi);
  }
  if (RectTransform* handle = handleRect.Get()) {
    Vec2 lo(0.0f), hi(1.0f);
    // Both anchors meet at the value, so the handle's length along this axis comes from its size
    // delta alone.
    lo[axis] = hi[axis] = reversed ? 1.0f - n : n;
    handle->SetAnchors(lo, hi);
  }
}

void Slider::SetFromPointer(Vec2 screen) {
  RectTransform* area = nullptr;
  // The fill's anchors are fractions of its parent rect, so measuring the pointer in that rect
  // puts the fill's end under the finger.
  if (RectTransform* fill = fillRect.Get()) area = fill->ParentRect();
  if (!area) area = FindRect(Owner());
  if (!area) return;
  Vec2 local;
  if (!area->WorldToLocal(screen, local)) return;
  Rect r = area->GetRect();
  bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  // The rect's origin is its lower left corner relative to the pivot. A width of 200 starting at
  // -100 turns a local x of 50 into 0.75, or 0.25 when reversed.
  float n = vertical ? (r.height > 0.0f ? (local.y - r.y) / r.height : 0.0f) : (r.width > 0.0f ? (local.x - r.x) / r.width : 0.0f);
  n = std::clamp(n, 0.0f, 1.0f);
  if (reversed) n = 1.0f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(const PointerEvent& e) {
  if (!IsInteractable()) return;
  Selectable::OnPointerDown(e);
  SetFromPointer(e.position);
}

// Returning false lets the UI system offer the drag to the next handler up the hierarchy.
bool Slider::OnBeginDrag(const PointerEvent& e) { return IsInteractable(); }

void Slider::OnDrag(const PointerEvent& e) {
  if (!IsInteractable()) return;
  SetFromPointer(e.position);
}

}  // namespace kx::ui
