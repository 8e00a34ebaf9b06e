/*
 * Keeps a slot's button over its part on the gun by projecting the target point through the main
 * camera on each Follow call. SetBuilderItem ties the button to a slot and writes its name, and
 * SetLabelAbove moves the label to the other side of the button.
 */
#include "ui/workshop/build_part_button.h"

#include "builder/part_build.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

KX_REGISTER_COMPONENT(BuildPartButton);

void BuildPartButton::SetBuilderItem(IPartBuild* slot) {
  builderItem_ = slot;
  if (auto* label = Owner().GetComponentInChildren<kx::ui::Text>(true); label && slot) label->SetText(slot->Name());
}

void BuildPartButton::Follow() {
  kx::SceneObject* target = TargetPoint.Get();
  kx::Camera* cam = kx::Camera::Main(GetWorld());
  auto* rt = Owner().GetComponent<kx::ui::RectTransform>();
  if (!target || !cam || !rt) return;
  float w = cam->PixelWidth(), h = cam->PixelHeight();
  if (w <= 0.0f || h <= 0.0f) return;
  // Screen pixels become canvas units by way of a fraction: x 960 on a 1920 wide screen with an
  // 800 wide root canvas gives 400. The anchors at (0, 0) make that position count from the canvas
  // corner.
  kx::Vec3 s = cam->WorldToScreenPoint(target->GetTransform().Position());
  kx::Vec2 root = rt->RootCanvasRect().Size();
  rt->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
  rt->SetAnchoredPosition({s.x / w * root.x, s.y / h * root.y});
}

void BuildPartButton::VisitFields(kx::FieldVisitor& v) { v("_label", _label); }

void BuildPartButton::SetLabelAbove(bool above) {
  labelAbove_ = above;
  kx::ui::RectTransform* label = _label.Get();
  if (!label) return;
  label->SetAnchors({0.5f, above ? 1.0f : 0.0f}, {0.5f, above ? 1.0f : 0.0f});
  label->SetPivot({0.5f, above ? 0.0f : 1.0f});
  label->SetAnchoredPosition({0.0f, above ? 2.0f : -2.0f});
}
