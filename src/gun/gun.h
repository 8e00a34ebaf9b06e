/*
 * Declares the abstract base that a concrete weapon completes by supplying its shoot type and its
 * safety switch, plus a component that answers where the muzzle flash belongs and whether a
 * silencer is fitted. Input comes through one replaceable interaction provider, which is how a
 * script can take the place of a finger. Results go out through two events, Fired and
 * ShootAttemptFailed, so listeners need not know the weapon's type. Preview, interaction and
 * reloading are separate flags and can be combined.
 */
#pragma once
// The root of every simulated weapon: wires its parts, turns trigger pulls into single or
// continuous fire, performs the shot and reports failures with reasons.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/init_behaviour.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "interaction/intractable_gun_part.h"
#include "interaction/interaction_provider.h"
#include "storage/items.h"
#include "engine/content/fields.h"

namespace kx {
class AudioSource;
class ClipPlayer;
class ParticleSystem;
}  // namespace kx
class Trigger;
class BoltCarrier;
class BulletProviderHolder;
class SafetySwitch;
class GunBuilder;
class IBuilder;
class IBulletProvider;

// ShootAttemptFailed carries a vector of these, so one attempt can report more than one reason.
enum class ShootFailReason { NoBullet = 0, LockSafetySwitch = 1, NotLoaded = 2 };
enum class GunShootType { None = 0, Single = 1, Continues = 2 };
// The range names the first and last enumerators, so a value added past Continues stays outside it
// until the upper bound is changed.
KX_ENUM_RANGE(GunShootType, None, Continues);

class ShootDetailsProvider : public kx::Component {
  KX_COMPONENT(ShootDetailsProvider)
 public:
  struct MuzzleEnd {
    kx::Ref<kx::SceneObject> transform;
    kx::Ref<kx::SceneObject> point;
    bool isSliencer = false;
    // The quoted names are the keys the visitor sees, odd spelling included; changing one changes
    // the key that content has to match.
    void VisitFields(kx::FieldVisitor& v) {
      v("transform", transform);
      v("point", point);
      v("isSliencer", isSliencer);
    }
  };
  kx::Ref<kx::SceneObject> _defPoint;
  // Elements are held by value, so a pointer to one lasts only until the vector reallocates.
  std::vector<MuzzleEnd> _muzzleBrakes;

  kx::SceneObject* MuzzleFlashPoint() const;
  bool IsSliencer() const;

  void VisitFields(kx::FieldVisitor& v) override {
    v("_defPoint", _defPoint);
    v("_muzzleBrakes", _muzzleBrakes);
  }
  void Validate(kx::ValidationReport& report) override;

 private:
  const MuzzleEnd* FirstActive() const;
};

class Gun : public InitBehaviour, public IGunDetailsReceiver {
 public:
  struct ShootDetails {
    std::string shootClip;
    kx::Vec2 gunRisingInterval{0.0f, 0.04f};
    // The x of this interval is the threshold for RecoilRestartTime. With the defaults, a shot at
    // clip time 0.02 leaves the clip alone, while one at 0.1 is past 0.04 and restarts the rise.
    kx::Vec2 gunLoweringInterval{0.04f, 0.15f};
    void VisitFields(kx::FieldVisitor& v) {
      v("shootClip", shootClip);
      v("gunRisingInterval", gunRisingInterval);
      v("gunLoweringInterval", gunLoweringInterval);
    }
  };

  // The reasons arrive by reference, so a listener that needs them after the call should copy
  // them.
  kx::Event<Gun*, const std::vector<ShootFailReason>&> ShootAttemptFailed;
  kx::Event<> Fired;

  float _cameraFovWhenBanner = 1.0f;
  // The leading :: is needed here and below because the accessors of the same names hide the
  // global classes inside Gun.
  kx::Ref<::Trigger> trigger;
  kx::Ref<::BoltCarrier> boltCarrier;
  kx::Ref<::BulletProviderHolder> bulletProviderHolder;
  std::vector<kx::Ref<GunPart>> otherGunParts;
  ShootDetails shootDetails;
  kx::Ref<::ShootDetailsProvider> shootDetailsProvider;
  std::vector<kx::Ref<kx::SceneObject>> previewGos;
  // Touch affordances of the simulation (the grenade's throw pad): hidden in a preview.
  std::vector<kx::Ref<kx::SceneObject>> simulationOnlyGos;
  kx::Ref<GunBuilder> builder;
  float speedFactor = 1.0f;
  kx::Ref<kx::AudioSource> _fireAudioSource, _fireSilencerAudioSource;
  float _cameraFov = 5.0f;
  kx::Ref<kx::SceneObject> pivot;
  kx::Ref<kx::ParticleSystem> _muzzleParticle, _smokeParticle;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  virtual GunShootType GetGunShootType() const = 0;
  // Null is a valid answer and means the weapon has no switch; HasSafetySwitch depends on that.
  virtual ::SafetySwitch* SafetySwitch() const = 0;
  virtual std::vector<GunPart*> GunParts() const;

