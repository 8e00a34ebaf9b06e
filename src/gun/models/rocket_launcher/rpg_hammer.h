#pragma once
// An external hammer (or a grenade's safety lever) with two rest positions: a tap turns it to
// the other one. It is in transition while it turns.
#include <functional>
#include <vector>

#include "interaction/intractable_gun_part.h"

namespace kx {
class AudioSource;
}
class FrameRoutine;

class RPGHammer : public SimpleIntractableGunPart {
  KX_COMPONENT(RPGHammer)
 public:
  enum class Mode { Normal = 0, Pressed = 1 };
  static const char* ModeName(Mode mode);

  std::vector<kx::Ref<kx::SceneObject>> positionPoints;  // rotation when Normal, when Pressed
  float speed = 1.0f;                                    // fraction of the swing per second
  kx::Ref<kx::SceneObject> _touchableGO;
  kx::Ref<kx::AudioSource> _Hammer_attack, _HammerBack;

  Mode CurrentMode() const { return mode_; }
  TapInteractionDetector* GetTapInteractionDetector() const { return tap_; }
  bool Turning() const { return turning_; }

  // Turns to the mode's point, then sets the mode and calls back; the mode changes only when
  // the turn ends. A turn under way is replaced.
  void SetMode(Mode mode, std::function<void()> onFinished);
  void ToggleMode();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDisable() override;

 private:
  kx::SceneObject* Point(Mode mode) const;
  void FinishTurn();

  kx::Ref<FrameRoutine> turn_;
  TapInteractionDetector* tap_ = nullptr;
  Mode mode_ = Mode::Normal;
  Mode target_ = Mode::Normal;
  bool turning_ = false;
  std::function<void()> onFinished_;
};
KX_ENUM_RANGE(RPGHammer::Mode, Normal, Pressed);
