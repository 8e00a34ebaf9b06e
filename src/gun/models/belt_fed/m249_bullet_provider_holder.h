#pragma once
// The belt-fed gun's feed cover: turned open and shut by a finger (a release past
// `_activateNormalized` carries it on to the other state), and with it open a tap on the belt
// drops the old belt, brings in a fresh one and clears the spent links.
#include <functional>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "gun/bullet_provider.h"
#include "interaction/transform_delta.h"

namespace kx {
class AudioSource;
}
class BulletBelt;
class FrameRoutine;

class M249BulletProviderHolder : public BulletProviderHolder {
  KX_COMPONENT(M249BulletProviderHolder)
 public:
  static constexpr float kCoverSpeed = 3.0f;        // cover travel per second
  static constexpr float kLinkClearDrop = 16.0f;    // world units the spent links fall
  static constexpr float kLinkClearSpeed = 2.0f;
  static constexpr float kBeltSpeed = 1.0f;
  static constexpr float kBeltDownWait = 0.5f, kBeltNewWait = 0.3f, kLinkClearWait = 0.5f;
  static constexpr const char* kPositionDriverMessage = "Cannot be position driver";
  static constexpr const char* kNotInTransitionMessage = "Cannot Change if not in transition";

  kx::Event<> StartOpen;
  kx::Event<> StopClosed;

  kx::Ref<BulletBelt> _belt;
  kx::Ref<kx::SceneObject> _LinkHolder;
  kx::Ref<kx::SceneObject> _handle;
  TransformDelta _handleTransformDelta;
  float _activateNormalized = 0.3f;
  float _dropDistance = 3.0f;
  kx::Ref<kx::AudioSource> _CoverOpenAudio, _CoverCloseAudio, _BeltChangeAudio, _BeltChangeFinishAudio, _OnCoverTouchAudio;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  BulletBelt* Belt() const { return _belt.Get(); }
  virtual float HandleNormalized() const { return handleNormalized_; }
  // Only while in transition; clamped to 0..1. Raises StopClosed / StartOpen crossing 0.01.
  virtual void SetHandleNormalized(float value);
  float Normalized() const override { return handleNormalized_; }
  bool LockTransition() const { return lockTransition_; }
  void SetLockTransition(bool value);
  bool IsCoverOpen() const { return HandleNormalized() >= 1.0f; }
  bool CanReload() const { return HandleNormalized() > 0.99f && !changingBullet_; }
  bool CurrentTargetOpen() const { return currentTargetOpen_; }
  bool LastOrCurrentOpen() const { return lastOrCurrentOpen_; }
  bool ChangingBullet() const { return changingBullet_; }
  bool ClearingLinks() const { return clearingLinks_; }
  AngularInteractionDetector* GetAngularInteractionDetector() const { return cover_; }
  TapInteractionDetector* BeltTapInteractionDetector() const { return beltTap_; }

  // With the cover fully open and no change running: clears the links and changes the belt.
  void Reload(std::function<void()> onComplete);

 protected:
  void OnCreate() override;
  void OnFrame() override { UpdateBulletProvider(); }
  void OnDisable() override;
  void UpdateBulletProvider() override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  void Release();
  void StopCover();
  void FinishSwing();
  void UpdateTransition();
  bool RestoredInteraction() const;
  void SetFrameParts(bool open);
  kx::Routine ClearLinks();
  kx::Routine ChangeBelt(std::function<void()> onComplete);
  void PlaceBelt(const kx::Vec3& position);

  AngularInteractionDetector* cover_ = nullptr;
  TapInteractionDetector* beltTap_ = nullptr;
  kx::Ref<FrameRoutine> handleRoutine_;
  float handleNormalized_ = 0.0f;
  bool lockTransition_ = false;
  bool currentTargetOpen_ = false;
  bool lastOrCurrentOpen_ = false;
  bool changingBullet_ = false;
  bool beltRenewed_ = false;
  bool clearingLinks_ = false;
  kx::Vec3 beltRest_{0.0f}, linkRest_{0.0f};
};
