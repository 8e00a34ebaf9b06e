#pragma once
// The splash scene's start-up: settles consent, starts advertising and loads the main menu
// behind the loading panel.
//
// A state that needs settling (unknown, or an automatic consent, tested again at every launch)
// asks the consent-region endpoint when one is set, else the platform's region check; inside
// the EEA, or when neither can place the player, the consent dialog asks. Explicit answers
// already stored are kept.
#include <string>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"

namespace kx::net {
struct HttpResponse;
}

class LoadTheGame : public kx::Component {
  KX_COMPONENT(LoadTheGame)
 public:
  static constexpr const char* kConsentStateKey = "ConsentState";
  static constexpr float kMenuExtraDelay = 4.0f;
  static constexpr float kConsentTimeout = 2.0f;

  // Whether a consent check is running; the start-up waits while it is set.
  bool checkConsent = false;
  // The consent-region endpoint's host ("https://host:port"); empty: the ads settings' value.
  // With neither, the request is skipped.
  std::string consentHost;

  void UserDecided();
  // The stored consent state's name; "UNKNOWN" when absent or not a state.
  static std::string StoredConsentState();
  // The endpoint's address, or empty when no host is set.
  std::string ConsentCheckLink() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnFirstFrame() override;

 private:
  kx::Routine Sequence();
  void GetRequest();
  void OnConsentAnswer(const kx::net::HttpResponse& response);
  void CheckForOther();
  void ShowDialog();
  std::string phase_ = "start";
  std::string consent_;
  std::string consentRoute_;
  kx::ListenerId chooseListener_ = 0;
};
