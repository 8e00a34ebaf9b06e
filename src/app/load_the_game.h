#pragma once
// The splash scene's start-up: settles consent, starts advertising and loads the main menu
// behind the loading panel.
//
// No consent dialog or region check is built yet, so a state that needs one stays "UNKNOWN"
// (fail-closed: nothing is assumed, and advertising reads it as no consent). Explicit answers
// already stored are kept.
#include <string>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"

class LoadTheGame : public kx::Component {
  KX_COMPONENT(LoadTheGame)
 public:
  static constexpr const char* kConsentStateKey = "ConsentState";
  static constexpr float kMenuExtraDelay = 4.0f;

  // Whether a consent check is running; the start-up waits while it is set.
  bool checkConsent = false;

  void UserDecided();
  // The stored consent state's name; "UNKNOWN" when absent or not a state.
  static std::string StoredConsentState();

  void VisitFields(kx::FieldVisitor& v) override { v("checkConsent", checkConsent); }
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFirstFrame() override;

 private:
  kx::Routine Sequence();
  void CheckForOther();
  std::string phase_ = "start";
  std::string consent_;
};