  float CameraFovWhenBanner() const { return _cameraFovWhenBanner; }
  float CameraFov() const { return _cameraFov; }
  kx::SceneObject* Pivot() const { return pivot.Get(); }
  IBuilder* Builder() const;
  float SpeedFactor() const { return speedFactor; }
  ::Trigger* Trigger() const { return trigger.Get(); }
  ::BoltCarrier* BoltCarrier() const { return boltCarrier.Get(); }
  ::BulletProviderHolder* BulletProviderHolder() const { return bulletProviderHolder.Get(); }
  // Tells whether there is a bolt to pull, not whether a round is chambered or any ammunition is
  // left.
  bool HasLoad() const { return boltCarrier.Get() != nullptr; }
  bool HasSafetySwitch() const { return SafetySwitch() != nullptr; }
  bool PreviewMode() const { return previewMode_; }
  void SetPreviewMode(bool value);
  bool Interaction() const { return interaction_; }
  void SetInteraction(bool value);
  IInteractionProvider* InteractionProvider() const { return interactionProvider_.Get(); }
  void SetInteractionProvider(IInteractionProvider* value);
  bool IsInTransition() const;
  bool Reloading() const { return reloading_; }
  float GunRoatation() const;
  void SetGunRoatation(float degrees);
  kx::ClipPlayer* Anim() const { return anim_.Get(); }
  // The catalogue record written into the template; kept on copies.
  void ReceiveGunDetails(const ::GunDetails& details) override;
  const std::string& GunDetailsId() const { return _gunDetailsId; }
  const ::GunDetails& GunDetails() const { return _gunDetails; }
  std::string _gunDetailsId;
  ::GunDetails _gunDetails;

  void AddDisableParts(const std::vector<IIntractableGunPart*>& parts);
  void RemoveDisableParts(const std::vector<IIntractableGunPart*>& parts);
  bool IsDisabledPart(const IIntractableGunPart* part) const;
  void OnReloadStart() { reloading_ = true; }
  void OnReloadEnd();
  void PlayAnimationClip(const std::string& clip, bool newClip, std::function<void()> completed);

  virtual void ShootTheBullet(std::function<void(bool)> onFinished);

  // Recoil re-entry: when a playing shoot clip at time t is already past lowering.x, the time
  // its rise restarts from (true); otherwise false and the clip is left alone.
  static bool RecoilRestartTime(float t, kx::Vec2 rising, kx::Vec2 lowering, float& restartTime);

 protected:
  // An override has to co_await this routine, as GunWithMagazine does after adding its listeners;
  // a plain call would leave the returned routine unawaited.
  kx::Routine OnInitEnumerator() override;
  virtual void GunPartOnTransitionStateChanged(IIntractableGunPart*, bool) {}
  virtual void OnTrigerActivated();
  // An override that skips this base call also silences Fired, and GunAutoSimulator's single shot
  // would then wait for its time limit unless a failure is reported.
  virtual void OnFired() { Fired.Raise(); }
  void ShootContinues();
  void SetReloading(bool value) { reloading_ = value; }
  std::vector<IIntractableGunPart*> InteractableParts() const;
  void PlayShotEffects();
  // onFinished(false), then ShootAttemptFailed with the reasons the gun cannot fire now.
  void ReportFailure(const std::function<void(bool)>& onFinished);

 private:

  kx::Ref<kx::ClipPlayer> anim_;
  // Parts kept non-interactive; a destroyed part drops out (its address may be reused).
  struct DisabledPart {
    IIntractableGunPart* part;
    // Weak, so the entry does not keep the token alive.
    std::weak_ptr<kx::LifeToken> life;
    // An empty weak_ptr also counts as expired, so life alone cannot tell a part that never had a
    // token from one that is gone.
    bool tracked;
    bool Alive() const;
  };
  std::vector<DisabledPart> disableGunParts_;
  ProviderRef interactionProvider_;
  // Starts false, so GunAutoSimulator's Ready stays false until interaction is switched on.
  bool interaction_ = false;
  bool previewMode_ = false;
  bool reloading_ = false;
};
