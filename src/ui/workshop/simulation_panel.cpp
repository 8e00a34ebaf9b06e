/*
 * Turns presses on the simulation buttons into calls on the current gun's simulator.
 * AttachControllerGun polls the level manager for its gun, SetGun binds that gun's simulator and
 * fits the buttons to what it offers, and RefreshButtons works out which are usable, both per
 * frame and when the simulator reports a change. The flag triggering_ pairs a fire press with its
 * release: ShootStart sets it and ShootEnd clears it, whether the press ends by pointer, gun
 * change, lost press or disabling.
 */
#include "ui/workshop/simulation_panel.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "gun/bullet_provider.h"
#include "gun/gun.h"
#include "gun/gun_auto_simulator.h"
#include "ui/workshop/camera_zoom.h"
#include "ui/workshop/settings_panel.h"

namespace Build {

namespace {
// SetActive is called only when the state really changes, so repeated calls with the same value do
// nothing.
void ShowButton(kx::ui::Button* button, bool shown) {
  if (button && button->Owner().ActiveSelf() != shown) button->Owner().SetActive(shown);
}
// A button's own canvas group dims its icon and caption with it.
constexpr float kDisabledAlpha = 0.4f;
void SetInteractable(kx::ui::Button* button, bool value) {
  if (!button) return;
  // The alpha is set before the early return, so the dimming is right even if interactable already
  // had the wanted value, as it may on the first refresh.
  if (auto* group = button->Owner().GetComponent<kx::ui::CanvasGroup>()) group->alpha = value ? 1.0f : kDisabledAlpha;
  if (button->interactable == value) return;
  button->interactable = value;
  button->UpdateTint();
}
}  // namespace

LevelManager* SimulateModePanelScript::GetLevelManager() { return LevelManager::Instance(); }

bool SimulateModePanelScript::FireButtonIntractable() const { return fireBtn && fireBtn->interactable; }
void SimulateModePanelScript::SetFireButtonIntractable(bool value) { SetInteractable(fireBtn.Get(), value); }

void SimulateModePanelScript::SetGun(::Gun* gun) {
  if (gun == gun_.Get()) return;
  // The trigger must be released while simulator_ still refers to the old gun's simulator, so that
  // TriggerEnd reaches the one that received TriggerStart.
  if (triggering_) ShootEnd();
  // Without this the old simulator would go on refreshing the buttons of a panel that has moved to
  // another gun.
  if (::GunAutoSimulator* old = simulator_.Get()) old->AvailabilityChanged.RemoveOwner(this);
  gun_.Reset(gun);
  simulator_.Reset(gun ? gun->Owner().GetComponent<::GunAutoSimulator>() : nullptr);
  ::GunAutoSimulator* simulator = simulator_.Get();
  // The buttons follow the simulator at once, not a frame late.
  if (simulator) simulator->AvailabilityChanged.Add(this, [this] { RefreshButtons(); });
  ShowButton(reloadBtn.Get(), gun != nullptr);
  ShowButton(fireModeSwitchBtn.Get(), gun && gun->HasSafetySwitch());
  ShowButton(loadBtn.Get(), simulator && simulator->HasLoad());
  // Extra actions are matched to buttons by index: with two actions and four buttons, the first
  // two get an action and a caption and the last two are hidden.
  std::vector<::GunAutoSimulator::GunAction> actions = simulator ? simulator->OtherActions() : std::vector<::GunAutoSimulator::GunAction>{};
  if (actions.size() > _otherButtons.size()) throw std::length_error("Not Enough Buttons");
  for (std::size_t i = 0; i < _otherButtons.size(); ++i) {
    kx::ui::Button* button = _otherButtons[i].Get();
    if (!button) continue;
    // Clearing comes before the hide check, so hidden buttons lose the previous gun's action too;
    // otherwise a reused button would run old and new actions together.
    button->onClick.RemoveAll();
    if (i >= actions.size()) {
      ShowButton(button, false);
      continue;
    }
    ShowButton(button, true);
    // The action is captured by value because the actions vector ends with this call, while the
    // handler stays on the button.
    button->onClick.Add(simulator, [action = actions[i].Action] {
      if (action) action();
    });
    if (auto* caption = button->Owner().GetComponentInChildren<kx::ui::Text>(true)) caption->SetText(actions[i].Name);
  }
  RefreshButtons();
}

// No manager, no gun and a gun not yet initialised all count as null, which detaches the current
// gun. A gun passed to SetGun from elsewhere therefore lasts only until the next poll, unless the
// manager holds the same one.
void SimulateModePanelScript::AttachControllerGun() {
  LevelManager* manager = GetLevelManager();
  ::Gun* gun = manager ? manager->Gun() : nullptr;
  // The controller exists from the scene's start, its gun only once initialised.
  if (gun && !gun->Initialized()) gun = nullptr;
  if (gun != gun_.Get()) SetGun(gun);
}

void SimulateModePanelScript::RefreshButtons() {
  ::GunAutoSimulator* simulator = simulator_.Get();
  ::Gun* gun = gun_.Get();
  // This guards the simulator calls below against null, since it is tested first in each
  // condition. The build button does not depend on it, so DisableActionButtons leaves that button
  // alone.
  bool allowed = !DisableActionButtons && simulator && gun;
  // CanFire is false while the trigger is held: the held button stays usable for its release.
  SetInteractable(fireBtn.Get(), allowed && (triggering_ || simulator->CanFire()));
  SetInteractable(reloadBtn.Get(), allowed && simulator->CanReload());
  BulletProviderHolder* holder = gun ? gun->BulletProviderHolder() : nullptr;
  // Loading needs a current bullet provider in the gun's holder as well as the simulator's
  // consent.
  SetInteractable(loadBtn.Get(), allowed && holder && holder->CurrentBulletProvider() && simulator->CanLoad());
  SetInteractable(fireModeSwitchBtn.Get(), allowed && simulator->CanSwitch());
  // Mode changes wait for the gun to come to rest.
  SetInteractable(_buildBtn.Get(), gun && !gun->IsInTransition() && !(simulator && simulator->Busy()));
}

void SimulateModePanelScript::ShootStart() {
  if (triggering_ || !FireButtonIntractable() || !simulator_) return;
  // Set before TriggerStart: if that call raises AvailabilityChanged, RefreshButtons must already
  // see the press, or it would disable the fire button while it is held.
  triggering_ = true;
  simulator_->TriggerStart();
}

void SimulateModePanelScript::ShootEnd() {
  // A release is never dropped: a trigger left pulled would leave the gun deaf to touch.
  if (!triggering_) return;
  // Cleared before anything is called, so a Complete listener that calls ShootEnd again returns at
  // once. Complete is raised before TriggerEnd, and also when the simulator no longer exists.
  triggering_ = false;
  Complete.Raise(this);
  if (::GunAutoSimulator* simulator = simulator_.Get()) simulator->TriggerEnd();
}

void SimulateModePanelScript::OnClickBuild() {
  LevelManager* manager = GetLevelManager();
  if (!manager || manager->CurrentMode() == Mode::BuildMode) return;
  manager->SetCurrentMode(Mode::BuildMode);
  // The player's simulation speed stays when the change is refused.
  if (manager->CurrentMode() == Mode::BuildMode) GetWorld().GetTime().SetTimeScale(1.0f);
}

void SimulateModePanelScript::OnClickMenu() {
  if (SettingsPanel* settings = _settingsPanel.Get(); settings && !settings->Showing()) settings->Show(true, {});
}

void SimulateModePanelScript::HideMenu() {
  if (SettingsPanel* settings = _settingsPanel.Get(); settings && settings->Showing() && settings->CurrentShowState() != ShowState::HideAnimation)
    settings->Hide(true, {});
}

void SimulateModePanelScript::Hide(bool animate, std::function<void()> completed) {
  if (SettingsPanel* settings = _settingsPanel.Get()) settings->Close();
  ShowHidable::Hide(animate, std::move(completed));
}

// A scene counts only if the world lists it and its file is in the content: MainMenu needs an
// index of 0 or more and scenes/MainMenu.json.
bool SimulateModePanelScript::SceneExists(const char* name) {
  return GetWorld().SceneIndex(name) >= 0 && kx::files::Exists(GetWorld().Content().PathOf(std::string("scenes/") + name + ".json"));
}

// The chooser leads to the range itself: both must be in the build.
bool SimulateModePanelScript::RangeExists() { return SceneExists("LevelChooser") && SceneExists("ShootingRange"); }

void SimulateModePanelScript::OnClickBack() {
  LevelManager* manager = GetLevelManager();
  if (!manager || !SceneExists("MainMenu")) {
    kx::Log::Warning("Not Implemented");
    return;
  }
  // The callback captures the world rather than this, so it does not depend on the panel still
  // existing when Exit runs it.
  kx::World* world = &GetWorld();
  manager->Exit([world] { world->LoadScene("MainMenu"); });
}

void SimulateModePanelScript::OnClickRange() {
  if (!RangeExists()) {
    kx::Log::Warning("Not Implemented");
    return;
  }
  GetWorld().LoadScene("LevelChooser");
}

// Declines the press while the panel is inactive or the settings panel is showing, which has a
// back handler of its own. Otherwise it acts like the back button and reports the press as used,
// even if OnClickBack only logs its warning.
bool SimulateModePanelScript::HandleBack() {
  if (!Owner().ActiveInHierarchy()) return false;
  if (SettingsPanel* settings = _settingsPanel.Get(); settings && settings->Showing()) return false;
  OnClickBack();
  return true;
}

void SimulateModePanelScript::OnCreate() {
  ShowHidable::OnCreate();
  if (auto* b = fireBtn.Get()) {
    // Fire listens to press and release instead of click, because the trigger stays pulled between
    // the two.
    b->onPointerDown.Add(this, [this] { ShootStart(); });
    b->onPointerUp.Add(this, [this] { ShootEnd(); });
  }
  // These handlers are added once and look up simulator_ at click time, so they follow later gun
  // changes without being subscribed again.
  if (auto* b = reloadBtn.Get()) b->onClick.Add(this, [this] {
      if (simulator_) simulator_->Reload();
    });
  if (auto* b = loadBtn.Get()) b->onClick.Add(this, [this] {
      if (simulator_) simulator_->Load();
    });
  if (auto* b = fireModeSwitchBtn.Get()) b->onClick.Add(this, [this] {
      if (simulator_) simulator_->Switch();
    });
  if (auto* b = _buildBtn.Get()) b->onClick.Add(this, [this] { OnClickBuild(); });
  if (auto* b = _menuBtn.Get()) b->onClick.Add(this, [this] { OnClickMenu(); });
  if (auto* b = _backBtn.Get()) b->onClick.Add(this, [this] { OnClickBack(); });
  if (auto* b = _rangeBtn.Get()) {
    b->onClick.Add(this, [this] { OnClickRange(); });
    // Shown once there is a range to go to.
    ShowButton(b, RangeExists());
  }
}

void SimulateModePanelScript::OnEnable() {
  ShowHidable::OnEnable();
  AttachControllerGun();
  // Needed even after AttachControllerGun, which refreshes the buttons only if the gun changed.
  RefreshButtons();
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kScene, [this] { return HandleBack(); });
}

