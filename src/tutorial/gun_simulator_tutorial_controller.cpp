/*
 * Chooses, queues and runs the gesture lessons for the level's gun. StartUp waits for the gun and
 * hands it to Init, which listens for failed shots; GunOnShootAttemptFailed turns their reasons
 * into a list of tutorials for the manager. Each lesson runs LessonRoutine, which highlights a
 * part, waits on LessonDone and saves a pref key, while the shooting tutorial chains the lessons
 * before the trigger pull. HighLightAndShowGesture and ClearHighlights are a pair over
 * disabledByMe_ and actionButtonsLocked_, so one highlight has to be cleared before the next
 * starts.
 */
#include "tutorial/gun_simulator_tutorial_controller.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/build_level_manager.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/bolt_carrier.h"
#include "gun/bullet_provider.h"
#include "gun/models/assault_rifle/ak47.h"
#include "gun/trigger.h"
#include "interaction/interaction_detector.h"
#include "interaction/intractable_gun_part.h"
#include "storage/pref_manager.h"
#include "tutorial/gesture_highlight_panel.h"
#include "tutorial/tutorial_manager.h"
#include "tutorial/tutorial_waits.h"
#include "ui/workshop/simulation_panel.h"
#include "ui/workshop/ui_manager.h"

KX_REGISTER_COMPONENT(Build::GunSimulatorTutorialController);

using kx::Vec3;

