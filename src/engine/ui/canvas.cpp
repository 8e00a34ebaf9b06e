/*
 * Works out how canvases scale and sort, and links them to the world's UiSystem while they are
 * enabled. Scale and sort order are computed on request by walking up the parent chain, with
 * nothing cached, so reparenting an object or changing a field shows in the next call. A canvas
 * with no Canvas above it is a root; the others take their scale, and usually their order, from an
 * ancestor.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace kx::ui {

KX_REGISTER_COMPONENT(Canvas);
KX_REGISTER_COMPONENT(CanvasGroup);
KX_REGISTER_COMPONENT(Mask);

void Canvas::VisitFields(FieldVisitor& v) {
  v("renderMode", renderMode);
  v("sortOrder", sortOrder);
  v("overrideSorting", overrideSorting);
  v("scaleMode", scaleMode);
  v("referenceResolution", referenceResolution);
  v("matchWidthOrHeight", matchWidthOrHeight);
  v("constantScaleFactor", constantScaleFactor);
  v("raycasts", raycasts);
}

bool Canvas::IsRootCanvas() const {
  for (SceneObject* o = Owner().Parent(); o; o = o->Parent())
    if (o->GetComponent<Canvas>()) return false;
  return true;
}

float Canvas::ScaleFactor() const {
  if (!IsRootCanvas()) {
    for (SceneObject* o = Owner().Parent(); o; o = o->Parent())
      if (auto* c = o->GetComponent<Canvas>(); c && c->IsRootCanvas()) return c->ScaleFactor();
  }
  // Only a root gets this far, so a nested canvas's own scale settings have no effect.
  if (renderMode == RenderMode::WorldSpace) return 1.0f;
  if (scaleMode == ScaleMode::ConstantPixelSize) return constantScaleFactor > 0.0f ? constantScaleFactor : 1.0f;
  const Input& input = GetWorld().GetInput();
  float w = static_cast<float>(input.ScreenWidth()), h = static_cast<float>(input.ScreenHeight());
  // A zero size on either side would break the division or the logarithm below.
  if (w <= 0.0f || h <= 0.0f || referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  float logW = std::log2(w / referenceResolution.x);
  float logH = std::log2(h / referenceResolution.y);
  float m = matchWidthOrHeight < 0.0f ? 0.0f : (matchWidthOrHeight > 1.0f ? 1.0f : matchWidthOrHeight);
  // Blending logarithms makes halving and doubling cancel out: width ratio 0.5 and height ratio 2
  // with m = 0.5 give exp2(0) = 1, where a plain average would give 1.25.
  return std::exp2(logW + (logH - logW) * m);
}

int Canvas::EffectiveSortOrder() const {
  if (IsRootCanvas() || overrideSorting) return sortOrder;
  // The nearest ancestor that overrides, or the root, decides.
  for (SceneObject* o = Owner().Parent(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>(); c && (c->overrideSorting || c->IsRootCanvas())) return c->sortOrder;
  return sortOrder;
}

void Canvas::OnEnable() {
  if (!FindRect(Owner())) Owner().AddComponent<RectTransform>();
  GetWorld().System<UiSystem>().Register(this);
}

void Canvas::OnDisable() {
  if (auto* s = GetWorld().FindSystem<UiSystem>()) s->Unregister(this);
}

void CanvasGroup::VisitFields(FieldVisitor& v) {
  v("alpha", alpha);
  v("interactable", interactable);
  v("blocksRaycasts", blocksRaycasts);
  v("ignoreParentGroups", ignoreParentGroups);
}

void Mask::VisitFields(FieldVisitor& v) { v("showMaskGraphic", showMaskGraphic); }

}  // namespace kx::ui
