/*
 * Starts the first-visit tutorials of the workshop from a routine launched on the first frame. The
 * routine waits for the gun and the interface, leaves if the tutorials were completed before, and
 * otherwise hands over a sequence whose last step stores the completed flag.
 */
#include "tutorial/build_tutorial_manager.h"

#include <nlohmann/json.hpp>

#include "core/build_level_manager.h"
#include "engine/content/component_registry.h"
#include "gun/gun.h"
#include "storage/resource_manager.h"
#include "tutorial/gun_build_tutorial_controller.h"
#include "tutorial/gun_simulator_tutorial_controller.h"
#include "ui/workshop/ui_manager.h"

KX_REGISTER_COMPONENT(Build::TutorialManager);

namespace Build {

// The class names are qualified because, inside this class, the bare names mean the member
// functions.
Build::UIManager* TutorialManager::UIManager() const { return Build::UIManager::Instance(); }
Build::LevelManager* TutorialManager::LevelManager() const { return Build::LevelManager::Instance(); }
::Gun* TutorialManager::Gun() const { return LevelManager() ? LevelManager()->Gun() : nullptr; }

void TutorialManager::VisitFields(kx::FieldVisitor& v) {
  Core::TutorialManager::VisitFields(v);
  v("_gunSimulatorTutorialController", _gunSimulatorTutorialController);
  v("_gunBuildTutorialController", _gunBuildTutorialController);
}

void TutorialManager::Validate(kx::ValidationReport& report) {
  if (!_gunSimulatorTutorialController) report.Error("_gunSimulatorTutorialController is not set");
  if (!_gunBuildTutorialController) report.Error("_gunBuildTutorialController is not set");
  if (!_gestureHighlightPanel) report.Error("_gestureHighlightPanel is not set");
  if (!_uiHighlightPanel) report.Error("_uiHighlightPanel is not set");
}

void TutorialManager::OnFirstFrame() { StartRoutine(StartUp()); }

kx::Routine TutorialManager::StartUp() {
  // The condition captures nothing and looks the managers up anew at each check, so they may
  // appear in any order. The null tests must come before the calls they guard.
  auto ready = kx::WaitUntil{[] {
    Build::LevelManager* m = Build::LevelManager::Instance();
    return m && m->Gun() && m->Gun()->Initialized() && Build::UIManager::Instance() && Build::UIManager::Instance()->Initialized();
  }};
  co_await ready;
  // Leaving here keeps firstTimeStarted_ false, so the dumped state tells a returning player from
  // a first visit.
  if (ResourceManager::IsBasicTutorialCompleted()) co_return;
  std::vector<std::shared_ptr<Tutorial>> sequence;
  // A controller that is not set drops only its own tutorial; the recording step is still added.
  if (auto* build = _gunBuildTutorialController.Get()) sequence.push_back(build->BuildTutorial());
  if (auto* sim = _gunSimulatorTutorialController.Get()) sequence.push_back(sim->ShootTutorial());
  // Recorded once both have ended, however they ended: a first visit never comes back stuck.
  sequence.push_back(std::make_shared<SimpleTutorial>([](std::function<void()> complete) {
    // The flag is set before complete() reports the step as finished, so whatever follows already
    // sees it.
    ResourceManager::SetIsBasicTutorialCompleted(true);
    complete();
  }));
  firstTimeStarted_ = true;
  ShowTutorials(std::move(sequence));
}

void TutorialManager::DumpState(nlohmann::json& state) const {
  Core::TutorialManager::DumpState(state);
  state["basicTutorialCompleted"] = ResourceManager::IsBasicTutorialCompleted();
  state["firstTimeStarted"] = firstTimeStarted_;
  // Each controller writes under its own key, and the key is missing when the controller is not
  // set.
  if (auto* build = _gunBuildTutorialController.Get()) build->DumpState(state["build"]);
  if (auto* sim = _gunSimulatorTutorialController.Get()) sim->DumpState(state["simulator"]);
}

}  // namespace Build
