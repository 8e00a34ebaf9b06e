#pragma once
// Gives a camera a fixed orthographic size once: half of `_size` as the view's height, or
// `_size` as its width.
#include "engine/content/fields.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class Camera;
}

class AutoCameraSizer : public kx::Component {
  KX_COMPONENT(AutoCameraSizer)
 public:
  enum class Mode { VerticalFit = 0, HorizontalFit = 1 };

  float _size = 10.0f;
  Mode _mode = Mode::VerticalFit;
  kx::Ref<kx::Camera> _camera;  // the camera on this object when empty

  bool Initialized() const { return initialized_; }
  // The size for a screen; a zero-width screen keeps the vertical fit.
  static float SizeFor(float size, Mode mode, int screenWidth, int screenHeight);

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnCreate() override;

 private:
  bool initialized_ = false;
};
KX_ENUM_RANGE(AutoCameraSizer::Mode, VerticalFit, HorizontalFit);
