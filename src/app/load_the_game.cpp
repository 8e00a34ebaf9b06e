#include "app/load_the_game.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "app/game_manager.h"
#include "app/scene_loader.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "storage/pref_manager.h"

KX_REGISTER_COMPONENT(LoadTheGame);

std::string LoadTheGame::StoredConsentState() {
  std::string text = PrefManager::GetString(kConsentStateKey, "UNKNOWN");
  for (const char* known : {"UNKNOWN", "NON_PERSONAL_CONSENT_ONLY", "PERSONAL_CONSENT", "AUTOMATIC_PERSONAL_CONSENT"})
    if (text == known) return text;
  return "UNKNOWN";
}

void LoadTheGame::OnFirstFrame() { StartRoutine(Sequence()); }

void LoadTheGame::UserDecided() { checkConsent = false; }

void LoadTheGame::CheckForOther() {
  // Neither the region endpoint nor the platform's region check is available: the region stays
  // unknown, nothing is stored, and no consent is assumed.
  kx::Log::Info("Splash: the consent region is unknown; consent stays " + consent_);
  UserDecided();
}

kx::Routine LoadTheGame::Sequence() {
  consent_ = StoredConsentState();
  if (consent_ == "UNKNOWN" || consent_ == "AUTOMATIC_PERSONAL_CONSENT") checkConsent = true;
  if (checkConsent) {
    phase_ = "consent";
    CheckForOther();
  }
  auto settled = kx::WaitUntil{[this] { return !checkConsent; }};
  co_await settled;
  phase_ = "ads";
  if (AdsManager* ads = AdsManager::Instance()) ads->Init();
  else kx::Log::Warning("Splash: no AdsManager");
  phase_ = "loading";
  bool withAds = !GameManager::SplashLoadDetails.forRevokeGdpr;
  if (!SceneLoader::LoadScene("MainMenu", "Loading", withAds, kMenuExtraDelay)) phase_ = "failed";
}

void LoadTheGame::DumpState(nlohmann::json& state) const {
  state["phase"] = phase_;
  state["consent"] = consent_;
  state["checkConsent"] = checkConsent;
}
