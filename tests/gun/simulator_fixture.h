/*
 * Gives the simulator tests a common way to look at a gun. StateOf() gathers the parts' readings
 * into a value that can be compared and printed, ShotLog collects events, and Settle() brings the
 * gun to rest. Settle first and read afterwards, since a state taken in mid-movement depends on
 * the frame.
 */
#pragma once
// What the simulator tests compare: the gun's state as the player would see it, and the
// test guns of the test catalogue.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "gun/gun_auto_simulator.h"
#include "interaction/input_controller.h"
#include "workshop_fixture.h"

namespace guntest {

inline constexpr const char* kTestCatalogue = "catalogue/test_guns.json";

// The gun's shots and failed attempts while it lives.
struct ShotLog {
  int fired = 0;
  std::vector<std::vector<ShootFailReason>> failures;
  // Both listeners hold this object's address, so a log must stay where it was built and exist for
  // as long as the gun may raise these events. Only what happens after its construction is
  // counted.
  explicit ShotLog(::Gun* gun) {
    gun->Fired.Add([this] { ++fired; });
    gun->ShootAttemptFailed.Add([this](::Gun*, const std::vector<ShootFailReason>& r) { failures.push_back(r); });
  }
};

inline GunAutoSimulator* Simulator(Workshop& w) { return w.Gun()->Owner().GetComponent<GunAutoSimulator>(); }

// Whether the gun and every one of its parts listen to the touch input again.
inline bool PlayerProviderEverywhere(Workshop& w) {
  // With no input controller there is nothing to compare with, so the answer is false. Parts that
  // cannot be touched are passed over.
  IInteractionProvider* input = InputController::Instance();
  if (!input || w.Gun()->InteractionProvider() != input) return false;
  for (GunPart* part : w.Gun()->GunParts())
    if (auto* p = dynamic_cast<IIntractableGunPart*>(part); p && p->InteractionProvider() != input) return false;
  return true;
}

inline bool AnyPartInInteraction(Workshop& w) {
  for (GunPart* part : w.Gun()->GunParts())
    if (auto* p = dynamic_cast<IIntractableGunPart*>(part); p && p->IsInInteraction()) return true;
  return false;
}

// The value -1 stands for a gun without a magazine or a selector, which keeps it apart from an
// empty magazine or the first safety mode.
struct GunState {
  int rounds = -1;
  std::string chamber;
  bool loaded = false;
  float bolt = 0.0f;
  int safety = -1;
  float trigger = 0.0f;
  bool activated = false;
  std::string holder;
  bool reloading = false;
  bool inTransition = false;
  bool inInteraction = false;
  bool playerProvider = false;

  // The two positions may differ by less than 1e-4, so bolts at 0.5 and 0.50005 are equal. The
  // other fields must match exactly.
  bool operator==(const GunState& o) const {
    return rounds == o.rounds && chamber == o.chamber && loaded == o.loaded && std::fabs(bolt - o.bolt) < 1e-4f && safety == o.safety &&
           std::fabs(trigger - o.trigger) < 1e-4f && activated == o.activated && holder == o.holder && reloading == o.reloading &&
           inTransition == o.inTransition && inInteraction == o.inInteraction && playerProvider == o.playerProvider;
  }
  std::string Text() const {
    std::ostringstream s;
    s << "rounds " << rounds << ", chamber " << chamber << ", loaded " << loaded << ", bolt " << bolt << ", safety " << safety
      << ", trigger " << trigger << (activated ? " (activated)" : "") << ", holder " << holder << ", reloading " << reloading
      << ", transition " << inTransition << ", interaction " << inInteraction << ", player provider " << playerProvider;
    return s.str();
  }
};

// Only the magazine and the selector may be absent; carrier, trigger and holder are read directly,
// so the gun must have them.
inline GunState StateOf(Workshop& w) {
  GunState s;
  Magazine* mag = w.Mag();
  s.rounds = mag ? mag->CurrentBullets() : -1;
  s.chamber = w.Carrier()->ChamberState();
  s.loaded = w.Carrier()->Loaded();
  s.bolt = w.Carrier()->Normalized();
  s.safety = w.Selector() ? static_cast<int>(w.Selector()->CurrentSafetyMode()) : -1;
  s.trigger = w.GetTrigger()->Normalized();
  s.activated = w.GetTrigger()->IsActivated();
  s.holder = MagazineHolder::StateName(w.Holder()->CurrentState());
  s.reloading = w.Gun()->Reloading();
  s.inTransition = w.Gun()->IsInTransition();
  s.inInteraction = AnyPartInInteraction(w);
  s.playerProvider = PlayerProviderEverywhere(w);
  return s;
}

// Steps until the gun is at rest and the simulator idle; then a few frames more.
inline bool Settle(Workshop& w, int limit = 400) {
  GunAutoSimulator* sim = Simulator(w);
  // A gun without a simulator counts as idle, so this also serves where none is fitted.
  bool ok = w.StepUntil([&] { return !w.Gun()->IsInTransition() && !(sim && sim->Busy()); }, limit);
  w.Step(3);
  // The extra frames may set something moving again, so rest is checked a second time.
  return ok && !w.Gun()->IsInTransition();
}

}  // namespace guntest
