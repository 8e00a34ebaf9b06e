/*
 * Turns a handle's position into events and moving parts, and hides or shows a grenade's head.
 * SetNormalized drives it: each call updates the activated state, passes the value to MyBarrel,
 * which ScarLauncher uses to place its slider, and then reports the ends.
 */
#include "gun/attachments/granade_bullet.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(GranadeBullet);
KX_REGISTER_COMPONENT(GranadeInteractable);
KX_REGISTER_COMPONENT(ScarLauncher);

void GranadeBullet::SetBulletFired(bool fired) {
  fired_ = fired;
  if (kx::SceneObject* head = _bulletHead.Get()) head->SetActive(!fired);
}

void GranadeInteractable::VisitFields(kx::FieldVisitor& v) {
  Handle::VisitFields(v);
  v("activateNormalized", activateNormalized);
}

void GranadeInteractable::Validate(kx::ValidationReport& report) {
  Handle::Validate(report);
  // Written as a negated range so that NaN is rejected too.
  if (!(activateNormalized > 0.0f && activateNormalized < 1.0f)) report.Error("activateNormalized must be in (0, 1)");
}

void GranadeInteractable::DumpState(nlohmann::json& state) const {
  Handle::DumpState(state);
  state["activated"] = activated_;
}

void GranadeInteractable::SetNormalized(float value) {
  float previous = Normalized();
  Handle::SetNormalized(value);  // refuses a write outside a transition
  float v = Normalized();
  // With a threshold of 0.5, going from 0.4 to 0.6 raises true once, and 0.6 to 0.7 raises
  // nothing.
  bool activated = v >= activateNormalized;
  if (activated != activated_) {
    activated_ = activated;
    ActivateStateChanged.Raise(activated);
  }
  MyBarrel(v);
  if (!IsInInteraction()) return;
  // Raised on the crossing only: 0.90 to 0.97 counts, 0.97 to 1.0 does not.
  if (previous < 0.95f && v >= 0.95f) HandleReachEnd.Raise();
  if (previous > 0.05f && v <= 0.05f) HandleReachStart.Raise();
}

void ScarLauncher::VisitFields(kx::FieldVisitor& v) {
  GranadeInteractable::VisitFields(v);
  v("_Slider2", _Slider2);
  v("StartPos", StartPos);
  v("Endpos", Endpos);
}

void ScarLauncher::MyBarrel(float value) {
  kx::SceneObject* s = _Slider2.Get();
  if (!s || !StartPos || !Endpos) return;
  float t = kx::maths::Clamp01(value);
  kx::Vec3 a = StartPos->GetTransform().LocalPosition(), b = Endpos->GetTransform().LocalPosition();
  // From x = 0 to x = 4, a value of 0.25 gives x = 1.
  s->GetTransform().SetLocalPosition(a + (b - a) * t);
}
