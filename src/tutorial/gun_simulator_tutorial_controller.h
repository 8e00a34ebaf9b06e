#pragma once
// Teaches the gun's gestures in simulation mode: the first-time shooting tutorial (reload,
// chamber, safety off, pull the trigger) and, after a failed shot, the one lesson for its
// reason that the player has not finished yet. A step locks every other control, shows the
// hand on the one part to move and waits, for a bounded time, until the gun gets there.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "gun/gun.h"
#include "tutorial/tutorial.h"

class IIntractableGunPart;
class InteractionDetector;

namespace Core {
class TutorialManager;
}

namespace Build {

class GunSimulatorTutorialController : public kx::Component {
  KX_COMPONENT_NAMED(GunSimulatorTutorialController, "Build::GunSimulatorTutorialController")
 public:
  static constexpr const char* kReloadKey = "HasReloadTutorialComplete";
  static constexpr const char* kLoadKey = "HasLoadTutorialComplete";
  static constexpr const char* kSafetyKey = "HasSafetySwitchTutorialComplete";
  static constexpr const char* kNotImplemented = "Not Implemented";

  // Seconds a step waits for the player before it gives up and moves on.
  float _stepTimeLimit = 20.0f;

  ::Gun* Gun() const { return gun_.Get(); }
  Core::TutorialManager* TutorialManager() const;
  void Init(::Gun* gun);

  static bool HasReloadTutorialComplete();
  static bool HasLoadTutorialComplete();
  static bool HasSafetySwitchTutorialComplete();

  void GunOnShootAttemptFailed(::Gun* gun, const std::vector<ShootFailReason>& reasons);
  std::shared_ptr<Tutorial> ShootTutorial();
  std::shared_ptr<Tutorial> ReloadTutorial();
  std::shared_ptr<Tutorial> LoadTutorial();
  std::shared_ptr<Tutorial> SafetySwitchTutorial();

  void HighLightAndShowGesture(IIntractableGunPart* part);
  void ClearHighlights();
  // Throws std::runtime_error("Not Implemented") for a detector it cannot show.
  static void GetGestureData(InteractionDetector* detector, kx::Vec3& target, kx::Vec3& direction, bool& isTap);
  // The bolt cannot be drawn far enough to chamber while the safety is on.
  bool SafetyLimitsBolt() const;
  // Parts this controller disabled and will enable again.
  size_t DisabledByMe() const { return disabledByMe_.size(); }

  void VisitFields(kx::FieldVisitor& v) override { v("_stepTimeLimit", _stepTimeLimit); }
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFirstFrame() override;
  void OnDestroy() override;

 private:
  enum class Lesson { Reload, Load, Safety };
  kx::Routine StartUp();
  kx::Routine LessonRoutine(Lesson lesson, std::function<void()> completed);
  kx::Routine ShootTutorialEnumerator(std::function<void()> completed);
  std::shared_ptr<Tutorial> MakeTutorial(std::function<kx::Routine(std::function<void()>)> work);
  IIntractableGunPart* PartFor(Lesson lesson) const;
  bool CanBuild(Lesson lesson);
  static bool LessonDone(::Gun* gun, Lesson lesson);
  void Detach();

  kx::Ref<::Gun> gun_;
  kx::ListenerId failedListener_ = 0;
  std::vector<kx::Ref<kx::Component>> disabledByMe_;
  bool loggedNotImplemented_ = false;
  bool actionButtonsLocked_ = false;
};

}  // namespace Build
