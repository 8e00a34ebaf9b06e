/*
 * Asks the player for advertising consent and records the answer. Enabling the object hooks up its
 * buttons; Yes and No both end in Choose, which stores the consent, reports an analytics event and
 * deactivates the dialog. The privacy button opens a page and leaves the dialog standing, while
 * OnFrame watches the back key for a double press.
 */
#include "ads/gdpr_pop_up.h"

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "ads/consent.h"
#include "analytics/analytic_manager.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/files.h"
#include "engine/core/host.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/selectable.h"
#include "platform/links/link_service.h"
#include "platform/platform_info.h"

KX_REGISTER_COMPONENT(GDPRPopUp);

void GDPRPopUp::VisitFields(kx::FieldVisitor& v) {
  v("tapSpeed", tapSpeed);
  v("_yesButton", _yesButton);
  v("_noButton", _noButton);
  v("_privacyButton", _privacyButton);
}

void GDPRPopUp::DumpState(nlohmann::json& state) const { state["consent"] = GDPRStatus::Name(GDPRStatus::ConsentState()); }

// Handlers are added with this component as their owner, so that OnDisable can remove them again;
// otherwise a second enabling would make one tap answer twice.
void GDPRPopUp::OnEnable() {
  if (kx::ui::Button* b = _yesButton.Get()) b->onClick.Add(this, [this] { UserSelectYes(); });
  if (kx::ui::Button* b = _noButton.Get()) b->onClick.Add(this, [this] { UserSelectNo(); });
  if (kx::ui::Button* b = _privacyButton.Get()) b->onClick.Add(this, [this] { PrivacyPolicyLink(); });
}

void GDPRPopUp::OnDisable() {
  for (kx::ui::Button* b : {_yesButton.Get(), _noButton.Get(), _privacyButton.Get()})
    if (b) b->onClick.RemoveOwner(this);
}

void GDPRPopUp::Choose(int consent, const char* event) {
  // The listeners only note the answer; the state is stored before they read it.
  OnUserChoose.Raise();
  GDPRStatus::SetConsentState(static_cast<GDPRStatus::GDPRConsent>(consent));
  AnalyticManager::CustomEvent(event);
  Owner().SetActive(false);
}

void GDPRPopUp::UserSelectYes() { Choose(static_cast<int>(GDPRStatus::GDPRConsent::PERSONAL_CONSENT), "V2 Accepted"); }

void GDPRPopUp::UserSelectNo() { Choose(static_cast<int>(GDPRStatus::GDPRConsent::NON_PERSONAL_CONSENT_ONLY), "V2 No_Consent"); }

std::string GDPRPopUp::PrivacyPolicyUrl() const {
  // A page's tab cannot open the bundled file: the browser build links the published page.
  if (kx::platform::IsBrowser()) return kPrivacyWebUrl;
  std::string path = kx::files::Absolute(GetWorld().Content().PathOf(kPrivacyPage));
  return path.empty() || path[0] != '/' ? "" : "file://" + path;
}

void GDPRPopUp::PrivacyPolicyLink() {
  AdsManager::VisitingMyLinks = true;
  AnalyticManager::CustomEvent("V2 privacy clicked");
  GetWorld().System<kx::platform::LinkService>().Open(PrivacyPolicyUrl());
}

void GDPRPopUp::OnFrame() {
  if (!GetWorld().GetInput().BackPressed()) return;
  double now = GetWorld().GetTime().UnscaledTime();
  // lastTapTime starts at minus infinity, so the gap before the first press is infinite. With
  // tapSpeed 0.5, presses at 10.0 and 10.4 s quit; at 10.0 and 10.6 s they do not, and the later
  // press starts a new pair.
  if (kx::host::kCanQuit && now - lastTapTime < tapSpeed) GetWorld().Quit();
  lastTapTime = now;
}
