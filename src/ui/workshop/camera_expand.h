#pragma once
// Shifts and re-zooms the workshop camera while its panel is open: a second after each
// enabling it eases the camera to a view moved along x with its own size, and on disabling
// it returns to normal. A shift still pending when the panel closes is dropped.
#include "engine/content/fields.h"
#include "engine/core/maths.h"
#include "engine/scene/component.h"

class CameraExpand : public kx::Component {
  KX_COMPONENT(CameraExpand)
 public:
  static constexpr float kRecordDelay = 0.5f;  // after the first start
  static constexpr float kExpandDelay = 1.0f;  // after each enabling

  float xPositionValueForNewStartPos = 0.0f;
  float newZoomedSize = 4.0f;

  bool Pending() const { return pendingFor_ >= 0.0f; }
  bool Expanded() const { return expanded_; }

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void Record();
  void Expand();

  bool recorded_ = false;
  float recordIn_ = kRecordDelay;
  float pendingFor_ = -1.0f;  // real seconds until the shift; negative when none is due
  bool expanded_ = false;
  kx::Vec3 newStartPos_{0.0f};
  kx::Vec3 normalStartPos_{0.0f};
  float normalSizeOnStart_ = 0.0f;
};
