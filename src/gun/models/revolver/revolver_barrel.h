#pragma once
// The revolver's cylinder: one bullet holder per chamber (it is the gun's bullet provider),
// turned by hand or coupled to the hammer, emptied by the ejector rod and refilled round by
// round.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "gun/bullet_provider.h"
#include "interaction/intractable_gun_part.h"
#include "interaction/transform_delta.h"

namespace kx {
class AudioSource;
class SpriteRenderer;
}  // namespace kx
class Bullet;
class FrameRoutine;

class RevolverBarrel : public SimpleIntractableGunPart, public IBulletProvider {
  KX_COMPONENT(RevolverBarrel)
 public:
  struct BulletHolder {
    kx::Ref<kx::SceneObject> point;
    kx::Ref<::Bullet> bullet;
    void VisitFields(kx::FieldVisitor& v) { v("point", point); }
  };

  // The rod came back to rest after a push that threw the rounds out.
  kx::Event<> RodReturned;

  static constexpr float kLoadFlightSpeed = 20.0f;
  static constexpr float kLoadInterval = 0.3f;

  std::vector<BulletHolder> _bulletHolders;
  TransformDirection _cylinderDirection = TransformDirection::Up;
  kx::Ref<kx::SpriteRenderer> _cylinder;
  // The cylinder's mesh, turned about its local x to the drawn angle (optional).
  kx::Ref<kx::SceneObject> _cylinderBody;
  kx::Ref<kx::SceneObject> _cylinderTouchGo;
  std::vector<std::string> _cylinderSprites;
  kx::Ref<kx::AudioSource> _barrelBulletsEject, _onBarrelRotateSoundsEffect, _bulletInSound;
  kx::Ref<kx::SceneObject> _handle;
  TransformDelta _handleDelta;
  float _bulletDepth = 0.5f;
  float _bulletLength = 0.5f;
  kx::Ref<kx::SceneObject> _bullet;
  kx::Ref<kx::AudioSource> _rodStartSound, _rodEndSound;
  // Every chamber gets a live round when the gun appears.
  bool _loadAtStart = true;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  // ---- Bullet provider ----
  int CurrentBullets() const final;
  int MaxBullets() const final { return static_cast<int>(_bulletHolders.size()); }
  int MaxReloadableBullet() const final;
  void Reload(int bulletsCount) final;
  bool TakeBullet() final;

  // Only while Locked; otherwise throws InvalidOperationError.
  void SetLockRotateNormalizedElapse(float normalized);
  float Angle() const { return angle_; }
  void SetAngle(float degrees);
  // The sprite shown for an angle with S sprites and N chambers (halves to even); -1 without sprites.
  static int SpriteIndexFor(float degrees, int sprites, int chambers);
  int NearestChamber() const;
  int CurrentBulletIndex() const { return currentBulletIndex_; }
  int CurrentSpriteIndex() const { return spriteIndex_; }
  float HandleNormalized() const { return handleNormalized_; }
  void SetHandleNormalized(float value);
  bool Locked = false;
  bool Loading() const { return loading_; }
  LinearInteractionDetector* HandleLinearInteractionDetector() const { return rodDetector_; }
  LinearInteractionDetector* BarrelInteractionDetector() const { return barrelDetector_; }
  const std::vector<BulletHolder>& BulletHolders() const { return _bulletHolders; }
  // The chamber's round: empty, live or a spent case.
  ::Bullet* BulletAt(int chamber) const;
  kx::Routine LoadBullets();

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnDisable() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  struct PendingBullet {
    kx::Ref<::Bullet> bullet;
    int chamber;
  };
  kx::Vec3 RodWorldDirection() const;
  void ThrowOutBullets();
  void SeatBullet(::Bullet* bullet, int chamber);
  ::Bullet* MakeBullet(int chamber, const kx::Vec3& at);
  void FinishLoading();
  void StopRoutine(kx::Ref<FrameRoutine>& routine);

  LinearInteractionDetector* barrelDetector_ = nullptr;
  LinearInteractionDetector* rodDetector_ = nullptr;
  kx::Ref<FrameRoutine> handleTransformRoutine_, cylinderRoutine_;
  std::vector<PendingBullet> pending_;
  kx::RoutineHandle loadRoutine_;
  int currentBulletIndex_ = 0;
  int spriteIndex_ = -1;
  float angle_ = 0.0f;
  float handleNormalized_ = 0.0f;
  bool rodPushedHome_ = false;  // the rod reached its ejecting travel since it last rested
  bool loading_ = false;
};
