/*
 * Moves the main camera between a normal and a zoomed view, or to a view another component asks
 * for. Clicks and SetZoom both fill a Motion and pass it to Start, and OnFrame carries it out in
 * unscaled time. The normal view is captured from the camera at a zoom-in or through
 * SetNormalSize, and captured_ tells whether it is known.
 */
#include "ui/workshop/camera_zoom.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

kx::Camera* CameraZoom::MainCamera() { return kx::Camera::Main(GetWorld()); }

void CameraZoom::OnClickZoom() {
  kx::Camera* camera = MainCamera();
  if (!camera || blockedFor_ > 0.0f) return;
  blockedFor_ = kClickBlockSeconds;
  kx::Vec3 here = camera->Owner().GetTransform().LocalPosition();
  // Progress runs from 0 to 1 at this rate, so a move lasts a third of `duration`: 1.5 gives rate
  // 2 and half a second. The lower bound prevents a division by zero.
  float rate = 3.0f / std::max(duration, 1e-3f);
  Motion m;
  m.rate = rate;
  // A click during a motion goes to the other branch and heads for the normal view from wherever
  // the camera is, so a half-finished zoom never becomes the normal view.
  if (!isZoomed_ && !moving_) {
    // The size the workshop computed for this screen, taken now rather than at creation.
    normalSize_ = camera->orthographicSize;
    startPos_ = here;
    captured_ = true;
    isZoomed_ = true;
    placed_ = false;
    m = {here, kx::Vec3(endPos, here.z), normalSize_, ZoomedSize(), rate, 0.0f, true};
  } else {
    isZoomed_ = false;
    placed_ = false;
    m = {here, startPos_, camera->orthographicSize, normalSize_, rate, 0.0f, false};
  }
  Start(m);
}

void CameraZoom::SetZoom(kx::Vec3 newPos, kx::Vec3 curPos, float startZoom, float endZoom) {
  blockedFor_ = kClickBlockSeconds;
  isZoomed_ = false;
  // The view counts as placed unless the target is exactly the captured normal view. BackToNormal
  // passes those very values, which clears the flag and lets SetNormalSize act on the camera
  // again.
  placed_ = !(captured_ && endZoom == normalSize_ && newPos == startPos_);
  Start({curPos, newPos, startZoom, endZoom, 2.0f, 0.0f, false});
  if (text) text->SetText("ZOOM");
}

void CameraZoom::BackToNormal() {
  kx::Camera* camera = MainCamera();
  if (!camera || !captured_) return;
  SetZoom(startPos_, camera->Owner().GetTransform().LocalPosition(), camera->orthographicSize, normalSize_);
}

void CameraZoom::SetNormalSize(float size) {
  kx::Camera* camera = MainCamera();
  if (!camera) return;
  // The position is taken only the first time, since later the camera may be zoomed or moving.
  if (!captured_) startPos_ = camera->Owner().GetTransform().LocalPosition();
  normalSize_ = size;
  captured_ = true;
  // A view placed by SetZoom (a panel's shift) is left where it is.
  if (placed_) return;
  float target = isZoomed_ ? ZoomedSize() : size;
  // A running motion gets a new end size, because a size written to the camera would be
  // overwritten by the next frame.
  if (moving_) motion_.toSize = target;
  else camera->orthographicSize = target;
}

void CameraZoom::Start(const Motion& motion) {
  motion_ = motion;
  moving_ = true;
}

void CameraZoom::ShowIcon() {
  std::size_t index = isZoomed_ ? 1 : 0;
  if (zoomImage && index < zoomSprites.size()) zoomImage->sprite = zoomSprites[index];
}

void CameraZoom::OnEnable() {
  if (auto* b = buttonZoom.Get()) b->onClick.Add(this, [this] { OnClickZoom(); });
  ShowIcon();
}

void CameraZoom::OnDisable() {
  if (auto* b = buttonZoom.Get()) b->onClick.RemoveOwner(this);
  // A motion cut short ends where it was going.
  if (moving_) {
    motion_.progress = 1.0f;
    if (kx::Camera* camera = MainCamera()) {
      camera->orthographicSize = motion_.toSize;
      camera->Owner().GetTransform().SetLocalPosition(motion_.toPos);
    }
    moving_ = false;
    ShowIcon();
  }
}

void CameraZoom::OnFrame() {
  float dt = GetWorld().GetTime().UnscaledDeltaTime();
  // Counted down before the early return, so the click block also expires when nothing moves.
  blockedFor_ = std::max(0.0f, blockedFor_ - dt);
  if (!moving_) return;
  kx::Camera* camera = MainCamera();
  if (!camera) {
    moving_ = false;
    return;
  }
  motion_.progress += motion_.rate * dt;
  // The clamp makes the last step land on the target: progress 0.9 plus 2 * 0.1 is 1.1, used as 1.
  float p = std::clamp(motion_.progress, 0.0f, 1.0f);
  camera->orthographicSize = motion_.fromSize + p * (motion_.toSize - motion_.fromSize);
  camera->Owner().GetTransform().SetLocalPosition(motion_.fromPos + p * (motion_.toPos - motion_.fromPos));
  if (motion_.progress >= 1.0f) {
    moving_ = false;
    ShowIcon();
  }
}

void CameraZoom::VisitFields(kx::FieldVisitor& v) {
  v("zoomValue", zoomValue);
  v("duration", duration);
  v("endPos", endPos);
  v("zoomImage", zoomImage);
  v("zoomSprites", zoomSprites);
  v("text", text);
  v("buttonZoom", buttonZoom);
}

void CameraZoom::DumpState(nlohmann::json& state) const {
  state["isZoomed"] = isZoomed_;
  state["moving"] = moving_;
  // Sizes are known once the first zoom-in took them.
  state["normalSize"] = captured_ ? nlohmann::json(normalSize_) : nlohmann::json(nullptr);
  state["zoomedSize"] = captured_ ? nlohmann::json(normalSize_ - zoomValue) : nlohmann::json(nullptr);
  state["icon"] = zoomImage ? zoomImage->sprite : "";
}

KX_REGISTER_COMPONENT(CameraZoom);
