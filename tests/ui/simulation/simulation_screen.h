#pragma once
// The workshop with its simulation panel, pressed by scripted touches at the buttons' screen
// positions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/content/content_store.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "gun/gun_auto_simulator.h"
#include "gun/workshop_fixture.h"
#include "interaction/input_controller.h"
#include "ui/workshop/camera_zoom.h"
#include "ui/workshop/settings_panel.h"
#include "ui/workshop/simulation_panel.h"

namespace simtest {

struct SimulationScreen : guntest::Workshop {
  SimulationScreen() { Step(2); }

  Build::SimulateModePanelScript* Panel() { return tw->FindObjectOfType<Build::SimulateModePanelScript>(true); }
  SettingsPanel* Settings() { return tw->FindObjectOfType<SettingsPanel>(true); }
  CameraZoom* Zoom() { return tw->FindObjectOfType<CameraZoom>(true); }
  GunAutoSimulator* Simulator() { return Gun()->Owner().GetComponent<GunAutoSimulator>(); }

  // Screen pixels of a UI element's centre.
  static kx::Vec2 Centre(kx::Component* c) {
    kx::Vec2 corners[4];
    c->Owner().GetComponent<kx::ui::RectTransform>()->GetWorldCorners(corners);
    return (corners[0] + corners[2]) * 0.5f;
  }
  void Press(kx::Component* c, int finger = 0) {
    tw->GetInput().PressFinger(finger, Centre(c));
    Step();
  }
  void Lift(kx::Component* c, int finger = 0) {
    tw->GetInput().ReleaseFinger(finger, Centre(c));
    Step();
  }
  void Click(kx::Component* c) {
    Press(c);
    Lift(c);
  }
  // Click at a fraction of the element's width (sliders).
  void ClickAt(kx::Component* c, float fraction) {
    kx::Vec2 corners[4];
    c->Owner().GetComponent<kx::ui::RectTransform>()->GetWorldCorners(corners);
    kx::Vec2 at(corners[0].x + fraction * (corners[2].x - corners[0].x), (corners[0].y + corners[2].y) * 0.5f);
    tw->GetInput().PressFinger(0, at);
    Step();
    tw->GetInput().ReleaseFinger(0, at);
    Step();
  }

  // The "state" a component writes to the dump, read from the dump of its object.
  static nlohmann::json StateOf(kx::Component* c) {
    nlohmann::json dump = kx::DumpObject(c->Owner());
    for (const auto& comp : dump["components"])
      if (comp["type"] == c->TypeName()) return comp.value("state", nlohmann::json::object());
    return nullptr;
  }
  nlohmann::json GunState() { return StateOf(Gun()); }
  nlohmann::json PanelState() { return StateOf(Panel()); }
  bool ButtonInteractable(const std::string& name) { return PanelState()["buttons"][name]["interactable"].get<bool>(); }
  bool PlayerProviderInPlace() { return Gun()->InteractionProvider() == InputController::Instance(); }
  // Settles the gun and the simulator, and lets the panel see it (a frame, as a player would).
  bool Settle(int limit = 400) {
    bool settled = StepUntil([&] { return !Gun()->IsInTransition() && !Simulator()->Busy(); }, limit);
    Step();
    return settled;
  }
};

}  // namespace simtest
