#pragma once
// The "ShootingRange" scene's level: builds the current level (scenery, target layout, camera,
// weapons), runs its time limit, switches weapons and ends it.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "range/range_data.h"

namespace kx {
class Camera;
class SceneObject;
}  // namespace kx

namespace range {

class GamePlayPannelScript;
class SniperScript;
class TragetManagerScript;

class LevelManager : public kx::Component {
  KX_COMPONENT_NAMED(LevelManager, "RangeLevelManager")
 public:
  static LevelManager* Instance() { return instance_.Get(); }
  static inline kx::Event<float> OnTimerUpdate;
  static inline kx::Event<> OnGameOver;
  static inline kx::Event<bool> OnLevelStart;
  static inline kx::Event<> ChangeInputMethod;
  // Tilt aiming, kept for the process.
  static inline bool isAccelerometer = false;

  kx::Ref<GamePlayPannelScript> gamePlayPannelScript;
  kx::Ref<kx::SceneObject> cityEnvironmentTragetTrans;
  kx::Ref<kx::SceneObject> tragetManagerTragetTrans;
  kx::Ref<kx::SceneObject> gunTragetTrans;
  kx::Ref<kx::SceneObject> camTransform;
  kx::Vec2 outsideVec{0.0f, -12.0f};
  float lerbRateForChange = 40.0f;
  float waitForChange = 0.3f;
  kx::Vec2 idlePosForAcc{0.0f, 0.7f};
  float sensitivityForAccel = 12.0f;
  kx::Ref<kx::SceneObject> switchWeapon;
  kx::Ref<kx::SceneObject> cameraPreview;
  kx::Ref<kx::SceneObject> previewPlane;

  const Level* level() const { return level_; }
  float score = 0.0f;
  int totalTraget = 0;
  int shootedTraget = 0;
  bool isChangingWepon = false;
  bool isStart = true;
  bool isTimerMode() const { return isTimerMode_; }
  int currentWeponInt = 0;
  std::vector<WeponSet> weponSetList;
  bool isGameOver = false;
  float gamePlayTime = 0.0f;
  float timer = 0.0f;
  int bulletsFired = 0;
  bool Started() const { return started_; }

  // The equipped weapon (empty before the level starts and during a change's swap).
  SniperScript* Weapon() const { return weapon_.Get(); }
  WeponSet* CurrentSet();
  // True when every weapon set other than the equipped one has no rounds.
  bool OtherSetsEmpty() const;

  void ChangeWepon();
  void ChangeInputTypeFun();
  void RequetToFinishLevel();
  // The next level of the group, by a paced reload of the range; nothing on the last level.
  void RequestToNextLevel();
  void GoToMain();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnFrame() override;

 private:
  bool StartLevel();
  void SetupTheLevel();
  SniperScript* SetUpTheGunFromWeponSet(WeponSet& set, const kx::Vec3& pos);
  void StepChange(float dt);
  void OnGameOverLoc();

  static inline kx::Ref<LevelManager> instance_;
  const Level* level_ = nullptr;
  bool isTimerMode_ = false;
  bool started_ = false;
  bool noLevel_ = false;
  bool finished_ = false;
  kx::Ref<SniperScript> weapon_;
  kx::Ref<TragetManagerScript> targets_;
  // Weapon change: 1 sliding out, 2 waiting, 3 sliding in.
  int changePhase_ = 0;
  float changeWait_ = 0.0f;
  kx::Vec2 changeHome_{0.0f};
  kx::Vec3 cameraLocal_{0.0f};
  kx::Vec3 weaponScale_{1.0f};
};

}  // namespace range