namespace Build {

namespace {
SimulateModePanelScript* SimulationPanel() {
  UIManager* ui = UIManager::Instance();
  return ui ? dynamic_cast<SimulateModePanelScript*>(ui->SimulateModePanel()) : nullptr;
}
kx::Component* AsComponent(IIntractableGunPart* part) { return dynamic_cast<kx::Component*>(part); }

const char* CaptionFor(IIntractableGunPart* part) {
  if (dynamic_cast<MagazineHolder*>(part)) return "Drag the magazine out";
  if (dynamic_cast<SafetySwitch*>(part)) return "Tap the selector";
  if (dynamic_cast<BoltCarrier*>(part)) return "Drag the charging handle back";
  if (dynamic_cast<Trigger*>(part)) return "Pull the trigger";
  return "";
}
}  // namespace

Core::TutorialManager* GunSimulatorTutorialController::TutorialManager() const { return Core::TutorialManager::Instance(); }

// A key that was never written reads as false, so a lesson counts as unfinished until
// LessonRoutine saves its key.
bool GunSimulatorTutorialController::HasReloadTutorialComplete() { return PrefManager::GetBool(kReloadKey, false); }
bool GunSimulatorTutorialController::HasLoadTutorialComplete() { return PrefManager::GetBool(kLoadKey, false); }
bool GunSimulatorTutorialController::HasSafetySwitchTutorialComplete() { return PrefManager::GetBool(kSafetyKey, false); }

void GunSimulatorTutorialController::OnFirstFrame() { StartRoutine(StartUp()); }

kx::Routine GunSimulatorTutorialController::StartUp() {
  auto ready = kx::WaitUntil{[] {
    LevelManager* m = LevelManager::Instance();
    return m && m->Gun() && m->Gun()->Initialized();
  }};
  co_await ready;
  Init(LevelManager::Instance()->Gun());
}

void GunSimulatorTutorialController::Detach() {
  if (::Gun* g = gun_.Get(); g && failedListener_) g->ShootAttemptFailed.Remove(failedListener_);
  failedListener_ = 0;
}

void GunSimulatorTutorialController::OnDestroy() {
  ClearHighlights();
  Detach();
}

void GunSimulatorTutorialController::Init(::Gun* gun) {
  // Detach removes the listener through gun_, so it has to run before the new gun is stored;
  // otherwise the old gun would keep calling this controller. A null gun leaves it detached.
  Detach();
  gun_.Reset(gun);
  if (!gun) return;
  failedListener_ = gun->ShootAttemptFailed.Add(this, [this](::Gun* g, const std::vector<ShootFailReason>& r) { GunOnShootAttemptFailed(g, r); });
}

// Only an Ak47BoltCarrier can give true. With a drag limit of 0.4 against a full travel of 1.0 the
// bolt is held short; with both at 1.0 it is not.
bool GunSimulatorTutorialController::SafetyLimitsBolt() const {
  ::Gun* gun = Gun();
  if (!gun) return false;
  auto* carrier = dynamic_cast<Ak47BoltCarrier*>(gun->BoltCarrier());
  return carrier && carrier->DragMaxNormalized() < carrier->MaxNormalized();
}

void GunSimulatorTutorialController::GunOnShootAttemptFailed(::Gun* gun, const std::vector<ShootFailReason>& reasons) {
  Core::TutorialManager* manager = TutorialManager();
  // A shot that fails while a tutorial is showing is dropped, not queued, so repeated trigger
  // pulls do not pile up lessons.
  if (!manager || manager->ShowingTutorial() || !gun) return;
  auto has = [&](ShootFailReason r) { return std::find(reasons.begin(), reasons.end(), r) != reasons.end(); };
  std::vector<std::shared_ptr<Tutorial>> list;
  if (!HasReloadTutorialComplete() && dynamic_cast<GunWithMagazine*>(gun) && has(ShootFailReason::NoBullet)) list.push_back(ReloadTutorial());
  std::shared_ptr<Tutorial> load, safety;
  IBulletProvider* provider = gun->BulletProviderHolder() ? gun->BulletProviderHolder()->CurrentBulletProvider() : nullptr;
  // Chambering needs a round, so this lesson is offered only when the provider has bullets; a gun
  // that failed with NoBullet is served by the reload lesson above.
  if (provider && provider->CurrentBullets() > 0 && !HasLoadTutorialComplete() && gun->BoltCarrier() && has(ShootFailReason::NotLoaded))
    load = LoadTutorial();
  if (!HasSafetySwitchTutorialComplete() && has(ShootFailReason::LockSafetySwitch)) safety = SafetySwitchTutorial();
  // A bolt held short by the safety can only chamber once the safety is off.
  if (SafetyLimitsBolt()) {
    list.push_back(safety);
    list.push_back(load);
  } else {
    list.push_back(load);
    list.push_back(safety);
  }
  // Lessons that were not wanted or could not be built are null here. If NoBullet is the sole
  // reason and the reload lesson is already finished, the list ends up empty and nothing is shown.
  std::erase(list, nullptr);
  if (!list.empty()) manager->ShowTutorials(std::move(list));
}

std::shared_ptr<Tutorial> GunSimulatorTutorialController::MakeTutorial(std::function<kx::Routine(std::function<void()>)> work) {
  kx::Ref<GunSimulatorTutorialController> self(this);
  auto tutorial = std::make_shared<SimpleTutorial>();
  // The tutorial owns this action, so a shared pointer captured in it would form a cycle and
  // neither would be freed.
  std::weak_ptr<SimpleTutorial> weak = tutorial;
  tutorial->SetAction([self, weak, work](std::function<void()> complete) {
    GunSimulatorTutorialController* me = self.Get();
    auto t = weak.lock();
    // With the controller gone, completing at once lets the waiting sequence move on, and work,
    // which captured a raw controller pointer, is not called.
    if (!me || !t) {
      complete();
      return;
    }
    t->Failed.Add([self](Tutorial*) {
      if (auto* c = self.Get()) c->ClearHighlights();
    });
    kx::RoutineHandle handle = me->StartRoutine(work(complete));
    // Watching the handle is what turns a routine that throws, as GetGestureData can, into a
    // failed tutorial; the Failed listener added above then releases the buttons and parts it had
    // locked.
    t->Watch(handle);
  });
  return tutorial;
}

// Tells whether the gun's parts suit the lesson, and logs when they do not. A Reload or Load
// mismatch breaks out to the shared warning below the switch, while Safety logs its own on each
// call. On false the factory methods return null, which the manager's list leaves out.
bool GunSimulatorTutorialController::CanBuild(Lesson lesson) {
  ::Gun* gun = Gun();
  if (!gun) return false;
  switch (lesson) {
    case Lesson::Reload:
      if (dynamic_cast<MagazineHolder*>(gun->BulletProviderHolder())) return true;
      break;
    case Lesson::Load:
      if (dynamic_cast<SimpleHandleBoltCarrier*>(gun->BoltCarrier())) return true;
      break;
    case Lesson::Safety:
      if (gun->HasSafetySwitch()) return true;
      kx::Log::Warning("Didn't have safety switch");
      return false;
  }
  // Logged once per run of the scene: a gun without the lesson fails the same way every shot.
  if (!loggedNotImplemented_) kx::Log::Warning(kNotImplemented);
  loggedNotImplemented_ = true;
  return false;
}

std::shared_ptr<Tutorial> GunSimulatorTutorialController::ReloadTutorial() {
  if (!CanBuild(Lesson::Reload)) return nullptr;
  return MakeTutorial([this](std::function<void()> c) { return LessonRoutine(Lesson::Reload, std::move(c)); });
}
std::shared_ptr<Tutorial> GunSimulatorTutorialController::LoadTutorial() {
  if (!CanBuild(Lesson::Load)) return nullptr;
  return MakeTutorial([this](std::function<void()> c) { return LessonRoutine(Lesson::Load, std::move(c)); });
}
std::shared_ptr<Tutorial> GunSimulatorTutorialController::SafetySwitchTutorial() {
  if (!CanBuild(Lesson::Safety)) return nullptr;
  return MakeTutorial([this](std::function<void()> c) { return LessonRoutine(Lesson::Safety, std::move(c)); });
}
std::shared_ptr<Tutorial> GunSimulatorTutorialController::ShootTutorial() {
  return MakeTutorial([this](std::function<void()> c) { return ShootTutorialEnumerator(std::move(c)); });
}

IIntractableGunPart* GunSimulatorTutorialController::PartFor(Lesson lesson) const {
  ::Gun* gun = Gun();
  if (!gun) return nullptr;
  switch (lesson) {
    case Lesson::Reload: return gun->BulletProviderHolder();
    case Lesson::Load: return gun->BoltCarrier();
    case Lesson::Safety: return gun->SafetySwitch();
  }
  return nullptr;
}

// Serves both as the test for skipping a lesson and as the condition its wait ends on. A missing
// gun or part counts as done, so the wait ends early instead of running to its limit.
bool GunSimulatorTutorialController::LessonDone(::Gun* gun, Lesson lesson) {
  if (!gun) return true;
  switch (lesson) {
    case Lesson::Reload: {
      auto* holder = dynamic_cast<MagazineHolder*>(gun->BulletProviderHolder());
      return !holder || holder->CurrentState() == MagazineHolder::State::AutoMoving;
    }
    case Lesson::Load: return !gun->BoltCarrier() || gun->BoltCarrier()->LockedBullet;
    case Lesson::Safety: return !gun->SafetySwitch() || gun->SafetySwitch()->CurrentSafetyMode() != SafetySwitch::SafetyMode::Lock;
  }
  return true;
}

kx::Routine GunSimulatorTutorialController::LessonRoutine(Lesson lesson, std::function<void()> completed) {
  const float limit = _stepTimeLimit;
  kx::Ref<::Gun> gun = gun_;
  bool reached = false;
  auto settled = tutorial::WaitFor([gun] { return !gun || !gun->IsInTransition(); }, limit, &reached);
  co_await settled;
  IIntractableGunPart* part = PartFor(lesson);
  // The raw part pointer says nothing about lifetime, so later uses of it sit behind a check of
  // partRef. A part that is not a component leaves the ref null and the lesson is skipped.
  kx::Ref<kx::Component> partRef(AsComponent(part));
  if (gun && partRef && !LessonDone(gun.Get(), lesson)) {
    // The gun may hold the part itself for a moment (a revolver's trigger with the crane open).
    auto enabled = tutorial::WaitFor([partRef, part] { return !partRef || part->EnableInteraction(); }, limit, &reached);
    co_await enabled;
    if (partRef) HighLightAndShowGesture(part);
    auto done = tutorial::WaitFor([gun, lesson] { return LessonDone(gun.Get(), lesson); }, limit, &reached);
    co_await done;
    // LessonDone is also true for a gun that went away, so the gun is checked again before the
    // lesson is stored as finished. A step that ran out of time stores nothing and can be offered
    // again.
    if (reached && gun) {
      const char* key = lesson == Lesson::Reload ? kReloadKey : lesson == Lesson::Load ? kLoadKey : kSafetyKey;
      PrefManager::SetBool(key, true);
    }
  }
  // Also reached after a timeout. The next lesson's part is among those disabled for this one and
  // would stay disabled without this call.
  ClearHighlights();
  if (completed) completed();
}

// Each step is chosen by the gun's present state, not by the saved keys, so a player who has
// finished a lesson still gets it here when the gun needs it.
kx::Routine GunSimulatorTutorialController::ShootTutorialEnumerator(std::function<void()> completed) {
  const float limit = _stepTimeLimit;
  bool reached = false;
  // The build tutorial ends in simulation mode; a player still in build mode gets there first.
  auto simulating = tutorial::WaitFor([] {
    LevelManager* m = LevelManager::Instance();
    return !m || m->CurrentMode() == Mode::SimulationMode;
  }, limit * 3.0f, &reached);
  // With the default limit of 20 seconds this waits up to 60. A player still in build mode after
  // that gets no lesson, and the tutorial completes so that others can follow.
  co_await simulating;
  ::Gun* gun = Gun();
  if (!gun || !reached) {
    if (completed) completed();
    co_return;
  }
  BulletProviderHolder* holder = gun->BulletProviderHolder();
  IBulletProvider* provider = holder ? holder->BulletProvider() : nullptr;
  if (!provider) {
    kx::Log::Error("No Bullet Provider");
    ClearHighlights();
    if (completed) completed();
    co_return;
  }
  // Nested lessons get an empty completion, because calling completed from one of them would end
  // the tutorial before the trigger step.
  if (provider->CurrentBullets() == 0 && CanBuild(Lesson::Reload)) co_await LessonRoutine(Lesson::Reload, {});
  // The two tests are lambdas so that they read the gun when called; the lesson run first may
  // change whether the second is needed.
  auto loadStep = [this]() -> bool {
    ::Gun* g = Gun();
    return g && g->BoltCarrier() && !g->BoltCarrier()->Loaded() && CanBuild(Lesson::Load);
  };
  auto safetyStep = [this]() -> bool {
    ::Gun* g = Gun();
    return g && g->SafetySwitch() && g->SafetySwitch()->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock;
  };
  if (SafetyLimitsBolt()) {
    if (safetyStep()) co_await LessonRoutine(Lesson::Safety, {});
    if (loadStep()) co_await LessonRoutine(Lesson::Load, {});
  } else {
    if (loadStep()) co_await LessonRoutine(Lesson::Load, {});
    if (safetyStep()) co_await LessonRoutine(Lesson::Safety, {});
  }
  kx::Ref<::Gun> gunRef = gun_;
  if (gunRef && gunRef->Trigger()) {
    kx::Ref<::Trigger> trigger(gunRef->Trigger());
    auto enabled = tutorial::WaitFor([trigger] { return !trigger || trigger->EnableInteraction(); }, limit, &reached);
    co_await enabled;
    if (trigger) {
      HighLightAndShowGesture(trigger.Get());
      auto pulled = tutorial::WaitFor([trigger] { return !trigger || trigger->IsActivated(); }, limit, &reached);
      co_await pulled;
    }
  }
  ClearHighlights();
  if (completed) completed();
}

void GunSimulatorTutorialController::HighLightAndShowGesture(IIntractableGunPart* part) {
  ::Gun* gun = Gun();
  Core::TutorialManager* manager = TutorialManager();
  if (!gun || !part) return;
  if (auto* panel = SimulationPanel()) {
    panel->DisableActionButtons = true;
    // Records that this controller set the lock; without it ClearHighlights would release action
    // buttons it never locked.
    actionButtonsLocked_ = true;
  }
  if (manager) manager->DeActivateAllActiveButtons({});
  std::vector<IIntractableGunPart*> others;
  for (GunPart* p : gun->GunParts()) {
    auto* i = dynamic_cast<IIntractableGunPart*>(p);
    // Parts the gun has already disabled are left out. If they were recorded here, ClearHighlights
    // would enable them although something else had turned them off.
    if (!i || i == part || gun->IsDisabledPart(i)) continue;
    others.push_back(i);
    disabledByMe_.emplace_back(p);
  }
  gun->AddDisableParts(others);

  InteractionDetector* detector = nullptr;
  float distance = GestureHighlightPanel::DEFAULT_GESTURE_DISTANCE;
  if (auto* holder = dynamic_cast<MagazineHolder*>(part)) {
    detector = holder->GetLinearInteractionDetector();
  } else if (auto* safety = dynamic_cast<SafetySwitch*>(part)) {
    detector = safety->GetTapInteractionDetector();
  } else if (auto* carrier = dynamic_cast<SimpleHandleBoltCarrier*>(part)) {
    detector = carrier->GetLinearInteractionDetector();
  } else if (auto* trigger = dynamic_cast<Trigger*>(part)) {
    if (trigger->IsPositionMainDriver()) detector = trigger->GetLinearInteractionDetector();
    else detector = trigger->GetAngularInteractionDetector();
    distance = 0.5f;
  } else {
    kx::Log::Warning(kNotImplemented);
  }
  Vec3 target(0.0f), direction(0.0f);
  bool isTap = false;
  if (detector) GetGestureData(detector, target, direction, isTap);
  GestureHighlightPanel* hand = manager ? manager->GestureHighlightPanel() : nullptr;
  if (!hand) return;
  hand->SetCaption(CaptionFor(part));
  hand->SetGestureDistance(distance);
  hand->SetGestureDirection(direction);
  hand->SetIsTap(isTap);
  hand->SetTargetPosition(target);
  if (!hand->Showing()) hand->Show(true);
}

void GunSimulatorTutorialController::GetGestureData(InteractionDetector* detector, Vec3& target, Vec3& direction, bool& isTap) {
  kx::SceneObject* touch = detector ? detector->TouchGO() : nullptr;
  Vec3 at = touch ? touch->GetTransform().Position() : Vec3(0.0f);
  if (auto* linear = dynamic_cast<LinearInteractionDetector*>(detector)) {
    isTap = false;
    target = at;
    direction = linear->DirectionProvider ? linear->DirectionProvider() : Vec3(0.0f);
  } else if (auto* angular = dynamic_cast<AngularInteractionDetector*>(detector)) {
    isTap = false;
    target = at - Vec3(0.0f, 0.5f, 0.0f);
    Vec3 axis = angular->DetectDirection();
    // Only axes close to plus or minus Z are handled. A unit axis of (0, 0, 1) gives a dot of 1
    // and passes; its cross with up is (-1, 0, 0), which negated points the hand along +X. For (0,
    // 0, -1) the result is -X. An axis along X gives 0 and throws.
    if (std::fabs(glm::dot(axis, Vec3(0.0f, 0.0f, 1.0f))) < 0.9f) throw std::runtime_error(kNotImplemented);
    Vec3 cross = glm::cross(axis, Vec3(0.0f, 1.0f, 0.0f));
    direction = glm::length(cross) < 0.00001f ? Vec3(0.0f) : -glm::normalize(cross);
  } else if (dynamic_cast<TapInteractionDetector*>(detector)) {
    isTap = true;
    target = at;
    direction = Vec3(0.0f);
  } else {
    throw std::runtime_error(kNotImplemented);
  }
}

// Runs at the end of a lesson, on failure and on destruction, so calls can overlap. Each undo
// depends on its own record, and a repeated call finds nothing left to release.
void GunSimulatorTutorialController::ClearHighlights() {
  if (Core::TutorialManager* manager = TutorialManager()) {
    manager->ClearDeActivatedButtons();
    if (auto* hand = manager->GestureHighlightPanel(); hand && hand->Showing()) hand->Hide(true);
  }
  if (actionButtonsLocked_) {
    if (auto* panel = SimulationPanel()) panel->DisableActionButtons = false;
    actionButtonsLocked_ = false;
  }
  std::vector<IIntractableGunPart*> mine;
  // A part may be destroyed while it is disabled, so refs that no longer resolve are skipped.
  for (auto& ref : disabledByMe_)
    if (auto* p = dynamic_cast<IIntractableGunPart*>(ref.Get())) mine.push_back(p);
  disabledByMe_.clear();
  if (::Gun* gun = Gun(); gun && !mine.empty()) gun->RemoveDisableParts(mine);
}

void GunSimulatorTutorialController::DumpState(nlohmann::json& state) const {
  state["reloadDone"] = HasReloadTutorialComplete();
  state["loadDone"] = HasLoadTutorialComplete();
  state["safetyDone"] = HasSafetySwitchTutorialComplete();
  state["disabledParts"] = disabledByMe_.size();
}

}  // namespace Build
