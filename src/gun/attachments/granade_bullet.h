#pragma once
// An under-barrel round (tapped to load it; its head hides once fired) and the sliding barrel
// it is loaded into.
#include "gun/bolt_carrier.h"
#include "interaction/intractable_gun_part.h"

class GranadeBullet : public SimpleTapIntractableGunPart {
  KX_COMPONENT(GranadeBullet)
 public:
  kx::Ref<kx::SceneObject> _bulletHead;

  // The head is shown exactly while the round is unfired.
  void SetBulletFired(bool fired);
  bool BulletFired() const { return fired_; }

  void VisitFields(kx::FieldVisitor& v) override {
    SimpleTapIntractableGunPart::VisitFields(v);
    v("_bulletHead", _bulletHead);
  }

 private:
  bool fired_ = false;
};

// A sliding barrel (or a lever) without spring: it stays where it is let go, counts as
// activated from `activateNormalized`, and reports reaching its ends while held.
#include "gun/bolt_carrier.h"

class GranadeInteractable : public Handle {
  KX_COMPONENT(GranadeInteractable)
 public:
  kx::Event<> HandleReachEnd, HandleReachStart;
  kx::Event<bool> ActivateStateChanged;
  float activateNormalized = 0.6f;

  bool IsActivated() const { return activated_; }
  bool IsPositionMainDriver() const { return _handleTransformDelta.IsPositionMainDriver(); }
  void SetNormalized(float value) override;
  // Called with each new position; a barrel that moves a second piece overrides it.
  virtual void MyBarrel(float) {}

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 private:
  bool activated_ = false;
};

// A sliding barrel that carries a second piece between two points.
class ScarLauncher : public GranadeInteractable {
  KX_COMPONENT(ScarLauncher)
 public:
  kx::Ref<kx::SceneObject> _Slider2, StartPos, Endpos;
  void MyBarrel(float value) override;
  void VisitFields(kx::FieldVisitor& v) override;
};
