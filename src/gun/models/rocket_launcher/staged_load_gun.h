#pragma once
// A single-shot gun loaded in four tapped stages played as clips: two visible pieces slide
// into their holders after every shot, are joined into one flying body by the last stage, and
// are thrown when the trigger is pulled with the hammer cocked. The rocket launcher and the
// hand grenade share it; each says which holder tap starts which stage.
#include <functional>
#include <string>

#include "engine/routine/routine.h"
#include "gun/gun.h"
#include "gun/gun_auto_simulator.h"
#include "gun/models/rocket_launcher/rpg_hammer.h"

namespace kx {
class AudioSource;
class ParticleSystem;
}  // namespace kx
class Bullet;

// A tapped holder of one piece; the stick holder is in transition while a stage plays, so the
// gun reads as in transition.
class StageHolder : public SimpleTapIntractableGunPart {
  KX_COMPONENT(StageHolder)
 public:
  void SetStageRunning(bool value) { SetIsInTransition(value); }
};

class StagedLoadGun : public Gun {
 public:
  static constexpr int kStages = 4;               // stage steps 1..4; 0 is the rest stage
  static constexpr float kArrivalDelay = 0.3f;    // after initialisation
  static constexpr float kSecondPieceDelay = 0.2f;
  static constexpr float kSlideFrom = -20.0f;     // local x the pieces slide in from
  static constexpr float kSlideSpeed = 3.0f;
  static constexpr float kSlideTarget = 1.1f;

  kx::Ref<StageHolder> _stickHolder, _rocketHolder;
  kx::Ref<RPGHammer> _hammer;
  kx::Ref<kx::SceneObject> _stickTemplate, _rocketTemplate;
  std::string _stickLoadClip, _rocketLoadClip, _connectClip, _stickAndRocketClip, _reloadResetClip;
  kx::Ref<kx::AudioSource> _connectRocket, _RocketIn, _deployAmmo;
  kx::Ref<kx::ParticleSystem> _backFire, _smokeBarrel;
  // The throw, in the body's own axes: (300, 0) sends it along its right axis.
  kx::Vec2 _throwVelocity{300.0f, 0.0f};
  float _throwSpin = 0.0f;            // degrees per second
  float _bodyLifetime = 3.0f;         // seconds after the throw
  // The far blast: its sound, and a burst at the body, this long after the throw.
  kx::Ref<kx::AudioSource> _explosionFarSound;
  kx::Ref<kx::ParticleSystem> _blast;
  float _blastDelay = 2.0f;
  // The first piece rides in the body hidden (a pulled pin), instead of showing.
  bool _hideFirstPieceWhenAssembled = false;

  GunShootType GetGunShootType() const override { return GunShootType::Single; }
  ::SafetySwitch* SafetySwitch() const override { return nullptr; }
  std::vector<GunPart*> GunParts() const override;
  // Only with the hammer cocked and a body assembled; otherwise nothing happens at all.
  void ShootTheBullet(std::function<void(bool)> onFinished) override;

  RPGHammer* Hammer() const { return _hammer.Get(); }
  int StageValue() const { return stage_; }
  kx::SceneObject* CurrentStick() const { return currentStick_.Get(); }
  kx::SceneObject* CurrentRocket() const { return currentRocket_.Get(); }
  ::Bullet* CurrentBullet() const { return currentBullet_.Get(); }
  // The pieces are sliding in (the holders ignore taps until they are in place).
  bool AmmoArriving() const { return arriving_; }
  bool StageRunning() const { return stepping_; }
  // A stage may start: pieces in place, no stage running, no body assembled.
  bool CanStartStage() const;
  // Runs the four stages one after another (nothing unless a stage may start at rest).
  void Reload();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  // The stage step a tap on `holder` starts now, or 0 for none.
  virtual int StepForTap(const SimpleTapIntractableGunPart* holder) const = 0;
  virtual const char* StageName(int stage) const = 0;
  // Field name of the flying body's template.
  virtual const char* BodyTemplateField() const = 0;

  kx::Routine OnInitEnumerator() override;
  void OnFired() override;
  void OnDisable() override;

  kx::Ref<kx::SceneObject> bodyTemplate_;

 private:
  void OnHolderTapped(SimpleTapIntractableGunPart* holder);
  void RunStep(int step, bool scripted);
  void EndStep();
  void FinishReload();
  kx::Routine StepRoutine(std::string clip);
  const std::string& ClipFor(int step) const;
  kx::AudioSource* SoundFor(int step) const;

  void BringInAmmo(float delay);
  kx::Routine ArrivalRoutine(float delay);
  void MakePieces();
  // Both pieces made if missing and placed home in their holders.
  void PlacePiecesHome();
  void EndArrival();

  // Every part is kept non-interactive while any hold lasts; the end gives each back what the
  // gun allows then.
  void BeginHold();
  void EndHold();

  void LaunchBody();

  kx::Ref<kx::SceneObject> currentStick_, currentRocket_;
  kx::Ref<::Bullet> currentBullet_;
  std::vector<IIntractableGunPart*> heldParts_;
  int holds_ = 0;
  int stage_ = 0;
  int step_ = 0;
  bool stepping_ = false;
  bool scripted_ = false;
  bool arriving_ = false;
  bool subscribed_ = false;
  kx::RoutineHandle stepRoutine_, arrivalRoutine_;
};

// Simulator of the staged guns: Reload plays the four stages, one extra action toggles the
// hammer, Fire needs the hammer cocked and a body assembled; there is no Load.
class StagedLoadAutoSimulator : public GunAutoSimulator {
 public:
  StagedLoadGun* StagedGun() const;
  bool CanFire() const override;
  bool CanReload() const override;
  bool CanLoad() const override { return false; }
  bool HasLoad() const override { return false; }
  std::vector<GunAction> OtherActions() const override;
  void Reload() override;
  // Taps the hammer as a finger would.
  void ToggleHammer();

 protected:
  virtual const char* HammerActionName() const = 0;
};
