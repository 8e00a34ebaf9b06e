#pragma once
// A muzzle-loaded under-barrel grenade launcher: it starts loaded; its own trigger fires it, a
// new grenade shows at the muzzle a second later, and a tap pushes it in. In transition while
// a grenade moves or is about to show.
#include <string>

#include "gun/attachments/granade_bullet.h"
#include "interaction/intractable_gun_part.h"

namespace kx {
class AudioSource;
class ParticleSystem;
}  // namespace kx
class FrameRoutine;
class Trigger;

class AkGrandeLauncher : public SimpleTapIntractableGunPart {
  KX_COMPONENT(AkGrandeLauncher)
 public:
  static constexpr float kShowDelay = 1.0f;
  static constexpr float kMoveSpeed = 20.0f;
  static constexpr float kFarBlastDelay = 2.0f;

  kx::Ref<::Trigger> _trigger;
  std::string _fireGranadeClip;
  kx::Ref<kx::AudioSource> _fireSound, _explosionFarSound, _ammoInSound;
  kx::Ref<GranadeBullet> _Ammo;
  kx::Ref<kx::SceneObject> _AmmoShowEnd, _AmmoShowStart, _AmmoInStart, AmmoInEnd;
  kx::Ref<kx::ParticleSystem> _Smoke;
  bool _AmmoIn = true;

  bool AmmoIn() const { return ammoIn_; }
  bool AmmoShowed() const { return ammoShowed_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDisable() override;

 private:
  enum class Move { None, Waiting, Show, Load };
  void OnTriggerActivated(bool activated);
  void OnAmmoTapped();
  void StartMove(Move move, const kx::Ref<kx::SceneObject>& from, const kx::Ref<kx::SceneObject>& to);
  void FinishMove();
  void CancelMove();

  kx::Ref<FrameRoutine> routine_;
  Move move_ = Move::None;
  bool ammoIn_ = true, ammoShowed_ = false;
};
