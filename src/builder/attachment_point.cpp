/*
 * Mounts by copying position and rotation instead of reparenting, so scale is left alone. The
 * anchor is looked up on each call, and a swapped barrel needs no notice.
 */
#include "builder/attachment_point.h"

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(AttachmentPoint);

kx::SceneObject* AttachmentPoint::CurrentAnchor() const {
  for (const auto& a : anchors)
    if (kx::SceneObject* o = a.Get(); o && o->ActiveInHierarchy()) return o;
  return nullptr;
}

void AttachmentPoint::Follow() {
  kx::SceneObject* anchor = CurrentAnchor();
  // With no anchor shown, the object keeps its last pose.
  if (!anchor) return;
  GetTransform().SetPosition(anchor->GetTransform().Position());
  GetTransform().SetRotation(anchor->GetTransform().Rotation());
}

void AttachmentPoint::Validate(kx::ValidationReport& report) {
  if (anchors.empty()) report.Error("an attachment point needs at least one anchor");
  // An anchor below the object would be moved by the very pose it supplies.
  for (const auto& a : anchors)
    if (!a) report.Error("an anchor of the attachment point is not set");
    else if (a->IsChildOf(&Owner())) report.Error("an anchor must not sit below the attached object");
}
