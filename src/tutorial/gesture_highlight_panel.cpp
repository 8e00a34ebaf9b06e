#include "tutorial/gesture_highlight_panel.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

KX_REGISTER_COMPONENT(GestureHighlightPanel);

using kx::Vec2;
using kx::Vec3;

void GestureHighlightPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("_hand", _hand);
  v("_handImage", _handImage);
  v("_pressRing", _pressRing);
  v("_caption", _caption);
  v("_captionBox", _captionBox);
  v("_gestureDistance", _gestureDistance);
}

void GestureHighlightPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!_hand) report.Error("_hand is not set");
}

void GestureHighlightPanel::OnCreate() { NoTouches(); }

// Nothing of the hand may take the touch meant for what lies under it.
void GestureHighlightPanel::NoTouches() {
  if (!_hand) return;
  std::vector<kx::SceneObject*> stack{&_hand->Owner()};
  while (!stack.empty()) {
    kx::SceneObject* o = stack.back();
    stack.pop_back();
    for (kx::ui::Graphic* g : o->GetComponents<kx::ui::Graphic>()) g->raycastTarget = false;
    for (kx::SceneObject* c : o->Children()) stack.push_back(c);
  }
}

kx::Camera* GestureHighlightPanel::Camera() const { return kx::Camera::Main(GetWorld()); }

Vec2 GestureHighlightPanel::ScreenOf(Vec3 world) const {
  kx::Camera* camera = Camera();
  if (!camera) return Vec2(world);
  Vec3 s = camera->WorldToScreenPoint(world);
  return Vec2(s.x, s.y);
}

Vec2 GestureHighlightPanel::HandScreenPoint() const { return _hand ? _hand->WorldPosition() : Vec2(0.0f); }

void GestureHighlightPanel::PlaceHand(Vec2 screen) {
  kx::ui::RectTransform* panel = kx::ui::FindRect(Owner());
  if (!_hand || !panel) return;
  _hand->SetWorldPosition(screen);
  const kx::ui::Rect area = panel->WorldRect();
  const kx::ui::Rect handRect = _hand->WorldRect();
  const float handHeight = handRect.height;
  // Near the bottom edge the hand points down from above, near the right edge it comes from
  // the left, so that it stays on screen.
  const bool flipped = screen.y - handHeight < area.y;
  const bool mirrored = screen.x + handRect.width * 0.75f > area.x + area.width;
  if (flipped != flipped_ || mirrored != mirrored_) {
    flipped_ = flipped;
    mirrored_ = mirrored;
    SetIsHandPressed(pressed_);
  }
  kx::ui::RectTransform* box = _captionBox.Get();
  if (!box || caption_.empty()) return;
  const kx::ui::Rect own = box->WorldRect();
  const float gap = own.height * 0.25f;
  float y = flipped ? screen.y + handHeight + gap + own.height * 0.5f : screen.y - handHeight - gap - own.height * 0.5f;
  const float half = own.width * 0.5f;
  float x = area.width > own.width ? std::clamp(screen.x, area.x + half, area.x + area.width - half) : area.Center().x;
  y = std::clamp(y, area.y + own.height * 0.5f, std::max(area.y + own.height * 0.5f, area.y + area.height - own.height * 0.5f));
  box->SetWorldPosition(Vec2(x, y));
}

float GestureHighlightPanel::HandAngle() const { return _hand ? _hand->Rotation() : 0.0f; }

void GestureHighlightPanel::SetHandAngle(float degrees) {
  if (_hand) _hand->SetRotation(degrees);
}

float GestureHighlightPanel::AngleFor(Vec3 direction) {
  float length = glm::length(direction);
  if (!(length > 0.0f)) return 0.0f;
  float cosine = std::clamp(direction.x / length, -1.0f, 1.0f);
  float degrees = std::acos(cosine) * 57.29578f;
  return degrees >= 45.0f && degrees <= 135.0f ? 20.0f : 0.0f;
}

void GestureHighlightPanel::SetIsHandPressed(bool pressed) {
  pressed_ = pressed;
  if (_handImage) {
    const float size = pressed ? 0.88f : 1.0f;
    if (kx::ui::RectTransform* r = _handImage->Rect()) r->SetScale(Vec2(mirrored_ ? -size : size, flipped_ ? -size : size));
  }
  if (_pressRing) _pressRing->SetVisible(pressed);
}

