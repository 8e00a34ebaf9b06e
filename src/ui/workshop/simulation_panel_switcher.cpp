/*
 * Keeps the simulation panel's visibility in step with the level manager's mode. While enabled it
 * passes ModeChanged events to Apply, and on the first frame it applies the mode already in force.
 */
#include "ui/workshop/simulation_panel_switcher.h"

#include <nlohmann/json.hpp>

#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "ui/workshop/settings_panel.h"
#include "ui/workshop/simulation_panel.h"

namespace Build {

void SimulationPanelSwitcher::Apply(Mode mode) {
  SimulateModePanelScript* panel = _panel.Get();
  if (!panel) return;
  bool wanted = mode == Mode::SimulationMode;
  if (!wanted) {
    if (SettingsPanel* settings = _settingsPanel.Get()) settings->Close();
  }
  if (wanted && (!panel->Showing() || panel->CurrentShowState() == ShowState::HideAnimation)) {
    // A panel caught in its hide animation is hidden at once first, so Show starts from a finished
    // hide.
    if (panel->Showing()) panel->Hide(false, {});
    panel->Show(true, {});
  } else if (!wanted && panel->Showing() && panel->CurrentShowState() != ShowState::HideAnimation) {
    panel->Hide(true, {});
  }
}

void SimulationPanelSwitcher::OnEnable() {
  LevelManager::ModeChanged.Add(this, [this](Mode mode) { Apply(mode); });
}

// The event is static and can outlive this component, whose pointer the handler captures.
void SimulationPanelSwitcher::OnDisable() { LevelManager::ModeChanged.RemoveOwner(this); }

void SimulationPanelSwitcher::OnFirstFrame() {
  LevelManager* manager = LevelManager::Instance();
  // Without a manager the mode is None, which hides the panel.
  Apply(manager ? manager->CurrentMode() : Mode::None);
}

void SimulationPanelSwitcher::VisitFields(kx::FieldVisitor& v) {
  v("_panel", _panel);
  v("_settingsPanel", _settingsPanel);
}

void SimulationPanelSwitcher::Validate(kx::ValidationReport& report) {
  if (!_panel) report.Error("_panel is missing");
}

}  // namespace Build

KX_REGISTER_COMPONENT(Build::SimulationPanelSwitcher);
