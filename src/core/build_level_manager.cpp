/*
 * Runs the workshop scene from loading the chosen gun to leaving for the next scene. Init starts a
 * routine that finds the gun's details, instantiates its template, waits for the gun and then the
 * UI to be ready, and enters simulation mode. From then on mode changes decide whether the gun
 * reacts to input or its builder is active, and the camera is sized from the gun, the banner and
 * the screen. Exit first settles the registered resolvers one after another and only then calls
 * the scene loader.
 */
#include "core/build_level_manager.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "app/game_manager.h"
#include "builder/gun_builder.h"
#include "core/frame_routine.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"
#include "gun/gun.h"
#include "gun/gun_auto_simulator.h"
#include "gun/gun_settings.h"
#include "interaction/input_controller.h"
#include "storage/game_settings.h"
#include "storage/resource_manager.h"
#include "ui/workshop/camera_zoom.h"
#include "ui/workshop/ui_manager.h"

KX_REGISTER_COMPONENT(Build::LevelManager);

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::None: return "None";
    case Mode::SimulationMode: return "SimulationMode";
    case Mode::BuildMode: return "BuildMode";
  }
  return "Unknown";
}

namespace Build {

void LevelManager::DumpState(nlohmann::json& state) const {
  state["mode"] = ModeName(currentMode_);
  state["initialized"] = initialized_;
  state["gunId"] = GunId();
}

void LevelManager::Validate(kx::ValidationReport& report) {
  if (!_camera) report.Error("_camera is not set");
  else if (!_camera->orthographic) report.Error("_camera must be orthographic");
  if (!_gunPoint) report.Error("_gunPoint is not set");
}

void LevelManager::OnEnable() {
  GameSettings::SimulationSpeedChanged.Add(this, &LevelManager::OnSimulationSpeedChanged);
  InputController::ShakeDetected.Add(this, &LevelManager::OnShakeDetected);
  // A banner that comes or goes after start-up re-frames the gun as the start-up did.
  AdsManager::OnBannerShowUpdate.Add(this, [this] { SizeCamera(); });
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kScene, [this] { return OnBack(); });
}

// Undoes each subscription of OnEnable, since the callbacks hold a bare pointer to this object. A
// handle of 0 stands for no back handler, so a repeated call does not remove it twice.
void LevelManager::OnDisable() {
  GameSettings::SimulationSpeedChanged.Remove(this, &LevelManager::OnSimulationSpeedChanged);
  InputController::ShakeDetected.Remove(this, &LevelManager::OnShakeDetected);
  AdsManager::OnBannerShowUpdate.RemoveOwner(this);
  if (backHandler_) GetWorld().System<kx::ui::UiSystem>().RemoveBackHandler(backHandler_);
  backHandler_ = 0;
}

// Back with nothing left to step back (the build panel takes the key in build mode): the menu.
bool LevelManager::OnBack() {
  if (currentMode_ == Mode::BuildMode) return false;
  // Exit may wait for resolvers, so further presses are swallowed here and do not start a second
  // exit chain.
  if (exiting_) return true;
  exiting_ = true;
  Exit([] { GameManager::LoadScene("MainMenu", false); });
  return true;
}

void LevelManager::Init() {
  // A step that fails ends the routine early and leaves the scene uninitialised.
  StartRoutine(FrameRoutine::RoutineEnumerator(InitCor(), [this] { initialized_ = initCompleted_; }));
  ++TotalLoadCount;
}

// The live gun's own id comes first. The requested id is the fallback while the gun is not yet
// made, has been destroyed or has no id.
std::string LevelManager::GunId() const {
  if (::Gun* g = gun_.Get(); g && !g->GunDetailsId().empty()) return g->GunDetailsId();
  return gunId_;
}

