#pragma once
// The settings menu: simulation speed, vibration, shake-to-fire, smoke and unlimited
// ammunition, loaded from the player's settings each time it opens and written back by the
// controls' handlers.
#include "core/show_hidable.h"
#include "engine/core/object.h"

namespace kx::ui {
class Button;
class Slider;
class Toggle;
}  // namespace kx::ui

class SettingsPanel : public ShowHidable {
  KX_COMPONENT(SettingsPanel)
 public:
  kx::Ref<kx::ui::Slider> _simulationSpeedSlider;
  kx::Ref<kx::ui::Toggle> _vibrationToggle;
  kx::Ref<kx::ui::Toggle> _shakeToggle;
  kx::Ref<kx::ui::Toggle> _smokeToggle;
  kx::Ref<kx::ui::Toggle> _unlimitedAmmoToggle;
  kx::Ref<kx::ui::Button> _closeButton;

  // Shows the panel and loads the controls without raising their handlers.
  void Show(bool animate, std::function<void()> completed = {}) override;
  // Hides it (animated) unless it is already hidden or hiding.
  void Close();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void LoadControls();
  kx::ListenerId backHandler_ = 0;
};
