/*
 * Works out an orthographic half-height from `_size` and the screen's proportions and writes it to
 * the camera once, on creation; later screen changes have no effect.
 */
#include "ui/workshop/auto_camera_sizer.h"

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

float AutoCameraSizer::SizeFor(float size, Mode mode, int screenWidth, int screenHeight) {
  // A width of 10 on a 1920x1080 screen gives 10 * 1080 / 1920 * 0.5 = 2.8125.
  if (mode == Mode::HorizontalFit && screenWidth > 0) return size * static_cast<float>(screenHeight) / static_cast<float>(screenWidth) * 0.5f;
  return size * 0.5f;
}

void AutoCameraSizer::OnCreate() {
  if (!_camera) _camera.Reset(Owner().GetComponent<kx::Camera>());
  kx::Camera* camera = _camera.Get();
  if (!camera) return;
  const kx::Input& input = GetWorld().GetInput();
  camera->orthographicSize = SizeFor(_size, _mode, input.ScreenWidth(), input.ScreenHeight());
  initialized_ = true;
}

void AutoCameraSizer::VisitFields(kx::FieldVisitor& v) {
  v("_size", _size);
  v("_mode", _mode);
  v("_camera", _camera);
}

KX_REGISTER_COMPONENT(AutoCameraSizer);
