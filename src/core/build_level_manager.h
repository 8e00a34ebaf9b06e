/*
 * The object becomes reachable through Instance() in OnCreate(), but Init() is not called until
 * the first frame, so Instance() can be set while Initialized() is still false. Code that needs
 * the gun should check Initialized() first. The events and TotalLoadCount are static: they belong
 * to the program, not to one manager, so their contents carry over from one manager to the next.
 * Work that must settle before leaving is registered as IResolve entries, and Exit() takes the
 * loader for the next scene.
 */
#pragma once
// The workshop scene controller: places and initialises the chosen gun, owns the scene's mode,
// sizes the camera and applies the simulation settings.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "core/state_save.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"

namespace kx {
class Camera;
}
class Gun;

enum class Mode { None = 0, SimulationMode = 1, BuildMode = 2 };
const char* ModeName(Mode mode);

namespace Build {

class LevelManager : public kx::Component, public IInitializable {
  KX_COMPONENT_NAMED(LevelManager, "Build::LevelManager")
 public:
  struct StateSave : public IStateSave {
    StateSave(int myObjectId, Mode mode) : currentMode(mode), objectId_(myObjectId) {}
    int ObjectId() const override { return objectId_; }
    Mode currentMode;

   private:
    int objectId_;
  };

  kx::Ref<kx::Camera> _camera;
  kx::Ref<kx::SceneObject> _gunPoint;

  static inline kx::Event<> Exitted;
  static inline kx::Event<Mode> ModeChanged;
  static inline int TotalLoadCount = 0;
  static LevelManager* Instance() { return instance_.Get(); }

  bool Initialized() const override { return initialized_; }
  void Init() override;
  Mode CurrentMode() const { return currentMode_; }
  void SetCurrentMode(Mode value);
  ::Gun* Gun() const { return gun_.Get(); }
  kx::SceneObject* GunTemplate() const { return gunTemplate_.Get(); }
  std::string GunId() const;

  void AddToResolveBeforeExit(IResolve* resolve);
  void RemoveFromResolveBeforeExit(IResolve* resolve);
  // Throws std::invalid_argument when nextSceneLoader is empty.
  void Exit(std::function<void()> nextSceneLoader);

  // (H / W) * ((F + B) * 2 * 1920 / 1080) * k(a), in single precision in that order.
  static float CameraSizeFor(float F, float B, float H, float W, float aspect);
  static float AspectFactor(float aspect);

  void VisitFields(kx::FieldVisitor& v) override {
    v("_camera", _camera);
    v("_gunPoint", _gunPoint);
  }
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override { instance_.Reset(this); }
  void OnFirstFrame() override { Init(); }
  void OnEnable() override;
  void OnDisable() override;
  virtual void OnModeChanged(Mode lastMode, Mode currentMode);

 private:
  kx::Routine InitCor();
  void SizeCamera();
  void OnShakeDetected();
  void OnSimulationSpeedChanged(float);
  bool OnBack();

  // Held as a Ref, not a raw pointer, so a destroyed manager reads as null.
  static inline kx::Ref<LevelManager> instance_;
  bool initialized_ = false;
  bool initCompleted_ = false;
  // An entry that is a scene component is skipped once destroyed.
  struct ResolveEntry {
    // Not owned: the list must not delete it, and the pointer alone cannot show whether its target
    // still exists.
    IResolve* resolve;
    std::weak_ptr<kx::LifeToken> life;
    // An empty weak_ptr reports itself expired just as a dead one does, so this flag is needed to
    // tell an entry that never had a token from one whose component is gone.
    bool tracked;
    IResolve* Get() const;
  };
  std::vector<ResolveEntry> _resolveBeforeExitList;
  Mode currentMode_ = Mode::None;
  kx::Ref<::Gun> gun_;
  kx::Ref<kx::SceneObject> gunTemplate_;
  std::string gunId_;
  kx::ListenerId backHandler_ = 0;
  bool exiting_ = false;
};

}  // namespace Build
