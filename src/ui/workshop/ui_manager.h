#pragma once
// The workshop user interface root: initialises the build panel with the gun's builder, swaps
// the build panel and the simulation panel on every mode change, owns the back stack of undo
// steps and the banner placeholder.
//
// The simulation panel is the first show/hide component on `_simulateModePanel`
// (Build.json: "SimulationUI/SimulationPanel", the "ui/simulation_panel" template).
#include <functional>
#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "core/build_level_manager.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

class IBuilder;
class IShowHideable;
class BuildPanelScript;
class UndoCommand;
class PopUpPanel;

namespace Build {

class UIManager : public kx::Component {
  KX_COMPONENT_NAMED(UIManager, "Build::UIManager")
 public:
  static inline kx::Event<> BuildDone;

  kx::Ref<BuildPanelScript> _buildPanelScript;
  kx::Ref<kx::SceneObject> _simulateModePanel;
  kx::Ref<kx::SceneObject> _BannerPanel;
  kx::Ref<PopUpPanel> _popUpPanel;

  static UIManager* Instance() { return instance_.Get(); }
  // Runs here, on the always-active UI root; the build panel stays hidden until a mode shows it.
  void Init(IBuilder* builder);
  bool Initialized() const { return initialized_; }
  IBuilder* Builder() const { return builder_; }
  BuildPanelScript* GetBuildPanelScript() const { return _buildPanelScript.Get(); }
  IShowHideable* SimulateModePanel() const;

  void AddToBackStack(std::shared_ptr<UndoCommand> command);
  void ClearUndo() { undoCommandStack_.clear(); }
  int UndoCount() const { return static_cast<int>(undoCommandStack_.size()); }
  // Empty stack: loads "MainMenu" and returns false. Otherwise runs the newest step; true.
  bool Back(std::function<void()> onFinished);
  static void BuildDoneInvoke() { BuildDone.Raise(); }
  // The store page of the game (a logged no-op where no opener exists).
  static void OpenStorePage();

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnModeChanged(Mode mode);
  void HandleMode();
  void UpdateBanner();

  static inline kx::Ref<UIManager> instance_;
  IBuilder* builder_ = nullptr;
  bool initialized_ = false;
  std::vector<std::shared_ptr<UndoCommand>> undoCommandStack_;
  kx::ListenerId modeListener_ = 0, bannerListener_ = 0;
};

}  // namespace Build
