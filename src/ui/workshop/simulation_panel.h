#pragma once
// The simulation mode's action buttons: fire (held), reload, load, fire-mode switch and a
// model's extra actions, each performed by the gun's automatic simulator and enabled only
// while it can perform it; plus build mode, shooting range, settings and back. The workshop's
// Build::UIManager shows and hides it on every mode change; hiding it closes its settings panel.
#include <functional>
#include <vector>

#include "core/show_hidable.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace kx::ui {
class Button;
}
class Gun;
class GunAutoSimulator;
class SettingsPanel;

namespace Build {

class LevelManager;

class SimulateModePanelScript : public ShowHidable {
  KX_COMPONENT_NAMED(SimulateModePanelScript, "Build::SimulateModePanelScript")
 public:
  // Raised when a fire press ends.
  kx::Event<SimulateModePanelScript*> Complete;

  kx::Ref<kx::ui::Button> reloadBtn;
  kx::Ref<kx::ui::Button> fireBtn;
  kx::Ref<kx::ui::Button> loadBtn;
  kx::Ref<kx::ui::Button> fireModeSwitchBtn;
  kx::Ref<kx::ui::Button> _buildBtn;
  kx::Ref<kx::ui::Button> _rangeBtn;
  kx::Ref<kx::ui::Button> _menuBtn;
  kx::Ref<kx::ui::Button> _backBtn;
  std::vector<kx::Ref<kx::ui::Button>> _otherButtons;
  kx::Ref<SettingsPanel> _settingsPanel;

  // Set by the tutorials to lock the action buttons.
  bool DisableActionButtons = false;

  ::Gun* Gun() const { return gun_.Get(); }
  // Nothing when unchanged. Raises std::length_error("Not Enough Buttons") when the
  // simulator offers more extra actions than there are buttons.
  void SetGun(::Gun* gun);
  ::GunAutoSimulator* GunAutoSimulator() const { return simulator_.Get(); }
  kx::ui::Button* BuildBtn() const { return _buildBtn.Get(); }
  bool FireButtonIntractable() const;
  void SetFireButtonIntractable(bool value);
  bool Triggering() const { return triggering_; }
  static LevelManager* GetLevelManager();

  void ShootStart();
  void ShootEnd();
  void OnClickBuild();
  void OnClickMenu();
  void HideMenu();
  void OnClickBack();
  void OnClickRange();

  void Hide(bool animate, std::function<void()> completed = {}) override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void AttachControllerGun();
  void RefreshButtons();
  bool SceneExists(const char* name);
  bool RangeExists();
  bool HandleBack();

  kx::Ref<::Gun> gun_;
  kx::Ref<::GunAutoSimulator> simulator_;
  bool triggering_ = false;
  kx::ListenerId backHandler_ = 0;
};

}  // namespace Build
