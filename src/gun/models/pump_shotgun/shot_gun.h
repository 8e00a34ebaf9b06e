#pragma once
// The pump shotgun: a fixed tube of shells loaded one by one through the loading port, and a
// fore-end that a touch sends back and the next touch sends home (or, for the automatic
// shotgun, a handle dragged like any charging handle).
#include <functional>
#include <string>

#include "gun/bolt_carrier.h"
#include "gun/bullet_provider.h"
#include "gun/gun.h"
#include "gun/gun_auto_simulator.h"

class FrameRoutine;

class ShotGunHandleBoltCarrier : public SimpleHandleBoltCarrier {
  KX_COMPONENT(ShotGunHandleBoltCarrier)
 public:
  static constexpr float kStrokeSpeed = 4.0f;  // a back stroke takes a quarter second

  bool _automatic = false;
  bool _automaticallLoadBullet = false;

  bool LockHandleIfNoBullet() const override { return false; }
  // The carrier never holds open, so nothing asks; answers 0.
  float LockedNormalizedOfHandle() const override;
  bool AutoLoadBullet() const override { return _automaticallLoadBullet; }
  bool EjectBulletOnLoadIfLoaded() const override { return true; }
  // A pump resting back cannot fire, whatever the chamber holds.
  bool Loaded() const override { return SimpleHandleBoltCarrier::Loaded() && (_automatic || !isHandleInMax_); }

  bool Automatic() const { return _automatic; }
  bool IsHandleInMax() const { return isHandleInMax_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnDisable() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;
  void LinearInteractionDetectorOnDetectLinearMove(kx::Vec3 delta) override;
  void UpdateSoundsOnHandleMove(double lastNormalized, double normalized) override;

 private:
  void StrokeBack();
  void StrokeForward();

  kx::Ref<FrameRoutine> stroke_;
  bool strokingBack_ = false;
  bool isHandleInMax_ = false;
  bool _consumeInput = false;
};

// The tube's loading port: a tap starts a reload, during which shells go in one at a time and
// the port is in transition.
class ShellLoadingPort : public SimpleIntractableGunPart {
  KX_COMPONENT(ShellLoadingPort)
 public:
  kx::Event<> Tapped;
  float _shellInterval = 0.3f;              // game seconds per shell
  kx::Ref<kx::SceneObject> _shellInHand;    // shown at the port while loading (may be empty)

  // Adds one shell to `provider` every interval until it is full, calling `onShell` after each
  // and `onDone` at the end (also when the port is deactivated meanwhile).
  void LoadShells(IBulletProvider* provider, std::function<void()> onShell, std::function<void()> onDone);
  bool IsLoading() const { return loading_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDisable() override;

 private:
  kx::Routine LoadRoutine(BulletProviderRef provider);
  void Finish();

  std::function<void()> onShell_, onDone_;
  kx::RoutineHandle routine_;
  bool loading_ = false;
};

class ShotGun : public Gun {
  KX_COMPONENT(ShotGun)
 public:
  std::string reloadClip;                 // optional clip played once the tube is full
  kx::Ref<kx::AudioSource> _ammoInSound;  // each shell going in
  kx::Ref<ShellLoadingPort> _loadingPort;

  // The pump fires one shell per pull; the automatic shotgun keeps firing.
  GunShootType GetGunShootType() const override;
  ::SafetySwitch* SafetySwitch() const override { return nullptr; }
  ShotGunHandleBoltCarrier* Carrier() const;

  // Fills the tube (nothing when it is full or a reload runs).
  void Reload();
  void PlayAmmoInSound();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  kx::Routine OnInitEnumerator() override;

 private:
  void OnTubeFull();
};

class ShotGunAutoSimulator : public GunAutoSimulator {
  KX_COMPONENT(ShotGunAutoSimulator)
 public:
  ShotGun* GetShotGun() const;
  bool CanReload() const override;
  bool CanLoad() const override;
  void Reload() override;
  // The pump: a touch sends the fore-end back, a second touch sends it home.
  void Load() override;

 private:
  kx::Routine PumpRoutine();
};
