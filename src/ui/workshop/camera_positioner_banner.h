#pragma once
// Lifts the workshop's camera rig by `_yPos` while a banner advertisement is on screen, so the
// gun stays clear of it; back to 0 when the banner goes.
#include "engine/content/fields.h"
#include "engine/scene/component.h"

class CameraPositionerBanner : public kx::Component {
  KX_COMPONENT(CameraPositionerBanner)
 public:
  float _yPos = 0.0f;

  // Puts the rig at (0, `_yPos` with a banner else 0), keeping its depth.
  void Apply();

  void VisitFields(kx::FieldVisitor& v) override { v("_yPos", _yPos); }
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFirstFrame() override { Apply(); }
};
