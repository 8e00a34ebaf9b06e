#pragma once
// The animated hand: taps a point or sweeps along a gesture, on unscaled time, with a short
// caption under it. Neither the hand nor anything under it takes touches, so the tap the
// step waits for reaches the element below.
#include <string>
#include <vector>

#include "core/show_hidable.h"
#include "engine/animation/curve.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/ui/rect_transform.h"

namespace kx {
class Camera;
namespace ui {
class Graphic;
class Image;
class RectTransform;
class Text;
}  // namespace ui
}  // namespace kx

class GestureHighlightPanel : public ShowHidable {
  KX_COMPONENT(GestureHighlightPanel)
 public:
  static constexpr const char* IsPressedHash = "IsPressed";
  static constexpr float DEFAULT_GESTURE_DISTANCE = 2.0f;

  kx::Ref<kx::ui::RectTransform> _hand;
  // Speed of the sweep (progress per second) over its progress 0..1.
  kx::Curve _movementCurve = kx::Curve({{0.0f, 0.7f}, {0.5f, 1.5f}, {1.0f, 0.7f}}, kx::CurveMode::Smooth);
  // The finger-down look: the hand pressed in and the ring under the fingertip shown.
  kx::Ref<kx::ui::Image> _handImage;
  kx::Ref<kx::ui::Image> _pressRing;
  kx::Ref<kx::ui::Text> _caption;
  // The caption's box, placed beside the gesture clear of other buttons.
  kx::Ref<kx::ui::RectTransform> _captionBox;

  kx::Vec3 TargetPosition() const { return _targetPosition; }
  void SetTargetPosition(kx::Vec3 value);
  kx::Vec3 GestureDirection() const { return _gestureDirection; }
  void SetGestureDirection(kx::Vec3 value);
  bool IsTap() const { return _isTap; }
  void SetIsTap(bool value);
  float GestureDistance() const { return _gestureDistance; }
  void SetGestureDistance(float value);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& text);
  float HandAngle() const;
  void SetIsHandPressed(bool pressed);
  bool HandPressed() const { return pressed_; }
  kx::Camera* Camera() const;
  // 20 degrees for a direction between 45 and 135 degrees from world right, else 0.
  static float AngleFor(kx::Vec3 direction);
  // The hand's current screen point.
  kx::Vec2 HandScreenPoint() const;

  void Show(bool animate, std::function<void()> completed = {}) override;
  void RestartAnimIfNeeded();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;

 private:
  kx::Vec2 ScreenOf(kx::Vec3 world) const;
  void PlaceHand(kx::Vec2 screen);
  void PlaceCaption(kx::Vec2 from, kx::Vec2 to);
  void FlipsAt(kx::Vec2 screen, bool& flipped, bool& mirrored) const;
  kx::ui::Rect HandBox(kx::Vec2 screen) const;
  kx::Vec2 FindCaptionPlace(kx::Vec2 from, kx::Vec2 to, kx::Vec2 size, const kx::ui::Rect& area, const kx::ui::Rect& owned,
                            const std::vector<kx::ui::Rect>& others, const std::vector<kx::ui::Rect>& labels, float& bestCost) const;
  void SetHandAngle(float degrees);
  kx::Routine TapLoop();
  kx::Routine SweepLoop();
  void NoTouches();

  kx::Vec3 _gestureDirection{0.0f};
  kx::Vec3 _targetPosition{0.0f};
  bool _isTap = true;
  float _gestureDistance = DEFAULT_GESTURE_DISTANCE;
  std::string caption_;
  bool pressed_ = false;
  bool flipped_ = false;
  bool mirrored_ = false;
  kx::Vec2 captionFrom_{0.0f}, captionTo_{0.0f};
  float lineHeight_ = 0.0f;
  kx::RoutineHandle anim_;
};
