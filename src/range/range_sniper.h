#pragma once
// The range weapon: `SniperScript` (ammunition, firing with bullet drop and flight delay, recoil,
// reload, the end of the level when every round is spent) and `ToughScriptForSnipper` (the scope
// moved by a finger or by device tilt, within the view, with an idle sway).
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/object.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/component.h"
#include "range/range_data.h"

namespace kx {
class Animator;
class AudioSource;
class Camera;
class Collider2D;
class ParticleSystem;
class SceneObject;
}  // namespace kx

namespace range {

class SniperScript : public kx::Component {
  KX_COMPONENT(SniperScript)
 public:
  static SniperScript* Instance() { return instance_.Get(); }

  bool isSimulateTimeDelayForShot = false;
  bool isSimulateDroppinBullet = false;
  float shootDistance = 500.0f;
  float bulletSpeed = 1000.0f;
  int bulletsPerRound = 10;
  int totalBullets = 30;
  float zoomSize = -1.5f;
  bool isContinues = false;
  float timeBetweenFire = 0.12f;
  kx::Vec2 vibrateVec{0.0f, 0.5f};
  float lerbRateForVibrate = 25.0f;
  kx::Ref<kx::SceneObject> gunTrans;
  kx::Vec2 reloadVec{1.0f, -14.0f};
  float lerbRateForReload = 50.0f;
  float waitForReload = 1.0f;
  float adjustFactor = 0.0666667f;
  std::string bulletHole;  // template
  kx::Ref<kx::AudioSource> fireSound, reloadSound, emptySound;
  kx::LayerMask shootLayer{(1u << 8) | (1u << 9)};
  int shootLayerBits = (1 << 8) | (1 << 9);  // authored mask of shootLayer
  kx::Ref<kx::SceneObject> centerTrans;
  kx::Ref<kx::ParticleSystem> smokeEffect;
  std::string bulletPref;  // UI template of one bullet icon
  float bulletIconWidth = 18.0f;

  bool isReloading = false;
  int currentBulletsInRound = 0;
  int avaliableBullets = 0;
  bool isShootAvaliable = false;
  bool playEmptySoundOnce = true;
  double nextFire = 0.0;

  void Init(const SniperInitObj& t);
  void SetAmmunition(int magazine, int reserve);
  void Shoot();
  void ContinuesShoot();
  void Reload();
  // Drop of the aim point below centerTrans, in world units (0 without drop).
  float BulletDrop() const;
  float FlightDelay() const;
  bool Recoiling() const { return recoilPhase_ != 0; }
  // The sway runs.
  bool IsIdle() const;
  // Not recoiling or reloading: the next press fires (a weapon change refuses it separately).
  bool Ready() const { return isShootAvaliable && !isReloading && recoilPhase_ == 0; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  struct Flight {
    kx::Ref<kx::Collider2D> collider;
    kx::Vec2 point{0.0f};
    float wait = 0.0f;
    bool waitedAFrame = false;
  };
  void Land(const Flight& f);
  void StepRecoil(float dt);
  void StepReload(float dt);

  static inline kx::Ref<SniperScript> instance_;
  std::vector<Flight> flights_;
  int recoilPhase_ = 0;  // 1 up, 2 back
  float recoilTime_ = 0.0f;
  float reloadTime_ = 0.0f;
  bool recoilWasIdle_ = false;
  kx::Vec2 recoilTarget_{0.0f}, recoilHome_{0.0f}, recoilParent_{0.0f};
  int reloadPhase_ = 0;  // 1 away, 2 waiting, 3 back
  float reloadWait_ = 0.0f;
  kx::Vec2 reloadHome_{0.0f};
  bool finishing_ = false;
  float finishIn_ = 0.0f;
  bool wasPointerDown_ = false;
};

class ToughScriptForSnipper : public kx::Component {
  KX_COMPONENT(ToughScriptForSnipper)
 public:
  enum class TouchStatus { NOT_DEFINED = 0, MOVE = 1, WAITING = 2 };
  struct TouchSet {
    int touch = 0;  // finger id
    TouchStatus status = TouchStatus::NOT_DEFINED;
    float timer = 0.0f;
    bool overUi = false;  // began over the UI: never drags
  };

  static ToughScriptForSnipper* Instance() { return instance_.Get(); }

  bool interactable = false;
  float sensvity = 1.0f;
  float clickDuration = 0.1f;
  kx::Vec2 minAndManX{0.0f}, minAndMaxY{0.0f};
  kx::Ref<kx::Animator> anim;
  bool isMove = false;
  kx::Vec2 lastPos{0.0f};
  std::vector<TouchSet> touchSetList;
  float normalizedTime = 0.0f;

  void Move(kx::Vec2 pos);
  void SwitchOffAnim();
  void SwitchOnAnim();
  void ChangeInput();
  TouchSet* IsTouchFound(int fingerId);
  // The input camera's view in world units (left, right, bottom, top) gives the bounds; with the
  // view too small for them, the midpoint.
  static float ClampAxis(float v, kx::Vec2 bounds);

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void TouchAim(float dt);
  void TiltAim(float dt);
  static inline kx::Ref<ToughScriptForSnipper> instance_;
  int activeFinger_ = -1;
};

}  // namespace range
