#pragma once
// Keeps a part mounted where the build puts its mount: every late frame the object takes the
// world pose of the first anchor that is active in the hierarchy (a muzzle device follows the
// muzzle of whichever barrel is shown).
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/component.h"

class AttachmentPoint : public kx::Component {
  KX_COMPONENT(AttachmentPoint)
 public:
  std::vector<kx::Ref<kx::SceneObject>> anchors;

  // The first anchor shown, or null.
  kx::SceneObject* CurrentAnchor() const;
  // Moves the object onto the current anchor now.
  void Follow();

  void VisitFields(kx::FieldVisitor& v) override { v("anchors", anchors); }
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnEnable() override { Follow(); }
  void OnLateFrame() override { Follow(); }
};
