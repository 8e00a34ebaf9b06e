/*
 * Ties the settings controls to GameSettings in both directions. OnCreate subscribes handlers that
 * write a control's new value straight to GameSettings, and Show reads the stored values back into
 * the controls. The close button and the back handler both end in Close. The back handler is
 * registered in OnEnable and removed in OnDisable, so backHandler_ belongs to one enabled period.
 */
#include "ui/workshop/settings_panel.h"

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "storage/game_settings.h"

void SettingsPanel::Show(bool animate, std::function<void()> completed) {
  ShowHidable::Show(animate, std::move(completed));
  LoadControls();
}

void SettingsPanel::Close() {
  // A panel playing its hide animation can still count as showing, so the state is tested too; a
  // second Close during the animation does not start another Hide.
  if (Showing() && CurrentShowState() != ShowState::HideAnimation) Hide(true, {});
}

// A notifying setter here would run the OnCreate handlers and write the values just read back to
// GameSettings.
void SettingsPanel::LoadControls() {
  if (auto* s = _simulationSpeedSlider.Get()) s->SetValueWithoutNotify(GameSettings::NormalizedSimulationSpeed());
  if (auto* t = _vibrationToggle.Get()) t->SetIsOnWithoutNotify(GameSettings::EnableVibration());
  if (auto* t = _shakeToggle.Get()) t->SetIsOnWithoutNotify(GameSettings::EnableShakeFire());
  if (auto* t = _smokeToggle.Get()) t->SetIsOnWithoutNotify(GameSettings::EnableSmoke());
  if (auto* t = _unlimitedAmmoToggle.Get()) t->SetIsOnWithoutNotify(GameSettings::UnlimitedAmmo());
}

void SettingsPanel::OnCreate() {
  ShowHidable::OnCreate();
  if (auto* s = _simulationSpeedSlider.Get()) s->onValueChanged.Add(this, [](float v) { GameSettings::SetNormalizedSimulationSpeed(v); });
  if (auto* t = _vibrationToggle.Get()) t->onValueChanged.Add(this, [](bool on) { GameSettings::SetEnableVibration(on); });
  if (auto* t = _shakeToggle.Get()) t->onValueChanged.Add(this, [](bool on) { GameSettings::SetEnableShakeFire(on); });
  if (auto* t = _smokeToggle.Get()) t->onValueChanged.Add(this, [](bool on) { GameSettings::SetEnableSmoke(on); });
  if (auto* t = _unlimitedAmmoToggle.Get()) t->onValueChanged.Add(this, [](bool on) { GameSettings::SetUnlimitedAmmo(on); });
  if (auto* b = _closeButton.Get()) b->onClick.Add(this, [this] { Close(); });
}

void SettingsPanel::OnEnable() {
  ShowHidable::OnEnable();
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kPanel, [this] {
    // The result says whether the back press was used. A hidden panel declines it; during the hide
    // animation Close does nothing, yet the press still counts as used while Showing is true.
    if (!Showing()) return false;
    Close();
    return true;
  });
}

void SettingsPanel::OnDisable() {
  // FindSystem can return null, in which case there is nothing left to unregister from.
  if (auto* ui = GetWorld().FindSystem<kx::ui::UiSystem>()) ui->RemoveBackHandler(backHandler_);
  ShowHidable::OnDisable();
}

void SettingsPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("_simulationSpeedSlider", _simulationSpeedSlider);
  v("_vibrationToggle", _vibrationToggle);
  v("_shakeToggle", _shakeToggle);
  v("_smokeToggle", _smokeToggle);
  v("_unlimitedAmmoToggle", _unlimitedAmmoToggle);
  v("_closeButton", _closeButton);
}

void SettingsPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!_simulationSpeedSlider) report.Error("_simulationSpeedSlider is missing");
  if (!_vibrationToggle || !_shakeToggle || !_smokeToggle || !_unlimitedAmmoToggle) report.Error("a settings toggle is missing");
}

void SettingsPanel::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  if (auto* s = _simulationSpeedSlider.Get()) state["speed"] = s->Value();
  // An unassigned toggle is dumped as null, which keeps it distinct from one that is off.
  auto on = [](const kx::Ref<kx::ui::Toggle>& t) -> nlohmann::json { return t ? nlohmann::json(t->IsOn()) : nlohmann::json(nullptr); };
  state["vibration"] = on(_vibrationToggle);
  state["shake"] = on(_shakeToggle);
  state["smoke"] = on(_smokeToggle);
  state["unlimitedAmmo"] = on(_unlimitedAmmoToggle);
}

KX_REGISTER_COMPONENT(SettingsPanel);
