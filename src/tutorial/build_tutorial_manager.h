#pragma once
// The workshop's tutorial manager: on the first visit, once the gun is ready, runs the build
// tutorial and then the shooting tutorial, and records that both are done.
#include "engine/core/object.h"
#include "tutorial/tutorial_manager.h"

class Gun;

namespace Build {

class GunBuildTutorialController;
class GunSimulatorTutorialController;
class LevelManager;
class UIManager;

class TutorialManager : public Core::TutorialManager {
  KX_COMPONENT_NAMED(TutorialManager, "Build::TutorialManager")
 public:
  kx::Ref<GunSimulatorTutorialController> _gunSimulatorTutorialController;
  kx::Ref<GunBuildTutorialController> _gunBuildTutorialController;

  Build::UIManager* UIManager() const;
  Build::LevelManager* LevelManager() const;
  ::Gun* Gun() const;
  // True once the first-time sequence has been started in this scene.
  bool FirstTimeStarted() const { return firstTimeStarted_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFirstFrame() override;

 private:
  kx::Routine StartUp();
  bool firstTimeStarted_ = false;
};

}  // namespace Build