void GestureHighlightPanel::SetTargetPosition(Vec3 value) {
  _targetPosition = value;
  RestartAnimIfNeeded();
}
void GestureHighlightPanel::SetGestureDirection(Vec3 value) {
  _gestureDirection = value;
  RestartAnimIfNeeded();
}
void GestureHighlightPanel::SetIsTap(bool value) {
  _isTap = value;
  RestartAnimIfNeeded();
}
void GestureHighlightPanel::SetGestureDistance(float value) {
  _gestureDistance = value;
  RestartAnimIfNeeded();
}

void GestureHighlightPanel::SetCaption(const std::string& text) {
  caption_ = text;
  if (_caption) _caption->SetText(text);
  if (_captionBox) {
    _captionBox->Owner().SetActive(!text.empty());
    // The box fits the line, with room either side.
    if (_caption && !text.empty()) {
      float width = _caption->PreferredSize(0, -1.0f);
      if (width > 0.0f) _captionBox->SetSizeWithCurrentAnchors(0, std::clamp(width + 72.0f, 220.0f, 900.0f));
    }
  }
  if (Showing()) PlaceHand(HandScreenPoint());
}

void GestureHighlightPanel::Show(bool animate, std::function<void()> completed) {
  NoTouches();
  ShowHidable::Show(animate, std::move(completed));
  RestartAnimIfNeeded();
}

void GestureHighlightPanel::RestartAnimIfNeeded() {
  if (!Showing() || !Owner().ActiveInHierarchy()) return;
  if (anim_) StopRoutine(anim_);
  anim_ = StartRoutine(_isTap ? TapLoop() : SweepLoop());
}

kx::Routine GestureHighlightPanel::TapLoop() {
  SetHandAngle(0.0f);
  SetIsHandPressed(false);
  PlaceHand(ScreenOf(_targetPosition));
  co_await kx::WaitRealSeconds{0.1f};
  while (true) {
    SetIsHandPressed(true);
    co_await kx::WaitRealSeconds{0.5f};
    SetIsHandPressed(false);
    co_await kx::WaitRealSeconds{0.2f};
    co_await kx::WaitRealSeconds{0.1f};
  }
}

kx::Routine GestureHighlightPanel::SweepLoop() {
  SetHandAngle(AngleFor(_gestureDirection));
  SetIsHandPressed(false);
  const Vec2 start = ScreenOf(_targetPosition);
  const Vec2 end = ScreenOf(_targetPosition + _gestureDirection * _gestureDistance);
  PlaceHand(start);
  co_await kx::WaitRealSeconds{0.2f};
  while (true) {
    SetIsHandPressed(true);
    float progress = 0.0f;
    while (progress < 1.0f) {
      const kx::Time& time = co_await kx::FrameTime{};
      float speed = _movementCurve.Evaluate(progress);
      progress = std::min(1.0f, progress + std::max(speed, 0.05f) * time.UnscaledDeltaTime());
      PlaceHand(start + (end - start) * progress);
      if (progress < 1.0f) co_await kx::NextFrame{};
    }
    co_await kx::WaitRealSeconds{0.1f};
    SetIsHandPressed(false);
    co_await kx::WaitRealSeconds{0.2f};
    PlaceHand(start);
    co_await kx::WaitRealSeconds{0.2f};
  }
}

void GestureHighlightPanel::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  Vec2 screen = HandScreenPoint();
  Vec2 target = ScreenOf(_targetPosition);
  Vec2 end = ScreenOf(_targetPosition + _gestureDirection * _gestureDistance);
  state["isTap"] = _isTap;
  state["pressed"] = pressed_;
  state["hand"] = {screen.x, screen.y};
  // Where the gesture starts and ends on screen (the same point for a tap).
  state["target"] = {target.x, target.y};
  state["end"] = _isTap ? nlohmann::json{target.x, target.y} : nlohmann::json{end.x, end.y};
  state["caption"] = caption_;
  state["angle"] = HandAngle();
  state["distance"] = _gestureDistance;
  state["flipped"] = flipped_;
}
