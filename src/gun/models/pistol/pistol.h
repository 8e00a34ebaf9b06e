#pragma once
// The pistol: a slide with hold-open, and an external hammer that the slide cocks and that
// falls before each shot.
#include <functional>

#include "engine/audio/audio.h"

#include "core/frame_routine.h"
#include "gun/gun_with_magazine.h"
#include "gun/trigger.h"

class Pistol : public GunWithMagazine {
  KX_COMPONENT(Pistol)
 public:
  struct HammerDetails {
    kx::Ref<kx::SceneObject> hammerTrans;
    kx::Ref<kx::SceneObject> minPoint;  // hammer down
    kx::Ref<kx::SceneObject> maxPoint;  // hammer cocked
    // The slide positions between which the hammer turns from down to cocked.
    kx::Vec2 startAndEndNormalizedOfBoltCarrier{0.1f, 0.5f};
    void VisitFields(kx::FieldVisitor& v) {
      v("hammerTrans", hammerTrans);
      v("minPoint", minPoint);
      v("maxPoint", maxPoint);
      v("startAndEndNormalizedOfBoltCarrier", startAndEndNormalizedOfBoltCarrier);
    }
  };

  static constexpr float kHammerFallSpeed = 15.0f;  // per second, times the speed factor

  GunShootType gunShootType = GunShootType::Single;
  kx::Ref<::SafetySwitch> safetySwitch;
  HammerDetails hammerDetails;
  kx::Ref<kx::AudioSource> _hammerAudio;  // the hammer's fall (optional)

  GunShootType GetGunShootType() const override { return gunShootType; }
  ::SafetySwitch* SafetySwitch() const override { return safetySwitch.Get(); }
  void ShootTheBullet(std::function<void(bool)> onFinished) override;

  // How far the hammer is cocked: 0 down (at minPoint), 1 at maxPoint.
  float HammerCocked() const;
  bool HammerFalling() const { return falling_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  kx::Routine OnInitEnumerator() override;
  void OnDisable() override;

 private:
  void OnSlideMoved(float n);
  kx::Transform* Hammer() const;

  kx::Ref<FrameRoutine> fall_;
  bool falling_ = false;
  float lastSlide_ = 0.0f;
  kx::Quat fallStart_{1.0f, 0.0f, 0.0f, 0.0f};
  std::function<void(bool)> pendingShot_;
};