// Each early co_return leaves initCompleted_ unset, which Init's end callback copies into
// initialized_. The id is stored before the lookup, so GunId can still name a gun that failed to
// load.
kx::Routine LevelManager::InitCor() {
  kx::World& world = GetWorld();
  std::string id = GameManager::BuildLoadGunDetails.gunId;
  ResourceManager* resources = ResourceManager::Ensure(world);
  if (id.empty() && resources && resources->Started() && !ResourceManager::Guns().empty()) {
    // Opened without a choice from the menu (started on this scene): the first catalogue gun.
    id = ResourceManager::Guns().front()->Id();
    kx::Log::Info("Workshop: no gun chosen; opening '" + id + "'");
  }
  gunId_ = id;
  IGunDetails* details = nullptr;
  try {
    details = resources ? resources->GetGunForId(id) : nullptr;
  } catch (const std::exception& e) {
    kx::Log::Error(std::string("Workshop: ") + e.what());
    co_return;
  }
  if (!details) {
    kx::Log::Error("Workshop: unknown gun id '" + id + "'");
    co_return;
  }
  kx::SceneObject* tmpl = details->GunTemplate();
  if (!tmpl) {
    kx::Log::Error("Workshop: gun '" + id + "' has no template");
    co_return;
  }
  gunTemplate_.Reset(tmpl);
  kx::SceneObject* point = _gunPoint.Get();
  if (!point) {
    kx::Log::Error("Workshop: the gun point is not set");
    co_return;
  }
  kx::SceneObject* made = world.Instantiate(*tmpl, point->GetTransform().Position(), point->GetTransform().Rotation());
  ::Gun* gun = made ? made->GetComponent<::Gun>() : nullptr;
  if (!gun) {
    kx::Log::Error("Workshop: template of gun '" + id + "' has no Gun component");
    if (made) world.Destroy(made);
    co_return;
  }
  gun_.Reset(gun);
  made->SetName("Gun_" + id);

  gun->Init();
  gun->SetInteractionProvider(InputController::Instance());
  kx::Ref<::Gun> gunRef(gun);
  // The wait also ends when the gun is destroyed, because the reference then turns null; otherwise
  // the routine would wait forever. The test after the wait tells the two outcomes apart.
  kx::WaitUntil gunReady{[gunRef] { return !gunRef || gunRef->Initialized(); }};
  co_await gunReady;
  if (!gunRef) {
    kx::Log::Error("Workshop: the gun was destroyed during its initialisation");
    co_return;
  }

  UIManager* ui = UIManager::Instance();
  if (ui) ui->Init(gun->Builder());
  else kx::Log::Error("Workshop: no Build::UIManager in the scene");

  SetCurrentMode(Mode::SimulationMode);
  SizeCamera();

  if (ui) {
    kx::Ref<UIManager> uiRef(ui);
    kx::WaitUntil uiReady{[uiRef] { return !uiRef || uiRef->Initialized(); }};
    co_await uiReady;
  }
  initCompleted_ = true;
}

// The value 1.6 has its own factor, so the order and the strict bounds matter: 1.65 gives 0.4,
// exactly 1.6 gives 0.52 and 1.55 gives 0.5. Ratios below 1.5 fall through to 0.45.
float LevelManager::AspectFactor(float a) {
  if (a >= 1.7f) return 0.5f;
  if (a > 1.6f && a < 1.7f) return 0.4f;
  if (a == 1.6f) return 0.52f;
  if (a >= 1.5f && a < 1.6f) return 0.5f;
  return 0.45f;
}

// On a 1920 by 1080 screen the two ratios cancel and the factor 0.5 undoes the doubling, so the
// size is F + B: 5 and 0 give 5. On a 4:3 screen the same values give 0.75 * 17.78 * 0.45, about
// 6.
float LevelManager::CameraSizeFor(float F, float B, float H, float W, float aspect) {
  float ratio = H / W;
  float span = (F + B) * 2.0f * 1920.0f / 1080.0f;
  return ratio * span * AspectFactor(aspect);
}

void LevelManager::SizeCamera() {
  kx::Camera* cam = _camera.Get();
  ::Gun* gun = gun_.Get();
  if (!cam || !gun) return;
  AdsManager* ads = AdsManager::Instance();
  float B = ads && ads->IsBannerShowing() ? gun->CameraFovWhenBanner() : 0.0f;
  float size = CameraSizeFor(gun->CameraFov(), B, cam->PixelHeight(), cam->PixelWidth(), cam->Aspect());
  // The zoom keeps its zoomed view and returns to the new size; without one the camera takes it.
  CameraZoom* zoom = CameraZoom::Instance();
  if (zoom && zoom->MainCamera() == cam) zoom->SetNormalSize(size);
  else cam->orthographicSize = size;
}