void SimulateModePanelScript::OnDisable() {
  if (auto* ui = GetWorld().FindSystem<kx::ui::UiSystem>()) ui->RemoveBackHandler(backHandler_);
  // A press still held when the panel is disabled is released here, without relying on the check
  // in OnFrame.
  ShootEnd();
  ShowHidable::OnDisable();
}

void SimulateModePanelScript::OnFrame() {
  // The gun is settled first and a lost press ended next, so the final refresh works from the
  // current gun and triggering_.
  AttachControllerGun();
  // The fire button lost its press without a release (hidden or disabled under the finger).
  if (triggering_ && !(fireBtn && fireBtn->IsPressed())) ShootEnd();
  RefreshButtons();
}

void SimulateModePanelScript::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("reloadBtn", reloadBtn);
  v("fireBtn", fireBtn);
  v("loadBtn", loadBtn);
  v("fireModeSwitchBtn", fireModeSwitchBtn);
  v("_buildBtn", _buildBtn);
  v("_rangeBtn", _rangeBtn);
  v("_menuBtn", _menuBtn);
  v("_backBtn", _backBtn);
  v("_otherButtons", _otherButtons);
  v("_settingsPanel", _settingsPanel);
}

// Only the four action buttons are reported here; the remaining references are optional and are
// checked for null where they are used.
void SimulateModePanelScript::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!fireBtn) report.Error("fireBtn is missing");
  if (!reloadBtn) report.Error("reloadBtn is missing");
  if (!loadBtn) report.Error("loadBtn is missing");
  if (!fireModeSwitchBtn) report.Error("fireModeSwitchBtn is missing");
}

void SimulateModePanelScript::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  // A missing button is dumped as null, unlike a hidden one, which has shown set to false.
  auto interactable = [](const kx::Ref<kx::ui::Button>& b) -> nlohmann::json {
    if (!b) return nullptr;
    return {{"shown", b->Owner().ActiveSelf()}, {"interactable", b->interactable}};
  };
  state["hasGun"] = gun_.Get() != nullptr;
  state["triggering"] = triggering_;
  state["disableActionButtons"] = DisableActionButtons;
  state["buttons"] = {{"fire", interactable(fireBtn)},      {"reload", interactable(reloadBtn)}, {"load", interactable(loadBtn)},
                      {"switch", interactable(fireModeSwitchBtn)}, {"build", interactable(_buildBtn)}, {"range", interactable(_rangeBtn)}};
  nlohmann::json others = nlohmann::json::array();
  for (const auto& b : _otherButtons) others.push_back(interactable(b));
  state["buttons"]["other"] = others;
  if (CameraZoom* zoom = CameraZoom::Instance()) {
    nlohmann::json z = nlohmann::json::object();
    zoom->DumpState(z);
    state["zoom"] = z;
  }
}

}  // namespace Build

KX_REGISTER_COMPONENT(Build::SimulateModePanelScript);
