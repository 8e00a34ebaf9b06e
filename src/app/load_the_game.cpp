/*
 * Runs the splash as one routine that waits for a consent answer, then starts the ads, then loads
 * the menu. The checkConsent flag joins the two halves: Sequence sets it and waits, and
 * UserDecided clears it once an answer is stored or none can be had. GetRequest asks the endpoint,
 * CheckForOther takes over when there is no endpoint or no usable reply, and ShowDialog leaves the
 * decision to the player. Each of these routes ends in UserDecided, or the menu would not load.
 */
#include "app/load_the_game.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "ads/consent.h"
#include "ads/gdpr_pop_up.h"
#include "app/game_manager.h"
#include "app/scene_loader.h"
#include "app/shared_ui_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/net/http_client.h"
#include "engine/scene/world.h"
#include "storage/pref_manager.h"

KX_REGISTER_COMPONENT(LoadTheGame);

void LoadTheGame::VisitFields(kx::FieldVisitor& v) {
  v("checkConsent", checkConsent);
  v("consentHost", consentHost);
}

std::string LoadTheGame::StoredConsentState() { return GDPRStatus::Name(GDPRStatus::ConsentState()); }

void LoadTheGame::OnFirstFrame() { StartRoutine(Sequence()); }

std::string LoadTheGame::ConsentCheckLink() const {
  std::string host = consentHost;
  if (host.empty())
    if (auto s = GetWorld().Content().ReadJson("ads/ad_settings.json"); s && s->is_object())
      if (auto h = s->find("consentHost"); h != s->end() && h->is_string()) host = h->get<std::string>();
  if (host.empty()) return "";
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.find("://") == std::string::npos) host = "https://" + host;
  return host + Constants::consentCheckPath;
}

// Releases the wait in Sequence. It is also called when no dialog was shown, in which case there
// is no listener to remove.
void LoadTheGame::UserDecided() {
  checkConsent = false;
  if (chooseListener_) {
    if (SharedUIManager* shared = SharedUIManager::Instance())
      if (GDPRPopUp* popUp = shared->GDPRDialog()) popUp->OnUserChoose.Remove(chooseListener_);
    chooseListener_ = 0;
  }
}

void LoadTheGame::GetRequest() {
  std::string url = ConsentCheckLink();
  if (url.empty()) {
    consentRoute_ = "no endpoint";
    CheckForOther();
    return;
  }
  consentRoute_ = "endpoint";
  // The timeout limits how long a silent endpoint can hold up the start; the failure then goes on
  // to the platform check.
  GetWorld().System<kx::net::HttpClient>().Get(url, kConsentTimeout, this,
                                              [this](const kx::net::HttpResponse& r) { OnConsentAnswer(r); });
}

void LoadTheGame::OnConsentAnswer(const kx::net::HttpResponse& response) {
  if (!response.ok) {
    consentRoute_ = response.timedOut ? "endpoint timed out" : "endpoint failed";
    kx::Log::Info("Splash: consent request failed: " + response.error);
    CheckForOther();
    return;
  }
  auto answer = ConsentRegionAnswer::Parse(response.body);
  if (!answer) {
    consentRoute_ = "endpoint unparsable";
    CheckForOther();
    return;
  }
  consentRoute_ = answer->is_request_in_eea_or_unknown ? "endpoint: EEA" : "endpoint: outside the EEA";
  if (answer->is_request_in_eea_or_unknown) {
    ShowDialog();
  } else {
    // Stored before UserDecided, because Sequence reads the state back once the wait ends.
    GDPRStatus::SetConsentState(GDPRStatus::GDPRConsent::AUTOMATIC_PERSONAL_CONSENT);
    UserDecided();
  }
}

void LoadTheGame::CheckForOther() {
  if (GDPR::IsInEEA()) {
    ShowDialog();
  } else {
    GDPRStatus::SetConsentState(GDPRStatus::GDPRConsent::AUTOMATIC_PERSONAL_CONSENT);
    UserDecided();
  }
}

void LoadTheGame::ShowDialog() {
  SharedUIManager* shared = SharedUIManager::Instance();
  GDPRPopUp* popUp = shared ? shared->GDPRDialog() : nullptr;
  if (!popUp) {
    // Without a dialog nothing can be asked: consent stays as stored (fail-closed) and the
    // game goes on.
    kx::Log::Error("Something Wrong: no consent dialog; consent stays " + consent_);
    UserDecided();
    return;
  }
  // Added before the dialog opens, so the choice cannot be missed, and only once, so that a single
  // removal is enough.
  if (!chooseListener_) chooseListener_ = popUp->OnUserChoose.Add(this, [this] { UserDecided(); });
  shared->ShowGDPRDialog();
}

kx::Routine LoadTheGame::Sequence() {
  consent_ = StoredConsentState();
  // An explicit answer leaves the flag as it was, so a flag set through the component's fields
  // still forces a check.
  if (consent_ == "UNKNOWN" || consent_ == "AUTOMATIC_PERSONAL_CONSENT") checkConsent = true;
  // Copied because checkConsent is false again by the time the wait is over.
  bool checked = checkConsent;
  if (checkConsent) {
    phase_ = "consent";
    // This can settle at once, when there is no endpoint and the region check places the player
    // outside the EEA; the wait below then finds its condition already true.
    GetRequest();
  }
  auto settled = kx::WaitUntil{[this] { return !checkConsent; }};
  co_await settled;
  if (checked) {
    // The answer is read a frame after it was stored.
    co_await kx::NextFrame{};
    consent_ = StoredConsentState();
  }
  phase_ = "ads";
  // Must stay after the wait, so that ads start with the settled consent state. A missing manager
  // does not stop the menu from loading.
  if (AdsManager* ads = AdsManager::Instance()) ads->Init();
  else kx::Log::Warning("Splash: no AdsManager");
  phase_ = "loading";
  // When the splash was reopened after a revocation, the menu load is told not to show ads.
  bool withAds = !GameManager::SplashLoadDetails.forRevokeGdpr;
  if (!SceneLoader::LoadScene("MainMenu", "Loading", withAds, kMenuExtraDelay)) phase_ = "failed";
}

void LoadTheGame::DumpState(nlohmann::json& state) const {
  state["phase"] = phase_;
  state["consent"] = consent_;
  state["checkConsent"] = checkConsent;
  state["consentRoute"] = consentRoute_;
}