// A request during a gun transition is dropped, not queued. The new mode is stored and passed to
// the gun before ModeChanged is raised, so listeners see the finished switch.
void LevelManager::SetCurrentMode(Mode value) {
  if (::Gun* gun = gun_.Get(); gun && gun->IsInTransition()) return;
  if (value == currentMode_) return;
  Mode previous = currentMode_;
  currentMode_ = value;
  OnModeChanged(previous, value);
  ModeChanged.Raise(value);
}

void LevelManager::OnModeChanged(Mode, Mode current) {
  ::Gun* gun = gun_.Get();
  if (!gun) return;
  gun->SetInteraction(current == Mode::SimulationMode);
  if (IActivable* builder = gun->Builder()) builder->SetActive(current == Mode::BuildMode);
}

IResolve* LevelManager::ResolveEntry::Get() const {
  if (!tracked) return resolve;
  auto l = life.lock();
  return l && l->alive ? resolve : nullptr;
}

// Only resolvers that are also kx::Object can be noticed when they die. Any other kind must be
// removed by its owner before it is destroyed, or Exit would call a dangling pointer.
void LevelManager::AddToResolveBeforeExit(IResolve* resolve) {
  ResolveEntry entry{resolve, {}, false};
  if (auto* o = dynamic_cast<const kx::Object*>(resolve)) {
    entry.life = o->Life();
    entry.tracked = true;
  }
  _resolveBeforeExitList.push_back(std::move(entry));
}

void LevelManager::RemoveFromResolveBeforeExit(IResolve* resolve) {
  auto it = std::find_if(_resolveBeforeExitList.begin(), _resolveBeforeExitList.end(),
                         [resolve](const ResolveEntry& e) { return e.resolve == resolve; });
  if (it != _resolveBeforeExitList.end()) _resolveBeforeExitList.erase(it);
}

// Takes the newest resolver first: with A and then B registered, B settles, then A, then Exitted
// is raised and the loader runs. Each entry is removed before its Resolve call, so the call back
// into Exit goes on with the next one. A resolver that never calls back holds up the exit.
void LevelManager::Exit(std::function<void()> nextSceneLoader) {
  if (!nextSceneLoader) throw std::invalid_argument("nextSceneLoader");
  if (_resolveBeforeExitList.empty()) {
    Exitted.Raise();
    nextSceneLoader();
    return;
  }
  IResolve* last = _resolveBeforeExitList.back().Get();
  _resolveBeforeExitList.pop_back();
  if (!last) {
    Exit(std::move(nextSceneLoader));  // its owner is gone: nothing left to settle
    return;
  }
  kx::Ref<LevelManager> self(this);
  last->Resolve([self, nextSceneLoader] {
    if (LevelManager* m = self.Get()) m->Exit(nextSceneLoader);
    else kx::Log::Warning("Workshop: the scene controller was destroyed before its exit chain finished");
  });
}

void LevelManager::OnShakeDetected() {
  if (!gunsettings::EnableShakeFire(GetWorld())) return;
  // Only a ready gun in simulation mode: otherwise a shake could leave the trigger held.
  ::Gun* gun = gun_.Get();
  if (!gun || !gun->Initialized() || currentMode_ != Mode::SimulationMode || gun->IsInTransition()) return;
  if (auto* simulator = gun->Owner().GetComponent<GunAutoSimulator>()) simulator->FireOnce();
}

// The speed is read again from the settings, not taken from the argument. Outside simulation mode
// the time scale is left alone.
void LevelManager::OnSimulationSpeedChanged(float) {
  if (currentMode_ == Mode::SimulationMode) GetWorld().GetTime().SetTimeScale(gunsettings::SimulationSpeed(GetWorld()));
}

}  // namespace Build
