#pragma once
// Shows the simulation panel in simulation mode and hides it (with the settings panel) in any
// other mode. Showing and hiding are idempotent, so another screen manager may drive the same
// panel.
#include "engine/core/object.h"
#include "engine/scene/component.h"

enum class Mode;
class SettingsPanel;

namespace Build {

class SimulateModePanelScript;

class SimulationPanelSwitcher : public kx::Component {
  KX_COMPONENT_NAMED(SimulationPanelSwitcher, "Build::SimulationPanelSwitcher")
 public:
  kx::Ref<SimulateModePanelScript> _panel;
  kx::Ref<SettingsPanel> _settingsPanel;

  void Apply(Mode mode);

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFirstFrame() override;
};

}  // namespace Build
