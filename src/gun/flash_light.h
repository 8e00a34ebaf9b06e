#pragma once
// A rail light switched by a tap: the light shown when on, its switch cap when off.
#include "engine/core/object.h"
#include "interaction/intractable_gun_part.h"

class FlashLight : public SimpleIntractableGunPart {
  KX_COMPONENT(FlashLight)
 public:
  kx::Ref<kx::SceneObject> _touchGo, _button, _light;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

  bool ActiveLight() const;
  void SetActiveLight(bool value);
  TapInteractionDetector* GetTapInteractionDetector() const { return tap_; }

 protected:
  void OnCreate() override;

 private:
  TapInteractionDetector* tap_ = nullptr;
};
