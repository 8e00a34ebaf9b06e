#pragma once
// A small under-barrel pump shotgun fed one shell at a time: a tap sends the fore-end back
// (throwing out a spent shell), the next sends it home (chambering one from the tube); its own
// trigger fires it; an empty tube offers shells to tap in until it is full. In transition
// while the fore-end or a shell moves.
#include <string>

#include "gun/attachments/granade_bullet.h"
#include "interaction/intractable_gun_part.h"

namespace kx {
class AudioSource;
class ParticleSystem;
}  // namespace kx
class FrameRoutine;
class Trigger;

class ShotgunAtt : public SimpleTapIntractableGunPart {
  KX_COMPONENT(ShotgunAtt)
 public:
  static constexpr float kStrokeSpeed = 15.0f;  // units per second
  static constexpr float kOfferSpeed = 40.0f;
  static constexpr float kOfferDelay = 0.5f;
  static constexpr float kLoadSoundDelay = 0.2f;

  int BulletSize = 5;
  kx::Ref<SimpleTapIntractableGunPart> _slider;
  kx::Ref<kx::SceneObject> _sliderMin, _sliderMax;  // fore-end home (closed) and back (open)
  kx::Ref<GranadeBullet> _Bullet;                    // the shell offered for loading
  kx::Ref<kx::SceneObject> _FakeBulletInGo;          // the shell seen in the port while it closes
  kx::Ref<::Trigger> _trigger;
  std::string _fireGranadeClip;
  kx::Ref<kx::AudioSource> _fireSound, _SliderSoundOpen, _SliderSoundClose, ejectShellSound, loadAmmoSound;
  kx::Ref<kx::ParticleSystem> _ejectBulletParticle, _muzzleFlash, _SmokeParticle;
  kx::Ref<kx::SceneObject> _granadeDownPos, _granadeTopPos;

  int BulletsLeft() const { return bulletsLeft_; }
  bool Chambered() const { return ammoIn_; }
  bool SliderIsOpen() const { return sliderIsOpen_; }
  bool BulletFired() const { return bulletFired_; }
  bool ShellOffered() const { return offered_; }
  bool Working() const { return isWorking_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDisable() override;
  void OnInteractionEnabledChanged(bool value) override;

 private:
  enum class ShellMove { None, Offer, Load };
  void OnForeEndTapped();
  void OnOpened();
  void OnTriggerActivated(bool activated);
  void OnShellTapped();
  void Offer();
  void OfferLater();
  void Stroke(bool toOpen);
  void EndStroke();
  void MoveShell(ShellMove move, kx::Vec3 from, kx::Vec3 to);
  void EndShellMove();
  void UpdateTransition();
  void SetShellInteraction();

  kx::Ref<FrameRoutine> stroke_, shell_;
  ShellMove shellMove_ = ShellMove::None;
  int bulletsLeft_ = 0;
  bool strokeToOpen_ = false;
  bool isWorking_ = false, sliderIsOpen_ = false, ammoIn_ = false, bulletFired_ = false, offered_ = false, offerPending_ = false;
};
