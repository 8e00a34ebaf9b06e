/*
 * Shows the workshop panel that fits the current mode and holds the undo steps that Back runs. A
 * mode change clears those steps and starts HandleMode, which hides the unwanted panel first and
 * runs again from the hide's callback to show the other. The banner placeholder follows AdsManager
 * through an event of its own. Both events are static, so listening lasts from OnEnable to
 * OnDisable.
 */
#include "ui/workshop/ui_manager.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "core/pop_up_panel.h"
#include "core/show_hidable.h"
#include "core/undo_command.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "platform/links/link_service.h"
#include "ui/workshop/build_panel_script.h"

namespace Build {

namespace {
const char* StateName(ShowState s) {
  switch (s) {
    case ShowState::ShowAnimation: return "ShowAnimation";
    case ShowState::Show: return "Show";
    case ShowState::HideAnimation: return "HideAnimation";
    case ShowState::Hide: return "Hide";
  }
  return "Hide";
}
}  // namespace

void UIManager::VisitFields(kx::FieldVisitor& v) {
  v("_buildPanelScript", _buildPanelScript);
  v("_simulateModePanel", _simulateModePanel);
  v("_BannerPanel", _BannerPanel);
  v("_popUpPanel", _popUpPanel);
}

void UIManager::OnCreate() {
  instance_.Reset(this);
  // The flag may have been set before this object listens, so it is read once here.
  UpdateBanner();
}

void UIManager::OnEnable() {
  modeListener_ = LevelManager::ModeChanged.Add(this, [this](Mode m) { OnModeChanged(m); });
  bannerListener_ = AdsManager::OnBannerShowUpdate.Add(this, [this] { UpdateBanner(); });
}

void UIManager::OnDisable() {
  LevelManager::ModeChanged.Remove(modeListener_);
  AdsManager::OnBannerShowUpdate.Remove(bannerListener_);
  modeListener_ = bannerListener_ = 0;
}

void UIManager::UpdateBanner() {
  AdsManager* ads = AdsManager::Instance();
  if (kx::SceneObject* b = _BannerPanel.Get()) b->SetActive(ads && ads->IsBannerShowing());
}

IShowHideable* UIManager::SimulateModePanel() const {
  kx::SceneObject* o = _simulateModePanel.Get();
  if (!o) return nullptr;
  for (const auto& c : o->Components())
    if (auto* p = dynamic_cast<IShowHideable*>(c.get())) return p;
  return nullptr;
}

void UIManager::Init(IBuilder* builder) {
  if (initialized_) return;
  builder_ = builder;
  if (BuildPanelScript* panel = _buildPanelScript.Get()) panel->Init(builder);
  initialized_ = true;
}

// The stack is cleared here and not in HandleMode, which also runs after a hide and would then
// drop steps added in the meantime.
void UIManager::OnModeChanged(Mode) {
  ClearUndo();
  HandleMode();
}

// Reads the mode afresh on every run, so a change made during a hide is honoured. From build to
// simulation, the first run hides the build panel and returns; the run from the callback shows the
// simulation panel. Mode::None touches neither.
void UIManager::HandleMode() {
  LevelManager* lm = LevelManager::Instance();
  Mode mode = lm ? lm->CurrentMode() : Mode::None;
  BuildPanelScript* build = _buildPanelScript.Get();
  IShowHideable* sim = SimulateModePanel();
  kx::Ref<UIManager> self(this);
  auto again = [self] {
    if (UIManager* ui = self.Get()) ui->HandleMode();
  };
  if (mode == Mode::SimulationMode) {
    if (build && build->Showing()) {
      build->Hide(true, again);
      return;
    }
    if (sim && !sim->Showing()) sim->Show(true, {});
  } else if (mode == Mode::BuildMode) {
    if (sim && sim->Showing()) {
      if (sim->CurrentShowState() != ShowState::HideAnimation) sim->Hide(true, again);
      return;
    }
    // A mode change that comes before the build panel is initialised leaves it hidden.
    if (build && !build->Showing() && build->Initialized()) build->Show(true, {});
  }
}

void UIManager::AddToBackStack(std::shared_ptr<UndoCommand> command) {
  if (command) undoCommandStack_.push_back(std::move(command));
}

bool UIManager::Back(std::function<void()> onFinished) {
  if (undoCommandStack_.empty()) {
    GetWorld().LoadScene("MainMenu");
    return false;
  }
  // Popped before it runs, so a command that adds or clears steps meets a stack without itself,
  // and the local pointer keeps it alive. With A and then B stacked, B runs first, then A; a third
  // call loads the menu and does not use onFinished.
  std::shared_ptr<UndoCommand> command = undoCommandStack_.back();
  undoCommandStack_.pop_back();
  if (onFinished) command->OnFinished.Add([onFinished] { onFinished(); });
  command->Execute();
  return true;
}

void UIManager::OpenStorePage() {
  UIManager* self = Instance();
  if (!self) {
    kx::Log::Warning("Open store page: no workshop UI");
    return;
  }
  self->GetWorld().System<kx::platform::LinkService>().Open("market://details?id=com.kalvex.workshop");
}

void UIManager::DumpState(nlohmann::json& state) const {
  BuildPanelScript* build = _buildPanelScript.Get();
  IShowHideable* sim = SimulateModePanel();
  state["initialized"] = initialized_;
  // The build panel wins if both report that they are showing.
  state["panel"] = build && build->Showing() ? "build" : sim && sim->Showing() ? "simulation" : "none";
  state["undoDepth"] = UndoCount();
  PopUpPanel* popUp = _popUpPanel.Get();
  if (popUp) {
    state["popUp"] = {{"state", StateName(popUp->CurrentShowState())}, {"title", popUp->MViewModel().Title}};
  }
  if (build) {
    nlohmann::json b;
    build->DumpState(b);
    state["build"] = b;
  }
}

}  // namespace Build

KX_REGISTER_COMPONENT(Build::UIManager);
