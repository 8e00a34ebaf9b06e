/*
 * Counts down after each enabling, then asks CameraZoom to move the camera to a shifted view, and
 * asks it to move back on disabling. Expand saves the camera's position and size just before the
 * move, and OnDisable uses those saved values for the return. CameraZoom does the actual movement.
 */
#include "ui/workshop/camera_expand.h"

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "ui/workshop/camera_zoom.h"

void CameraExpand::OnEnable() { pendingFor_ = kExpandDelay; }

void CameraExpand::OnDisable() {
  // Routines outlive a disabled component: the shift is cancelled here, not left to run.
  pendingFor_ = -1.0f;
  // Only a shift that was really started is taken back. SetZoom takes the destination first and
  // the current position second.
  if (expanded_) {
    expanded_ = false;
    CameraZoom* zoom = CameraZoom::Instance();
    kx::Camera* camera = kx::Camera::Main(GetWorld());
    if (zoom && camera) zoom->SetZoom(normalStartPos_, camera->Owner().GetTransform().LocalPosition(), camera->orthographicSize, normalSizeOnStart_);
  }
}

void CameraExpand::Record() {
  recorded_ = true;
  kx::Camera* camera = kx::Camera::Main(GetWorld());
  if (!camera) return;
  normalStartPos_ = camera->Owner().GetTransform().LocalPosition();
  normalSizeOnStart_ = camera->orthographicSize;
  newStartPos_ = normalStartPos_ + kx::Vec3(xPositionValueForNewStartPos, 0.0f, 0.0f);
}

void CameraExpand::Expand() {
  CameraZoom* zoom = CameraZoom::Instance();
  kx::Camera* camera = kx::Camera::Main(GetWorld());
  if (!zoom || !camera) return;
  if (!recorded_) Record();
  // Each expansion starts from the camera as the workshop has it now.
  normalStartPos_ = camera->Owner().GetTransform().LocalPosition();
  normalSizeOnStart_ = camera->orthographicSize;
  newStartPos_ = normalStartPos_ + kx::Vec3(xPositionValueForNewStartPos, 0.0f, 0.0f);
  zoom->SetZoom(newStartPos_, camera->Owner().GetTransform().LocalPosition(), camera->orthographicSize, newZoomedSize);
  expanded_ = true;
}

void CameraExpand::OnFrame() {
  float dt = GetWorld().GetTime().UnscaledDeltaTime();
  // Once recorded_ is set the countdown stops, as the first test fails before the subtraction.
  if (!recorded_ && (recordIn_ -= dt) <= 0.0f) Record();
  // Uses unscaled time, so a paused game doesn't hold up the shift. The timer is set to -1 before
  // Expand, so an attempt without a zoom or camera is not repeated until the next enabling.
  if (pendingFor_ >= 0.0f && (pendingFor_ -= dt) <= 0.0f) {
    pendingFor_ = -1.0f;
    Expand();
  }
}

void CameraExpand::VisitFields(kx::FieldVisitor& v) {
  v("xPositionValueForNewStartPos", xPositionValueForNewStartPos);
  v("newZoomedSize", newZoomedSize);
}

KX_REGISTER_COMPONENT(CameraExpand);
