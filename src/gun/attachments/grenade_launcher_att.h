#pragma once
// An under-barrel grenade launcher with a sliding barrel: opening it raises a grenade, a tap
// loads it, the attachment's own trigger fires it with the barrel shut, and opening the barrel
// again throws out the empty case. It is in transition while a grenade moves.
#include <string>

#include "gun/attachments/granade_bullet.h"
#include "interaction/intractable_gun_part.h"

namespace kx {
class AudioSource;
class ParticleSystem;
}  // namespace kx
class FrameRoutine;
class Follower;
class Trigger;

class GrenadeLauncherAtt : public SimpleTapIntractableGunPart {
  KX_COMPONENT(GrenadeLauncherAtt)
 public:
  static constexpr float kShowSpeed = 20.0f;  // units per second
  static constexpr float kLoadSpeed = 20.0f;
  static constexpr float kEjectLifetime = 2.0f;
  static constexpr float kEjectSoundDelay = 1.0f;
  static constexpr float kFarBlastDelay = 2.0f;

  kx::Ref<GranadeInteractable> _slider;
  kx::Ref<kx::SceneObject> _BulletTemplate;
  kx::Ref<kx::SceneObject> _bulletPosForEject;
  kx::Ref<Follower> _BulletFollower;
  kx::Ref<::Trigger> _trigger;
  std::string _fireGranadeClip;
  kx::Ref<kx::AudioSource> _fireSound;
  kx::Ref<kx::ParticleSystem> _Smoke;
  kx::Ref<kx::SceneObject> _granadeDownPos, _granadeTopPos;
  kx::Ref<kx::AudioSource> ejectShellSound, loadAmmoSound, _explosionFarSound;

  bool BulletFired() const { return bulletFired_; }
  bool SliderIsOpen() const { return sliderIsOpen_; }
  bool AmmoIn() const { return ammoIn_; }
  bool AmmoShowed() const { return ammoShowed_; }
  GranadeBullet* CurrentGrenade() const { return bullet_.Get(); }
  // Makes the grenade a child of the sliding barrel, keeping where it is.
  void SetParentToAmmo();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDisable() override;
  void OnInteractionProviderChanged(IInteractionProvider* provider) override;
  void OnInteractionEnabledChanged(bool value) override;

 private:
  enum class Move { None, Show, Hide, Load, Eject };
  void MakeGrenade();
  void OnOpened();
  void OnClosed();
  void OnSliderActivated(bool activated);
  void OnGrenadeTapped();
  void OnTriggerActivated(bool activated);
  void ShowGrenade();
  void StartMove(Move move, kx::Vec3 from, kx::Vec3 to, float speed);
  void FinishMove();
  void StopMove();
  void SetGrenadeInteraction();

  kx::Ref<GranadeBullet> bullet_;
  kx::Ref<FrameRoutine> routine_;
  Move move_ = Move::None;
  bool sliderIsOpen_ = false, ammoIn_ = false, ammoShowed_ = false, bulletFired_ = false;
};
