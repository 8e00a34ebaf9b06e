#pragma once
// The revolver's crane and cylinder latch: a latch tap swings the cylinder out, a drag swings
// it back, and the reload sequence refills the cylinder while it is out.
#include <functional>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "gun/bullet_provider.h"
#include "interaction/transform_delta.h"

namespace kx {
class AudioSource;
}
class FrameRoutine;
class RevolverBarrel;

class RevolverBulletProviderHolder : public BulletProviderHolder {
  KX_COMPONENT(RevolverBulletProviderHolder)
 public:
  static constexpr float kCraneSpeed = 5.0f;
  static constexpr float kOpenAbove = 0.6f;

  kx::Event<> StartOpen;
  kx::Event<> StopClosed;

  kx::Ref<RevolverBarrel> _barrel;
  kx::Ref<kx::SceneObject> _barrelHolder;
  TransformDelta _barrelHolderDelta;
  kx::Ref<kx::SceneObject> _switch, _minSwitchPoint, _maxSwitchPoint;
  TransformDirection _direction = TransformDirection::Up;
  kx::Ref<kx::AudioSource> _barrelCloseSound, _barrelOpenSound;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  RevolverBarrel* Barrel() const { return _barrel.Get(); }
  kx::SceneObject* Switch() const { return _switch.Get(); }
  float Normalized() const override { return normalized_; }
  void SetNormalized(float value);
  bool IsOpen() const { return isOpen_; }
  bool ReloadingBullets() const { return reloadingBullets_; }
  bool CanReload() const;
  TapInteractionDetector* SwitchTapInteractionDetector() const { return tap_; }
  LinearInteractionDetector* GetLinearInteractionDetector() const { return linear_; }

  // Refills every empty chamber; ignored while a reload or a loading sequence runs.
  void Reload(std::function<void()> completed);
  kx::Routine ReloadEnumerator(std::function<void()> completed);
  void OpenBarrel();
  void CloseBarrel();

  void SetInteractionProvider(IInteractionProvider* value) override;
  void SetEnableInteraction(bool value) override;

 protected:
  void OnCreate() override;
  void OnFrame() override { UpdateBulletProvider(); }
  void OnDisable() override;
  void UpdateBulletProvider() override;
  void OnInteractionProviderChanged(int number, IInteractionProvider* provider) override;
  void OnDetectorInteractionStart(IIntractable* d) override;
  void OnDetectorInteractionEnd(IIntractable* d) override;

 private:
  void OnLatchTapped();
  void SetOpen(bool value);
  void StopCrane();
  void MoveCrane(float target, std::function<void()> done);
  bool CraneDraggable() const;
  // What the gun allows this part now (after a step that switched it off).
  bool RestoredInteraction();

  LinearInteractionDetector* linear_ = nullptr;
  TapInteractionDetector* tap_ = nullptr;
  kx::Ref<FrameRoutine> barrelRoutine_;
  float normalized_ = 0.0f;
  float craneTarget_ = 0.0f;
  bool isOpen_ = false;
  bool reloadingBullets_ = false;
  bool dragging_ = false;
};
