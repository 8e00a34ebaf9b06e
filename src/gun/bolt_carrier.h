#pragma once
// The cycling part: pulled back it ejects and feeds, on return it chambers and locks a round;
// after a shot it can cycle by itself and hold open on an empty magazine. Also the free lever.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "gun/bullet_provider.h"
#include "interaction/intractable_gun_part.h"
#include "interaction/transform_delta.h"

namespace kx {
class AudioSource;
}
class Bullet;
class FrameRoutine;

struct LoadBulletDetails {
  kx::Ref<kx::SceneObject> innerBulletPoint, outerBulletPoint;
  WayPath wayPath;
  kx::Vec2 loadStartAndEndNormalizedOfHandle{0.6f, 0.35f};
  float maxLockNormalized = 0.2f;
  void VisitFields(kx::FieldVisitor& v) {
    v("innerBulletPoint", innerBulletPoint);
    v("outerBulletPoint", outerBulletPoint);
    v("wayPath", wayPath);
    v("loadStartAndEndNormalizedOfHandle", loadStartAndEndNormalizedOfHandle);
    v("maxLockNormalized", maxLockNormalized);
  }
  kx::SceneObject* BottomPoint() const { return wayPath.startPoint.Get(); }
  kx::SceneObject* EnterPoint() const { return wayPath.EndPoint(); }
};

class BoltCarrier : public SimpleIntractableGunPart {
 public:
  kx::Event<float> HandleMoved;

  kx::Ref<kx::SceneObject> handle;
  MoveDelta handleMoveDelta;
  float bulletExitNormalized = 0.7f;
  LoadBulletDetails loadBulletDetails;
  kx::Ref<kx::SceneObject> bulletTemplate;
  float bulletScale = 1.0f;
  float handleReturnSpeed = 10.0f;
  float maxNormalized = 1.0f;
  kx::Ref<kx::AudioSource> boltForwardAudio, boltBackwardAudio;
  kx::Vec2 gunMinMaxRotationWhenDrag{2.0f, 6.0f};
  std::vector<kx::Ref<kx::SceneObject>> throwToPoints;
  kx::Vec2 throwMinAndMaxSpeed{6.0f, 9.0f};
  kx::Vec2 bulletAngSpeedRange{300.0f, 900.0f};

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

  virtual bool LockHandleIfNoBullet() const = 0;
  virtual float LockedNormalizedOfHandle() const = 0;
  virtual bool AutoLoadBullet() const = 0;
  virtual bool EjectBulletOnLoadIfLoaded() const = 0;
  virtual bool Loaded() const { return LockedBullet && normalized_ <= 0.001f; }
  virtual float MaxNormalized() const { return maxNormalized; }
  float Normalized() const override { return normalized_; }
  virtual void SetNormalized(float value);
  virtual bool IsHandleSplited() const { return false; }
  virtual void Init();

  float HandleNormalized() const { return handleNormalized_; }
  void SetHandleNormalized(float value);
  void SetMaxNormalized(float value);
  bool LockTransition() const { return lockHandleTransition_; }
  void SetLockTransition(bool value);
  float ReturnHandleSpeed() const { return SpeedFactor * handleReturnSpeed; }
  kx::Vec3 GetDistanceOfNormalized(float n) const;
  float PushStartNormalize() const;
  bool IsReadyToTakeBulletToShoot() const;
  Bullet* TakeBulletToShoot();
  void EjectShellOrBullet(std::function<void()> onFinished);
  void UnlockReturnLocked();
  void CalculateBulletPointForHandleNormalized(float n, kx::Vec3& position, kx::Quat& rotation) const;
  Bullet* GetCurrentBullet() const;
  // What the chamber holds: "empty", "live" or "spent" (a round fed but not locked is not in it).
  const char* ChamberState() const;
  void DumpState(nlohmann::json& state) const override;

  IBulletProvider* BulletProvider() const { return bulletProvider_.Get(); }
  void SetBulletProvider(IBulletProvider* p) { bulletProvider_.Reset(p); }
  bool LockedBullet = false;
  float SpeedFactor = 1.0f;
  bool ReturnHandleLocked = false;

 protected:
  void OnCreate() override { Init(); }
  void OnFrame() override;
  void OnDisable() override;
  virtual void UpdateHandleMovement() = 0;
  virtual void OnNormalizeChanged(float lastNormalized, float normalized);
  virtual void OnHandleNormalizedChanged(float, float) {}
  virtual void OnTakeBullet(Bullet*) {}
  virtual void AutoLoad();
  virtual void UpdateSoundsOnHandleMove(double lastNormalized, double normalized);
  virtual kx::Routine EjectShellOrBulletEnumerator(std::function<void()> onFinished);
  void OnInteractionStateChanged(bool value) override;
  void UpdateGunTilt();
  void LoadBulletAndEjectShellOrBullet();
  void UpdateBullet();

  kx::Ref<FrameRoutine> handleRoutine;
  bool autoCycling_ = false;  // the automatic cycle owns the bolt
  float normalized_ = 0.0f;
  bool lockHandleTransition_ = false;
  float handleNormalized_ = 0.0f;
  kx::Ref<Bullet> currentBullet_;
  bool _haveToPlayReleaseSound = false;
  float intractionStartNormalized = 0.0f;
  bool _returningGunRotationFirstTime = false;

 private:
  BulletProviderRef bulletProvider_;
};

class SimpleHandleBoltCarrier : public BoltCarrier {
 public:
  void Init() override;
  LinearInteractionDetector* GetLinearInteractionDetector() const { return detector_; }

 protected:
  virtual void LinearInteractionDetectorOnDetectLinearMove(kx::Vec3 delta);
  void UpdateHandleMovement() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  LinearInteractionDetector* detector_ = nullptr;
};

class SimpleBoltCarrier : public SimpleHandleBoltCarrier {
  KX_COMPONENT(SimpleBoltCarrier)
 public:
  bool lockHandleIfNoBullet = true;
  float lockedNormalizedOfHandle = 0.6f;
  bool autoLoadBullet = true;
  bool ejectBulletOnLoadIfLoaded = true;

  bool LockHandleIfNoBullet() const override { return lockHandleIfNoBullet; }
  float LockedNormalizedOfHandle() const override { return lockedNormalizedOfHandle; }
  bool AutoLoadBullet() const override { return autoLoadBullet; }
  bool EjectBulletOnLoadIfLoaded() const override { return ejectBulletOnLoadIfLoaded; }

  void VisitFields(kx::FieldVisitor& v) override;
};

// A lever that stays where it is released, with an optional button pressed while held.
class Handle : public SimpleIntractableGunPart {
  KX_COMPONENT(Handle)
 public:
  kx::Event<float> HandleMoved;
  kx::Ref<kx::SceneObject> _handle;
  TransformDelta _handleTransformDelta;
  bool _haveButton = false;
  kx::Ref<kx::SceneObject> _button;
  TransformDelta _buttonTransformDelta;
  kx::Ref<kx::AudioSource> _soundStart, _soundEnd;

  float Normalized() const override { return normalized_; }
  virtual void SetNormalized(float value);
  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnCreate() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  float normalized_ = 0.0f;
};
