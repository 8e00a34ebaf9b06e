#include "gun/flash_light.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(FlashLight);

void FlashLight::VisitFields(kx::FieldVisitor& v) {
  SimpleIntractableGunPart::VisitFields(v);
  v("_touchGo", _touchGo);
  v("_button", _button);
  v("_light", _light);
}

void FlashLight::Validate(kx::ValidationReport& report) {
  if (!_touchGo) report.Error("_touchGo is not set");
  if (!_light) report.Error("_light is not set");
}

void FlashLight::DumpState(nlohmann::json& state) const {
  SimpleIntractableGunPart::DumpState(state);
  state["activeLight"] = ActiveLight();
}

bool FlashLight::ActiveLight() const {
  kx::SceneObject* light = _light.Get();
  return light && light->ActiveSelf();
}

void FlashLight::SetActiveLight(bool value) {
  if (kx::SceneObject* button = _button.Get()) button->SetActive(!value);
  if (kx::SceneObject* light = _light.Get()) light->SetActive(value);
}

void FlashLight::OnCreate() {
  auto tap = std::make_unique<TapInteractionDetector>(_touchGo.Get(), InteractionProvider());
  tap->SetEnableInteraction(EnableInteraction());
  tap->DetectTap.Add(this, [this] { SetActiveLight(!ActiveLight()); });
  tap_ = tap.get();
  AddInteractionDetector(std::move(tap));
  SetActiveLight(ActiveLight());  // the switch cap agrees with the light as authored
}
